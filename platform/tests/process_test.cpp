// The ways a run ends, seen from outside: exit codes and the final screen that the
// non-terminal mode prints on stdout.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/tests/platform_scenarios.h"

namespace rztest {
namespace {

int ExitCode(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ProcessEndTest, ExitCodeIsTheLowByteAndTheFinalScreenIsPrintedOnce) {
  struct {
    const char* Code;
    int Expected;
  } const cases[] = {{"0", 0}, {"1", 1}, {"5", 5}, {"255", 255}, {"257", 1}};
  for (const auto& c : cases) {
    const ChildResult run = RunChild(ScenarioChild("Exit", {c.Code}));
    EXPECT_EQ(ExitCode(run.Status), c.Expected) << c.Code;
    EXPECT_EQ(run.Out, "Bye\n") << c.Code;
  }
}

TEST(ProcessEndTest, DumbTerminalVariableMeansPlainText) {
  const ChildResult run = RunChild(WithEnv(ScenarioChild("Exit", {"0"}), "TERM", "dumb"));
  EXPECT_EQ(run.Out, "Bye\n");
}

TEST(ProcessEndTest, UnwritableStdoutDoesNotChangeTheEnd) {
  // /dev/full fails every write, a closed descriptor fails with EBADF.
  int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  ChildSetup toFull = ScenarioChild("Exit", {"7"});
  toFull.Out = ChildStream::Descriptor(full);
  ChildResult run = RunChild(toFull);
  close(full);
  ASSERT_FALSE(run.TimedOut);
  EXPECT_EQ(ExitCode(run.Status), 7);

  ChildSetup closed = ScenarioChild("Exit", {"7"});
  closed.Out = ChildStream::Closed();
  run = RunChild(closed);
  ASSERT_FALSE(run.TimedOut);
  EXPECT_EQ(ExitCode(run.Status), 7);
}

TEST(ProcessEndTest, BrokenPipeDoesNotKillTheRun) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  ChildSetup setup = ScenarioChild("Exit", {"7"});
  setup.Out = ChildStream::Descriptor(fds[1]);
  const ChildResult run = RunChild(setup);
  close(fds[1]);
  ASSERT_FALSE(run.TimedOut);
  EXPECT_TRUE(WIFEXITED(run.Status)) << "signal " << WTERMSIG(run.Status);
  EXPECT_EQ(ExitCode(run.Status), 7);
}

struct ErrorCase {
  const char* Op;
  const char* Code;
  int ExitCode;
  const char* Report;
};

class RuntimeErrorReportTest : public ::testing::TestWithParam<ErrorCase> {};

// "Line" at (5,3), a line end, then a pending error: the operation does not happen, the
// report goes at the cursor (1,4) and the first error's code ends the process.
TEST_P(RuntimeErrorReportTest, NextConsoleOperationReportsAndEnds) {
  const ErrorCase& c = GetParam();
  const ChildResult run = RunChild(ScenarioChild("Error", {c.Op, c.Code, "writing X"}));
  EXPECT_EQ(ExitCode(run.Status), c.ExitCode);
  EXPECT_EQ(run.Out, std::string("\n\n    Line\n") + c.Report + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Operations, RuntimeErrorReportTest,
    ::testing::Values(ErrorCase{"char", "101", 101, "Runtime error 101 at writing X."},
                      ErrorCase{"lineend", "101", 101, "Runtime error 101 at writing X."},
                      ErrorCase{"goto", "3", 3, "Runtime error 003 at writing X."},
                      ErrorCase{"clear", "152", 152, "Runtime error 152 at writing X."},
                      ErrorCase{"eol", "5", 5, "Runtime error 005 at writing X."},
                      ErrorCase{"mode", "150", 150, "Runtime error 150 at writing X."},
                      ErrorCase{"end", "101", 101, "Runtime error 101 at writing X."}),
    [](const ::testing::TestParamInfo<ErrorCase>& param) { return std::string(param.param.Op); });

// SIGINT arrives during a 300 ms wait: the wait runs to its end, the next write ("After")
// draws its first letter, then "^C" and a line end follow at the cursor and the code is 255.
TEST(CtrlBreakTest, EndsAtTheNextWriteWithCaretCAnd255) {
  ScratchDir folder;
  const std::string ready = folder / "ready";
  const std::string waited = folder / "waited";
  ChildSetup setup = ScenarioChild("Wait", {ready, waited, "300"});
  bool readyShown = false;
  setup.WhileRunning = [&](pid_t pid) {
    readyShown = WaitForFile(ready);
    if (readyShown) kill(pid, SIGINT);
  };
  const ChildResult run = RunChild(setup);
  ASSERT_TRUE(readyShown);
  ASSERT_FALSE(run.TimedOut);
  ASSERT_TRUE(WIFEXITED(run.Status)) << "signal " << WTERMSIG(run.Status);
  EXPECT_EQ(WEXITSTATUS(run.Status), 255);
  EXPECT_EQ(run.Out, "HelloA^C\n");
  EXPECT_GE(std::stol(ReadBytes(waited)), 300) << "the wait was cut short";
}

}  // namespace
}  // namespace rztest
