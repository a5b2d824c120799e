// rzpatch's final screen (the text it prints when stdout is no terminal), its exit codes and
// what it leaves on disk when things go wrong.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "tests/program/rzpatch_run.h"
#include "tests/support/stream_line_end.h"
#include "tests/support/stream_text.h"
#ifndef _WIN32
#include "tests/support/full_device.h"
#endif

namespace {

namespace fs = std::filesystem;
using rztest::Block;
using rztest::RunResult;
using rztest::ScratchDir;

const std::string Row2 = "The Quendarivolth Crew - Automated Source Editor! v1.o";
const std::string Row4 = rztest::StreamText(" \u25A0 Patching VBBS.BAS");
const std::string Row6 = rztest::StreamText("\u00B7\u00B7 Searching   \u25A0 VBBS.BAS - ");
const std::string Row7 =
    rztest::StreamText("\u00B7\u00B7 Creating    \u25A0 VBBS.QV  - Modified Version of VBBS.BAS");
const std::string Row9 = rztest::StreamText("\u00B7\u00B7 Searching Insert Position [");
const std::string Row11 =
    rztest::StreamText("\u00B7\u00B7 Finished Inserting \u00B7Quendarivolth Crews\u00B7 Code!");
const std::string Row12 = rztest::StreamText("\u00B7\u00B7 Finished!");
const std::string Row14 =
    rztest::StreamText("\u00B7\u00B7 Copy VBBS.QV to Source Directory as VBBS.BAS and Compile!");
const std::string Spinner[4] = {"/", rztest::StreamText("\u2500"), "\\",
                                rztest::StreamText("\u2502")};

// The final screen's rows, each ended as the host's standard streams end lines.
std::string Rows(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) text += row + rztest::StreamLineEnd;
  return text;
}

std::vector<std::string> Lines(const std::string& text) {
  const std::string lineEnd = rztest::StreamLineEnd;
  std::vector<std::string> rows;
  size_t from = 0;
  for (size_t end; (end = text.find(lineEnd, from)) != std::string::npos;
       from = end + lineEnd.size()) {
    rows.push_back(text.substr(from, end - from));
  }
  return rows;
}

const std::string Sample = rztest::ReadBytes(RZ_SOURCE_DIR "/examples/VBBS.BAS");

size_t SampleLineCount() {
  size_t n = 0;
  for (size_t at = 0; (at = Sample.find("\r\n", at)) != std::string::npos; at += 2) ++n;
  return n;
}

// The sample with its one block, built from its lines.
std::string SampleQv() {
  const std::string trigger = "    rpr$ = \"\"\r\n    EXIT SUB\r\n";
  const size_t at = Sample.find(trigger, Sample.find("  CASE \"RC\"\r\n"));
  return Sample.substr(0, at + trigger.size()) + rztest::BlockBytes() +
         Sample.substr(at + trigger.size());
}

class RzpatchRun : public testing::Test {
 protected:
  void SetUp() override { rztest::WriteBytes(Dir / "VBBS.BAS", Sample); }
  void ExpectSourceIntact() {
    EXPECT_TRUE(rztest::ReadBytes(Dir / "VBBS.BAS") == Sample) << "VBBS.BAS changed";
  }
  ScratchDir Dir;
};

// Each insertion pauses for 1.5 seconds so that it can be read, with the host's own wait: a run
// of the sample, which has one, takes at least that long however fast the machine is.
TEST_F(RzpatchRun, TheInsertionPausesForOneAndAHalfSeconds) {
  const auto start = std::chrono::steady_clock::now();
  const RunResult run = rztest::RunRzpatch(Dir.path());
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(run.Exited(0)) << run.Status;
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 1500);
}

