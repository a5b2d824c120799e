# Warnings for every target of the project; RZ_WERROR turns them into errors (CI presets).
option(RZ_WERROR "Treat warnings as errors" OFF)

function(rz_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wconversion
    -Wsign-conversion -Wpedantic -Wold-style-cast -Wcast-align -Wnull-dereference
    -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
  if(CMAKE_CXX_COMPILER_ID STREQUAL GNU)
    target_compile_options(${target} PRIVATE -Wduplicated-cond -Wduplicated-branches
      -Wlogical-op)
    # On the 16-bit DOS target size_t is unsigned int, and a cast that a 64-bit host needs is
    # one of a type to itself there.
    if(NOT RZ_HOST_DOS)
      target_compile_options(${target} PRIVATE -Wuseless-cast)
    endif()
  endif()
  if(RZ_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# The system's own libraries: no exceptions and no run-time type information.
function(rz_system_library target)
  rz_set_warnings(${target})
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
endfunction()
