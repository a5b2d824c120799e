# The warnings of every target of the project as one interface target, rz_warnings; RZ_WERROR
# turns them into errors (CI presets). rz_system adds what the system's own code is built
# with: no exceptions and no run-time type information. A target takes them with
# target_link_libraries(target PRIVATE rz_warnings) or rz_system.
add_library(rz_warnings INTERFACE)
target_compile_options(rz_warnings INTERFACE -Wall -Wextra -Wshadow -Wconversion
  -Wsign-conversion -Wpedantic -Wold-style-cast -Wcast-align -Wnull-dereference
  -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
if(CMAKE_CXX_COMPILER_ID STREQUAL GNU)
  target_compile_options(rz_warnings INTERFACE -Wduplicated-cond -Wduplicated-branches
    -Wlogical-op)
  # On the 16-bit DOS target size_t is unsigned int, and a cast that a 64-bit host needs is
  # one of a type to itself there.
  if(NOT RZ_HOST_DOS)
    target_compile_options(rz_warnings INTERFACE -Wuseless-cast)
  endif()
endif()
if(RZ_WERROR)
  target_compile_options(rz_warnings INTERFACE -Werror)
endif()

add_library(rz_system INTERFACE)
target_link_libraries(rz_system INTERFACE rz_warnings)
target_compile_options(rz_system INTERFACE -fno-exceptions -fno-rtti)
