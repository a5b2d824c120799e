// The ways a run ends, seen from outside: exit codes and the final screen that the
// non-terminal mode prints on stdout.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/tests/child_process.h"

namespace {

int ExitCode(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ProcessEndTest, ExitCodeIsTheLowByteAndTheFinalScreenIsPrintedOnce) {
  struct {
    const char* code;
    int expected;
  } const cases[] = {{"0", 0}, {"1", 1}, {"5", 5}, {"255", 255}, {"257", 1}};
  for (const auto& c : cases) {
    ChildRun run = RunChildCapturing(WithArgs({"exit", c.code}));
    EXPECT_EQ(ExitCode(run.status), c.expected) << c.code;
    EXPECT_EQ(run.out, "Bye\n") << c.code;
  }
}

TEST(ProcessEndTest, DumbTerminalVariableMeansPlainText) {
  ChildRun run = RunChildCapturing(WithEnv(WithArgs({"exit", "0"}), "TERM", "dumb"));
  EXPECT_EQ(run.out, "Bye\n");
}

TEST(ProcessEndTest, UnwritableStdoutDoesNotChangeTheEnd) {
  // /dev/full fails every write, a closed descriptor fails with EBADF.
  int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  ChildOptions toFull = WithArgs({"exit", "7"});
  toFull.stdoutFd = full;
  int status = 0;
  ASSERT_TRUE(WaitChild(SpawnChild(toFull), status));
  close(full);
  EXPECT_EQ(ExitCode(status), 7);

  ChildOptions closed = WithArgs({"exit", "7"});
  closed.stdoutFd = -2;
  ASSERT_TRUE(WaitChild(SpawnChild(closed), status));
  EXPECT_EQ(ExitCode(status), 7);
}

TEST(ProcessEndTest, BrokenPipeDoesNotKillTheRun) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  ChildOptions options = WithArgs({"exit", "7"});
  options.stdoutFd = fds[1];
  int status = 0;
  ASSERT_TRUE(WaitChild(SpawnChild(options), status));
  close(fds[1]);
  EXPECT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
  EXPECT_EQ(ExitCode(status), 7);
}

struct ErrorCase {
  const char* op;
  const char* code;
  int exitCode;
  const char* report;
};

class RuntimeErrorReportTest : public ::testing::TestWithParam<ErrorCase> {};

// "Line" at (5,3), a line end, then a pending error: the operation does not happen, the
// report goes at the cursor (1,4) and the first error's code ends the process.
TEST_P(RuntimeErrorReportTest, NextConsoleOperationReportsAndEnds) {
  const ErrorCase& c = GetParam();
  ChildRun run = RunChildCapturing(WithArgs({"error", c.op, c.code, "writing X"}));
  EXPECT_EQ(ExitCode(run.status), c.exitCode);
  EXPECT_EQ(run.out, std::string("\n\n    Line\n") + c.report + "\n");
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
    [](const ::testing::TestParamInfo<ErrorCase>& param) { return std::string(param.param.op); });

// SIGINT arrives during a 300 ms wait: the wait runs to its end, the next write ("After")
// draws its first letter, then "^C" and a line end follow at the cursor and the code is 255.
TEST(CtrlBreakTest, EndsAtTheNextWriteWithCaretCAnd255) {
  TempFolder folder;
  std::string ready = folder.File("ready");
  std::string waited = folder.File("waited");
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ChildOptions options = WithArgs({"sigint", ready, waited, "300"});
  options.stdoutFd = fds[1];
  pid_t pid = SpawnChild(options);
  close(fds[1]);
  ASSERT_TRUE(WaitForFile(ready));
  kill(pid, SIGINT);
  std::string out;
  char buffer[1024];
  for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;)
    out.append(buffer, static_cast<size_t>(got));
  close(fds[0]);
  int status = 0;
  ASSERT_TRUE(WaitChild(pid, status));
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_EQ(out, "HelloA^C\n");
  EXPECT_GE(std::stol(ReadWholeFile(waited)), 300) << "the wait was cut short";
}

}  // namespace
