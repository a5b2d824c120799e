#pragma once
// The patch driver in a child process of the test, because its run ends the process: in the
// child's current directory, with the clock replaced by one that notes each requested wait in
// waits.log, and the byte scans at a chosen level of vector instructions. Starting the child is
// the host's (driver_child_posix.h, driver_child_windows.h).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "ansi/ansi_parser.h"
#include "patcher/patch_driver.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/simd_level.h"

namespace rztest {

inline std::FILE* WaitLog = nullptr;

// Notes each requested wait instead of sleeping; flushed at once, as the run ends the process
// without flushing.
inline void RecordWait(uint16_t milliseconds) {
  if (std::fprintf(WaitLog, "%u\n", static_cast<unsigned>(milliseconds)) < 0 ||
      std::fflush(WaitLog) != 0) {
    std::_Exit(99);
  }
}

// The child's part, with its standard output already where the test wants the final screen.
[[noreturn]] inline void DriverChildRun(SimdLevel level) {
  WaitLog = std::fopen("waits.log", "ab");
  if (WaitLog == nullptr) std::_Exit(98);
  if (!SimdLevelUse(level)) std::_Exit(97);
  PlatformStartup();
  AnsiReset();
  ClockWait = RecordWait;
  PatchDriverRun();
}

}  // namespace rztest

#ifdef _WIN32
#include "patcher/tests/driver_child_windows.h"
#else
#include "patcher/tests/driver_child_posix.h"
#endif
