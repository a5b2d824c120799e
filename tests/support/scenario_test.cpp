// The scenario runner on this host: what the child's end, output, directory, environment and
// shared memory come back as, and what a child that cannot run its scenario ends with.
#include "tests/support/scenario.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "tests/support/scratch_dir.h"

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

void Hangs() {
  // Far longer than the 300 ms the test allows, so the time limit comes first.
  std::this_thread::sleep_for(std::chrono::hours(1));
}
RZ_SCENARIO(Hangs);

TEST(Scenario, EndsAndOutputComeBack) {
  const ScenarioResult result = RunScenario("PrintsAndEndsWith7");
  EXPECT_TRUE(result.started);
  EXPECT_TRUE(result.exited);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 7);
  EXPECT_EQ(result.out, "from the child");
}

TEST(Scenario, OneThatCannotRunTellsWhy) {
  EXPECT_EQ(RunScenario("Returns").exitCode, ChildReturned);
  EXPECT_EQ(RunScenario("NeverRegistered").exitCode, ScenarioUnknown);
}

TEST(Scenario, TheChildGetsTheVariablesTheTestKeepsItsOwn) {
  ScenarioSetup setup;
  setup.setEnv = {{"RZ_SCENARIO_TEST_VALUE", "set"}};
  EXPECT_EQ(RunScenario("EndsWithTheVariable", setup).exitCode, 0);
  EXPECT_EQ(std::getenv("RZ_SCENARIO_TEST_VALUE"), nullptr);
  // With no setEnv the child finds the variable unset again: the earlier run left nothing behind.
  EXPECT_EQ(RunScenario("EndsWithTheVariable").exitCode, 1);
}

TEST(Scenario, SharedMemoryIsTheChildsToo) {
  // Made before RunScenario, so that the child gets this memory and not its own: 41 here, one
  // added there, 42 read back.
  auto* shared = static_cast<int*>(ScenarioSharedMemory(sizeof(int)));
  ASSERT_NE(shared, nullptr);
  *shared = 41;
  EXPECT_EQ(RunScenario("AddsOneToTheShared").exitCode, 0);
  EXPECT_EQ(*shared, 42);
}

TEST(Scenario, RunsInItsDirectoryWithItsOutputInAFileThere) {
  const ScratchDir dir;
  ScenarioSetup setup;
  setup.dir = dir.path().string();
  setup.out = ScenarioOutput::File;
  setup.outFile = "screen.txt";
  const ScenarioResult result = RunScenario("WritesHere", setup);
  EXPECT_EQ(result.exitCode, 0);
  // Output sent to a file is not captured as well, so out stays empty.
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(ReadBytes(dir / "here.txt"), "here");
  EXPECT_EQ(ReadBytes(dir / "screen.txt"), "screen");
}

TEST(Scenario, OneThatHangsIsKilledAtTheTimeLimit) {
  ScenarioSetup setup;
  setup.timeLimitMs = 300;
  const ScenarioResult result = RunScenario("Hangs", setup);
  EXPECT_TRUE(result.started);
  EXPECT_TRUE(result.timedOut);
  // A child killed at the limit counts as started but not as exited.
  EXPECT_FALSE(result.exited);
}

}  // namespace
}  // namespace rztest
