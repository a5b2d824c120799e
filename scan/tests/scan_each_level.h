#pragma once
// Runs a check once at each level of vector instructions (scan/scan_level.h), so that every
// way of the byte scans is tried and compared. A level that this build has and the processor
// offers must be taken: a failure to set it fails the test. Only a level that is not built in,
// or that the processor lacks by the compiler's own answer (AVX2 on an older machine), is left
// out and named in the output.
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>

#include "scan/scan_level.h"

namespace rztest {

inline const char* SimdLevelName(SimdLevel level) {
  switch (level) {
    case SimdLevel::Portable:
      return "portable";
    case SimdLevel::X86Strings:
      return "x86 strings";
    case SimdLevel::Sse2:
      return "SSE2";
    case SimdLevel::Avx2:
      return "AVX2";
  }
  return "?";
}

// Must level be there: built in, and offered by the processor, asked apart from
// scan/scan_level.cpp? The compiler's runtime checks the CPUID bits and, for AVX2, that the
// system saves the wide registers.
inline bool SimdLevelExpected(SimdLevel level) {
  switch (level) {
    case SimdLevel::Portable:
      return true;
    case SimdLevel::X86Strings:
#ifdef RZ_SCAN_X86_STRINGS
      return true;
#else
      return false;
#endif
    case SimdLevel::Sse2:
#ifdef RZ_SIMD_SSE2
      __builtin_cpu_init();
      return __builtin_cpu_supports("sse2");
#else
      return false;
#endif
    case SimdLevel::Avx2:
#ifdef RZ_SIMD_AVX2
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
#else
      return false;
#endif
  }
  return false;
}

template <typename Check>
void ForEachSimdLevel(Check check) {
  for (const SimdLevel level : SimdLevels) {
    if (!SimdLevelUse(level)) {
      if (SimdLevelExpected(level)) {
        ADD_FAILURE() << SimdLevelName(level) << " is offered by the processor but cannot be set";
      } else {
        std::printf("[ note     ] %s is not available here: not tried\n", SimdLevelName(level));
      }
      continue;
    }
    SCOPED_TRACE(SimdLevelName(level));
    check(level);
    if (testing::Test::HasFatalFailure()) break;
  }
  SimdLevelReset();
}

}  // namespace rztest
