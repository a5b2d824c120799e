# rz_add_test(NAME name SOURCES ... LIBS ...): one GoogleTest executable.
# Tests find the sources (fixtures, examples/) through RZ_SOURCE_DIR.
#
# On the host each test case is discovered by ctest. In the Windows cross build every executable
# runs once under wine (each wine start costs about a second), in a wine prefix of the build
# directory that one set-up test makes before the others start.
include(GoogleTest)

if(CMAKE_CROSSCOMPILING AND WIN32)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    message(FATAL_ERROR "the Windows tests run under wine: install wine64")
  endif()
  set(RZ_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  # No .NET or HTML engine installers at prefix creation; no wine debug chatter in test output.
  set(RZ_WINE_ENVIRONMENT
      "WINEPREFIX=${RZ_WINE_PREFIX}" "WINEDEBUG=-all" "WINEDLLOVERRIDES=mscoree,mshtml=")
  add_test(NAME wine_prefix COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} cmd /c exit)
  set_tests_properties(wine_prefix PROPERTIES
    ENVIRONMENT "${RZ_WINE_ENVIRONMENT}" FIXTURES_SETUP wine TIMEOUT 300)
endif()

# Test properties for a test that runs a Windows executable under wine.
function(rz_wine_test name)
  if(CMAKE_CROSSCOMPILING AND WIN32)
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "${RZ_WINE_ENVIRONMENT}" FIXTURES_REQUIRED wine)
  endif()
endfunction()

function(rz_add_test)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest GTest::gtest_main
    rz_warnings)
  target_compile_definitions(${ARG_NAME} PRIVATE RZ_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(CMAKE_CROSSCOMPILING AND WIN32)
    # ctest puts the emulator (wine) in front of the target's path.
    add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME} --gtest_color=no)
    rz_wine_test(${ARG_NAME})
  else()
    gtest_discover_tests(${ARG_NAME} TEST_PREFIX "${ARG_NAME}." DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# A test that this machine cannot build or run, for want of a Debian package: ctest shows it as
# skipped, and its output names the package. Under CI (CI=true) it fails, so CI runs every test.
function(rz_skipped_test name reason)
  add_test(NAME ${name}
    COMMAND sh -c "echo \"$1\"; [ \"$CI\" = true ] && exit 1; exit 77" sh "${reason}")
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
endfunction()

# libvterm, the terminal that the emulator and the presenter are checked against: the target
# PkgConfig::VTERM when found.
if(NOT WIN32)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(VTERM QUIET IMPORTED_TARGET vterm)
  endif()
endif()
set(RZ_VTERM_MISSING "libvterm not found: install libvterm-dev (and pkg-config)")
