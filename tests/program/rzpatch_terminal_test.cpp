// rzpatch in a real terminal: a detached 80x25 tmux pane, read back with its colours.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/program/ending_signals.h"
#include "tests/program/rzpatch_pty.h"
#include "tests/program/rzpatch_run.h"
#include "tests/program/terminal_rows.h"
#include "tests/support/shell.h"
#include "tests/support/tmux_pane.h"
#include "tests/support/tool.h"

namespace {

namespace fs = std::filesystem;

using rztest::ExpectFinishedScreen;
using rztest::ExpectRow;
using rztest::FinishedRows;
using rztest::Join;
using rztest::PaneLines;
using rztest::Row;
using rztest::SpinnerLeft;
using rztest::Text;
using rztest::TriggerSource;

// The VBBS.QV of TriggerSource(triggers).
std::string TriggerQv(int triggers) {
  std::vector<std::string> lines = {"SUB Script", "  SELECT CASE cmd$", "  CASE \"RC\""};
  for (int i = 0; i < triggers; ++i) {
    lines.insert(lines.end(), {"    rpr$ = \"\"", "    EXIT SUB", rztest::Block});
  }
  lines.insert(lines.end(), {"  END SELECT", "END SUB"});
  return rztest::QvBytes(lines);
}

const std::string Bin = RZPATCH_BIN;
// rzpatch run by a shell command that first leaves its pid in the board's file "pid".
const std::string PidRun = "sh -c 'echo $$ > pid; exec " + Bin + "'";

class RzpatchTerminal : public testing::Test {
 protected:
  void SetUp() override {
    RZTEST_REQUIRE_TOOL("tmux", "tmux");
    Sample = rztest::ReadBytes(RZ_SOURCE_DIR "/examples/VBBS.BAS");
    rztest::WriteBytes(Dir / "VBBS.BAS", Sample);
  }
  std::string Tmux(const std::string& arguments) { return Pane->Tmux(arguments); }

  // Runs a shell script in a fresh pane, 80x25 unless told; the pane stays open when it ends.
  void Start(const std::string& script, int columns = 80, int rows = 25) {
    Pane = std::make_unique<rztest::TmuxPane>(columns, rows,
                                              "cd " + rztest::ShellQuote(Dir.path().string()) +
                                                  " && unset NO_COLOR && " + script + "; exec cat");
  }

  std::string Plain() { return Pane->Plain(); }
  bool WaitFor(const std::string& text) { return Pane->WaitForText(text); }
  // Polls until the condition holds (30 s at most).
  bool WaitUntil(const std::function<bool()>& condition) {
    for (int waited = 0; waited < 30000; waited += 10) {
      if (condition()) return true;
      usleep(10000);
    }
    return false;
  }
  void Type(const std::string& text) { Tmux("send-keys -t 0 -l " + rztest::ShellQuote(text)); }
  void Key(const std::string& key) { Tmux("send-keys -t 0 " + key); }
  // The pid PidRun left, once it is there; -1 if it never comes.
  pid_t RunPid() {
    if (!WaitUntil([&] { return !rztest::ReadBytes(Dir / "pid").empty(); })) return -1;
    return std::stoi(rztest::ReadBytes(Dir / "pid"));
  }
  // Typed at the shell's prompt: PidRun, stopped from outside in its first pause and continued
  // at once, so that the shell has seen it stop. Its pid goes into *pid.
  void RunStoppedFromOutside(pid_t* pid) {
    Type(PidRun);
    Key("Enter");
    ASSERT_TRUE(WaitFor("Now Inserting Code")) << Plain();
    *pid = RunPid();
    ASSERT_GT(*pid, 0);
    ASSERT_TRUE(rztest::WaitUntilSleeping(*pid));
    ASSERT_EQ(kill(*pid, SIGSTOP), 0);
    ASSERT_TRUE(WaitFor("Stopped")) << Plain();
    ASSERT_EQ(kill(*pid, SIGCONT), 0);
  }

