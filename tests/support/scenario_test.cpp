// The scenario runner on this host: what the child's end, output, directory, environment,
// arguments and shared memory come back as, and what a child that cannot run its scenario ends
// with; on POSIX also a scenario started as a command, as a pty or a tmux pane starts it.
#include "tests/support/scenario.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scratch_dir.h"
#ifndef _WIN32
#include "tests/support/child.h"
#include "tests/support/shell.h"
#endif

namespace rztest {
namespace {

void PrintsAndEndsWith7() {
  std::fputs("from the child", stdout);
  // _Exit need not flush stdio, so without this the text could be lost.
  std::fflush(stdout);
  std::_Exit(7);
}
RZ_SCENARIO(PrintsAndEndsWith7);

// Coming back without an exit code of its own is the case that ChildReturned stands for.
void Returns() {}
RZ_SCENARIO(Returns);

void EndsWithTheVariable() {
  const char* value = std::getenv("RZ_SCENARIO_TEST_VALUE");
  std::_Exit(value != nullptr && std::strcmp(value, "set") == 0 ? 0 : 1);
}
RZ_SCENARIO(EndsWithTheVariable);

// The increment must land in the test's own memory; exit code 1 tells that there was none to use.
void AddsOneToTheShared() {
  auto* shared = static_cast<int*>(ScenarioSharedMemory(sizeof(int)));
  if (shared == nullptr) std::_Exit(1);
  ++*shared;
  std::_Exit(0);
}
RZ_SCENARIO(AddsOneToTheShared);

// The relative name shows which directory the child runs in, and the text on stdout shows where
// its output goes.
void WritesHere() {
  std::FILE* file = std::fopen("here.txt", "wb");
  if (file == nullptr) std::_Exit(1);
  std::fputs("here", file);
  std::fclose(file);
  std::fputs("screen", stdout);
  std::fflush(stdout);
  std::_Exit(0);
}
RZ_SCENARIO(WritesHere);

// Each argument in brackets, so that an empty one and the spaces in one show.
void PrintsItsArguments() {
  for (const std::string& arg : ScenarioArgs()) std::printf("[%s]", arg.c_str());
  std::fflush(stdout);
  std::_Exit(0);
}
RZ_SCENARIO(PrintsItsArguments);

// Spaces, an empty word, quotes and backslashes (which a Windows command line must escape, a
// backslash only before a quote), a shell's quote and a character outside ASCII.
const std::vector<std::string> Arguments = {"one", "two words", "",     "a\"b",
                                            "c\\", "d\\\"e",    "it's", "caf\xc3\xa9"};
const char* const PrintedArguments = "[one][two words][][a\"b][c\\][d\\\"e][it's][caf\xc3\xa9]";

void Hangs() {
  // Far longer than the 300 ms the test allows, so the time limit comes first.
  std::this_thread::sleep_for(std::chrono::hours(1));
}
RZ_SCENARIO(Hangs);

TEST(Scenario, EndsAndOutputComeBack) {
  const ScenarioResult result = RunScenario("PrintsAndEndsWith7");
  EXPECT_TRUE(result.Started);
  EXPECT_TRUE(result.Exited);
  EXPECT_FALSE(result.TimedOut);
  EXPECT_EQ(result.ExitCode, 7);
  EXPECT_EQ(result.Out, "from the child");
}

TEST(Scenario, OneThatCannotRunTellsWhy) {
  EXPECT_EQ(RunScenario("Returns").ExitCode, ChildReturned);
  EXPECT_EQ(RunScenario("NeverRegistered").ExitCode, ScenarioUnknown);
}

TEST(Scenario, TheChildGetsTheVariablesTheTestKeepsItsOwn) {
  ScenarioSetup setup;
  setup.SetEnv = {{"RZ_SCENARIO_TEST_VALUE", "set"}};
  EXPECT_EQ(RunScenario("EndsWithTheVariable", setup).ExitCode, 0);
  EXPECT_EQ(std::getenv("RZ_SCENARIO_TEST_VALUE"), nullptr);
  EXPECT_EQ(RunScenario("EndsWithTheVariable").ExitCode, 1);
}

TEST(Scenario, SharedMemoryIsTheChildsToo) {
  auto* shared = static_cast<int*>(ScenarioSharedMemory(sizeof(int)));
  ASSERT_NE(shared, nullptr);
  *shared = 41;
  EXPECT_EQ(RunScenario("AddsOneToTheShared").ExitCode, 0);
  EXPECT_EQ(*shared, 42);
}

TEST(Scenario, RunsInItsDirectoryWithItsOutputInAFileThere) {
  const ScratchDir dir;
  ScenarioSetup setup;
  setup.Dir = dir.path().string();
  setup.Out = ScenarioOutput::File;
  setup.OutFile = "screen.txt";
  const ScenarioResult result = RunScenario("WritesHere", setup);
  EXPECT_EQ(result.ExitCode, 0);
  EXPECT_EQ(result.Out, "");
  EXPECT_EQ(ReadBytes(dir / "here.txt"), "here");
  EXPECT_EQ(ReadBytes(dir / "screen.txt"), "screen");
}

TEST(Scenario, ItsArgumentsReachItWordForWord) {
  ScenarioSetup setup;
  setup.Args = Arguments;
  EXPECT_EQ(RunScenario("PrintsItsArguments", setup).Out, PrintedArguments);
  EXPECT_EQ(RunScenario("PrintsItsArguments").Out, "");
  EXPECT_TRUE(ScenarioArgs().empty()) << "the test's own";
}

#ifndef _WIN32
// The command, run as a program and through a shell's command line: the test program runs the
// scenario with its arguments, instead of its tests, and ends as it does.
TEST(Scenario, StartedAsACommandRunsWithItsArguments) {
  struct Case {
    const char* Name;
    std::vector<std::string> Args;
    int ExitCode;
    const char* Out;
  } const cases[] = {{"PrintsItsArguments", Arguments, 0, PrintedArguments},
                     {"PrintsAndEndsWith7", {}, 7, "from the child"},
                     {"Returns", {"ignored"}, ChildReturned, ""},
                     {"NeverRegistered", {}, ScenarioUnknown, ""}};
  for (const Case& c : cases) {
    const std::vector<std::string> command = ScenarioCommand(c.Name, c.Args);
    std::string line;
    for (const std::string& word : command) line += ShellQuote(word) + " ";
    for (const bool throughShell : {false, true}) {
      SCOPED_TRACE(std::string(c.Name) + (throughShell ? " through sh" : ""));
      ChildSetup setup;
      setup.Command = throughShell ? std::vector<std::string>{"/bin/sh", "-c", line} : command;
      const ChildResult run = RunChild(setup);
      EXPECT_TRUE(run.Exited(c.ExitCode)) << "status " << run.Status;
      EXPECT_EQ(run.Out, c.Out);
    }
  }
}

// Anything else on the command line is the tests': the program runs them.
TEST(Scenario, WithoutItsWordTheProgramRunsItsTests) {
  ChildSetup setup;
  setup.Command = {ScenarioCommand("PrintsItsArguments")[0],
                   "--gtest_filter=Scenario.EndsAndOutputComeBack", "--rz-scenario"};
  const ChildResult run = RunChild(setup);
  EXPECT_TRUE(run.Exited(0)) << "status " << run.Status;
  EXPECT_NE(run.Out.find("[  PASSED  ] 1 test."), std::string::npos) << run.Out;
}
#endif

TEST(Scenario, OneThatHangsIsKilledAtTheTimeLimit) {
  ScenarioSetup setup;
  setup.TimeLimitMs = 300;
  const ScenarioResult result = RunScenario("Hangs", setup);
  EXPECT_TRUE(result.Started);
  EXPECT_TRUE(result.TimedOut);
  EXPECT_FALSE(result.Exited);
}

}  // namespace
}  // namespace rztest
