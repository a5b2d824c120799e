#pragma once
// Starting the driver's child on Windows: this test program once more, told by the environment
// to run the driver instead of the tests, in the directory and with the standard output given.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "patcher/tests/driver_child.h"
#include "platform/simd_level.h"
#include "tests/support/windows_start.h"

namespace rztest {

inline const wchar_t* const DriverChildVariable = L"RZ_DRIVER_CHILD";

// In the child the driver runs before the tests would (the platform's state has constant
// start values, ready before any constructor runs), at the level the variable holds; it ends
// the process.
inline const bool DriverChildStarted = [] {
  wchar_t level[8] = {};
  if (GetEnvironmentVariableW(DriverChildVariable, level, 8) != 0) {
    DriverChildRun(static_cast<SimdLevel>(_wtoi(level)));
  }
  return false;
}();

// Runs the driver in dir, the final screen into dir/screen.txt when keepScreen is set; returns
// the child's exit code, -1 when it could not be started or did not end.
inline int RunDriverChild(const std::filesystem::path& dir, bool keepScreen,
                          SimdLevel level = SimdLevelAvailable()) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const std::filesystem::path screenName = keepScreen ? dir / "screen.txt" : "NUL";
  HANDLE screen =
      CreateFileW(screenName.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                  keepScreen ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (screen == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "the driver's screen file: error " << GetLastError();
    return -1;
  }
  const std::wstring levelText = std::to_wstring(static_cast<int>(level));
  SetEnvironmentVariableW(DriverChildVariable, levelText.c_str());
  const SelfChildEnd child = RunSelfInChild(dir.c_str(), screen);
  SetEnvironmentVariableW(DriverChildVariable, nullptr);
  CloseHandle(screen);
  if (!child.started) {
    ADD_FAILURE() << "CreateProcessW of the driver's child: error " << child.startError;
    return -1;
  }
  if (!child.ended) {
    ADD_FAILURE() << "the driver's child did not end within 120 s";
    return -1;
  }
  return static_cast<int>(child.exitCode);
}

}  // namespace rztest
