#include "tests/support/scenario.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "tests/support/scenario_host.h"

namespace rztest {

namespace {

struct Entry {
  const char* Name;
  ScenarioFunction Run;
};

// Filled at static initialisation, before any test or scenario runs. A function's static
// keeps it ready whatever the order in which the test's files are initialised.
std::vector<Entry>& Registry() {
  static std::vector<Entry> entries;
  return entries;
}

// The running scenario's arguments; none in the test itself.
std::vector<std::string>& Arguments() {
  static std::vector<std::string> arguments;
  return arguments;
}

}  // namespace

bool ScenarioRegister(const char* name, ScenarioFunction run) {
  Registry().push_back({name, run});
  return true;
}

ScenarioFunction ScenarioFind(const std::string& name) {
  for (const Entry& entry : Registry()) {
    if (name == entry.Name) return entry.Run;
  }
  return nullptr;
}

const std::vector<std::string>& ScenarioArgs() {
  return Arguments();
}

std::vector<std::string> ScenarioCommand(const std::string& name,
                                         const std::vector<std::string>& args) {
  std::vector<std::string> command = {ScenarioProgram(), ScenarioFlag + name};
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

void ScenarioRun(const std::string& name, std::vector<std::string> args) {
  const ScenarioFunction run = ScenarioFind(name);
  if (run == nullptr) {
    std::fprintf(stderr, "rztest: no scenario is named %s\n", name.c_str());
    std::_Exit(ScenarioUnknown);
  }
  Arguments() = std::move(args);
  run();
  std::_Exit(ChildReturned);
}

}  // namespace rztest