TEST_F(RzpatchRun, CompleteRunWithOneInsertion) {
  const RunResult run = rztest::RunRzpatch(Dir.path());
  ASSERT_TRUE(run.Exited(0)) << run.Status;
  // One spinner step per line read by the loop; the insertion reads one line itself.
  const std::string spinner = Spinner[(SampleLineCount() - 1 - 1) % 4];
  EXPECT_EQ(run.Screen, Rows({"", Row2, "", Row4, "", Row6 + "Found!", Row7, "",
                              Row9 + spinner + "]", "", Row11, Row12, "", Row14}));
  EXPECT_EQ(rztest::ReadBytes(Dir / "VBBS.QV"), SampleQv());
  ExpectSourceIntact();
}

const std::string NoTriggerNote =
    "rzpatch: no trigger line was found, so nothing was inserted: VBBS.QV is a plain copy of "
    "VBBS.BAS.";

// The screen as before; on stderr one line says that nothing went in.
TEST(RzpatchScreen, RunWithoutInsertionKeepsRowsElevenToFourteenEmpty) {
  ScratchDir dir;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", Spinner[0]},  // the loop body runs once even for an empty file
      {"a\r\nb\r\n", Spinner[1]},
      {"a\r\nb\r\nc\r\nd\r\ne", Spinner[0]},
  };
  for (const auto& [input, spinner] : cases) {
    rztest::WriteBytes(dir / "VBBS.BAS", input);
    const RunResult run = rztest::RunRzpatch(dir.path());
    EXPECT_TRUE(run.Exited(0)) << run.Status;
    EXPECT_EQ(run.Screen,
              Rows({"", Row2, "", Row4, "", Row6 + "Found!", Row7, "", Row9 + spinner + "]"}))
        << "input " << input;
    EXPECT_EQ(run.Errors, NoTriggerNote + rztest::StreamLineEnd);
  }
}

// A source patched before: its block stands where it goes. Nothing is inserted, the screen is
// that of a run without insertion (the spinner as last drawn), VBBS.QV is VBBS.BAS, and stderr
// says so; where the block is missing at another trigger, it goes in there only.
TEST(RzpatchScreen, PatchedSourceIsCopiedAndSaysSo) {
  struct Case {
    std::string Input;
    std::string Qv;
    std::vector<std::string> Screen;
    std::string Errors;
  };
  const std::string block = rztest::BlockBytes();
  const std::string patched = "  CASE \"RC\"\r\n    rpr$ = \"\"\r\nnext\r\n" + block + "end\r\n";
  const std::string trigger = "x\r\n    rpr$ = \"\"\r\nafter\r\n";
  const std::vector<std::string> head = {"", Row2, "", Row4, "", Row6 + "Found!", Row7, ""};
  std::vector<std::string> patchedScreen = head;
  // Three lines read and tested (the line after the trigger and the block go untested).
  patchedScreen.push_back(Row9 + Spinner[2] + "]");
  std::vector<std::string> insertedScreen = head;
  insertedScreen.insert(insertedScreen.end(), {Row9 + "!]", "", Row11, Row12, "", Row14});
  const std::vector<Case> cases = {
      {patched, patched, patchedScreen,
       "rzpatch: VBBS.BAS is patched already: the block stands where it goes, so nothing was "
       "inserted and VBBS.QV is a plain copy of VBBS.BAS."},
      {patched + trigger, patched + trigger + block, insertedScreen,
       "rzpatch: the block stood already after some trigger lines of VBBS.BAS and was inserted "
       "only where it was missing."},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    rztest::WriteBytes(dir / "VBBS.BAS", c.Input);
    const RunResult run = rztest::RunRzpatch(dir.path());
    EXPECT_TRUE(run.Exited(0)) << run.Status;
    EXPECT_EQ(run.Screen, Rows(c.Screen));
    EXPECT_TRUE(rztest::ReadBytes(dir / "VBBS.QV") == c.Qv) << "VBBS.QV is not as expected";
    EXPECT_EQ(run.Errors, c.Errors + rztest::StreamLineEnd);
  }
}