  rztest::ScratchDir Dir;
  std::string Sample;
  std::unique_ptr<rztest::TmuxPane> Pane;
};

TEST_F(RzpatchTerminal, ScreenColoursAndPromptOnRowFifteen) {
  Start(Bin + "; echo PROMPT$?");
  ASSERT_TRUE(WaitFor("PROMPT")) << Plain();
  const std::vector<Row> screen = Pane->Capture();
  ExpectFinishedScreen(screen, SpinnerLeft(Sample, 1));
  ASSERT_GT(screen.size(), 14u);
  EXPECT_EQ(rztest::RowText(screen[14]), "PROMPT0");
  EXPECT_EQ(Tmux("display -p -t 0 '#{cursor_flag} #{wrap_flag}'"), "1 1\n");

  // Blanks too are in the PC screen's black, not the terminal's own background.
  const std::vector<Row> cells = Pane->CaptureWithBlanks();
  ASSERT_GE(cells.size(), 14u);
  for (size_t row = 1; row <= 14; ++row) {
    ASSERT_EQ(cells[row - 1].size(), 80u) << "row " << row;
    for (size_t column = 1; column <= 80; ++column) {
      EXPECT_NE(cells[row - 1][column - 1].Background, -1) << "column " << column << " row " << row;
    }
  }
}

// A real Ctrl-C key: the shell only traps it (an ignored one would stay ignored in rzpatch),
// rzpatch takes it as Ctrl-Break.
TEST_F(RzpatchTerminal, CtrlCKeyEndsWith255) {
  Start("trap : INT; " + Bin + "; echo EXIT$?; stty -a > stty.txt; echo DONE");
  ASSERT_TRUE(WaitFor("Now Inserting Code")) << Plain();
  Tmux("send-keys -t 0 C-c");
  ASSERT_TRUE(WaitFor("EXIT")) << Plain();
  const std::string screen = Plain();
  // ^C at the cursor, then its line end: the shell goes on on the next row.
  const size_t caret = screen.find("^C");
  ASSERT_NE(caret, std::string::npos) << screen;
  EXPECT_EQ(screen.substr(screen.find('\n', caret), 9), "\nEXIT255\n") << screen;
  EXPECT_EQ(screen.find("Finished"), std::string::npos) << screen;
  ASSERT_TRUE(WaitFor("DONE")) << Plain();
  EXPECT_NE(rztest::ReadBytes(Dir / "stty.txt").find(" echo "), std::string::npos);
  EXPECT_TRUE(rztest::ReadBytes(Dir / "VBBS.BAS") == Sample);
}

// SIGTERM mid-run: the process dies by the signal and leaves the terminal as it found it.
TEST_F(RzpatchTerminal, TerminateRestoresTheTerminal) {
  Start(PidRun + "; echo EXIT$?; stty -a > stty.txt; echo DONE");
  ASSERT_TRUE(WaitFor("Now Inserting Code")) << Plain();
  const pid_t pid = RunPid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ASSERT_TRUE(WaitFor("EXIT")) << Plain();
  EXPECT_NE(Plain().find("EXIT143"), std::string::npos) << Plain();
  ASSERT_TRUE(WaitFor("DONE")) << Plain();
  const std::string stty = rztest::ReadBytes(Dir / "stty.txt");
  EXPECT_NE(stty.find(" echo "), std::string::npos) << stty;
  EXPECT_NE(stty.find(" icanon "), std::string::npos) << stty;
  EXPECT_EQ(Tmux("display -p -t 0 '#{cursor_flag} #{wrap_flag}'"), "1 1\n");
  EXPECT_TRUE(rztest::ReadBytes(Dir / "VBBS.BAS") == Sample);
}

// Ctrl-C in the second insertion's wait: the rows the first one finished stay, and the
// shell goes on below them, not below the ^C.
TEST_F(RzpatchTerminal, CtrlCInTheSecondWaitKeepsTheRowsBelowIt) {
  rztest::WriteBytes(Dir / "VBBS.BAS", TriggerSource(2));
  Start("trap : INT; " + PidRun + "; echo EXIT$?");
  ASSERT_TRUE(WaitFor("Finished Inserting")) << Plain();
  ASSERT_TRUE(rztest::WaitUntilSleeping(RunPid()));
  Key("C-c");
  ASSERT_TRUE(WaitFor("EXIT")) << Plain();
  const std::vector<Row> screen = Pane->Capture();
  EXPECT_NE(Text(screen[8]).find("^C"), std::string::npos) << Plain();
  const std::vector<Row> finished = FinishedRows(' ');
  for (size_t row : {10u, 11u, 12u, 13u, 14u}) ExpectRow(screen, row, finished[row - 1]);
  ASSERT_GT(screen.size(), 14u);
  EXPECT_EQ(Text(screen[14]), "EXIT255") << Plain();
}

// Panes too small for the screen: the live view is the part that fits, and at the end every
// row follows as text, the last instruction right above the prompt.
struct PaneSize {
  int Columns, Rows;
};

class RzpatchSmallPane : public RzpatchTerminal, public testing::WithParamInterface<PaneSize> {};

TEST_P(RzpatchSmallPane, FinalScreenFollowsAsText) {
  const PaneSize size = GetParam();
  Start(Bin + "; echo PROMPT$?", size.Columns, size.Rows);
  ASSERT_TRUE(WaitFor("PROMPT")) << Plain();
  std::vector<std::string> expected;
  for (const Row& row : FinishedRows(SpinnerLeft(Sample, 1))) expected.push_back(Text(row));
  expected.push_back("PROMPT0");
  std::vector<std::string> lines = PaneLines(Pane->History());
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  ASSERT_GE(lines.size(), expected.size()) << Pane->History();
  EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(expected.size()), lines.end()),
            expected)
      << Pane->History();
  // In colour: the last instruction's cells, wrapped or not, right above the prompt.
  const std::vector<Row> screen = Pane->Capture();
  const Row instruction = FinishedRows(' ')[13];
  const size_t columns = static_cast<size_t>(size.Columns);
  const size_t instructionLines = (instruction.size() + columns - 1) / columns;
  size_t promptRow = 0;
  for (size_t row = 1; row <= screen.size(); ++row) {
    if (Text(screen[row - 1]) == "PROMPT0") promptRow = row;
  }
  ASSERT_GT(promptRow, instructionLines) << Plain();
  std::vector<Row> parts;
  for (size_t row = promptRow - instructionLines; row < promptRow; ++row) {
    parts.push_back(screen[row - 1]);
  }
  ExpectRow({Join(parts)}, 1, instruction);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RzpatchSmallPane,
                         testing::Values(PaneSize{60, 12}, PaneSize{80, 10}, PaneSize{40, 10}),
                         [](const testing::TestParamInfo<PaneSize>& param) {
                           return std::to_string(param.param.Columns) + "x" +
                                  std::to_string(param.param.Rows);
                         });

