// Which level of vector instructions the byte scans take: the choice from the processor's
// answer, and the table of ways that the scans then use.
#include "scan/scan_level.h"

#include <gtest/gtest.h>

#include "scan/scan_ways.h"
#include "scan/tests/scan_each_level.h"

namespace {

constexpr uint64_t SseAndAvxState = 0x6;  // XCR0 bits 1 and 2
constexpr uint64_t X87SseAndAvxState = 0x7;

struct ChoiceCase {
  const char* What;
  SimdCpuAnswer Cpu;
  SimdLevel Expected;
};

// Every bit that AVX2 needs, and each of them missing once.
SimdCpuAnswer AllOf() {
  SimdCpuAnswer cpu;
  cpu.Sse2 = cpu.Popcnt = cpu.Osxsave = cpu.Avx = cpu.Avx2 = true;
  cpu.Xcr0 = X87SseAndAvxState;
  return cpu;
}

template <typename Change>
SimdCpuAnswer AllBut(Change change) {
  SimdCpuAnswer cpu = AllOf();
  change(cpu);
  return cpu;
}

TEST(SimdLevelFor, AvxTwoOnlyWithTheProcessorsBitsAndTheSystemsRegisterSupport) {
#ifdef RZ_SIMD_AVX2
  constexpr SimdLevel Best = SimdLevel::Avx2;
#elif defined(RZ_SIMD_SSE2)
  constexpr SimdLevel Best = SimdLevel::Sse2;
#elif defined(RZ_SCAN_X86_STRINGS)
  constexpr SimdLevel Best = SimdLevel::X86Strings;
#else
  constexpr SimdLevel Best = SimdLevel::Portable;
#endif
  constexpr SimdLevel NoAvx2 = Best == SimdLevel::Avx2 ? SimdLevel::Sse2 : Best;
  const ChoiceCase cases[] = {
      {"everything", AllOf(), Best},
      {"only the SSE and AVX state", AllBut([](SimdCpuAnswer& c) { c.Xcr0 = SseAndAvxState; }),
       Best},
      {"no AVX2 bit", AllBut([](SimdCpuAnswer& c) { c.Avx2 = false; }), NoAvx2},
      {"no AVX bit", AllBut([](SimdCpuAnswer& c) { c.Avx = false; }), NoAvx2},
      {"no POPCNT", AllBut([](SimdCpuAnswer& c) { c.Popcnt = false; }), NoAvx2},
      {"no OSXSAVE", AllBut([](SimdCpuAnswer& c) { c.Osxsave = false; }), NoAvx2},
      {"the AVX state not saved", AllBut([](SimdCpuAnswer& c) { c.Xcr0 = 0x3; }), NoAvx2},
      {"the SSE state not saved", AllBut([](SimdCpuAnswer& c) { c.Xcr0 = 0x5; }), NoAvx2},
      {"nothing saved", AllBut([](SimdCpuAnswer& c) { c.Xcr0 = 0; }), NoAvx2},
      {"nothing at all", SimdCpuAnswer{}, NoAvx2},
  };
  for (const ChoiceCase& c : cases) {
    EXPECT_EQ(SimdLevelFor(c.Cpu), c.Expected) << c.What;
  }
}

// The processor's own answer, as this machine gives it, against the compiler runtime's.
TEST(SimdCpuAsk, AgreesWithTheCompilersAnswer) {
#ifdef RZ_SIMD_SSE2
  const SimdCpuAnswer cpu = SimdCpuAsk();
  __builtin_cpu_init();
  EXPECT_EQ(cpu.Sse2, __builtin_cpu_supports("sse2") != 0);
  EXPECT_EQ(cpu.Popcnt, __builtin_cpu_supports("popcnt") != 0);
  // The compiler's runtime counts AVX and AVX2 only where the system saves their registers.
  const bool saved = cpu.Osxsave && (cpu.Xcr0 & SseAndAvxState) == SseAndAvxState;
  EXPECT_EQ(cpu.Avx && saved, __builtin_cpu_supports("avx") != 0);
  EXPECT_EQ(cpu.Avx2 && saved, __builtin_cpu_supports("avx2") != 0);
  EXPECT_EQ(SimdLevelAvailable(), SimdLevelFor(cpu));
#else
  GTEST_SKIP() << "a build without vector ways asks the processor nothing";
#endif
}

// The best level the processor offers is the one in use, and each level set takes its own
// table: on a processor with AVX2 the scans run the AVX2 ways.
TEST(LineScansInUse, TheTableOfTheLevelInUse) {
  SimdLevelReset();
  const SimdLevel best = rztest::SimdLevelExpected(SimdLevel::Avx2)         ? SimdLevel::Avx2
                         : rztest::SimdLevelExpected(SimdLevel::Sse2)       ? SimdLevel::Sse2
                         : rztest::SimdLevelExpected(SimdLevel::X86Strings) ? SimdLevel::X86Strings
                                                                            : SimdLevel::Portable;
  EXPECT_EQ(SimdLevelAvailable(), best);
  EXPECT_EQ(SimdLevelInUse(), best);
  EXPECT_EQ(LineScansInUse().Level, best);
#ifdef RZ_SIMD_AVX2
  if (best == SimdLevel::Avx2) {
    EXPECT_EQ(&LineScansInUse(), &LineScansAvx2);
    EXPECT_EQ(LineScansInUse().FindText, LineScansAvx2.FindText);
    EXPECT_NE(LineScansAvx2.FindText, LineScansSse2.FindText);
    EXPECT_NE(LineScansAvx2.LinesBeforePattern, LineScansSse2.LinesBeforePattern);
    EXPECT_NE(LineScansAvx2.FindLineStop, LineScansSse2.FindLineStop);
  }
#endif
  const LineScanWays* tables[] = {&LineScansPortable,
#ifdef RZ_SCAN_X86_STRINGS
                                  &LineScansX86Strings,
#endif
#ifdef RZ_SIMD_SSE2
                                  &LineScansSse2,
#endif
#ifdef RZ_SIMD_AVX2
                                  &LineScansAvx2
#endif
  };
  rztest::ForEachSimdLevel([&](SimdLevel level) {
    EXPECT_EQ(SimdLevelInUse(), level);
    const LineScanWays& inUse = LineScansInUse();
    EXPECT_EQ(inUse.Level, level);
    EXPECT_EQ(&inUse, tables[static_cast<uint8_t>(level)]);
  });
  EXPECT_EQ(SimdLevelInUse(), best);
}

}  // namespace
