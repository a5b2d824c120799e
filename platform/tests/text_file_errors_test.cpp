// DOS text files failing on POSIX: the DOS error numbers of real faults (directories in the
// way, missing directories, a running program, descriptor limits, /dev/full, unreadable memory,
// lost handles) and the end of the run they lead to, in a child process. Wrong use of a file
// and the pending error are in text_file_misuse_test.cpp.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

#include "platform/console.h"
#include "platform/posix/dos_errors.h"
#include "platform/process.h"
#include "platform/runtime_error.h"
#include "platform/tests/text_file_child.h"
#include "platform/tests/text_file_fixture.h"
#include "platform/text_file.h"
#include "tests/support/child.h"
#include "tests/support/child_exit.h"
#include "tests/support/full_device.h"

namespace rztest {
namespace {

using ::testing::HasSubstr;

struct Fault {
  const char* Title;
  std::function<void()> Prepare;
  const char* Name;
  int Code;
  const char* Place;  // nullptr: too long to find on the screen
};

// The name the next create fault's child creates.
const char* FaultName = nullptr;

void CreateTheFaultName() {
  TextCreate(OutFile, FaultName);
  if (OutFile.Descriptor != -1) _exit(101);
}
RZ_REPORTED_SCENARIO(CreateTheFaultName);

TEST_F(TextFileTest, CreateFailuresGiveTheirDosErrors) {
  static const std::string LongName(300, 'N');
  const Fault faults[] = {
      {"directory in the way", [] { mkdir("VBBS.QV", 0777); }, "VBBS.QV", 5, "creating VBBS.QV"},
      {"missing directory", [] {}, "nodir/x", 3, "creating nodir/x"},
      {"file used as directory", [] { WriteBytes("file", ""); }, "file/x", 3, "creating file/x"},
      {"name too long", [] {}, LongName.c_str(), 3, nullptr},
      {"symlink loop", [] { symlink("loop", "loop"); }, "loop", 3, "creating loop"},
      {"dangling link into nowhere", [] { symlink("nodir/x", "VBBS.QV"); }, "VBBS.QV", 3,
       "creating VBBS.QV"},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.Title);
    ASSERT_EQ(system("rm -rf ./*"), 0);
    f.Prepare();
    FaultName = f.Name;
    Outcome outcome = RunReported("CreateTheFaultName");
    EXPECT_EQ(outcome.ExitCode, f.Code);
    if (f.Place != nullptr) {
      EXPECT_THAT(outcome.Output, HasSubstr(ReportLine(f.Code, f.Place)));
    }
  }
}

void CreateANewVbbsQv() {
  TextCreate(OutFile, "VBBS.QV");
  TextWriteLine(OutFile, Data("new"), 3);
  TextClose(OutFile);
}
RZ_REPORTED_SCENARIO(CreateANewVbbsQv);

TEST_F(TextFileTest, CreatingOverARunningProgramReplacesItWithoutTouchingTheProgram) {
  // A copy of a program, running: it can never be written in place (ETXTBSY), only replaced.
  ASSERT_EQ(system("cp /bin/sleep ./VBBS.QV"), 0);
  ChildSetup program;
  program.Command = {"./VBBS.QV", "1000"};
  StartedChild child = ChildStart(program);
  // Go on once the child runs the copy, no longer this test binary.
  std::string exe = "/proc/" + std::to_string(child.Pid) + "/exe";
  char target[4096];
  for (;;) {
    ssize_t got = readlink(exe.c_str(), target, sizeof target - 1);
    if (got > 0 &&
        std::string(target, static_cast<size_t>(got)).find("VBBS.QV") != std::string::npos)
      break;
    sched_yield();
  }
  Outcome outcome = RunReported("CreateANewVbbsQv");
  const bool stillRunning = waitpid(child.Pid, nullptr, WNOHANG) == 0;
  kill(child.Pid, SIGKILL);
  ChildWait(child);
  EXPECT_EQ(outcome.ExitCode, 0) << outcome.Output;
  EXPECT_TRUE(stillRunning);
  EXPECT_EQ(ReadBytes("VBBS.QV"), "new\r\n");
}

void CreateWithNoDescriptorLeft() {
  // Every descriptor in use: neither the directory scan nor the create can open one.
  struct rlimit limit {
    3, 3
  };
  setrlimit(RLIMIT_NOFILE, &limit);
  TextCreate(OutFile, "VBBS.QV");
}
RZ_REPORTED_SCENARIO(CreateWithNoDescriptorLeft);

TEST_F(TextFileTest, TooManyOpenFilesIs4) {
  Outcome outcome = RunReported("CreateWithNoDescriptorLeft");
  EXPECT_EQ(outcome.ExitCode, 4);
  EXPECT_THAT(outcome.Output, HasSubstr("Runtime error 004 at creating VBBS.QV."));
  EXPECT_EQ(FileSize("VBBS.QV"), -1);
}

void WriteAFullBufferAndOneByteMore() {
  TextCreate(OutFile, "VBBS.QV");
  TextWrite(OutFile, Data(Y), Y.size());
  if (RuntimeErrorPending()) _exit(1);
  TextWrite(OutFile, Data("z"), 1);
}
RZ_REPORTED_SCENARIO(WriteAFullBufferAndOneByteMore);

TEST_F(TextFileTest, DiskFullIs101AtWriting) {
  if (!rztest::MakeFullDevice("VBBS.QV")) GTEST_SKIP() << rztest::FullDeviceSkipReason;
  TextCreate(OutFile, "VBBS.QV");
  ASSERT_FALSE(RuntimeErrorPending());
  TextWriteLine(OutFile, Data("line"), 4);
  EXPECT_FALSE(RuntimeErrorPending());  // still in the buffer
  TextClose(OutFile);
  EXPECT_EQ(RuntimeErrorCode(), 101);
  RuntimeErrorClear();

  // A full buffer goes out during the write itself.
  Outcome outcome = RunReported("WriteAFullBufferAndOneByteMore");
  EXPECT_EQ(outcome.ExitCode, 101);
  EXPECT_THAT(outcome.Output, HasSubstr("Runtime error 101 at writing VBBS.QV."));
}

void TestTheEndOfVbbsBas() {
  if (!TextOpenRead(InFile, "VBBS.BAS")) _exit(1);
  if (!TextEof(InFile)) _exit(2);
}
RZ_REPORTED_SCENARIO(TestTheEndOfVbbsBas);

TEST_F(TextFileTest, ReadFailureIsADataError) {
  // Reading address 0 of the process's own memory fails with an I/O error.
  ASSERT_EQ(symlink("/proc/self/mem", "VBBS.BAS"), 0);
  ASSERT_TRUE(TextOpenRead(InFile, "VBBS.BAS"));
  TextPiece piece = TextReadPiece(InFile);
  EXPECT_EQ(piece.Length, 0u);
  EXPECT_TRUE(piece.LineComplete);
  EXPECT_EQ(RuntimeErrorCode(), 154);
  TextClose(InFile);
  EXPECT_NE(InFile.Descriptor, -1);  // the pending error keeps even close from acting
  ForgetFile(InFile);
  RuntimeErrorClear();

  // The end-of-file test reads too.
  Outcome outcome = RunReported("TestTheEndOfVbbsBas");
  EXPECT_EQ(outcome.ExitCode, 154);
  EXPECT_THAT(outcome.Output, HasSubstr("Runtime error 154 at reading VBBS.BAS."));
}

void CloseALostHandle() {
  TextCreate(OutFile, "VBBS.QV");
  close(Descriptor(OutFile));
  TextClose(OutFile);
}
RZ_REPORTED_SCENARIO(CloseALostHandle);

void FlushToALostHandle() {
  TextCreate(OutFile, "VBBS.QV");
  TextWriteLine(OutFile, Data("x"), 1);
  close(Descriptor(OutFile));
  TextClose(OutFile);
}
RZ_REPORTED_SCENARIO(FlushToALostHandle);

TEST_F(TextFileTest, LostHandleIs6) {
  Outcome atClose = RunReported("CloseALostHandle");
  EXPECT_EQ(atClose.ExitCode, 6);
  EXPECT_THAT(atClose.Output, HasSubstr("Runtime error 006 at closing VBBS.QV."));

  Outcome atFlush = RunReported("FlushToALostHandle");
  EXPECT_EQ(atFlush.ExitCode, 6);
  EXPECT_THAT(atFlush.Output, HasSubstr("Runtime error 006 at writing VBBS.QV."));
}

TEST(DosErrors, HostErrorsMapToDosNumbers) {
  const std::pair<int, uint16_t> rows[] = {
      {ENOENT, 2},     {ENOTDIR, 3},  {ENAMETOOLONG, 3}, {ELOOP, 3},    {EMFILE, 4},
      {ENFILE, 4},     {EACCES, 5},   {EPERM, 5},        {EISDIR, 5},   {ETXTBSY, 5},
      {EEXIST, 5},     {EBADF, 6},    {ENOMEM, 8},       {ENOSPC, 101}, {EDQUOT, 101},
      {EFBIG, 101},    {EROFS, 150},  {ENXIO, 152},      {ENODEV, 152}, {ENOMEDIUM, 152},
      {ENOTCONN, 152}, {ESTALE, 152}, {EIO, 154},        {EINVAL, 162}, {EOVERFLOW, 162},
      {0, 162},
  };
  for (const auto& [host, dos] : rows) EXPECT_EQ(DosErrorFromErrno(host), dos) << host;
}

void CreateVbbsQvThenEndALine() {
  setenv("TERM", "dumb", 1);
  PlatformStartup();
  TextCreate(OutFile, "VBBS.QV");
  ConsoleWriteLineEnd();
}
RZ_SCENARIO(CreateVbbsQvThenEndALine);

// The report and the exit come at the next console operation, with the real platform.
TEST_F(TextFileTest, PendingErrorEndsTheRunAtTheNextConsoleOperation) {
  ASSERT_EQ(mkdir("VBBS.QV", 0777), 0);
  int status = RunInChild("CreateVbbsQvThenEndALine");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 5);
  EXPECT_THAT(ReadBytes("child.out"), HasSubstr("Runtime error 005 at creating VBBS.QV."));
}

