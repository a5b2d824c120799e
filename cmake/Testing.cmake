# rz_add_test(NAME name SOURCES ... LIBS ...): one GoogleTest executable, discovered by ctest.
# Tests find the sources (fixtures, examples/) through RZ_SOURCE_DIR.
include(GoogleTest)

function(rz_add_test)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest GTest::gtest_main)
  target_compile_definitions(${ARG_NAME} PRIVATE RZ_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  rz_set_warnings(${ARG_NAME})
  gtest_discover_tests(${ARG_NAME} TEST_PREFIX "${ARG_NAME}." DISCOVERY_TIMEOUT 60)
endfunction()