// A full disk after the insertion: the report is the last thing before the prompt.
TEST_F(RzpatchTerminal, FullDiskAfterTheInsertionReportsRightAboveThePrompt) {
  std::string source = TriggerSource(1);
  while (source.size() < 400000) source += "    PRINT \"filler line\"\r\n";
  rztest::WriteBytes(Dir / "VBBS.BAS", source);
  // 128 blocks: 64 or 128 KB, whichever the shell counts in; far past the insertion.
  Start("(trap '' XFSZ; ulimit -f 128; exec " + Bin + "); echo EXIT$?");
  ASSERT_TRUE(WaitFor("EXIT")) << Plain();
  const std::vector<Row> screen = Pane->Capture();
  const std::vector<Row> finished = FinishedRows(' ');
  for (size_t row : {11u, 12u, 14u}) ExpectRow(screen, row, finished[row - 1]);
  // The screen's report follows the spinner on row 9; the same line comes again last, in words,
  // over two rows of the pane.
  const std::string row9 = Text(screen[8]);
  const size_t report = row9.find("Runtime error 101 at ");
  ASSERT_NE(report, std::string::npos) << Plain();
  ASSERT_GT(screen.size(), 16u);
  const std::string inWords = "rzpatch: " + row9.substr(report, row9.size() - report - 1) +
                              ": the disk is full or a file-size limit was reached; VBBS.QV is "
                              "as it was; make room and run it again.";
  ASSERT_GT(inWords.size(), 80u);
  EXPECT_EQ(Text(screen[14]) + std::string(80 - Text(screen[14]).size(), ' ') + Text(screen[15]),
            inWords)
      << Plain();
  EXPECT_EQ(Text(screen[16]), "EXIT101") << Plain();
}

