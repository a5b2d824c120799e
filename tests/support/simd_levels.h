#pragma once
// Runs a check once at each level of vector instructions that this machine offers
// (platform/simd_level.h), so that every way of the byte scans is tried and compared. A level
// the processor lacks (AVX2 on an older machine) is left out and named in the test's output.
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>

#include "platform/simd_level.h"

namespace rztest {

inline const char* SimdLevelName(SimdLevel level) {
  switch (level) {
    case SimdLevel::Portable:
      return "portable";
    case SimdLevel::Sse2:
      return "SSE2";
    case SimdLevel::Avx2:
      return "AVX2";
  }
  return "?";
}

template <typename Check>
void ForEachSimdLevel(Check check) {
  for (const SimdLevel level : {SimdLevel::Portable, SimdLevel::Sse2, SimdLevel::Avx2}) {
    if (!SimdLevelUse(level)) {
      std::printf("[ note     ] %s is not available here: not tried\n", SimdLevelName(level));
      continue;
    }
    SCOPED_TRACE(SimdLevelName(level));
    check(level);
    if (testing::Test::HasFatalFailure()) break;
  }
  SimdLevelReset();
}

}  // namespace rztest
