#pragma once
// Named scenarios: functions of a test program that end their process, each run in a child of
// the test, with arguments. A scenario registers its name and function once. RunScenario runs
// it by name and waits for it: with a fork on POSIX, and on Windows by starting this test
// program once more with the command that ScenarioCommand makes. That command also starts a
// scenario wherever a program is started (a pty of its own, a tmux pane, a shell): the
// program's main (scenario_main.cpp) sees it and runs the scenario instead of the tests.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/child_exit.h"

namespace rztest {

using ScenarioFunction = void (*)();

// Exit codes of a scenario's child that could not run its scenario.
inline constexpr int ScenarioUnknown = 95;
inline constexpr int ScenarioNoSharedMemory = 96;

// Returns true, for the constant of RZ_SCENARIO.
bool ScenarioRegister(const char* name, ScenarioFunction run);

// Registers function under its own name.
#define RZ_SCENARIO(function) \
  [[maybe_unused]] const bool function##Registered = ::rztest::ScenarioRegister(#function, function)

// Where the child's standard output goes.
enum class ScenarioOutput { Captured, Discarded, File };

struct ScenarioSetup {
  std::vector<std::string> Args;  // ScenarioArgs() in the child
  std::string Dir;                // the child's working directory; empty: the test's
  ScenarioOutput Out = ScenarioOutput::Captured;
  std::string OutFile;  // for File: created or emptied, relative to dir
  std::vector<std::pair<std::string, std::string>> SetEnv;  // added or replaced in the child
  int TimeLimitMs = 120000;                                 // then the child is killed
};

struct ScenarioResult {
  bool Started = false;
  bool Exited = false;  // false: not started, ended by a signal, or killed at the time limit
  bool TimedOut = false;
  int ExitCode = -1;  // when exited
  int Status = -1;    // on POSIX, as waitpid gives it
  std::string Out;    // the captured standard output
};

// Runs the scenario registered as name in a child and waits for its end. A name never
// registered ends the child with ScenarioUnknown.
ScenarioResult RunScenario(const std::string& name, const ScenarioSetup& setup = {});

// The command that runs the scenario name with args: this test program's own path, then
// "--rz-scenario=" with the name, then the arguments, for ChildSetup's command or, each word
// quoted, a shell's command line. The child it starts has memory of its own.
std::vector<std::string> ScenarioCommand(const std::string& name,
                                         const std::vector<std::string>& args = {});

// In a scenario: its arguments, from the setup's Args or from its command.
const std::vector<std::string>& ScenarioArgs();

// Memory that the test and the children of RunScenario share, size bytes of zeros made at the
// first call (later calls must ask no more); nullptr if it cannot be made. In such a child,
// the same memory.
void* ScenarioSharedMemory(size_t size);

// In this test program started with a scenario's command: runs the scenario, and ends with
// ChildReturned if it returns (ScenarioUnknown for a name never registered). Anywhere else:
// returns at once.
void ScenarioChildMain(int argc, char** argv);

// The registered function of name, or nullptr.
ScenarioFunction ScenarioFind(const std::string& name);

}  // namespace rztest