// Ctrl-Z under a shell with job control, a command at its prompt, fg, keys typed while the run
// goes on, and the end. dash keeps no terminal modes for a stopped job: the run must hand them
// back itself.
class RzpatchJobControl : public RzpatchTerminal,
                          public testing::WithParamInterface<const char*> {};

TEST_P(RzpatchJobControl, CtrlZAndFgUnderTheShell) {
  const std::string shell = GetParam();
  RZTEST_REQUIRE_TOOL(shell, shell);
  constexpr int Triggers = 4;
  const std::string source = TriggerSource(Triggers);
  rztest::WriteBytes(Dir / "VBBS.BAS", source);
  Start("PS1='$ ' HISTFILE=/dev/null ENV= exec " + shell + (shell == "bash" ? " --norc" : "") +
        " -i");
  ASSERT_TRUE(WaitFor("$")) << Plain();
  Type(Bin);
  Key("Enter");
  ASSERT_TRUE(WaitFor("Now Inserting Code")) << Plain();
  Key("C-z");
  ASSERT_TRUE(WaitFor("Stopped")) << Plain();

  // Handed back as at an end, with the run's rows left above the shell's lines.
  EXPECT_EQ(Tmux("display -p -t 0 '#{cursor_flag} #{wrap_flag}'"), "1 1\n");
  const std::vector<Row> stopped = Pane->Capture();
  const std::vector<Row> finished = FinishedRows(' ');
  for (size_t row : {2u, 4u, 6u, 7u}) ExpectRow(stopped, row, finished[row - 1]);

  // A command typed at the shell is echoed, and runs with the modes the run found.
  const std::string command = "stty -a > stty.txt; echo typed-$((6*7))";
  Type(command);
  ASSERT_TRUE(WaitFor(command)) << "not echoed: " << Plain();
  Key("Enter");
  ASSERT_TRUE(WaitFor("typed-42")) << Plain();
  const std::string stty = rztest::ReadBytes(Dir / "stty.txt");
  EXPECT_TRUE(rztest::SttyHasFlag(stty, "echo")) << stty;
  EXPECT_TRUE(rztest::SttyHasFlag(stty, "icanon")) << stty;

  Type("fg; echo EXIT$?");
  Key("Enter");
  // The whole screen again and the run's modes, while it goes on.
  ASSERT_TRUE(WaitUntil([&] {
    const std::string plain = Plain();
    return plain.find("typed-42") == std::string::npos &&
           plain.find("Patching VBBS.BAS") != std::string::npos;
  })) << Plain();
  ASSERT_TRUE(WaitUntil([&] { return rztest::SttyHasFlag(Pane->Stty(), "-echo"); }));
  Type("# hidden keys");
  Key("Enter");
  const bool running = Pane->Display("#{pane_current_command}") == "rzpatch";
  EXPECT_TRUE(running) << "the run ended before the keys came: no test of their echo";
  ASSERT_TRUE(WaitFor("EXIT0")) << Plain();

  const std::vector<Row> screen = Pane->Capture();
  ExpectFinishedScreen(screen, SpinnerLeft(source, Triggers));
  ASSERT_GT(screen.size(), 14u);
  EXPECT_EQ(Text(screen[14]), "EXIT0") << Plain();
  EXPECT_EQ(rztest::ReadBytes(Dir / "VBBS.QV"), TriggerQv(Triggers));
  EXPECT_TRUE(rztest::ReadBytes(Dir / "VBBS.BAS") == source);
}