// Opening VBBS.BAS fails: row 6 ends "Not Found!", exit 1, VBBS.QV neither made nor touched.
class RzpatchNoInput : public testing::TestWithParam<const char*> {};

TEST_P(RzpatchNoInput, EndsWithNotFoundAndExitOne) {
  const std::string how = GetParam();
#ifndef _WIN32
  if (how == "unreadable" && geteuid() == 0) GTEST_SKIP() << "root reads any file";
#endif
  for (bool oldQv : {false, true}) {
    ScratchDir dir;
    if (how == "unreadable") {
      rztest::WriteBytes(dir / "VBBS.BAS", Sample);
      fs::permissions(dir / "VBBS.BAS", fs::perms::none);
    } else if (how == "directory") {
      fs::create_directory(dir / "VBBS.BAS");
    }
    if (oldQv) rztest::WriteBytes(dir / "VBBS.QV", "kept\r\n");

    const RunResult run = rztest::RunRzpatch(dir.path());

    EXPECT_TRUE(run.Exited(1)) << run.Status;
    EXPECT_EQ(run.Screen, Rows({"", Row2, "", Row4, "", Row6 + "Not Found!"}));
    // On stderr the directory searched and why, in words.
    const std::string why =
        how == "missing"
            ? "no such file; start rzpatch in the directory that holds VBBS.BAS."
            : "access is denied; check the permissions of the file and of its directory.";
    EXPECT_EQ(run.Errors, "rzpatch: VBBS.BAS - Not Found! in " +
                              fs::canonical(dir.path()).string() + ": " + why +
                              rztest::StreamLineEnd);
    if (oldQv) {
      EXPECT_EQ(rztest::ReadBytes(dir / "VBBS.QV"), "kept\r\n");
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "VBBS.QV")));
    }
    if (how == "unreadable") {
      fs::permissions(dir / "VBBS.BAS", fs::perms::owner_all);
      EXPECT_TRUE(rztest::ReadBytes(dir / "VBBS.BAS") == Sample);
    }
    if (how == "directory") {
      EXPECT_TRUE(fs::is_directory(dir / "VBBS.BAS"));
    }
  }
}

#ifdef _WIN32
// Windows has no permission bits that keep the owner from reading.
INSTANTIATE_TEST_SUITE_P(Faults, RzpatchNoInput, testing::Values("missing", "directory"));
#else
INSTANTIATE_TEST_SUITE_P(Faults, RzpatchNoInput,
                         testing::Values("missing", "unreadable", "directory"));
#endif

// The screen's report, on stderr in words: what happened, what became of VBBS.QV, what to do.
const std::string CreatingRefusedInWords =
    "rzpatch: Runtime error 005 at creating VBBS.QV: access is denied; VBBS.QV is as it was; "
    "check the permissions of the file and of its directory.";

TEST_F(RzpatchRun, QvDirectoryStopsAtRowEightWithError005) {
  fs::create_directory(Dir / "VBBS.QV");
  const RunResult run = rztest::RunRzpatch(Dir.path());
  EXPECT_TRUE(run.Exited(5)) << run.Status;
  EXPECT_EQ(run.Screen, Rows({"", Row2, "", Row4, "", Row6 + "Found!", Row7,
                              "Runtime error 005 at creating VBBS.QV."}));
  EXPECT_TRUE(fs::is_directory(Dir / "VBBS.QV"));
  EXPECT_TRUE(fs::is_empty(Dir / "VBBS.QV"));
  ExpectSourceIntact();
}

// The screen on stdout and the report on stderr end their lines alike, the host's way, so that
// a log of both ("rzpatch > log 2>&1") holds one kind of line end.
TEST_F(RzpatchRun, ScreenAndReportEndTheirLinesAlike) {
  fs::create_directory(Dir / "VBBS.QV");
  const RunResult run = rztest::RunRzpatch(Dir.path());
  EXPECT_TRUE(run.Exited(5)) << run.Status;
  EXPECT_EQ(run.Errors, CreatingRefusedInWords + rztest::StreamLineEnd);
  const std::string both = run.Screen + run.Errors;
  std::string rejoined;
  for (const std::string& line : Lines(both)) {
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "another line end in: " << line;
    rejoined += line + rztest::StreamLineEnd;
  }
  EXPECT_EQ(rejoined, both);
}

