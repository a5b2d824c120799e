// Stops from outside on a real pty: a stop the shell told rzpatch to ignore stays ignored, and
// a stop that comes while a frame is being written happens once, after the write. rzpatch runs
// in a session of its own, so its process group is orphaned and the stop itself is discarded by
// the system: what rzpatch does about it (the restore, the stop it raises, the redraw) is seen
// on the terminal and in a trace.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>

#include <fstream>
#include <string>

#include "tests/program/rzpatch_pty.h"
#include "tests/program/rzpatch_run.h"
#include "tests/support/tool.h"

namespace {

namespace fs = std::filesystem;
using rztest::ScratchDir;

const std::string Sample = rztest::ReadBytes(RZ_SOURCE_DIR "/examples/VBBS.BAS");

// The bytes that hand the terminal to the shell (at a stop, at the end), and those that start a
// whole-screen frame.
const std::string ShellRestore = "\x1b[0m\x1b[?7h";
const std::string WholeScreen = "\x1b[2J";

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

bool InSleep(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  return static_cast<bool>(in >> number) &&
         (number == SYS_clock_nanosleep || number == SYS_nanosleep);
}

// The signals the process ignores, from /proc (the SigIgn mask, bit n-1 for signal n).
unsigned long long IgnoredSignals(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("SigIgn:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
  }
  return 0;
}

class JobControl : public testing::Test {
 protected:
  void SetUp() override { rztest::WriteBytes(Dir / "VBBS.BAS", Sample); }
  ScratchDir Dir;
};

TEST_F(JobControl, AStopTheShellIgnoresStaysIgnored) {
  bool sent = false;
  unsigned long long ignored = 0;
  const rztest::PtyRun run = rztest::RunOnPty(
      Dir.path(), {},
      [&](pid_t pid) {
        if (sent || !InSleep(pid)) return;
        ignored = IgnoredSignals(pid);
        kill(pid, SIGTSTP);
        sent = true;
      },
      [] { signal(SIGTSTP, SIG_IGN); });
  ASSERT_TRUE(sent) << "the insertion pause never came";
  EXPECT_NE(ignored & (1ull << (SIGTSTP - 1)), 0u) << "SIGTSTP no longer ignored in the pause";
  ASSERT_TRUE(WIFEXITED(run.Status) && WEXITSTATUS(run.Status) == 0) << run.Status << run.Errors;
  EXPECT_EQ(Count(run.Screen, ShellRestore), 1u) << "handed to the shell before the end";
  EXPECT_EQ(Count(run.Screen, WholeScreen), 1u) << "redrawn after the ignored stop";
  EXPECT_TRUE(run.ModesKept);
}

// SIGTSTP comes as the first frame's write starts. The run hands the terminal back and stops
// once that write is done, is set up again, and goes on without stopping at any later write.
TEST_F(JobControl, AStopDuringAFrameWriteHappensOnceAfterIt) {
  RZTEST_REQUIRE_TOOL("strace", "strace");
  const std::string trace =
      (Dir.path().parent_path() / (Dir.path().filename().string() + ".trace")).string();
  const rztest::PtyRun run = rztest::RunOnPty(
      Dir.path(), {"strace", "-f", "-qq", "-o", trace, "-e", "trace=write,kill,tgkill", "-e",
                   "signal=SIGTSTP", "-e", "inject=write:signal=TSTP:when=1"});
  const std::string log = rztest::ReadBytes(trace);
  fs::remove(trace);
  ASSERT_TRUE(WIFEXITED(run.Status) && WEXITSTATUS(run.Status) == 0) << run.Status << run.Errors;
  ASSERT_NE(log.find(" write(1, "), std::string::npos) << log;
  EXPECT_LT(log.find(" write(1, "), log.find("--- SIGTSTP"))
      << "the first write was not the frame's";
  // The injected one, and the one rzpatch raises for itself once the frame is out.
  EXPECT_EQ(Count(log, "--- SIGTSTP"), 2u) << log;
  EXPECT_EQ(Count(log, ", SIGTSTP)"), 1u) << log;
  // Handed to the shell once at the stop and once at the end; the screen whole once at the
  // start and once after the stop.
  EXPECT_EQ(Count(run.Screen, ShellRestore), 2u);
  EXPECT_EQ(Count(run.Screen, WholeScreen), 2u);
  EXPECT_TRUE(run.ModesKept);
  EXPECT_TRUE(rztest::ReadBytes(Dir / "VBBS.BAS") == Sample);
}

}  // namespace
