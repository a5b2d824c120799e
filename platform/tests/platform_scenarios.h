#pragma once
// A scenario of platform_scenarios.cpp started as a command of the test program, with the
// shared child runner: stdin on /dev/null, stdout captured, stderr the test's, unless a test
// chooses otherwise.
#include <string>
#include <utility>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/scenario.h"
#include "tests/support/scratch_dir.h"

namespace rztest {

inline ChildSetup ScenarioChild(const std::string& name, const std::vector<std::string>& args) {
  ChildSetup setup;
  setup.Command = ScenarioCommand(name, args);
  return setup;
}

inline ChildSetup WithEnv(ChildSetup setup, const std::string& name, const std::string& value) {
  setup.SetEnv.emplace_back(name, value);
  return setup;
}

}  // namespace rztest