void BreakThenOpenVbbsBas() {
  setenv("TERM", "dumb", 1);
  PlatformStartup();
  raise(SIGINT);
  TextOpenRead(InFile, "VBBS.BAS");
  _exit(rztest::ChildReturned);
}
RZ_SCENARIO(BreakThenOpenVbbsBas);

TEST_F(TextFileTest, CtrlBreakDuringAFileOperationEnds255) {
  WriteBytes("VBBS.BAS", "one\r\n");
  int status = RunInChild("BreakThenOpenVbbsBas");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
}

void EndWithVbbsQvOpen() {
  setenv("TERM", "dumb", 1);
  PlatformStartup();
  TextCreate(OutFile, "VBBS.QV");
  TextWrite(OutFile, Data(Y), Y.size());
  TextWriteLine(OutFile, Data("buffered"), 8);
  ProcessEnd(0);
}
RZ_SCENARIO(EndWithVbbsQvOpen);

// Files still open are not flushed by the process end, and a new file not closed replaces
// nothing: the old one stays as it was, an absent one absent, and no other file is left.
TEST_F(TextFileTest, AFileNotClosedAtTheEndLeavesTheOldOne) {
  for (const bool oldFile : {false, true}) {
    if (oldFile) WriteBytes("VBBS.QV", "old\r\n");
    WriteBytes("child.out", "");
    const std::vector<std::string> before = DirectoryNames();
    int status = RunInChild("EndWithVbbsQvOpen");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(FileSize("VBBS.QV"), oldFile ? 5 : -1);
    EXPECT_EQ(DirectoryNames(), before);
  }
}

}  // namespace
}  // namespace rztest
