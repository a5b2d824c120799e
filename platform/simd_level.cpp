// The processor is asked once, at the first scan.
#include "platform/simd_level.h"

namespace {

// Finds the best scan level for this processor once and keeps it beside the level in use, which
// may be lowered. The functions that read or set the levels go through Know first; it asks the
// processor through SimdCpuAsk and lets SimdLevelFor judge the answer.
struct SimdLevelState {
  bool known = false;
  SimdLevel available = SimdLevel::Portable;
  SimdLevel used = SimdLevel::Portable;
};

SimdLevelState Simd;

SimdLevel Detect() {
#if defined(RZ_SIMD_AVX2)
  __builtin_cpu_init();
  // The check covers the operating system too: it must save the wide registers.
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) return SimdLevel::Avx2;
#endif
#if defined(RZ_SIMD_SSE2)
  return SimdLevel::Sse2;
#else
  return SimdLevel::Portable;
#endif
}

void Know() {
  if (Simd.known) return;
  Simd.available = Detect();
  Simd.used = Simd.available;
  Simd.known = true;
}

}  // namespace

SimdLevel SimdLevelAvailable() {
  Know();
  return Simd.available;
}

SimdLevel SimdLevelInUse() {
  Know();
  return Simd.used;
}

bool SimdLevelUse(SimdLevel level) {
  // Without this, a later first query would overwrite the level set here.
  Know();
  // The enum's order is the ranking: Avx2 (2) is refused when only Sse2 (1) is available.
  if (static_cast<uint8_t>(level) > static_cast<uint8_t>(Simd.available)) return false;
  Simd.used = level;
  return true;
}

void SimdLevelReset() {
  Know();
  Simd.used = Simd.available;
}