// DOS finds names regardless of case: a lower-case vbbs.bas is the source.
TEST(RzpatchNames, LowerCaseSourceIsFound) {
  ScratchDir dir;
  rztest::WriteBytes(dir / "vbbs.bas", Sample);
  const RunResult run = rztest::RunRzpatch(dir.path());
  EXPECT_TRUE(run.Exited(0)) << run.Status << "\n" << run.Screen;
  EXPECT_EQ(Lines(run.Screen).at(5), Row6 + "Found!");
  EXPECT_EQ(rztest::ReadBytes(dir / "VBBS.QV"), SampleQv());
  EXPECT_TRUE(rztest::ReadBytes(dir / "vbbs.bas") == Sample);
}

// The names in the directory, sorted: a run leaves no stray file behind.
std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A VBBS.QV that is VBBS.BAS under another name would be emptied while it is read: refused at
// the create with 005, nothing changed, the report on stderr too.
TEST_F(RzpatchRun, QvThatIsTheSourceIsRefused) {
  fs::create_hard_link(Dir / "VBBS.BAS", Dir / "VBBS.QV");
  const RunResult run = rztest::RunRzpatch(Dir.path());
  EXPECT_TRUE(run.Exited(5)) << run.Status;
  EXPECT_EQ(run.Screen, Rows({"", Row2, "", Row4, "", Row6 + "Found!", Row7,
                              "Runtime error 005 at creating VBBS.QV."}));
  EXPECT_EQ(run.Errors, CreatingRefusedInWords + rztest::StreamLineEnd);
  ExpectSourceIntact();
  EXPECT_EQ(Listing(Dir.path()), (std::vector<std::string>{"VBBS.BAS", "VBBS.QV"}));
}

// An existing VBBS.QV is replaced whole; the temporary beside it is gone afterwards and a
// successful run says nothing on stderr.
TEST_F(RzpatchRun, ReplacesTheOldQvAndLeavesNoStrayFile) {
  rztest::WriteBytes(Dir / "VBBS.QV", "old\r\n");
  const RunResult run = rztest::RunRzpatch(Dir.path());
  EXPECT_TRUE(run.Exited(0)) << run.Status;
  EXPECT_EQ(run.Errors, "");
  EXPECT_EQ(rztest::ReadBytes(Dir / "VBBS.QV"), SampleQv());
  EXPECT_EQ(Listing(Dir.path()), (std::vector<std::string>{"VBBS.BAS", "VBBS.QV"}));
  ExpectSourceIntact();
}

#ifndef _WIN32
// A full disk: the small sample fails at the close, a big source as soon as its first buffer
// goes out. Either way the report follows the spinner on row 9.
TEST(RzpatchFullDisk, EndsWithError101) {
  std::string big;
  while (big.size() < 400000) big += "    PRINT \"filler line\"\r\n";
  for (const std::string& input : {Sample, big}) {
    ScratchDir dir;
    rztest::WriteBytes(dir / "VBBS.BAS", input);
    if (!rztest::MakeFullDevice(dir / "VBBS.QV")) GTEST_SKIP() << rztest::FullDeviceSkipReason;
    const RunResult run = rztest::RunRzpatch(dir.path());
    EXPECT_TRUE(run.Exited(101)) << run.Status;
    const std::vector<std::string> rows = Lines(run.Screen);
    ASSERT_GE(rows.size(), 9u) << run.Screen;
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 8),
              (std::vector<std::string>{"", Row2, "", Row4, "", Row6 + "Found!", Row7, ""}));
    bool afterSpinner = false;
    for (const std::string& spinner : Spinner) {
      afterSpinner |= rows[8].rfind(Row9 + spinner + "Runtime error 101 at ", 0) == 0;
    }
    EXPECT_TRUE(afterSpinner) << run.Screen;
    if (input == big) {
      EXPECT_EQ(rows.size(), 9u) << "the run went on: " << run.Screen;
    }
    EXPECT_TRUE(fs::is_character_file(dir / "VBBS.QV"));
    EXPECT_TRUE(rztest::ReadBytes(dir / "VBBS.BAS") == input);
  }
}

