# rz_add_fuzz_target(NAME name SOURCES ... [LIBS ...] SECONDS n [ARGS ...]): a libFuzzer target
# (clang only) with the sources it fuzzes compiled in, so that the fuzzer sees their coverage,
# and its bounded run in the fuzz preset: n seconds from the committed seeds beside it. New
# inputs go to a corpus in the build tree, never into the seeds; a crash leaves its input in the
# build tree and fails the test. Run by hand: NAME -max_total_time=60.
function(rz_add_fuzz_target)
  cmake_parse_arguments(ARG "" "NAME;SECONDS" "SOURCES;LIBS;ARGS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} rz_warnings)
  # Undefined behaviour stops the run like a crash instead of being reported and passed over.
  target_compile_options(${ARG_NAME} PRIVATE -fsanitize=fuzzer,address,undefined
    -fno-sanitize-recover=all -fno-exceptions)
  target_link_options(${ARG_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  if(RZ_BUILD_FUZZ)
    set(corpus ${CMAKE_CURRENT_BINARY_DIR}/corpus)
    file(MAKE_DIRECTORY ${corpus})
    add_test(NAME ${ARG_NAME}_run
      COMMAND ${ARG_NAME} -max_total_time=${ARG_SECONDS} -print_final_stats=1 ${ARG_ARGS}
        -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/ ${corpus} ${CMAKE_CURRENT_SOURCE_DIR}/seeds
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${ARG_NAME}_run PROPERTIES TIMEOUT 300)
  endif()
endfunction()
