#pragma once
// Which vector instructions the byte scans use (scan/scan_lines.h). Every scan has a
// portable byte loop; where the build targets x86 it also has a way with the string
// instructions that every x86 has (the one for a 386 under DOS), and where it may use SSE2 an
// SSE2 way and an AVX2 way, all giving the same results. AVX2 is only taken when the processor has
// it and the operating system saves its wide registers, which is found out at the first scan; tests
// lower the level to try each way on any machine.
#include <cstdint>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && !defined(RZ_NO_X86_STRINGS)
#define RZ_SCAN_X86_STRINGS 1
#endif

#if defined(__SSE2__) && !defined(RZ_NO_SSE2)
#define RZ_SIMD_SSE2 1
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define RZ_SIMD_AVX2 1
// For the functions of the AVX2 way only: the rest of the program stays plain x86-64.
#define RZ_AVX2_FUNCTION __attribute__((target("avx2,popcnt")))
#endif
#endif

enum class SimdLevel : uint8_t { Portable, X86Strings, Sse2, Avx2 };
// Every level, from the lowest.
constexpr SimdLevel SimdLevels[] = {SimdLevel::Portable, SimdLevel::X86Strings, SimdLevel::Sse2,
                                    SimdLevel::Avx2};

// What the processor says of itself (CPUID), and which registers the operating system saves on
// a task switch (XCR0, read with XGETBV where OSXSAVE says that it may be).
struct SimdCpuAnswer {
  bool Sse2 = false;
  bool Popcnt = false;
  bool Osxsave = false;
  bool Avx = false;
  bool Avx2 = false;
  uint64_t Xcr0 = 0;
};
SimdCpuAnswer SimdCpuAsk();
// The best level of this build for such a processor: AVX2 only with the AVX and AVX2 bits and
// both the SSE and the AVX state (XCR0 bits 1 and 2) saved by the operating system.
SimdLevel SimdLevelFor(const SimdCpuAnswer& cpu);

// The best level that this build and this processor offer.
SimdLevel SimdLevelAvailable();
// The level the scans use: the available one, unless lowered.
SimdLevel SimdLevelInUse();
// The scans use level from now on; false, changing nothing, when it is not available.
bool SimdLevelUse(SimdLevel level);
// Back to the available level.
void SimdLevelReset();