// A signal while the insertion waits. Ctrl-Break shows ^C at the next console write and ends
// with 255; any other signal ends the run its own way. Either way what reached the disk is the
// start of the full result and VBBS.BAS is untouched.
struct SignalCase {
  const char* Name;
  int Signal;
  bool CtrlBreak;  // the signal is Ctrl-Break
};

void PrintTo(const SignalCase& c, std::ostream* os) {
  *os << c.Name;
}

class RzpatchSignal : public RzpatchRun, public testing::WithParamInterface<SignalCase> {};

TEST_P(RzpatchSignal, DuringTheWaitEndsTheRun) {
  const SignalCase& c = GetParam();
  bool sleeping = false;
  const RunResult run = rztest::RunRzpatch(Dir.path(), rztest::Stdout::File, [&](pid_t pid) {
    sleeping = rztest::WaitUntilSleeping(pid);
    kill(pid, c.Signal);
  });
  ASSERT_TRUE(sleeping);
  if (c.CtrlBreak) {
    EXPECT_TRUE(run.Exited(255)) << run.Status;
    const std::vector<std::string> rows = Lines(run.Screen);
    ASSERT_GE(rows.size(), 9u) << run.Screen;
    EXPECT_EQ(rows[8].substr(0, Row9.size()), Row9);
    EXPECT_NE(rows[8].find("^C"), std::string::npos) << run.Screen;
    EXPECT_EQ(run.Screen.find("Finished"), std::string::npos) << run.Screen;
  } else {
    EXPECT_TRUE(WIFSIGNALED(run.Status) && WTERMSIG(run.Status) == c.Signal) << run.Status;
  }
  const std::string written = rztest::ReadBytes(Dir / "VBBS.QV");
  EXPECT_EQ(SampleQv().substr(0, written.size()), written);
  ExpectSourceIntact();
}

INSTANTIATE_TEST_SUITE_P(Signals, RzpatchSignal,
                         testing::Values(SignalCase{"Interrupt", SIGINT, true},
                                         SignalCase{"Terminate", SIGTERM, false}),
                         [](const testing::TestParamInfo<SignalCase>& param) {
                           return std::string(param.param.Name);
                         });

#endif  // POSIX: /dev/full and signals

// Nobody reads the screen: the patch is still made.
class RzpatchNoReader : public testing::TestWithParam<rztest::Stdout> {};

TEST_P(RzpatchNoReader, PatchCompletes) {
  ScratchDir dir;
  rztest::WriteBytes(dir / "VBBS.BAS", Sample);
  const RunResult run = rztest::RunRzpatch(dir.path(), GetParam());
  EXPECT_TRUE(run.Exited(0)) << run.Status;
  EXPECT_EQ(run.Screen, "");
  EXPECT_EQ(rztest::ReadBytes(dir / "VBBS.QV"), SampleQv());
  EXPECT_TRUE(rztest::ReadBytes(dir / "VBBS.BAS") == Sample);
}

INSTANTIATE_TEST_SUITE_P(Stdout, RzpatchNoReader,
                         testing::Values(rztest::Stdout::Closed, rztest::Stdout::BrokenPipe),
                         [](const testing::TestParamInfo<rztest::Stdout>& param) {
                           return param.param == rztest::Stdout::Closed ? "Closed" : "BrokenPipe";
                         });

}  // namespace
