#pragma once
// The patch driver in a child process of the test, because its run ends the process: the
// scenario "PatchDriver", in the child's current directory, with the clock replaced by one that
// notes each requested wait in waits.log, and the byte scans at a chosen level of vector
// instructions. On POSIX a file-size limit can make the writes of VBBS.QV fail past it.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "door/pipe_writer.h"
#include "patcher/patch_driver.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "scan/scan_level.h"
#include "tests/support/scenario.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace rztest {

inline std::FILE* WaitLog = nullptr;

inline const char* const DriverLevelVariable = "RZ_DRIVER_LEVEL";
inline const char* const DriverSizeLimitVariable = "RZ_DRIVER_SIZE_LIMIT";

// Notes each requested wait instead of sleeping; flushed at once, as the run ends the process
// without flushing.
inline void RecordWait(uint16_t milliseconds) {
  if (std::fprintf(WaitLog, "%u\n", static_cast<unsigned>(milliseconds)) < 0 ||
      std::fflush(WaitLog) != 0) {
    std::_Exit(99);
  }
}

// The child's part, with its standard output already where the test wants the final screen.
inline void DriverChildRun() {
  const char* level = std::getenv(DriverLevelVariable);
  if (level == nullptr) std::_Exit(95);
#ifndef _WIN32
  if (const char* limitText = std::getenv(DriverSizeLimitVariable)) {
    const auto size = static_cast<rlim_t>(std::strtoull(limitText, nullptr, 10));
    const rlimit limit{size, size};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(96);
  }
#endif
  WaitLog = std::fopen("waits.log", "ab");
  if (WaitLog == nullptr) std::_Exit(98);
  if (!SimdLevelUse(static_cast<SimdLevel>(std::atoi(level)))) std::_Exit(97);
  PlatformStartup();
  DoorStart();
  ClockWait = RecordWait;
  PatchDriverRun();
}

inline const bool DriverChildRegistered = ScenarioRegister("PatchDriver", DriverChildRun);

// Runs the driver in dir, the final screen into dir/screen.txt when keepScreen is set; a
// file-size limit above 0 (POSIX only) makes the writes of VBBS.QV fail past it. Returns the
// child's exit code, -1 when it could not be started or did not exit.
inline int RunDriverChild(const std::filesystem::path& dir, bool keepScreen,
                          SimdLevel level = SimdLevelAvailable(), size_t sizeLimit = 0) {
  ScenarioSetup setup;
  setup.Dir = dir.string();
  setup.Out = keepScreen ? ScenarioOutput::File : ScenarioOutput::Discarded;
  setup.OutFile = "screen.txt";
  setup.SetEnv = {{DriverLevelVariable, std::to_string(static_cast<int>(level))}};
  if (sizeLimit > 0) setup.SetEnv.emplace_back(DriverSizeLimitVariable, std::to_string(sizeLimit));
  const ScenarioResult child = RunScenario("PatchDriver", setup);
  if (!child.Started) ADD_FAILURE() << "the driver's child did not start";
  if (child.TimedOut) ADD_FAILURE() << "the driver's child did not end in time";
  return child.ExitCode;
}

}  // namespace rztest
