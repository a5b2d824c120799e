# Every option of the build, in one place; the presets set them (CMakePresets.json).
option(RZ_BUILD_TESTS "Build the tests" ON)
option(RZ_BUILD_BENCH "Build the benchmarks" OFF)
option(RZ_BUILD_FUZZ "Build the libFuzzer targets and their bounded runs (clang only)" OFF)
option(RZ_BUILD_MODEL_DUMP "Build rzpatch_model_dump, the screen model of a run for the DOS tests" OFF)
option(RZ_WERROR "Treat warnings as errors" OFF)
option(RZ_SANITIZE "Build with AddressSanitizer and UBSan" OFF)
option(RZ_PORTABLE_SCANS "Build the byte scans' portable ways only" OFF)
# A cross build has no GoogleTest for its target installed: it is built from Debian's sources.
set(RZ_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
# Set by cmake/dos-i386.cmake, the toolchain of the DOS build, not by hand: RZ_HOST_DOS.
