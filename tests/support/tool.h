#pragma once
// A program a test needs that a machine may lack. Then the test is skipped and says which Debian
// package brings it; under CI (CI=true) it fails instead, so that CI runs every test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace rztest {

inline bool ToolInstalled(const std::string& command) {
  return std::system(("command -v " + command + " >/dev/null 2>&1").c_str()) == 0;
}

inline bool CiRunsEveryTest() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

}  // namespace rztest

// In a test body or SetUp: returns from it when the tool is missing.
#define RZTEST_REQUIRE_TOOL(command, package)                                                \
  do {                                                                                       \
    if (!rztest::ToolInstalled(command)) {                                                   \
      if (rztest::CiRunsEveryTest()) {                                                       \
        GTEST_FAIL() << (command) << " is missing under CI: install " << (package);          \
      }                                                                                      \
      GTEST_SKIP() << (command) << " is not installed (Debian package " << (package) << ")"; \
    }                                                                                        \
  } while (false)
