// The processor is asked once, at the first scan.
#include "scan/scan_level.h"

#if defined(RZ_SIMD_SSE2) && defined(__GNUC__)
#include <cpuid.h>
#endif

namespace {

struct SimdLevelState {
  bool Known = false;
  SimdLevel Available = SimdLevel::Portable;
  SimdLevel Used = SimdLevel::Portable;
};

SimdLevelState Simd;

// XCR0: the x87, SSE and AVX parts of the register state.
constexpr uint64_t SseState = 1u << 1;
constexpr uint64_t AvxState = 1u << 2;

// Each function that reads or sets the level calls this first; Known keeps a later call from
// undoing a level set by SimdLevelUse.
void Know() {
  if (Simd.Known) return;
  Simd.Available = SimdLevelFor(SimdCpuAsk());
  Simd.Used = Simd.Available;
  Simd.Known = true;
}

}  // namespace

SimdCpuAnswer SimdCpuAsk() {
  SimdCpuAnswer cpu;
#if defined(RZ_SIMD_SSE2) && defined(__GNUC__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return cpu;
  cpu.Sse2 = (edx & bit_SSE2) != 0;
  cpu.Popcnt = (ecx & bit_POPCNT) != 0;
  cpu.Osxsave = (ecx & bit_OSXSAVE) != 0;
  cpu.Avx = (ecx & bit_AVX) != 0;
  // This overwrites the registers of leaf 1, so their bits are taken before it; where leaf 7 is
  // missing, Avx2 stays false.
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0) cpu.Avx2 = (ebx & bit_AVX2) != 0;
  // XGETBV is an invalid instruction unless the operating system has set OSXSAVE.
  if (cpu.Osxsave) {
    unsigned low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    cpu.Xcr0 = static_cast<uint64_t>(high) << 32 | low;
  }
#endif
  return cpu;
}

SimdLevel SimdLevelFor(const SimdCpuAnswer& cpu) {
#if defined(RZ_SIMD_AVX2)
  // Both bits must be set: an Xcr0 of 7 passes the mask of 6, an Xcr0 of 3 (no AVX state) does
  // not.
  const bool wideRegistersSaved =
      cpu.Osxsave && (cpu.Xcr0 & (SseState | AvxState)) == (SseState | AvxState);
  // POPCNT is required too, because RZ_AVX2_FUNCTION lets the compiler use it in the AVX2
  // functions.
  if (cpu.Avx && cpu.Avx2 && cpu.Popcnt && wideRegistersSaved) return SimdLevel::Avx2;
#endif
#if defined(RZ_SIMD_SSE2)
  // A build for x86 with SSE2 runs only where the processor has it.
  (void)cpu;
  return SimdLevel::Sse2;
#else
  (void)cpu;
  (void)SseState;
  (void)AvxState;
#if defined(RZ_SCAN_X86_STRINGS)
  return SimdLevel::X86Strings;
#else
  return SimdLevel::Portable;
#endif
#endif
}

SimdLevel SimdLevelAvailable() {
  Know();
  return Simd.Available;
}

SimdLevel SimdLevelInUse() {
  Know();
  return Simd.Used;
}

bool SimdLevelUse(SimdLevel level) {
  Know();
  // Levels compare by their order in the enum: with Sse2 (2) available, X86Strings (1) is accepted
  // and Avx2 (3) refused.
  if (static_cast<uint8_t>(level) > static_cast<uint8_t>(Simd.Available)) return false;
  Simd.Used = level;
  return true;
}

void SimdLevelReset() {
  Know();
  Simd.Used = Simd.Available;
}