// A pane of eight rows cannot show the model's cursor on row 9, so the run hides it. The stop
// shows it for the shell; after fg the run's redraw hides it again.
TEST_P(RzpatchJobControl, CursorBelowASmallPaneStaysHiddenAfterFg) {
  const std::string shell = GetParam();
  RZTEST_REQUIRE_TOOL(shell, shell);
  constexpr int Triggers = 4;
  rztest::WriteBytes(Dir / "VBBS.BAS", TriggerSource(Triggers));
  Start(
      "PS1='$ ' HISTFILE=/dev/null ENV= exec " + shell + (shell == "bash" ? " --norc" : "") + " -i",
      80, 8);
  ASSERT_TRUE(WaitFor("$")) << Plain();
  Type(Bin);
  Key("Enter");
  ASSERT_TRUE(WaitFor("Modified Version")) << Plain();
  const auto cursorShown = [&] { return Tmux("display -p -t 0 '#{cursor_flag}'") == "1\n"; };
  ASSERT_TRUE(WaitUntil([&] { return !cursorShown(); })) << "hidden while it runs";
  Key("C-z");
  ASSERT_TRUE(WaitFor("Stopped")) << Plain();
  EXPECT_TRUE(cursorShown()) << "the shell's cursor at the stop";

  Type("fg; echo EXIT$?");
  Key("Enter");
  // Redrawn whole: the shell's lines are gone.
  ASSERT_TRUE(WaitUntil([&] {
    const std::string plain = Plain();
    return plain.find("Stopped") == std::string::npos &&
           plain.find("Patching VBBS.BAS") != std::string::npos;
  })) << Plain();
  EXPECT_FALSE(cursorShown()) << "shown again after fg";
  EXPECT_EQ(Pane->Display("#{pane_current_command}"), "rzpatch")
      << "the run ended before the cursor was read";
  ASSERT_TRUE(WaitFor("EXIT0")) << Plain();
  EXPECT_TRUE(cursorShown()) << "hidden after the end";
}

INSTANTIATE_TEST_SUITE_P(Shells, RzpatchJobControl, testing::Values("bash", "dash"),
                         [](const testing::TestParamInfo<const char*>& param) {
                           return std::string(param.param);
                         });

// Every signal whose default ends the process, under dash and bash, in the insertion's wait
// and in the middle of the copy: the shell gets the signal's status, the terminal its modes of
// before the run, autowrap and the cursor, and the board nothing but what it had. For the copy,
// strace slows every read by 200 ms: the source is read and the screen never is, so only the
// file side waits, and the signal goes to rzpatch itself between two reads.
enum class Moment { Wait, FileWork };

struct EndingCase {
  const char* Shell;
  int SignalNumber;
  Moment When;
};

std::string CaseName(const EndingCase& c) {
  return std::string(c.Shell) + rztest::SignalName(c.SignalNumber) +
         (c.When == Moment::Wait ? "InTheWait" : "Copying");
}

void PrintTo(const EndingCase& c, std::ostream* os) {
  *os << CaseName(c);
}

std::vector<EndingCase> EndingCases() {
  std::vector<EndingCase> cases;
  for (const char* shell : {"dash", "bash"}) {
    for (int number : rztest::EndingSignals()) {
      for (Moment moment : {Moment::Wait, Moment::FileWork})
        cases.push_back({shell, number, moment});
    }
  }
  return cases;
}

