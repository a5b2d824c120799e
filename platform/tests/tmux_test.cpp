// The presenter in a real terminal: the test child runs in a tmux pane, which is read back
// with capture-pane; after the child the pane's shell goes on below what the child left.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/pc_colors.h"
#include "platform/tests/child_scene.h"
#include "tests/support/child.h"
#include "tests/support/scenario.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shell.h"
#include "tests/support/tmux_pane.h"
#include "tests/support/tool.h"

namespace rztest {
namespace {

// The terminal's colour index (ANSI order) of PC colour 0-7.
int TerminalColour(int pc) {
  return PcToAnsiColor[pc] - 30;
}

struct ScenePlace {
  unsigned char Glyph = ' ';
  int Attr = -1;
};

// The scene as the PC screen holds it: places[row - 1][column - 1].
struct SceneScreen {
  ScenePlace Places[25][80];
};

SceneScreen SceneModel() {
  SceneScreen screen;
  for (const SceneText& item : SceneTexts) {
    int column = item.Column;
    for (const char* p = item.Text; *p != '\0'; ++p, ++column) {
      screen.Places[item.Row - 1][column - 1] =
          ScenePlace{static_cast<unsigned char>(*p), item.Attr};
    }
  }
  return screen;
}

// Every cell of the pane: the scene where it fits, in its colours; the PC screen's blanks in
// attribute 07, explicitly, so that no cell shows the terminal's own background. Scrolled: the
// pane has moved up that many lines since.
void ExpectPaneShowsScene(const std::vector<PaneRow>& rows, int columns, int height,
                          int scrolled = 0) {
  const SceneScreen model = SceneModel();
  ASSERT_LE(static_cast<int>(rows.size()), height);
  for (int row = 1; row <= height; ++row) {
    const int modelRow = row + scrolled;
    const PaneRow empty;
    const auto rowIndex = static_cast<size_t>(row - 1);
    const PaneRow& shown = rowIndex < rows.size() ? rows[rowIndex] : empty;
    ASSERT_LE(static_cast<int>(shown.size()), columns) << "row " << row;
    for (int column = 1; column <= columns; ++column) {
      ScenePlace expected;
      if (modelRow <= 25 && column <= 80) {
        expected = model.Places[modelRow - 1][column - 1];
        if (expected.Attr < 0) expected.Attr = 0x07;
      }
      const auto columnIndex = static_cast<size_t>(column - 1);
      PaneCell cell = columnIndex < shown.size() ? shown[columnIndex] : PaneCell{};
      ASSERT_EQ(cell.CodePoint, Cp437CodePoint(expected.Glyph))
          << "column " << column << " row " << row;
      if (expected.Attr < 0) continue;
      int foreground = expected.Attr & 0x0F;
      int background = (expected.Attr >> 4) & 0x07;
      EXPECT_EQ(cell.Foreground, TerminalColour(foreground & 7) + (foreground & 8))
          << column << "," << row;
      EXPECT_EQ(cell.Background, TerminalColour(background)) << column << "," << row;
      EXPECT_EQ(cell.Blink, (expected.Attr & 0x80) != 0) << column << "," << row;
    }
  }
}

// The scene's rows as text, trailing blanks removed.
std::vector<std::string> SceneText() {
  std::vector<std::string> lines;
  for (const auto& row : SceneModel().Places) {
    std::string line;
    for (const ScenePlace& place : row) {
      char utf8[4];
      line.append(utf8, static_cast<size_t>(Cp437ToUtf8(place.Glyph, utf8)));
    }
    lines.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
  }
  return lines;
}

struct PaneSize {
  int Columns, Rows;
  // After the end: the cursor's row and how many lines the pane scrolled up for it; text: the
  // scene did not fit, so its rows follow below as text.
  int PromptRow, Scrolled;
  bool Text;
};

class TmuxTest : public ::testing::TestWithParam<PaneSize> {};

TEST_P(TmuxTest, SceneInThePaneAndThePromptBelowIt) {
  RZTEST_REQUIRE_TOOL("tmux", "tmux");
  const PaneSize size = GetParam();
  ScratchDir folder;
  // The exit code goes in under another name and is renamed: "rc" never appears empty.
  const std::string rc = ShellQuote(folder / "rc");
  std::string command = "env -u NO_COLOR";
  for (const std::string& word : ScenarioCommand("Draw", {folder / "ready", folder / "go", "0"})) {
    command += " " + ShellQuote(word);
  }
  command += "; echo $? > " + rc + ".part; mv " + rc + ".part " + rc + "; exec sleep 600";
  TmuxPane pane(size.Columns, size.Rows, command);
  ASSERT_EQ(pane.Display("#{pane_width}x#{pane_height}"),
            std::to_string(size.Columns) + "x" + std::to_string(size.Rows));
  ASSERT_TRUE(WaitForFile(folder / "ready"));

  ExpectPaneShowsScene(pane.CaptureWithBlanks(), size.Columns, size.Rows);
  const std::vector<std::string> live = rztest::PaneLines(pane.Plain());
  EXPECT_TRUE(SttyHasFlag(pane.Stty(), "-echo")) << pane.Stty();

  TouchFile(folder / "go");
  ASSERT_TRUE(WaitForFile(folder / "rc"));
  EXPECT_EQ(ReadBytes(folder / "rc"), "0\n");
  // The final screen stays; the shell goes on in column 1 below all of it.
  if (!size.Text) {
    ExpectPaneShowsScene(pane.CaptureWithBlanks(), size.Columns, size.Rows, size.Scrolled);
  } else {
    // The live view's rows above the cursor, then every row of the screen, then the prompt's
    // line.
    std::vector<std::string> expected(live.begin(), live.begin() + size.PromptRow - 1);
    for (const std::string& row : SceneText()) expected.push_back(row);
    expected.emplace_back();
    std::vector<std::string> lines = rztest::PaneLines(pane.History());
    while (lines.size() > expected.size() && lines.back().empty()) lines.pop_back();
    EXPECT_EQ(lines, expected) << pane.History();
  }
  EXPECT_EQ(pane.Display("#{cursor_x} #{cursor_y}"),
            "0 " + std::to_string((size.Text ? size.Rows : size.PromptRow) - 1));
  EXPECT_EQ(pane.Display("#{cursor_flag}"), "1") << "cursor left hidden";
  std::string stty = pane.Stty();
  EXPECT_TRUE(SttyHasFlag(stty, "echo")) << stty;
  EXPECT_TRUE(SttyHasFlag(stty, "icanon")) << stty;
}

// 80x25: the scene's last row is the pane's last, so one line scrolls up for the prompt. 60x20:
// rows 5, 24 and 25 do not fit, and the text starts on row 15, below the cursor's row.
INSTANTIATE_TEST_SUITE_P(Panes, TmuxTest,
                         ::testing::Values(PaneSize{80, 25, 25, 1, false},
                                           PaneSize{60, 20, 15, 0, true}),
                         [](const ::testing::TestParamInfo<PaneSize>& param) {
                           return std::to_string(param.param.Columns) + "x" +
                                  std::to_string(param.param.Rows);
                         });

}  // namespace
}  // namespace rztest
