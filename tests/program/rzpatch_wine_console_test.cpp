// rzpatch.exe's console presenter in a real terminal: wine draws the Windows console of a
// program started on a terminal onto that terminal, here a detached 80x25 tmux pane read back
// with its colours. A program of the build host, run by the Windows build's tests: RZPATCH_EXE
// is the executable, RZ_WINE the wine loader, WINEPREFIX the prefix.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/program/terminal_rows.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shell.h"
#include "tests/support/tmux_pane.h"
#include "tests/support/tool.h"

namespace {

using rztest::ExpectRow;
using rztest::FinishedRows;
using rztest::Row;
using rztest::SpinnerLeft;
using rztest::Text;
using rztest::TriggerSource;

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Wine's console shows attribute 07's foreground and 00's background in the terminal's own
// colours; every other colour as the PC has it.
Row AsWineShows(Row row) {
  for (rztest::PaneCell& cell : row) {
    if (cell.Foreground == 7) cell.Foreground = -1;
    if (cell.Background == 0) cell.Background = -1;
  }
  return row;
}

// A line of UTF-8 text as a terminal of that many columns wraps it; an empty line stays one.
std::vector<std::string> WrappedAt(const std::string& line, size_t columns) {
  std::vector<std::string> pieces(1);
  size_t characters = 0;
  for (const char byte : line) {
    const bool starts = (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    if (starts && characters == columns) {
      pieces.emplace_back();
      characters = 0;
    }
    if (starts) ++characters;
    pieces.back() += byte;
  }
  return pieces;
}

class RzpatchWineConsole : public testing::Test {
 protected:
  void SetUp() override {
    RZTEST_REQUIRE_TOOL("tmux", "tmux");
    ASSERT_FALSE(Environment("RZPATCH_EXE").empty() || Environment("RZ_WINE").empty() ||
                 Environment("WINEPREFIX").empty())
        << "RZPATCH_EXE, RZ_WINE and WINEPREFIX name the program, wine and its prefix";
    Sample = rztest::ReadBytes(RZ_SOURCE_DIR "/examples/VBBS.BAS");
    rztest::WriteBytes(Dir / "VBBS.BAS", Sample);
  }

  // rzpatch.exe started by wine on the pane's terminal, in a shell command.
  static std::string Rzpatch() {
    return "WINEPREFIX=" + rztest::ShellQuote(Environment("WINEPREFIX")) + " WINEDEBUG=-all " +
           rztest::ShellQuote(Environment("RZ_WINE")) + " " +
           rztest::ShellQuote(Environment("RZPATCH_EXE"));
  }

  // Runs a shell script in a fresh pane, 80x25 unless said; the pane stays open when it ends.
  void Start(const std::string& script, int columns = 80, int rows = 25) {
    Pane = std::make_unique<rztest::TmuxPane>(columns, rows,
                                              "cd " + rztest::ShellQuote(Dir.path().string()) +
                                                  " && unset NO_COLOR && " + script + "; exec cat");
  }

  // Wine starts slowly on a loaded machine: a minute at most.
  bool WaitFor(const std::string& text) { return Pane->WaitForText(text, 60000); }
  std::string Plain() { return Pane->Plain(); }

  rztest::ScratchDir Dir;
  std::string Sample;
  std::unique_ptr<rztest::TmuxPane> Pane;
};

TEST_F(RzpatchWineConsole, ScreenColoursAndPromptOnRowFifteen) {
  Start(Rzpatch() + "; echo PROMPT$?");
  ASSERT_TRUE(WaitFor("PROMPT")) << Plain();
  const std::vector<Row> screen = Pane->Capture();
  const std::vector<Row> rows = FinishedRows(SpinnerLeft(Sample, 1));
  for (size_t row = 1; row <= 14; ++row) ExpectRow(screen, row, AsWineShows(rows[row - 1]));
  ASSERT_GT(screen.size(), 14u);
  EXPECT_EQ(Text(screen[14]), "PROMPT0") << Plain();
  EXPECT_GT(rztest::ReadBytes(Dir / "VBBS.QV").size(), Sample.size());
}

// Started from a shell, Unix's or cmd's, rzpatch.exe leaves its console to the shell at once:
// no key-wait, the prompt below the screen.
TEST_F(RzpatchWineConsole, FromAShellNoKeyWait) {
  for (const std::string& shell : {std::string(), std::string("cmd /c ")}) {
    rztest::WriteBytes(Dir / "VBBS.BAS", Sample);
    std::string command = Rzpatch();
    if (!shell.empty()) command.insert(command.rfind(' ') + 1, shell);
    Start(command + "; echo PROMPT$?");
    ASSERT_TRUE(WaitFor("PROMPT")) << shell << Plain();
    const std::vector<Row> screen = Pane->Capture();
    ASSERT_GT(screen.size(), 14u);
    EXPECT_NE(Text(screen[13]).find("Copy VBBS.QV"), std::string::npos) << shell << Plain();
    EXPECT_EQ(Text(screen[14]), "PROMPT0") << shell << Plain();
    EXPECT_EQ(Plain().find("Press any key"), std::string::npos) << shell << Plain();
  }
}

// As a sysop logs a run: "rzpatch.exe > log 2>&1", here with the report of a VBBS.QV that
// cannot be created. The final screen and the report end their lines alike, in CR LF.
TEST_F(RzpatchWineConsole, LogOfBothStreamsHasOneLineEnd) {
  std::filesystem::create_directory(Dir / "VBBS.QV");
  const std::string command = "cd " + rztest::ShellQuote(Dir.path().string()) + " && " + Rzpatch() +
                              " >log.txt 2>&1 </dev/null";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 5);
  const std::string log = rztest::ReadBytes(Dir / "log.txt");
  size_t lineFeeds = 0;
  size_t pairs = 0;
  for (size_t at = 0; at < log.size(); ++at) {
    if (log[at] != '\n') continue;
    ++lineFeeds;
    if (at > 0 && log[at - 1] == '\r') ++pairs;
  }
  EXPECT_GT(lineFeeds, 8u) << log;
  EXPECT_EQ(pairs, lineFeeds) << log;
  EXPECT_EQ(log.find('\r'), log.find("\r\n")) << log;
  EXPECT_NE(log.find("Runtime error 005 at creating VBBS.QV.\r\nrzpatch: Runtime error 005"),
            std::string::npos)
      << log;
}

// As on a terminal, the screen starts below what the console holds: 40 lines of history stay
// in the buffer, in order, the screen right below them and the prompt below the screen.
TEST_F(RzpatchWineConsole, HistoryStaysAboveTheScreen) {
  Start("seq 1 40; " + Rzpatch() + "; echo PROMPT$?");
  ASSERT_TRUE(WaitFor("PROMPT")) << Plain();
  const std::vector<std::string> lines = rztest::PaneLines(Pane->History());
  const auto first = std::find(lines.begin(), lines.end(), "1");
  ASSERT_NE(first, lines.end()) << Pane->History();
  const auto at = static_cast<size_t>(first - lines.begin());
  const std::vector<Row> rows = FinishedRows(SpinnerLeft(Sample, 1));
  ASSERT_GE(lines.size(), at + 40 + 15) << Pane->History();
  for (size_t n = 1; n <= 40; ++n) {
    EXPECT_EQ(lines[at + n - 1], std::to_string(n)) << "history line " << n << "\n"
                                                    << Pane->History();
  }
  for (size_t row = 1; row <= 14; ++row) {
    EXPECT_EQ(lines[at + 40 + row - 1], Text(rows[row - 1])) << "row " << row << "\n"
                                                             << Pane->History();
  }
  EXPECT_EQ(lines[at + 40 + 14], "PROMPT0") << Pane->History();
}

// A window too small to show every row the run wrote (40x12: row 14, the last instruction, is
// below it) shows its top left while the run goes on; then, as on a small terminal, the final
// screen follows once more as text lines, whole, and the prompt below them.
TEST_F(RzpatchWineConsole, TooSmallWindowGetsTheScreenAsText) {
  const std::vector<Row> rows = FinishedRows(SpinnerLeft(Sample, 1));
  Start(Rzpatch() + "; echo PROMPT$?", 40, 12);
  ASSERT_TRUE(WaitFor("PROMPT")) << Plain();
  const std::vector<std::string> lines = rztest::PaneLines(Pane->History());
  const auto prompt = std::find(lines.begin(), lines.end(), "PROMPT0");
  ASSERT_NE(prompt, lines.end()) << Pane->History();
  const auto end = static_cast<size_t>(prompt - lines.begin());
  // The text lines: each row whole, wrapped at the window's 40 columns.
  std::vector<std::string> text;
  for (size_t row = 1; row <= 14; ++row) {
    const std::vector<std::string> pieces = WrappedAt(Text(rows[row - 1]), 40);
    text.insert(text.end(), pieces.begin(), pieces.end());
  }
  ASSERT_GE(end, text.size() + 12) << Pane->History();
  const size_t start = end - text.size();
  for (size_t line = 0; line < text.size(); ++line) {
    EXPECT_EQ(lines[start + line], text[line]) << "text line " << line + 1 << "\n"
                                               << Pane->History();
  }
  // Above them the live view: the window's part of rows 1 to 12 (11 and 12 hold text).
  for (size_t row = 1; row <= 12; ++row) {
    const Row& full = rows[row - 1];
    const size_t width = std::min(full.size(), size_t{40});
    EXPECT_EQ(lines[start - 12 + row - 1],
              Text(Row(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(width))))
        << "window row " << row << "\n"
        << Pane->History();
  }
}

// A window smaller than the screen shows its top left; at the end the window scrolls so that
// the prompt comes below the last row that has text, as on Linux: the rows above the prompt
// are the screen's, in order, none overwritten.
TEST_F(RzpatchWineConsole, SmallWindowScrollsThePromptBelowTheRun) {
  const std::vector<Row> rows = FinishedRows(SpinnerLeft(Sample, 1));
  for (const auto& [columns, height] : {std::pair{80, 14}}) {
    const std::string size = std::to_string(columns) + "x" + std::to_string(height) + ": ";
    rztest::WriteBytes(Dir / "VBBS.BAS", Sample);
    Start(Rzpatch() + "; echo PROMPT$?", columns, height);
    ASSERT_TRUE(WaitFor("PROMPT")) << size << Plain();
    const std::vector<Row> screen = Pane->Capture();
    size_t prompt = 0;
    while (prompt < screen.size() && Text(screen[prompt]) != "PROMPT0") ++prompt;
    ASSERT_LT(prompt, screen.size()) << size << "the prompt is not on a row of its own\n"
                                     << Plain();
    // What the window showed of the screen: its first rows, each cut to the window's width.
    std::vector<std::string> shown;
    for (size_t row = 0; row < static_cast<size_t>(height) && row < rows.size(); ++row) {
      const Row& full = rows[row];
      const size_t width = std::min(full.size(), static_cast<size_t>(columns));
      shown.push_back(Text(Row(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(width))));
    }
    while (!shown.empty() && shown.back().empty()) shown.pop_back();
    ASSERT_LE(prompt, shown.size()) << size << Plain();
    for (size_t above = 1; above <= prompt; ++above) {
      EXPECT_EQ(Text(screen[prompt - above]), shown[shown.size() - above])
          << size << "row " << prompt - above + 1 << " of the window\n"
          << Plain();
    }
    EXPECT_GT(prompt, 0u) << size << Plain();
  }
}

// The terminal closed in the pause after the insertion: wine ends rzpatch.exe at once, without
// the close event of a Windows console, and still the new file goes, marked for deletion until
// its rename; the board is as it was.
TEST_F(RzpatchWineConsole, ClosedTerminalLeavesTheBoardAsItWas) {
  Start(Rzpatch() + "; echo EXIT$?");
  ASSERT_TRUE(WaitFor("Now Inserting Code")) << Plain();
  Pane.reset();
  std::vector<std::string> names;
  for (int tries = 0; tries < 100; ++tries) {
    names.clear();
    for (const auto& entry : std::filesystem::directory_iterator(Dir.path())) {
      names.push_back(entry.path().filename().string());
    }
    if (names == std::vector<std::string>{"VBBS.BAS"}) break;
    usleep(100000);
  }
  EXPECT_EQ(names, std::vector<std::string>{"VBBS.BAS"});
  EXPECT_TRUE(rztest::ReadBytes(Dir / "VBBS.BAS") == Sample);
}

// A real Ctrl-C key: the shell ignores it, rzpatch takes it as Ctrl-Break. Wine leaves the
// terminal's own echo on while no console input is read, so the terminal may show a second ^C
// where its cursor was; rzpatch's is the one after the spinner.
TEST_F(RzpatchWineConsole, CtrlCKeyEndsWith255) {
  Start("trap '' INT; " + Rzpatch() + "; echo EXIT$?");
  ASSERT_TRUE(WaitFor("Now Inserting Code")) << Plain();
  Pane->Tmux("send-keys -t 0 C-c");
  ASSERT_TRUE(WaitFor("EXIT")) << Plain();
  const std::vector<Row> screen = Pane->Capture();
  ASSERT_GT(screen.size(), 9u) << Plain();
  EXPECT_NE(Text(screen[8]).find("[!]  ^C"), std::string::npos) << Plain();
  EXPECT_EQ(Text(screen[9]), "EXIT255") << Plain();
  EXPECT_EQ(Plain().find("Finished"), std::string::npos) << Plain();
  EXPECT_TRUE(rztest::ReadBytes(Dir / "VBBS.BAS") == Sample);
}

// Ctrl-C in the second insertion's wait: the rows the first one finished stay, and the shell
// goes on below them, not below the ^C, as on Linux.
TEST_F(RzpatchWineConsole, CtrlCInTheSecondWaitKeepsTheRowsBelowIt) {
  rztest::WriteBytes(Dir / "VBBS.BAS", TriggerSource(2));
  Start("trap '' INT; " + Rzpatch() + "; echo EXIT$?");
  ASSERT_TRUE(WaitFor("Finished Inserting")) << Plain();
  // The second wait begins as soon as the first insertion's rows are drawn.
  Pane->Tmux("send-keys -t 0 C-c");
  ASSERT_TRUE(WaitFor("EXIT")) << Plain();
  const std::vector<Row> screen = Pane->Capture();
  ASSERT_GT(screen.size(), 14u) << Plain();
  EXPECT_NE(Text(screen[8]).find("^C"), std::string::npos) << Plain();
  // Row 10 may hold the terminal's own echo of the key.
  const std::vector<Row> finished = FinishedRows(' ');
  for (size_t row : {11u, 12u, 13u, 14u}) ExpectRow(screen, row, AsWineShows(finished[row - 1]));
  EXPECT_EQ(Text(screen[14]), "EXIT255") << Plain();
}

}  // namespace
