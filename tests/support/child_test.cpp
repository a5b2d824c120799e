// The child runner every end-to-end test stands on: a wrong stream, directory or environment, a
// descriptor leaked into the program, or a hung child that is never killed would make those
// tests pass or hang for reasons of their own.
#include "tests/support/child.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace rztest {
namespace {

// What a write to stdout and a read from stdin give in the child, as text on stderr.
void ReportStreams() {
  char byte = 0;
  const ssize_t read0 = read(0, &byte, 1);
  // errno is saved before the write below, which may change it.
  const int readError = errno;
  const ssize_t wrote = write(1, "x", 1);
  // A read of 0 is end of file, as /dev/null gives; -1 with EBADF means that the descriptor is not
  // open at all.
  const std::string report = "read " + std::to_string(read0) +
                             (read0 < 0 && readError == EBADF ? " EBADF" : "") + ", write " +
                             std::to_string(wrote) + (wrote < 0 && errno == EBADF ? " EBADF" : "");
  // Exit code 1 differs from ChildReturned, so a report that could not be written fails the test's
  // check of the exit.
  if (write(2, report.data(), report.size()) < 0) _exit(1);
}

ChildSetup Program(std::vector<std::string> command) {
  ChildSetup setup;
  setup.Command = std::move(command);
  return setup;
}

TEST(ChildStreams, EachChoiceReachesTheChild) {
  ScratchDir dir;
  WriteBytes(dir / "input", "a");
  // The child shares this descriptor's file offset, so the one byte can be read once only: a
  // second case given the same descriptor would report "read 0".
  const int input = open((dir / "input").c_str(), O_RDONLY);
  ASSERT_GE(input, 0);
  struct {
    const char* Title;
    ChildStream In, Out;
    std::string Report, Written;
  } const cases[] = {
      {"null and captured", ChildStream::DevNull(), ChildStream::Captured(), "read 0, write 1",
       "x"},
      {"descriptor and /dev/null", ChildStream::Descriptor(input), ChildStream::DevNull(),
       "read 1, write 1", ""},
      {"closed both", ChildStream::Closed(), ChildStream::Closed(), "read -1 EBADF, write -1 EBADF",
       ""},
      {"into a file", ChildStream::DevNull(), ChildStream::File((dir / "out").string()),
       "read 0, write 1", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Title);
    ChildSetup setup;
    setup.In = c.In;
    setup.Out = c.Out;
    // The report travels on stderr, which leaves stdin and stdout free to be closed or discarded.
    setup.Err = ChildStream::Captured();
    // With no Command the child runs just this function, and its return is what gives
    // ChildReturned below.
    setup.InChild = ReportStreams;
    const ChildResult run = RunChild(setup);
    EXPECT_TRUE(run.Exited(ChildReturned)) << run.Status;
    EXPECT_EQ(run.Err, c.Report);
    EXPECT_EQ(run.Out, c.Written);
  }
  close(input);
  // The byte of the last case went to the file, not to run.Out, so it is looked for here.
  EXPECT_EQ(ReadBytes(dir / "out"), "x");
}

TEST(ChildProgram, GetsItsDirectoryEnvironmentAndNoOtherDescriptor) {
  ScratchDir dir;
  // Set in the test itself, so that the child would inherit it if UnsetEnv did nothing.
  setenv("RZTEST_DROPPED", "there", 1);
  // Opened without O_CLOEXEC, so an exec alone would not close it; at 3 or above it cannot be
  // mistaken for a standard stream.
  const int open3 = open("/dev/null", O_RDONLY);
  ASSERT_GE(open3, 3);
  // ${RZTEST_DROPPED-unset} gives "unset" only for a variable that does not exist; an empty one
  // would print nothing. pwd -P resolves links, hence the canonical path expected below.
  const std::string script =
      "pwd -P; echo \"$RZTEST_SET ${RZTEST_DROPPED-unset}\"; "
      "[ -e /proc/$$/fd/" +
      std::to_string(open3) + " ] && echo leaked; exit 3";
  ChildSetup setup = Program({"sh", "-c", script});
  setup.Dir = dir.path().string();
  setup.SetEnv = {{"RZTEST_SET", "set"}};
  setup.UnsetEnv = {"RZTEST_DROPPED"};
  const ChildResult run = RunChild(setup);
  close(open3);
  unsetenv("RZTEST_DROPPED");
  EXPECT_TRUE(run.Exited(3)) << run.Status;
  EXPECT_EQ(run.Out, fs::canonical(dir.path()).string() + "\nset unset\n");
}

TEST(ChildTimeLimit, AHungChildIsKilled) {
  const auto start = std::chrono::steady_clock::now();
  // The sleep is far longer than the 60 seconds allowed below, so an end within them cannot be the
  // program's own.
  ChildSetup hung = Program({"sleep", "600"});
  hung.TimeLimitMs = 200;
  const ChildResult run = RunChild(hung);
  EXPECT_TRUE(run.TimedOut);
  EXPECT_TRUE(WIFSIGNALED(run.Status) && WTERMSIG(run.Status) == SIGKILL) << run.Status;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));

  const ChildResult quick = RunChild(Program({"true"}));
  EXPECT_FALSE(quick.TimedOut);
  EXPECT_TRUE(quick.Exited(0)) << quick.Status;
}

TEST(ChildProgram, AProgramThatCannotStartEndsWithItsOwnCode) {
  const ChildResult run = RunChild(Program({"/nonexistent/program"}));
  EXPECT_TRUE(run.Exited(ChildExecFailed)) << run.Status;
  // The program exists here and only the directory is missing, so the code must be that of the
  // setup (120), not that of the exec (127).
  ChildSetup elsewhere = Program({"true"});
  elsewhere.Dir = "/nonexistent/dir";
  const ChildResult noDir = RunChild(elsewhere);
  EXPECT_TRUE(noDir.Exited(ChildSetupFailed)) << noDir.Status;
}

}  // namespace
}  // namespace rztest
