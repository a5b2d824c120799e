#pragma once
// The platform test child (platform_child.cpp), run with the shared child runner: stdin on
// /dev/null, stdout captured, stderr the test's, unless a test chooses otherwise.
#include <string>
#include <utility>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/scratch_dir.h"

namespace rztest {

std::string ChildProgram();

inline ChildSetup WithArgs(std::vector<std::string> args) {
  ChildSetup setup;
  setup.command = {ChildProgram()};
  setup.command.insert(setup.command.end(), args.begin(), args.end());
  return setup;
}

inline ChildSetup WithEnv(ChildSetup setup, const std::string& name, const std::string& value) {
  setup.setEnv.emplace_back(name, value);
  return setup;
}

}  // namespace rztest
