# Warnings for every target of the project; RZ_WERROR turns them into errors (CI presets).
option(RZ_WERROR "Treat warnings as errors" OFF)

function(rz_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wconversion
    -Wsign-conversion -Wpedantic -Wold-style-cast)
  if(RZ_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# The system's own libraries: no exceptions and no run-time type information.
function(rz_system_library target)
  rz_set_warnings(${target})
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
endfunction()