// How far the process has read the file it has open under this name (-1: not open).
long ReadOffset(pid_t pid, const fs::path& file) {
  const std::string process = "/proc/" + std::to_string(pid);
  std::error_code error;
  const fs::path wanted = fs::weakly_canonical(file, error);
  for (const auto& entry : fs::directory_iterator(process + "/fd", error)) {
    if (fs::read_symlink(entry.path(), error) != wanted) continue;
    const std::string info =
        rztest::ReadBytes(process + "/fdinfo/" + entry.path().filename().string());
    if (info.rfind("pos:", 0) == 0) return std::stol(info.substr(4));
  }
  return -1;
}

class RzpatchEndingSignal : public RzpatchTerminal,
                            public testing::WithParamInterface<EndingCase> {};

TEST_P(RzpatchEndingSignal, RestoresTheTerminalAndLeavesTheOldQv) {
  const EndingCase& c = GetParam();
  RZTEST_REQUIRE_TOOL(c.Shell, c.Shell);
  const std::string oldQv = "an earlier, good VBBS.QV\r\n";
  rztest::WriteBytes(Dir / "VBBS.QV", oldQv);
  std::string source = Sample;
  std::string run = PidRun;
  rztest::ScratchDir traceDir;  // outside the board, whose listing is checked
  const fs::path trace = traceDir / "trace.txt";
  if (c.When == Moment::FileWork) {
    RZTEST_REQUIRE_TOOL("strace", "strace");
    // 4 MiB in front of the trigger: some thirty slowed reads before the insertion.
    std::string filler;
    while (filler.size() < 4 * 1024 * 1024) filler += "    PRINT \"filler line of the board\"\r\n";
    source = filler + Sample;
    rztest::WriteBytes(Dir / "VBBS.BAS", source);
    run = "strace -f -o " + rztest::ShellQuote(trace.string()) +
          " -e trace=read -e inject=read:delay_exit=200000 " + run;
  }
  rztest::WriteBytes(Dir / "run.sh", "ulimit -c 0\nstty -a > before.txt\n" + run +
                                         "\necho EXIT$?\nstty -a > after.txt\necho DONE\n");
  Start(std::string(c.Shell) + " run.sh");
  ASSERT_TRUE(WaitFor(c.When == Moment::Wait ? "Now Inserting Code" : "Searching Insert Position"))
      << Plain();
  const pid_t pid = RunPid();
  ASSERT_GT(pid, 0);
  if (c.When == Moment::Wait) {
    ASSERT_TRUE(rztest::WaitUntilSleeping(pid));
  } else {
    // Busy copying: VBBS.BAS read in part, the insertion not yet reached.
    ASSERT_TRUE(WaitUntil([&] { return ReadOffset(pid, Dir / "VBBS.BAS") > 0; }));
    const long offset = ReadOffset(pid, Dir / "VBBS.BAS");
    EXPECT_LT(offset, static_cast<long>(source.size()) / 2);
    EXPECT_EQ(Plain().find("Now Inserting Code"), std::string::npos) << Plain();
  }
  ASSERT_EQ(kill(pid, c.SignalNumber), 0);
  ASSERT_TRUE(WaitFor("DONE")) << Plain();
  EXPECT_NE(Plain().find("EXIT" + std::to_string(128 + c.SignalNumber) + "\n"), std::string::npos)
      << Plain();
  if (c.When == Moment::FileWork) {
    // strace passed the signal on, and rzpatch, not strace, ended by it.
    const std::string traced = rztest::ReadBytes(trace);
    std::smatch sent;
    ASSERT_TRUE(std::regex_search(traced, sent, std::regex("--- (SIG\\w+) \\{[^}]*SI_USER")))
        << traced;
    EXPECT_NE(traced.find("+++ killed by " + sent[1].str() + " +++"), std::string::npos) << traced;
  }
  const std::string before = rztest::ReadBytes(Dir / "before.txt");
  EXPECT_NE(before, "");
  EXPECT_EQ(rztest::ReadBytes(Dir / "after.txt"), before);
  EXPECT_EQ(Tmux("display -p -t 0 '#{cursor_flag} #{wrap_flag}'"), "1 1\n");
  EXPECT_EQ(rztest::ReadBytes(Dir / "VBBS.QV"), oldQv);
  EXPECT_TRUE(rztest::ReadBytes(Dir / "VBBS.BAS") == source);
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(Dir.path())) {
    names.insert(entry.path().filename().string());
  }
  names.erase("pid");
  EXPECT_EQ(names,
            (std::set<std::string>{"VBBS.BAS", "VBBS.QV", "after.txt", "before.txt", "run.sh"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, RzpatchEndingSignal, testing::ValuesIn(EndingCases()),
                         [](const testing::TestParamInfo<EndingCase>& param) {
                           return CaseName(param.param);
                         });

// SIGSTOP and SIGCONT from outside, not Ctrl-Z: the shell takes the terminal back at the stop
// and the run goes on in the background. Ended there, or brought back with fg and ended in the
// foreground, it leaves the terminal with the modes a command at that shell had before.
struct OutsideStopCase {
  const char* Shell;
  bool ForegroundEnd;
};

std::string CaseName(const OutsideStopCase& c) {
  return std::string(c.Shell) + (c.ForegroundEnd ? "EndInTheForeground" : "EndInTheBackground");
}

void PrintTo(const OutsideStopCase& c, std::ostream* os) {
  *os << CaseName(c);
}

// Gone, or a zombie the shell has yet to reap.
bool Ended(pid_t pid) {
  const std::string stat = rztest::ReadBytes("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return close == std::string::npos || stat.compare(close, 4, ") Z ") == 0;
}

class RzpatchOutsideStop : public RzpatchTerminal,
                           public testing::WithParamInterface<OutsideStopCase> {};

TEST_P(RzpatchOutsideStop, LeavesTheModesAsBefore) {
  const OutsideStopCase& c = GetParam();
  const std::string shell = c.Shell;
  RZTEST_REQUIRE_TOOL(shell.c_str(), shell.c_str());
  constexpr int Triggers = 3;
  const std::string source = TriggerSource(Triggers);
  rztest::WriteBytes(Dir / "VBBS.BAS", source);
  Start("PS1='$ ' HISTFILE=/dev/null ENV= exec " + shell + (shell == "bash" ? " --norc" : "") +
        " -i");
  ASSERT_TRUE(WaitFor("$")) << Plain();
  Type("stty -a > before.txt; echo SAVED");
  Key("Enter");
  ASSERT_TRUE(WaitFor("SAVED\n")) << Plain();
  pid_t pid = -1;
  ASSERT_NO_FATAL_FAILURE(RunStoppedFromOutside(&pid));
  if (c.ForegroundEnd) {
    Type("fg");
    Key("Enter");
  }
  ASSERT_TRUE(WaitUntil([&] { return Ended(pid); })) << Plain();
  EXPECT_EQ(rztest::ReadBytes(Dir / "VBBS.QV"), TriggerQv(Triggers));
  Key("Enter");
  Type("stty -a > after.txt; echo CHECKED");
  Key("Enter");
  ASSERT_TRUE(WaitFor("CHECKED\n")) << Plain();
  const std::string before = rztest::ReadBytes(Dir / "before.txt");
  EXPECT_TRUE(rztest::SttyHasFlag(before, "echo")) << before;
  EXPECT_EQ(rztest::ReadBytes(Dir / "after.txt"), before);
  EXPECT_TRUE(rztest::ReadBytes(Dir / "VBBS.BAS") == source);
}

INSTANTIATE_TEST_SUITE_P(
    Shells, RzpatchOutsideStop,
    testing::Values(OutsideStopCase{"dash", false}, OutsideStopCase{"dash", true},
                    OutsideStopCase{"bash", false}, OutsideStopCase{"bash", true}),
    [](const testing::TestParamInfo<OutsideStopCase>& param) { return CaseName(param.param); });

// After a stop from outside, dash takes the terminal back with the run's modes still set (it
// keeps none for a stopped job), so those modes must deliver every key at once: fg and Enter
// reach dash as typed, whatever VMIN the terminal held, unused, in its canonical modes before the
// run: here a read waits for two keys, and Enter alone would be held back.
TEST_F(RzpatchTerminal, FgAndEnterAfterAnOutsideStopAreNotHeldBack) {
  RZTEST_REQUIRE_TOOL("dash", "dash");
  constexpr int Triggers = 6;  // some nine seconds of pauses: far longer than fg takes
  rztest::WriteBytes(Dir / "VBBS.BAS", TriggerSource(Triggers));
  Start("PS1='$ ' HISTFILE=/dev/null ENV= exec dash -i");
  ASSERT_TRUE(WaitFor("$")) << Plain();
  Type("stty min 2 time 0; echo SET");
  Key("Enter");
  ASSERT_TRUE(WaitFor("SET\n")) << Plain();
  pid_t pid = -1;
  ASSERT_NO_FATAL_FAILURE(RunStoppedFromOutside(&pid));
  Type("fg");
  usleep(300000);  // the two keys and the Enter come to dash apart
  Key("Enter");
  const auto inForeground = [&] { return Pane->Display("#{pane_current_command}") == "rzpatch"; };
  ASSERT_TRUE(WaitUntil([&] { return inForeground() || Ended(pid); })) << Plain();
  EXPECT_TRUE(inForeground()) << "fg never reached dash; the run ended in the background\n"
                              << Plain();
  ASSERT_TRUE(WaitUntil([&] { return Ended(pid); })) << Plain();
  EXPECT_EQ(rztest::ReadBytes(Dir / "VBBS.QV"), TriggerQv(Triggers));
}

// Live frames come as the run's changes allow, up to about 60 a second: every read of a long
// source is slowed by 50 ms (strace) and moves the spinner, so each read's change is due as a
// frame of its own, one write to the terminal; a slower pace would show only some of them.
TEST(RzpatchLiveFrames, ComeAtTheirPace) {
  RZTEST_REQUIRE_TOOL("strace", "strace");
  const rztest::ScratchDir board;
  std::string source;
  while (source.size() < 4 * 1024 * 1024) source += "    PRINT \"filler line of the board\"\r\n";
  rztest::WriteBytes(board / "VBBS.BAS", source);
  const rztest::ScratchDir logDir;
  const std::string log = (logDir / "trace").string();
  const rztest::PtyRun run =
      rztest::RunOnPty(board.path(), {"strace", "-f", "-qq", "-ttt", "-y", "-o", log, "-e",
                                      "trace=read,write", "-e", "inject=read:delay_exit=50000"});
  ASSERT_TRUE(WIFEXITED(run.Status) && WEXITSTATUS(run.Status) == 0) << run.Status;
  // The frames written while the source was being read: from its first read to its last.
  std::vector<double> frames;
  int reads = 0;
  double lastRead = 0;
  std::istringstream lines(rztest::ReadBytes(log));
  for (std::string line; std::getline(lines, line);) {
    std::smatch call;
    if (!std::regex_search(line, call, std::regex(R"(^\d+ +(\d+\.\d+) (read|write)\((\d+)<)")))
      continue;
    const double at = std::stod(call[1]);
    if (call[2] == "read" && line.find("VBBS.BAS>") != std::string::npos) {
      ++reads;
      lastRead = at;
    } else if (call[2] == "write" && call[3] == "1" && reads > 0) {
      frames.push_back(at);
    }
  }
  while (!frames.empty() && frames.back() > lastRead) frames.pop_back();
  ASSERT_GE(reads, 30);
  EXPECT_GE(frames.size(), static_cast<size_t>(reads / 2))
      << reads << " slowed reads of the source, " << (lastRead - frames.front()) << " s";
}

}  // namespace
