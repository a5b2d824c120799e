// VBBS.BAS is never damaged and VBBS.QV is either the complete new text or exactly what it
// was, however the run ends: links, shared names, closed streams, signals, limits, faults
// injected with strace, and two runs at once. After every case the directory holds nothing
// it did not hold before, but a new VBBS.QV.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/program/ending_signals.h"
#include "tests/program/rzpatch_pty.h"
#include "tests/program/rzpatch_run.h"
#include "tests/support/full_device.h"
#include "tests/support/tool.h"

namespace {

namespace fs = std::filesystem;
using rztest::EndingSignals;
using rztest::RunResult;
using rztest::RunSetup;
using rztest::ScratchDir;
using rztest::SignalName;

const std::string Sample = rztest::ReadBytes(RZ_SOURCE_DIR "/examples/VBBS.BAS");
const std::string OldQv = "an earlier, good VBBS.QV\r\n";
// The exit of a child that, as nobody, cannot reach the program it is to run.
constexpr int NobodyCannotRunIt = 121;

std::string SampleQv() {
  const std::string trigger = "    rpr$ = \"\"\r\n    EXIT SUB\r\n";
  const size_t at = Sample.find(trigger, Sample.find("  CASE \"RC\"\r\n"));
  return Sample.substr(0, at + trigger.size()) + rztest::BlockBytes() +
         Sample.substr(at + trigger.size());
}

// Filler lines to put in front of the sample: then writing VBBS.QV takes many buffers.
std::string Filler(size_t bytes) {
  std::string filler;
  while (filler.size() < bytes) filler += "    PRINT \"filler line of the board\"\r\n";
  return filler;
}

const std::string BigSource = Filler(1000000) + Sample;
const std::string BigQv = Filler(1000000) + SampleQv();

std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The screen's report as stderr has it, in words: its "." becomes ": ", what happened, what
// became of VBBS.QV and what to do.
std::string ReportLine(const char* report, const std::string& words) {
  std::string line = report;
  line.pop_back();
  return "rzpatch: " + line + ": " + words + ".\n";
}

const std::string DeniedInWords =
    "access is denied; VBBS.QV is as it was; check the permissions of the file and of its "
    "directory";
const std::string FullInWords =
    "the disk is full or a file-size limit was reached; VBBS.QV is as it was; make room and run "
    "it again";
const std::string DataErrorInWords =
    "the disk reported a data error; VBBS.QV is as it was; check the disk";

// The last line of stderr (strace may write its own notes before it).
std::string LastErrorLine(const std::string& errors) {
  if (errors.empty()) return "";
  const size_t end = errors.size() - 1;
  const size_t from = errors.rfind('\n', end - 1);
  return errors.substr(from == std::string::npos ? 0 : from + 1);
}

bool Sleeps(pid_t pid) {
  return rztest::WaitUntilSleeping(pid);
}

// Ended by the signal itself. strace, which ends as its tracee did, cannot end itself by 32 or
// 33 either: then its exit code is 128 plus the number and its log says how rzpatch ended.
void ExpectEndedBySignal(const RunResult& run, int signalNumber, const fs::path& straceLog = {}) {
  if (!straceLog.empty() && signalNumber >= 32 && signalNumber < SIGRTMIN) {
    EXPECT_TRUE(run.Exited(128 + signalNumber)) << run.Status;
    const std::string log = rztest::ReadBytes(straceLog);
    EXPECT_NE(log.find(" +++ killed by SIG"), std::string::npos) << log;
    return;
  }
  EXPECT_TRUE(WIFSIGNALED(run.Status) && WTERMSIG(run.Status) == signalNumber) << run.Status;
}

// A board directory with the sample source and, when asked, an earlier VBBS.QV.
class Board : public testing::Test {
 protected:
  void SetUp() override { rztest::WriteBytes(Dir / "VBBS.BAS", Sample); }
  void WithOldQv(mode_t mode = 0644) {
    rztest::WriteBytes(Dir / "VBBS.QV", OldQv);
    ASSERT_EQ(chmod((Dir / "VBBS.QV").c_str(), mode), 0);
  }
  // VBBS.BAS as it was, and the directory's names as before (a new VBBS.QV allowed).
  void ExpectNothingElseChanged(const std::set<std::string>& before,
                                const std::string& source = Sample) {
    EXPECT_TRUE(rztest::ReadBytes(Dir / "VBBS.BAS") == source) << "VBBS.BAS changed";
    std::set<std::string> after = Listing(Dir.path());
    if (before.count("VBBS.QV") == 0) after.erase("VBBS.QV");
    EXPECT_EQ(after, before) << "a file was left behind";
  }
  ScratchDir Dir;
};

// VBBS.QV that is VBBS.BAS under another name: refused at creation, nothing changed.
struct SameFileCase {
  const char* Name;
  std::vector<std::pair<const char*, const char*>> Links;  // symbolic: name, target
  bool HardLink;                                           // VBBS.QV as a hard link
};

void PrintTo(const SameFileCase& c, std::ostream* os) {
  *os << c.Name;
}

class SameFile : public Board, public testing::WithParamInterface<SameFileCase> {};

TEST_P(SameFile, IsRefusedWithError005AndNothingChanges) {
  const SameFileCase& c = GetParam();
  if (c.HardLink) {
    ASSERT_EQ(link((Dir / "VBBS.BAS").c_str(), (Dir / "VBBS.QV").c_str()), 0);
  }
  for (const auto& [name, target] : c.Links) fs::create_symlink(target, Dir / name);
  const std::set<std::string> before = Listing(Dir.path());

  const RunResult run = rztest::RunRzpatch(Dir.path());

  EXPECT_TRUE(run.Exited(5)) << run.Status << run.Screen;
  EXPECT_NE(run.Screen.find("\nRuntime error 005 at creating VBBS.QV.\n"), std::string::npos)
      << run.Screen;
  EXPECT_EQ(run.Errors, ReportLine("Runtime error 005 at creating VBBS.QV.", DeniedInWords));
  for (const auto& [name, target] : c.Links) {
    EXPECT_TRUE(fs::is_symlink(Dir / name));
    EXPECT_EQ(fs::read_symlink(Dir / name), target);
  }
  ExpectNothingElseChanged(before);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, SameFile,
    testing::Values(SameFileCase{"SymbolicLink", {{"VBBS.QV", "VBBS.BAS"}}, false},
                    SameFileCase{"LowerCaseLink", {{"vbbs.qv", "VBBS.BAS"}}, false},
                    SameFileCase{
                        "ChainOfLinks", {{"VBBS.QV", "a"}, {"a", "b"}, {"b", "VBBS.BAS"}}, false},
                    SameFileCase{"HardLink", {}, true}),
    [](const testing::TestParamInfo<SameFileCase>& param) { return param.param.Name; });

// Standard output or error that is VBBS.BAS itself, as the shell's redirection made it (an
// append, a truncation, another name of the same file): nothing is written to it, the other
// stream says so where it can, and the run ends with 005 before VBBS.QV is touched. The last
// case is the control: another file takes the screen and the run completes.
struct OutputCase {
  const char* Name;
  const char* Redirection;  // the shell's, in the board directory
  const char* SourceName;   // where the source lies
  const char* OtherName;    // a second name made for it ("": none)
  bool HardLink;            // OtherName a hard link, else a symbolic one
  int ExitCode;
  const char* ScreenReport;  // the report in what reached stdout's capture ("": none)
  const char* ErrorsReport;  // stderr's capture, without "rzpatch: " ("": empty)
  bool TruncatedByTheShell;  // "> file" empties the source before rzpatch starts
};

void PrintTo(const OutputCase& c, std::ostream* os) {
  *os << c.Name;
}

class OutputIsTheSource : public Board, public testing::WithParamInterface<OutputCase> {};

TEST_P(OutputIsTheSource, NothingIsWrittenToItAndVbbsQvStays) {
  const OutputCase& c = GetParam();
  fs::remove(Dir / "VBBS.BAS");
  rztest::WriteBytes(Dir / c.SourceName, Sample);
  if (c.OtherName[0] != '\0') {
    if (c.HardLink) {
      ASSERT_EQ(link((Dir / c.SourceName).c_str(), (Dir / c.OtherName).c_str()), 0);
    } else {
      fs::create_symlink(c.SourceName, Dir / c.OtherName);
    }
  }
  WithOldQv();
  std::set<std::string> before = Listing(Dir.path());
  RunSetup setup;
  setup.Wrapper = {"sh", "-c", std::string("exec \"$0\" \"$@\" ") + c.Redirection};
  const RunResult run = rztest::RunRzpatch(Dir.path(), setup);
  EXPECT_TRUE(run.Exited(c.ExitCode)) << run.Status << run.Errors;
  const std::string source = c.TruncatedByTheShell ? "" : Sample;
  EXPECT_TRUE(rztest::ReadBytes(Dir / c.SourceName) == source) << "the source changed";
  if (c.ExitCode == 0) {
    EXPECT_EQ(rztest::ReadBytes(Dir / "VBBS.QV"), SampleQv());
    EXPECT_NE(rztest::ReadBytes(Dir / "screen.txt").find("Copy VBBS.QV to Source"),
              std::string::npos);
    before.insert("screen.txt");
  } else {
    EXPECT_EQ(rztest::ReadBytes(Dir / "VBBS.QV"), OldQv);
  }
  if (c.ScreenReport[0] != '\0') {
    EXPECT_NE(run.Screen.find(std::string(" - ") + c.ScreenReport + "\n"), std::string::npos)
        << run.Screen;
  } else {
    EXPECT_EQ(run.Screen, "");
  }
  EXPECT_EQ(run.Errors,
            c.ErrorsReport[0] != '\0'
                ? ReportLine(c.ErrorsReport,
                             "access is denied; no file was changed; check the permissions of "
                             "the file and of its directory")
                : "");
  EXPECT_EQ(Listing(Dir.path()), before);
}

constexpr const char* ToStdout = "Runtime error 005 at writing stdout to VBBS.BAS.";
constexpr const char* ToStderr = "Runtime error 005 at writing stderr to VBBS.BAS.";

INSTANTIATE_TEST_SUITE_P(
    Redirections, OutputIsTheSource,
    testing::Values(
        OutputCase{"AppendedStdout", ">> VBBS.BAS", "VBBS.BAS", "", false, 5, "", ToStdout, false},
        OutputCase{"AppendedStderr", "2>> VBBS.BAS", "VBBS.BAS", "", false, 5, ToStderr, "", false},
        OutputCase{"BothAppended", ">> VBBS.BAS 2>&1", "VBBS.BAS", "", false, 5, "", "", false},
        OutputCase{"TruncatedStdout", "> VBBS.BAS", "VBBS.BAS", "", false, 5, "", ToStdout, true},
        OutputCase{"LowerCaseSource", ">> vbbs.bas", "vbbs.bas", "", false, 5, "", ToStdout, false},
        OutputCase{"HardLink", ">> other", "VBBS.BAS", "other", true, 5, "", ToStdout, false},
        OutputCase{"SymbolicLink", "2>> other", "VBBS.BAS", "other", false, 5, ToStderr, "", false},
        OutputCase{"AnotherFile", ">> screen.txt", "VBBS.BAS", "", false, 0, "", "", false}),
    [](const testing::TestParamInfo<OutputCase>& param) { return param.param.Name; });

TEST_F(Board, AnAbsoluteLinkToTheSourceIsRefusedToo) {
  fs::create_symlink(Dir.path() / "VBBS.BAS", Dir / "VBBS.QV");
  const RunResult run = rztest::RunRzpatch(Dir.path());
  EXPECT_TRUE(run.Exited(5)) << run.Status;
  EXPECT_TRUE(rztest::ReadBytes(Dir / "VBBS.BAS") == Sample);
}

// A VBBS.QV that links into the board's source directory updates the file there and stays a
// link; that file keeps its permission bits.
TEST_F(Board, LinkIntoAnotherDirectoryUpdatesTheFileThereAndStaysALink) {
  ScratchDir source;
  rztest::WriteBytes(source / "VBBS.QV", OldQv);
  ASSERT_EQ(chmod((source / "VBBS.QV").c_str(), 0604), 0);
  fs::create_symlink(source.path() / "VBBS.QV", Dir / "VBBS.QV");
  const std::set<std::string> before = Listing(Dir.path());

  const RunResult run = rztest::RunRzpatch(Dir.path());

  ASSERT_TRUE(run.Exited(0)) << run.Status << run.Screen;
  EXPECT_EQ(run.Errors, "");
  EXPECT_TRUE(fs::is_symlink(Dir / "VBBS.QV"));
  EXPECT_EQ(rztest::ReadBytes(source / "VBBS.QV"), SampleQv());
  struct stat status {};
  ASSERT_EQ(stat((source / "VBBS.QV").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0604u);
  EXPECT_EQ(Listing(source.path()), std::set<std::string>{"VBBS.QV"});
  ExpectNothingElseChanged(before);
}

TEST_F(Board, DanglingLinksCreateTheirTargetOrFailWith003) {
  ScratchDir source;
  fs::create_symlink(source.path() / "NEW.QV", Dir / "VBBS.QV");
  RunResult run = rztest::RunRzpatch(Dir.path());
  ASSERT_TRUE(run.Exited(0)) << run.Status << run.Screen;
  EXPECT_EQ(rztest::ReadBytes(source / "NEW.QV"), SampleQv());
  EXPECT_TRUE(fs::is_symlink(Dir / "VBBS.QV"));

  fs::remove(Dir / "VBBS.QV");
  fs::create_symlink("nodir/VBBS.QV", Dir / "VBBS.QV");
  const std::set<std::string> before = Listing(Dir.path());
  run = rztest::RunRzpatch(Dir.path());
  EXPECT_TRUE(run.Exited(3)) << run.Status;
  EXPECT_EQ(run.Errors,
            ReportLine("Runtime error 003 at creating VBBS.QV.",
                       "a directory on the way is missing, or a name is too long or loops; "
                       "VBBS.QV is as it was"));
  ExpectNothingElseChanged(before);
}

TEST_F(Board, PermissionBitsOfAnOldQvAreKeptAndANewOneFollowsTheUmask) {
  WithOldQv(0640);
  RunResult run = rztest::RunRzpatch(Dir.path());
  ASSERT_TRUE(run.Exited(0)) << run.Status;
  struct stat status {};
  ASSERT_EQ(stat((Dir / "VBBS.QV").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(rztest::ReadBytes(Dir / "VBBS.QV"), SampleQv());

  fs::remove(Dir / "VBBS.QV");
  RunSetup setup;
  setup.InChild = [] { umask(027); };
  run = rztest::RunRzpatch(Dir.path(), setup);
  ASSERT_TRUE(run.Exited(0)) << run.Status;
  ASSERT_EQ(stat((Dir / "VBBS.QV").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(Listing(Dir.path()), (std::set<std::string>{"VBBS.BAS", "VBBS.QV"}));
}

TEST_F(Board, AnExistingLowerCaseQvKeepsItsName) {
  rztest::WriteBytes(Dir / "vbbs.qv", OldQv);
  const RunResult run = rztest::RunRzpatch(Dir.path());
  ASSERT_TRUE(run.Exited(0)) << run.Status;
  EXPECT_EQ(rztest::ReadBytes(Dir / "vbbs.qv"), SampleQv());
  EXPECT_EQ(Listing(Dir.path()), (std::set<std::string>{"VBBS.BAS", "vbbs.qv"}));
}

// Started with standard streams closed: the files never take their numbers, so neither the
// screen nor the report is ever written into one, also when the run is broken off.
TEST_F(Board, ClosedStandardStreamsNeverBecomeTheFiles) {
  for (int closed = 1; closed < 8; ++closed) {
    for (const bool interrupted : {false, true}) {
      WithOldQv();
      RunSetup setup;
      setup.InChild = [closed] {
        for (int fd = 0; fd <= 2; ++fd) {
          if ((closed & (1 << fd)) != 0) close(fd);
        }
      };
      if (interrupted) {
        setup.WhileRunning = [](pid_t pid) {
          Sleeps(pid);
          kill(pid, SIGINT);
        };
      }
      const RunResult run = rztest::RunRzpatch(Dir.path(), setup);
      const std::string what =
          "closed mask " + std::to_string(closed) + (interrupted ? ", Ctrl-C" : "");
      EXPECT_TRUE(run.Exited(interrupted ? 255 : 0)) << what << ": " << run.Status;
      EXPECT_EQ(rztest::ReadBytes(Dir / "VBBS.QV"), interrupted ? OldQv : SampleQv()) << what;
      EXPECT_TRUE(rztest::ReadBytes(Dir / "VBBS.BAS") == Sample) << what;
      EXPECT_EQ(Listing(Dir.path()), (std::set<std::string>{"VBBS.BAS", "VBBS.QV"})) << what;
    }
  }
}

// Broken off during the insertion's wait, when the whole new text has been written but not
// yet closed: the old VBBS.QV stays.
struct SignalCase {
  const char* Name;
  int SignalNumber;
  int ExitCode;  // -1: ended by the signal itself
};

void PrintTo(const SignalCase& c, std::ostream* os) {
  *os << c.Name;
}

class BrokenOff : public Board, public testing::WithParamInterface<SignalCase> {};

TEST_P(BrokenOff, LeavesTheOldQvAsItWas) {
  const SignalCase& c = GetParam();
  for (const bool oldQv : {true, false}) {
    std::error_code ignored;
    fs::remove(Dir / "VBBS.QV", ignored);
    if (oldQv) WithOldQv();
    const std::set<std::string> before = Listing(Dir.path());
    bool sleeping = false;
    RunSetup setup;
    setup.InChild = [] {
      rlimit noCore{0, 0};  // a core file would be one more file in the board
      setrlimit(RLIMIT_CORE, &noCore);
    };
    setup.WhileRunning = [&](pid_t pid) {
      sleeping = Sleeps(pid);
      kill(pid, c.SignalNumber);
    };
    const RunResult run = rztest::RunRzpatch(Dir.path(), setup);
    ASSERT_TRUE(sleeping);
    if (c.ExitCode >= 0) {
      EXPECT_TRUE(run.Exited(c.ExitCode)) << run.Status;
    } else {
      EXPECT_TRUE(WIFSIGNALED(run.Status) && WTERMSIG(run.Status) == c.SignalNumber) << run.Status;
    }
    EXPECT_EQ(run.Errors, "");
    if (oldQv) {
      EXPECT_EQ(rztest::ReadBytes(Dir / "VBBS.QV"), OldQv);
    }
    ExpectNothingElseChanged(before);
    EXPECT_EQ(fs::exists(fs::symlink_status(Dir / "VBBS.QV")), oldQv);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, BrokenOff,
    testing::Values(SignalCase{"CtrlC", SIGINT, 255}, SignalCase{"Terminate", SIGTERM, -1},
                    SignalCase{"HangUp", SIGHUP, -1}, SignalCase{"Quit", SIGQUIT, -1},
                    SignalCase{"Crash", SIGSEGV, -1}),
    [](const testing::TestParamInfo<SignalCase>& param) { return param.param.Name; });

// Ended by a signal in the insertion's wait (the new text written, not yet closed) or in the
// middle of the copy (the signal sent by strace at a write of VBBS.QV): the process ends by
// that signal, the old VBBS.QV stays and no temporary is left.
enum class Moment { Wait, FileWork };

struct EndingCase {
  int SignalNumber;
  Moment When;
};

void PrintTo(const EndingCase& c, std::ostream* os) {
  *os << SignalName(c.SignalNumber) << (c.When == Moment::Wait ? " in the wait" : " copying");
}

std::vector<EndingCase> EndingCases() {
  std::vector<EndingCase> cases;
  for (int number : EndingSignals()) {
    cases.push_back({number, Moment::Wait});
    cases.push_back({number, Moment::FileWork});
  }
  return cases;
}

class EndingSignal : public Board, public testing::WithParamInterface<EndingCase> {};

TEST_P(EndingSignal, EndsAsTheSignalWouldAndLeavesTheOldQv) {
  const EndingCase& c = GetParam();
  RunSetup setup;
  setup.InChild = [] {
    rlimit noCore{0, 0};  // a core file would be one more file in the board
    setrlimit(RLIMIT_CORE, &noCore);
  };
  ScratchDir logDir;
  fs::path straceLog;
  if (c.When == Moment::FileWork) {
    RZTEST_REQUIRE_TOOL("strace", "strace");
    rztest::WriteBytes(Dir / "VBBS.BAS", BigSource);
    straceLog = logDir / "trace";
    setup.Wrapper = rztest::StraceInjecting(
        "write", "signal=" + std::to_string(c.SignalNumber) + ":when=3", straceLog.string());
  }
  WithOldQv();
  const std::set<std::string> before = Listing(Dir.path());
  bool sleeping = true;
  if (c.When == Moment::Wait) {
    setup.WhileRunning = [&](pid_t pid) {
      sleeping = Sleeps(pid);
      kill(pid, c.SignalNumber);
    };
  }
  const RunResult run = rztest::RunRzpatch(Dir.path(), setup);
  ASSERT_TRUE(sleeping);
  ExpectEndedBySignal(run, c.SignalNumber, straceLog);
  EXPECT_EQ(run.Errors, "");
  EXPECT_EQ(rztest::ReadBytes(Dir / "VBBS.QV"), OldQv);
  ExpectNothingElseChanged(before, c.When == Moment::FileWork ? BigSource : Sample);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, testing::ValuesIn(EndingCases()),
                         [](const testing::TestParamInfo<EndingCase>& param) {
                           return SignalName(param.param.SignalNumber) +
                                  (param.param.When == Moment::Wait ? "InTheWait" : "Copying");
                         });

// The system call the process is blocked in, once it is one of these (10 s at most).
bool WaitUntilBlockedIn(pid_t pid, std::initializer_list<long> numbers) {
  const std::string path = "/proc/" + std::to_string(pid) + "/syscall";
  for (int tries = 0; tries < 10000; ++tries) {
    std::ifstream in(path);
    long number = -1;
    if (in >> number) {
      for (long wanted : numbers) {
        if (number == wanted) return true;
      }
    }
    usleep(1000);
  }
  return false;
}

// Ctrl-C ends a call that would block for ever: ^C and 255, VBBS.QV as it was.
TEST_F(Board, CtrlCEndsTheOpenOfAFifoWithoutReader) {
  ASSERT_EQ(mkfifo((Dir / "VBBS.QV").c_str(), 0644), 0);
  bool blocked = false;
  RunSetup setup;
  setup.WhileRunning = [&](pid_t pid) {
    blocked = WaitUntilBlockedIn(pid, {SYS_openat, SYS_open});
    kill(pid, SIGINT);
  };
  const RunResult run = rztest::RunRzpatch(Dir.path(), setup);
  EXPECT_TRUE(blocked);
  EXPECT_TRUE(run.Exited(255)) << run.Status;
  EXPECT_NE(run.Screen.find("Modified Version of VBBS.BAS\n^C\n"), std::string::npos) << run.Screen;
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(Dir / "VBBS.QV")));
  ExpectNothingElseChanged({"VBBS.BAS", "VBBS.QV"});
}

TEST_F(Board, CtrlCEndsAWriteToAStuckFifo) {
  rztest::WriteBytes(Dir / "VBBS.BAS", BigSource);
  ASSERT_EQ(mkfifo((Dir / "VBBS.QV").c_str(), 0644), 0);
  // A reader that never reads: the writes stop once the pipe is full.
  const int reader = open((Dir / "VBBS.QV").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  bool blocked = false;
  RunSetup setup;
  setup.WhileRunning = [&](pid_t pid) {
    blocked = WaitUntilBlockedIn(pid, {SYS_write});
    kill(pid, SIGINT);
  };
  const RunResult run = rztest::RunRzpatch(Dir.path(), setup);
  close(reader);
  EXPECT_TRUE(blocked);
  EXPECT_TRUE(run.Exited(255)) << run.Status;
  EXPECT_NE(run.Screen.find("^C\n"), std::string::npos) << run.Screen;
  EXPECT_EQ(run.Screen.find("Finished"), std::string::npos) << run.Screen;
  ExpectNothingElseChanged({"VBBS.BAS", "VBBS.QV"}, BigSource);
}

// Once the new VBBS.QV is in place the run is done: a hang-up or a kill while the final screen
// waits on a full pipe still ends with 0.
class AfterTheRename : public Board, public testing::WithParamInterface<int> {};

TEST_P(AfterTheRename, AnEndingSignalExitsWithZero) {
  WithOldQv();
  ScratchDir pipeDir;
  const fs::path fifo = pipeDir / "screen";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  RunSetup setup;
  setup.InChild = [fifo] {
    // stdout a pipe that is already full and never read.
    const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer < 0) _exit(121);
    const std::string block(4096, 'x');
    while (write(writer, block.data(), block.size()) > 0) {
    }
    while (write(writer, "x", 1) > 0) {
    }
    if (fcntl(writer, F_SETFL, 0) != 0 || dup2(writer, STDOUT_FILENO) < 0) _exit(121);
    close(writer);
  };
  bool blocked = false;
  std::string qvWhenBlocked;
  setup.WhileRunning = [&](pid_t pid) {
    blocked = WaitUntilBlockedIn(pid, {SYS_write});
    qvWhenBlocked = rztest::ReadBytes(Dir / "VBBS.QV");
    kill(pid, GetParam());
  };
  const RunResult run = rztest::RunRzpatch(Dir.path(), setup);
  close(reader);
  EXPECT_TRUE(blocked);
  EXPECT_EQ(qvWhenBlocked, SampleQv()) << "the final screen came before the rename";
  EXPECT_TRUE(run.Exited(0)) << run.Status;
  EXPECT_EQ(rztest::ReadBytes(Dir / "VBBS.QV"), SampleQv());
  ExpectNothingElseChanged({"VBBS.BAS", "VBBS.QV"});
}

INSTANTIATE_TEST_SUITE_P(Signals, AfterTheRename, testing::Values(SIGTERM, SIGHUP, 32, 33),
                         [](const testing::TestParamInfo<int>& param) {
                           return SignalName(param.param);
                         });

// Ctrl-C or SIGTERM at the syncs of the close (sent by strace): at the new file's own sync the
// old VBBS.QV stays; at the directory's sync, after the rename, the run is done and ends with 0.
struct CloseSignalCase {
  const char* Name;
  int SignalNumber;
  int FsyncNumber;  // 1: the new file's, 2: the directory's after the rename
};

void PrintTo(const CloseSignalCase& c, std::ostream* os) {
  *os << c.Name;
}

class SignalAtTheClose : public Board, public testing::WithParamInterface<CloseSignalCase> {};

TEST_P(SignalAtTheClose, TheExitCodeTellsWhichVbbsQvIsThere) {
  RZTEST_REQUIRE_TOOL("strace", "strace");
  const CloseSignalCase& c = GetParam();
  WithOldQv();
  const ScratchDir logDir;
  const fs::path straceLog = logDir / "trace";
  RunSetup setup;
  setup.Wrapper = rztest::StraceInjecting(
      "fsync",
      "signal=" + std::to_string(c.SignalNumber) + ":when=" + std::to_string(c.FsyncNumber),
      straceLog.string());
  const RunResult run = rztest::RunRzpatch(Dir.path(), setup);
  const bool renamed = c.FsyncNumber == 2;
  if (renamed) {
    EXPECT_TRUE(run.Exited(0)) << run.Status;
  } else if (c.SignalNumber == SIGINT) {
    EXPECT_TRUE(run.Exited(255)) << run.Status;
  } else {
    ExpectEndedBySignal(run, c.SignalNumber, straceLog);
  }
  if (c.SignalNumber == SIGINT) {
    EXPECT_NE(run.Screen.find("^C\n"), std::string::npos) << run.Screen;
  }
  EXPECT_EQ(rztest::ReadBytes(Dir / "VBBS.QV"), renamed ? SampleQv() : OldQv);
  ExpectNothingElseChanged({"VBBS.BAS", "VBBS.QV"});
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalAtTheClose,
                         testing::Values(CloseSignalCase{"CtrlCAtTheFileSync", SIGINT, 1},
                                         CloseSignalCase{"CtrlCAfterTheRename", SIGINT, 2},
                                         CloseSignalCase{"TerminateAtTheFileSync", SIGTERM, 1},
                                         CloseSignalCase{"TerminateAfterTheRename", SIGTERM, 2},
                                         CloseSignalCase{"RT32AtTheFileSync", 32, 1},
                                         CloseSignalCase{"RT32AfterTheRename", 32, 2},
                                         CloseSignalCase{"RT33AfterTheRename", 33, 2}),
                         [](const testing::TestParamInfo<CloseSignalCase>& param) {
                           return param.param.Name;
                         });

// A signal the caller ignored stays ignored: the run completes with 0 and the new VBBS.QV.
struct IgnoredCase {
  const char* Name;
  std::vector<std::string> Wrapper;
  int SignalNumber;
};

void PrintTo(const IgnoredCase& c, std::ostream* os) {
  *os << c.Name;
}

class IgnoredByTheCaller : public Board, public testing::WithParamInterface<IgnoredCase> {};

TEST_P(IgnoredByTheCaller, StaysIgnoredAndTheRunCompletes) {
  const IgnoredCase& c = GetParam();
  WithOldQv();
  RunSetup setup;
  setup.Wrapper = c.Wrapper;
  bool sleeping = false;
  setup.WhileRunning = [&](pid_t pid) {
    sleeping = Sleeps(pid);
    kill(pid, c.SignalNumber);
  };
  const RunResult run = rztest::RunRzpatch(Dir.path(), setup);
  EXPECT_TRUE(sleeping);
  EXPECT_TRUE(run.Exited(0)) << run.Status << run.Errors;
  EXPECT_EQ(rztest::ReadBytes(Dir / "VBBS.QV"), SampleQv());
  ExpectNothingElseChanged({"VBBS.BAS", "VBBS.QV"});
}

INSTANTIATE_TEST_SUITE_P(
    Signals, IgnoredByTheCaller,
    testing::Values(
        IgnoredCase{"HangUpUnderNohup", {"nohup"}, SIGHUP},
        IgnoredCase{"CtrlCUnderTrap", {"sh", "-c", "trap '' INT; exec \"$0\" \"$@\""}, SIGINT},
        IgnoredCase{"User1UnderTrap", {"sh", "-c", "trap '' USR1; exec \"$0\" \"$@\""}, SIGUSR1}),
    [](const testing::TestParamInfo<IgnoredCase>& param) { return param.param.Name; });

// The board directory on a read-only file system (a read-only bind mount of it, in a mount
// namespace of the child's own): 150, write-protected disk, in words on stderr.
TEST_F(Board, ReadOnlyFileSystemIsError150InWords) {
  if (geteuid() != 0) GTEST_SKIP() << "a read-only bind mount needs root (CAP_SYS_ADMIN)";
  WithOldQv();
  const std::string board = Dir.path().string();
  RunSetup setup;
  setup.InChild = [board] {
    // The cwd is re-entered after the mount: it still names the directory below it.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ||
        mount(board.c_str(), board.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount(nullptr, board.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0 ||
        chdir(board.c_str()) != 0) {
      _exit(NobodyCannotRunIt);
    }
  };
  const RunResult run = rztest::RunRzpatch(Dir.path(), setup);
  if (run.Exited(NobodyCannotRunIt)) GTEST_SKIP() << "no read-only bind mount here";
  EXPECT_TRUE(run.Exited(150)) << run.Status << run.Errors;
  EXPECT_NE(run.Screen.find("Runtime error 150 at creating VBBS.QV.\n"), std::string::npos)
      << run.Screen;
  EXPECT_EQ(run.Errors, ReportLine("Runtime error 150 at creating VBBS.QV.",
                                   "the disk is write-protected (mounted read-only); VBBS.QV is "
                                   "as it was; make it writable and run it again"));
  EXPECT_EQ(rztest::ReadBytes(Dir / "VBBS.QV"), OldQv);
  ExpectNothingElseChanged({"VBBS.BAS", "VBBS.QV"});
}

// A file-size limit is a failed write like a full disk, not a kill.
TEST_F(Board, FileSizeLimitIsError101AndTheOldQvStays) {
  rztest::WriteBytes(Dir / "VBBS.BAS", BigSource);
  rztest::WriteBytes(Dir / "VBBS.QV", OldQv);
  RunSetup setup;
  setup.InChild = [] {
    rlimit limit{600 * 1024, 600 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
  };
  const RunResult run = rztest::RunRzpatch(Dir.path(), setup);
  EXPECT_TRUE(run.Exited(101)) << run.Status;
  EXPECT_NE(run.Screen.find("Runtime error 101 at writing VBBS.QV."), std::string::npos);
  EXPECT_EQ(run.Errors, ReportLine("Runtime error 101 at writing VBBS.QV.", FullInWords));
  EXPECT_EQ(rztest::ReadBytes(Dir / "VBBS.QV"), OldQv);
  EXPECT_TRUE(rztest::ReadBytes(Dir / "VBBS.BAS") == BigSource);
  EXPECT_EQ(Listing(Dir.path()), (std::set<std::string>{"VBBS.BAS", "VBBS.QV"}));
}

// Only a disk file is a source: anything else is not found, and is never opened (a FIFO
// would wait for a writer forever, a device never end).
TEST(RzpatchSource, AnythingButARegularFileIsNotFound) {
  const std::vector<std::string> kinds = {"fifo", "zero device", "lower-case fifo", "socket"};
  for (const std::string& kind : kinds) {
    ScratchDir dir;
    const fs::path source = dir / (kind == "lower-case fifo" ? "vbbs.bas" : "VBBS.BAS");
    int socketFd = -1;
    if (kind == "zero device") {
      fs::create_symlink("/dev/zero", source);
    } else if (kind == "socket") {
      socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      snprintf(address.sun_path, sizeof address.sun_path, "%s", source.c_str());
      ASSERT_EQ(bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    } else {
      ASSERT_EQ(mkfifo(source.c_str(), 0644), 0);
    }
    rztest::WriteBytes(dir / "VBBS.QV", OldQv);
    RunSetup setup;
    setup.InChild = [] {
      // Should the device ever be copied, it must not fill the disk.
      rlimit limit{1 << 20, 1 << 20};
      setrlimit(RLIMIT_FSIZE, &limit);
    };
    const RunResult run = rztest::RunRzpatch(dir.path(), setup);
    if (socketFd >= 0) close(socketFd);
    EXPECT_TRUE(run.Exited(1)) << kind << ": " << run.Status;
    EXPECT_NE(run.Screen.find("VBBS.BAS - Not Found!\n"), std::string::npos) << kind;
    EXPECT_EQ(rztest::ReadBytes(dir / "VBBS.QV"), OldQv) << kind;
    EXPECT_EQ(Listing(dir.path()).size(), 2u) << kind;
  }
}

// A failed write in the untested line or the block is reported at once, not after the pause.
TEST(RzpatchFullDisk, FailureInTheInsertionIsReportedBeforeThePause) {
  ScratchDir dir;
  // The trigger line fills the output buffer all but a little: the block's write fails.
  const std::string trigger = "CASE \"RC\" rpr$ = \"\"" + std::string(130981, 'y');
  rztest::WriteBytes(dir / "VBBS.BAS", trigger + "\r\nnext\r\nafter\r\n");
  if (!rztest::MakeFullDevice(dir / "VBBS.QV")) GTEST_SKIP() << rztest::FullDeviceSkipReason;
  bool slept = true;
  RunSetup setup;
  setup.WhileRunning = [&](pid_t pid) { slept = Sleeps(pid); };
  const RunResult run = rztest::RunRzpatch(dir.path(), setup);
  EXPECT_TRUE(run.Exited(101)) << run.Status;
  EXPECT_FALSE(slept) << "the pause came before the report";
  EXPECT_NE(run.Screen.find("Inserting Code\nRuntime error 101 at writing VBBS.QV.\n"),
            std::string::npos)
      << run.Screen;
  EXPECT_EQ(run.Errors, ReportLine("Runtime error 101 at writing VBBS.QV.", FullInWords));
  EXPECT_TRUE(fs::is_character_file(dir / "VBBS.QV"));
}

// Faults injected into single system calls: every one ends with its DOS number, the report on
// the screen and on stderr, VBBS.BAS intact and VBBS.QV as it was.
struct InjectedFault {
  const char* Name;
  std::vector<std::string> Strace;  // the filter and injection options
  const char* Report;
  std::string Words;  // what stderr adds to the report
  int ExitCode;
};

void PrintTo(const InjectedFault& f, std::ostream* os) {
  *os << f.Name;
}

class Injected : public Board, public testing::WithParamInterface<InjectedFault> {};

TEST_P(Injected, EndsWithTheReportAndTheOldQv) {
  RZTEST_REQUIRE_TOOL("strace", "strace");
  const InjectedFault& f = GetParam();
  rztest::WriteBytes(Dir / "VBBS.BAS", BigSource);
  rztest::WriteBytes(Dir / "VBBS.QV", OldQv);
  RunSetup setup;
  setup.Wrapper = {"strace", "-f", "-qq", "-o", "/dev/null"};
  setup.Wrapper.insert(setup.Wrapper.end(), f.Strace.begin(), f.Strace.end());
  const RunResult run = rztest::RunRzpatch(Dir.path(), setup);
  EXPECT_TRUE(run.Exited(f.ExitCode)) << run.Status << run.Errors;
  EXPECT_NE(run.Screen.find(std::string(f.Report) + "\n"), std::string::npos) << run.Screen;
  EXPECT_EQ(LastErrorLine(run.Errors), ReportLine(f.Report, f.Words));
  EXPECT_EQ(rztest::ReadBytes(Dir / "VBBS.QV"), OldQv);
  EXPECT_TRUE(rztest::ReadBytes(Dir / "VBBS.BAS") == BigSource);
  EXPECT_EQ(Listing(Dir.path()), (std::set<std::string>{"VBBS.BAS", "VBBS.QV"}));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, Injected,
    testing::Values(
        InjectedFault{"CloseOfTheSource",
                      {"-P", "VBBS.BAS", "-e", "trace=close", "-e", "inject=close:error=EIO"},
                      "Runtime error 154 at closing VBBS.BAS.",
                      DataErrorInWords,
                      154},
        InjectedFault{"ReadOfTheSource",
                      {"-P", "VBBS.BAS", "-e", "trace=read", "-e", "inject=read:error=EIO:when=3"},
                      "Runtime error 154 at reading VBBS.BAS.",
                      DataErrorInWords,
                      154},
        InjectedFault{"DiskFull",
                      {"-e", "trace=write", "-e", "inject=write:error=ENOSPC:when=3"},
                      "Runtime error 101 at writing VBBS.QV.",
                      FullInWords,
                      101},
        InjectedFault{"SyncOfTheNewQv",
                      {"-e", "trace=fsync", "-e", "inject=fsync:error=EIO:when=1"},
                      "Runtime error 154 at closing VBBS.QV.",
                      DataErrorInWords,
                      154},
        InjectedFault{"Rename",
                      {"-e", "trace=rename,renameat,renameat2", "-e",
                       "inject=rename,renameat,renameat2:error=EACCES"},
                      "Runtime error 005 at closing VBBS.QV.",
                      DeniedInWords,
                      5}),
    [](const testing::TestParamInfo<InjectedFault>& param) { return param.param.Name; });

// Where the file system makes no unnamed files, strace makes it so: the run's open of an unnamed
// file fails with EOPNOTSUPP. Which call of a kind that is, as strace's when= counts them, one
// run that only lists them tells (the first whose line holds marker), in a board like the real
// one (the source, the old VBBS.QV); run starts rzpatch there under the wrapper it is given, as
// the real run will.
using RunUnder = std::function<void(const fs::path&, const std::vector<std::string>&)>;

int CallNumber(const std::string& source, const std::string& call, const std::string& marker,
               const RunUnder& run) {
  const ScratchDir board;
  rztest::WriteBytes(board / "VBBS.BAS", source);
  rztest::WriteBytes(board / "VBBS.QV", OldQv);
  const ScratchDir logDir;
  const std::string log = (logDir / "calls").string();
  run(board.path(), {"strace", "-f", "-qq", "-y", "-o", log, "-e", "trace=" + call});
  std::istringstream lines(rztest::ReadBytes(log));
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find(" " + call + "(") == std::string::npos) continue;
    ++number;
    if (line.find(marker) != std::string::npos) return number;
  }
  return 0;
}

int UnnamedOpenNumber(const std::string& source, const RunUnder& run) {
  return CallNumber(source, "openat", "O_TMPFILE", run);
}

std::vector<std::string> WithoutUnnamedFiles(int openNumber, const std::string& log,
                                             const std::string& calls,
                                             const std::vector<std::string>& more = {}) {
  std::vector<std::string> wrapper = {
      "strace", "-f",
      "-qq",    "-y",
      "-o",     log,
      "-e",     "trace=" + calls,
      "-e",     "inject=openat:error=EOPNOTSUPP:when=" + std::to_string(openNumber)};
  wrapper.insert(wrapper.end(), more.begin(), more.end());
  return wrapper;
}

// No unnamed files, and maybe no random name either (getrandom fails): the run makes its new
// file under a random hidden name, or ends with the error of the missing name. Either way it
// creates, writes and renames nothing but that one file, and the standard streams.
struct NoUnnamedCase {
  const char* Name;
  const char* GetrandomError;  // "": getrandom works
  int ExitCode;
  const char* Report;  // "": none
  std::string Words;   // what stderr adds to the report
};

void PrintTo(const NoUnnamedCase& c, std::ostream* os) {
  *os << c.Name;
}

class NoUnnamedFiles : public Board, public testing::WithParamInterface<NoUnnamedCase> {};

TEST_P(NoUnnamedFiles, OnlyTheHiddenNameOrTheErrorAndNothingElseWritten) {
  RZTEST_REQUIRE_TOOL("strace", "strace");
  const NoUnnamedCase& c = GetParam();
  WithOldQv();
  const int openNumber =
      UnnamedOpenNumber(Sample, [](const fs::path& board, const std::vector<std::string>& wrapper) {
        RunSetup setup;
        setup.Wrapper = wrapper;
        rztest::RunRzpatch(board, setup);
      });
  ASSERT_GT(openNumber, 0) << "no unnamed file in a plain run";
  const ScratchDir logDir;
  const std::string log = (logDir / "trace").string();
  std::vector<std::string> more;
  if (c.GetrandomError[0] != '\0') {
    more = {"-e", std::string("inject=getrandom:error=") + c.GetrandomError};
  }
  RunSetup setup;
  setup.Wrapper = WithoutUnnamedFiles(
      openNumber, log,
      "openat,open,creat,write,pwrite64,writev,link,linkat,rename,renameat,renameat2,unlinkat,"
      "getrandom",
      more);
  const RunResult run = rztest::RunRzpatch(Dir.path(), setup);
  const std::string trace = rztest::ReadBytes(log);
  EXPECT_TRUE(run.Exited(c.ExitCode)) << run.Status << run.Errors;
  ASSERT_NE(trace.find("O_TMPFILE, 0600) = -1 EOPNOTSUPP"), std::string::npos) << trace;
  if (c.Report[0] != '\0') {
    EXPECT_NE(run.Screen.find(std::string("Modified Version of VBBS.BAS\n") + c.Report + "\n"),
              std::string::npos)
        << run.Screen;
    EXPECT_EQ(LastErrorLine(run.Errors), ReportLine(c.Report, c.Words));
    EXPECT_EQ(rztest::ReadBytes(Dir / "VBBS.QV"), OldQv);
  } else {
    EXPECT_EQ(run.Errors, "");
    EXPECT_EQ(rztest::ReadBytes(Dir / "VBBS.QV"), SampleQv());
  }
  ExpectNothingElseChanged({"VBBS.BAS", "VBBS.QV"});

  // What was made: files created (or linked) that succeeded, and where bytes went.
  const std::regex hidden(R"(\.VBBS\.QV\.[0-9a-f]{16}\.tmp)");
  std::set<std::string> made;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_search(line, match,
                          std::regex(R"x( (openat|open|creat)\(.*"([^"]*)".*O_CREAT.*\) = \d)x"))) {
      made.insert(match[2]);
    }
    if (std::regex_search(line, match, std::regex(R"x( (link|linkat)\(.*"([^"]*)"[^"]*\) = 0)x"))) {
      made.insert(match[2]);
    }
    if (std::regex_search(line, match,
                          std::regex(R"x( (write|pwrite64|writev)\((\d+)<([^>]*)>)x"))) {
      const std::string fd = match[2];
      const std::string path = match[3];
      EXPECT_TRUE(fd == "1" || fd == "2" ||
                  std::regex_search(path, std::regex(R"(/\.VBBS\.QV\.[0-9a-f]{16}\.tmp$)")))
          << line;
    }
  }
  if (c.Report[0] != '\0') {
    EXPECT_TRUE(made.empty()) << *made.begin();
    EXPECT_EQ(trace.find("rename"), std::string::npos) << trace;
  } else {
    ASSERT_EQ(made.size(), 1u) << trace;
    EXPECT_TRUE(std::regex_match(*made.begin(), hidden)) << *made.begin();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, NoUnnamedFiles,
    testing::Values(NoUnnamedCase{"RandomNameWorks", "", 0, "", ""},
                    NoUnnamedCase{"NoRandomNumbers", "EIO", 154,
                                  "Runtime error 154 at creating VBBS.QV.", DataErrorInWords},
                    NoUnnamedCase{"NoRandomCall", "ENOSYS", 162,
                                  "Runtime error 162 at creating VBBS.QV.",
                                  "the operation failed; VBBS.QV is as it "
                                  "was"}),
    [](const testing::TestParamInfo<NoUnnamedCase>& param) { return param.param.Name; });

// A hidden new file not yet complete is gone before the end of the run shows on the terminal,
// where a frame may go out with the first character of it: the report of a failed write (at a
// file-size limit), or ^C (strace sends SIGINT at the fourth read of a source whose first line
// is long, so that nothing changes on the screen between the reads). Every write is slowed so
// that a frame is due then; strace's order of the calls is the order they ran.
struct EndShownCase {
  const char* Name;
  rlim_t FileSizeLimit;  // 0: none
  bool CtrlC;
  int ExitCode;
  const char* Ending;  // the line of the log from which the end may show
};

void PrintTo(const EndShownCase& c, std::ostream* os) {
  *os << c.Name;
}

class EndShown : public Board, public testing::WithParamInterface<EndShownCase> {};

TEST_P(EndShown, AfterTheHiddenFileIsRemoved) {
  RZTEST_REQUIRE_TOOL("strace", "strace");
  const EndShownCase& c = GetParam();
  const std::string source = c.CtrlC ? std::string(2 << 20, 'x') + "\r\n" + Sample : BigSource;
  rztest::WriteBytes(Dir / "VBBS.BAS", source);
  WithOldQv();
  const auto limit = [&c] {
    if (c.FileSizeLimit == 0) return;
    const rlimit size{c.FileSizeLimit, c.FileSizeLimit};
    setrlimit(RLIMIT_FSIZE, &size);
  };
  const RunUnder onPty = [&](const fs::path& board, const std::vector<std::string>& wrapper) {
    rztest::RunOnPty(board, wrapper, nullptr, limit);
  };
  const int openNumber = UnnamedOpenNumber(source, onPty);
  ASSERT_GT(openNumber, 0) << "no unnamed file in a plain run";
  std::vector<std::string> more = {"-e", "inject=write:delay_exit=30000"};
  if (c.CtrlC) {
    const int readNumber = CallNumber(source, "read", "VBBS.BAS>", onPty);
    ASSERT_GT(readNumber, 0);
    more.insert(more.end(),
                {"-e", "inject=read:signal=INT:when=" + std::to_string(readNumber + 3)});
  }
  const ScratchDir logDir;
  const std::string log = (logDir / "trace").string();
  const rztest::PtyRun run = rztest::RunOnPty(
      Dir.path(), WithoutUnnamedFiles(openNumber, log, "openat,write,unlinkat,read", more), nullptr,
      limit);
  EXPECT_TRUE(WIFEXITED(run.Status) && WEXITSTATUS(run.Status) == c.ExitCode) << run.Status;
  EXPECT_TRUE(rztest::ReadBytes(Dir / "VBBS.QV") == OldQv) << "VBBS.QV changed";
  ExpectNothingElseChanged({"VBBS.BAS", "VBBS.QV"}, source);

  std::istringstream lines(rztest::ReadBytes(log));
  bool ending = false;
  bool removed = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.find(c.Ending) != std::string::npos) ending = true;
    if (!ending) continue;
    if (std::regex_search(line,
                          std::regex(R"x( unlinkat\(.*"\.VBBS\.QV\.[0-9a-f]{16}\.tmp".*= 0)x"))) {
      removed = true;
    }
    if (!removed && std::regex_search(line, std::regex(R"x( write\([12]<)x"))) {
      ADD_FAILURE() << "shown before the hidden file was removed: " << line;
    }
  }
  EXPECT_TRUE(ending) << "the end never came";
  EXPECT_TRUE(removed) << "the hidden file was never removed";
}

INSTANTIATE_TEST_SUITE_P(
    Ends, EndShown,
    testing::Values(EndShownCase{"ReportOfAFailedWrite", 600 * 1024, false, 101, " = -1 EFBIG"},
                    EndShownCase{"CtrlC", 0, true, 255, "--- SIGINT"}),
    [](const testing::TestParamInfo<EndShownCase>& param) { return param.param.Name; });

// A big new VBBS.QV is sent on its way to the disk every few MiB during the copy. That is only
// a head start for the sync at the close: an early write-back that fails changes nothing, as
// the sync decides (a failing sync is the SyncOfTheNewQv case above).
TEST_F(Board, EarlyWriteBackOfABigQvNeverDecidesTheOutcome) {
  RZTEST_REQUIRE_TOOL("strace", "strace");
  const std::string source = Filler(12 << 20) + Sample;
  const std::string qv = Filler(12 << 20) + SampleQv();
  rztest::WriteBytes(Dir / "VBBS.BAS", source);
  for (const bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "failing" : "succeeding");
    rztest::WriteBytes(Dir / "VBBS.QV", OldQv);
    ScratchDir log;
    RunSetup setup;
    setup.Wrapper = {
        "strace", "-f", "-qq", "-o", (log / "trace").string(), "-e", "trace=sync_file_range"};
    if (failing)
      setup.Wrapper.insert(setup.Wrapper.end(), {"-e", "inject=sync_file_range:error=EIO"});
    const RunResult run = rztest::RunRzpatch(Dir.path(), setup);
    EXPECT_TRUE(run.Exited(0)) << run.Status << run.Screen;
    EXPECT_EQ(run.Errors, "");
    EXPECT_TRUE(rztest::ReadBytes(Dir / "VBBS.QV") == qv);
    EXPECT_TRUE(rztest::ReadBytes(Dir / "VBBS.BAS") == source);
    EXPECT_EQ(Listing(Dir.path()), (std::set<std::string>{"VBBS.BAS", "VBBS.QV"}));
    const std::string trace = rztest::ReadBytes(log / "trace");
    size_t calls = 0;
    for (size_t at = trace.find("sync_file_range("); at != std::string::npos;
         at = trace.find("sync_file_range(", at + 1)) {
      ++calls;
    }
    EXPECT_GE(calls, 2u) << trace;
  }
}

// Two runs at once each write their own new file: one that fails while the other waits leaves
// the other's result whole, and the last to finish wins.
TEST_F(Board, TwoRunsAtOnceNeverMixTheirFiles) {
  rztest::WriteBytes(Dir / "VBBS.BAS", BigSource);
  RunResult second;
  RunSetup first;
  first.WhileRunning = [&](pid_t pid) {
    ASSERT_TRUE(Sleeps(pid));  // the first has written everything and waits
    RunSetup failing;
    failing.InChild = [] {
      rlimit limit{4096, 4096};
      setrlimit(RLIMIT_FSIZE, &limit);
    };
    second = rztest::RunRzpatch(Dir.path(), failing);
  };
  const RunResult run = rztest::RunRzpatch(Dir.path(), first);
  EXPECT_TRUE(second.Exited(101)) << second.Status;
  EXPECT_TRUE(run.Exited(0)) << run.Status;
  EXPECT_EQ(rztest::ReadBytes(Dir / "VBBS.QV"), BigQv);
  EXPECT_EQ(Listing(Dir.path()), (std::set<std::string>{"VBBS.BAS", "VBBS.QV"}));
}

// Without write permission in the board directory VBBS.QV cannot be made: 005 on row 8. Root
// may write anywhere, so then the run is made as nobody, from a copy of rzpatch in a scratch
// directory: the build tree may lie where nobody cannot go (a clone under /root).
TEST_F(Board, ReadOnlyDirectoryIsError005) {
  WithOldQv();
  const ScratchDir programDir;
  RunSetup setup;
  if (geteuid() == 0) {
    setup.Program = (programDir / "rzpatch").string();
    ASSERT_TRUE(fs::copy_file(RZPATCH_BIN, setup.Program));
    fs::permissions(programDir.path(), fs::perms(0755));
    fs::permissions(setup.Program, fs::perms(0755));
  }
  setup.InChild = [program = setup.Program] {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(122);
    if (access(program.c_str(), X_OK) != 0) _exit(NobodyCannotRunIt);
  };
  ASSERT_EQ(chmod(Dir.path().c_str(), 0555), 0);
  const RunResult run = rztest::RunRzpatch(Dir.path(), setup);
  chmod(Dir.path().c_str(), 0755);
  if (run.Exited(NobodyCannotRunIt)) {
    const std::string why = "nobody (uid 65534) cannot run " + setup.Program +
                            ": the temporary directory is out of its reach";
    if (rztest::CiRunsEveryTest()) FAIL() << why;
    GTEST_SKIP() << why;
  }
  EXPECT_TRUE(run.Exited(5)) << run.Status;
  EXPECT_NE(run.Screen.find("Modified Version of VBBS.BAS\nRuntime error 005 at creating VBBS.QV."),
            std::string::npos)
      << run.Screen;
  EXPECT_EQ(rztest::ReadBytes(Dir / "VBBS.QV"), OldQv);
  ExpectNothingElseChanged({"VBBS.BAS", "VBBS.QV"});
}

TEST_F(Board, ASuccessfulRunWritesNothingToStderr) {
  WithOldQv();
  const RunResult run = rztest::RunRzpatch(Dir.path());
  ASSERT_TRUE(run.Exited(0)) << run.Status;
  EXPECT_EQ(run.Errors, "");
  EXPECT_EQ(rztest::ReadBytes(Dir / "VBBS.QV"), SampleQv());
  ExpectNothingElseChanged({"VBBS.BAS", "VBBS.QV"});
}

// A run holds at most seven descriptors at once: the three standard streams, VBBS.BAS, the board
// directory (held for its sync, so that a directory that cannot be synced is known before the
// rename), the old VBBS.QV (its ACL and attributes go to the new one) and the new file. With
// exactly that many allowed it completes; with one fewer the new file cannot be made (EMFILE,
// DOS error 4) and the old VBBS.QV stays.
constexpr rlim_t DescriptorsARunHolds = 7;

RunResult RunWithDescriptorLimit(const fs::path& dir, rlim_t count) {
  RunSetup setup;
  setup.InChild = [count] {
    const rlimit limit{count, count};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(122);
  };
  return rztest::RunRzpatch(dir, setup);
}

TEST_F(Board, ARunNeedsNoDescriptorBeyondThoseItHoldsAtOnce) {
  WithOldQv();
  const RunResult enough = RunWithDescriptorLimit(Dir.path(), DescriptorsARunHolds);
  EXPECT_TRUE(enough.Exited(0)) << enough.Status << enough.Errors;
  EXPECT_EQ(rztest::ReadBytes(Dir / "VBBS.QV"), SampleQv());
  ExpectNothingElseChanged({"VBBS.BAS", "VBBS.QV"});

  WithOldQv();
  const RunResult fewer = RunWithDescriptorLimit(Dir.path(), DescriptorsARunHolds - 1);
  EXPECT_TRUE(fewer.Exited(4)) << fewer.Status << fewer.Errors;
  EXPECT_EQ(fewer.Errors,
            ReportLine("Runtime error 004 at creating VBBS.QV.",
                       "too many files are open; VBBS.QV is as it was; close other programs, or "
                       "raise the limit, and run it again"));
  EXPECT_NE(
      fewer.Screen.find("Modified Version of VBBS.BAS\nRuntime error 004 at creating VBBS.QV."),
      std::string::npos)
      << fewer.Screen;
  EXPECT_EQ(rztest::ReadBytes(Dir / "VBBS.QV"), OldQv);
  ExpectNothingElseChanged({"VBBS.BAS", "VBBS.QV"});
}

// While the run waits after an insertion, the board holds VBBS.BAS and the old VBBS.QV and
// nothing else: the new text is in a file without a name until the run completes. Where the file
// system cannot make one, a single hidden file of a random name (.VBBS.QV.<hex>.tmp) is beside.
bool UnnamedFilesWork(const fs::path& dir) {
  const int probe = open(dir.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0600);
  if (probe < 0) return false;
  close(probe);
  return true;
}

TEST_F(Board, DuringTheInsertionPauseNothingButTheBoardsFilesIsThere) {
  WithOldQv();
  std::set<std::string> during;
  RunSetup setup;
  setup.WhileRunning = [&](pid_t pid) {
    if (Sleeps(pid)) during = Listing(Dir.path());
  };
  const RunResult run = rztest::RunRzpatch(Dir.path(), setup);
  ASSERT_TRUE(run.Exited(0)) << run.Status << run.Errors;
  ASSERT_FALSE(during.empty()) << "the insertion pause never came";
  std::set<std::string> boards = {"VBBS.BAS", "VBBS.QV"};
  if (UnnamedFilesWork(Dir.path())) {
    EXPECT_EQ(during, boards);
  } else {
    std::set<std::string> others;
    std::set_difference(during.begin(), during.end(), boards.begin(), boards.end(),
                        std::inserter(others, others.begin()));
    ASSERT_EQ(others.size(), 1u) << "beside the board's files";
    EXPECT_TRUE(std::regex_match(*others.begin(), std::regex(R"(\.VBBS\.QV\.[0-9a-f]+\.tmp)")))
        << *others.begin();
  }
  EXPECT_EQ(rztest::ReadBytes(Dir / "VBBS.QV"), SampleQv());
  ExpectNothingElseChanged({"VBBS.BAS", "VBBS.QV"});
}

}  // namespace
