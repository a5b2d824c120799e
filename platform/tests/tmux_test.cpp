// The presenter in a real terminal: the test child runs in a tmux pane, which is read back
// with capture-pane; after the child the pane's shell goes on where the model's cursor was.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/pc_colors.h"
#include "platform/tests/child_process.h"
#include "platform/tests/child_scene.h"
#include "tests/support/shell.h"
#include "tests/support/tmux_pane.h"

namespace {

// The terminal's colour index (ANSI order) of PC colour 0-7.
int TerminalColour(int pc) {
  return PcToAnsiColor[pc] - 30;
}

using rztest::PaneCell;
using rztest::PaneRow;
using rztest::ShellQuote;
using rztest::TmuxPane;

struct ScenePlace {
  unsigned char glyph = ' ';
  int attr = -1;
};

std::array<std::array<ScenePlace, 80>, 25> SceneModel() {
  std::array<std::array<ScenePlace, 80>, 25> cells{};
  for (const SceneText& item : SceneTexts) {
    int column = item.column;
    for (const char* p = item.text; *p != '\0'; ++p, ++column) {
      cells[item.row - 1][column - 1] = ScenePlace{static_cast<unsigned char>(*p), item.attr};
    }
  }
  return cells;
}

void ExpectPaneShowsScene(const std::vector<PaneRow>& rows, int columns, int height) {
  auto model = SceneModel();
  ASSERT_LE(static_cast<int>(rows.size()), height);
  for (int row = 1; row <= height; ++row) {
    const PaneRow empty;
    const PaneRow& shown = row <= static_cast<int>(rows.size()) ? rows[row - 1] : empty;
    ASSERT_LE(static_cast<int>(shown.size()), columns) << "row " << row;
    for (int column = 1; column <= columns; ++column) {
      ScenePlace expected = row <= 25 && column <= 80 ? model[row - 1][column - 1] : ScenePlace{};
      PaneCell cell = column <= static_cast<int>(shown.size()) ? shown[column - 1] : PaneCell{};
      ASSERT_EQ(cell.codePoint, Cp437CodePoint(expected.glyph))
          << "column " << column << " row " << row;
      if (expected.attr < 0 || expected.glyph == ' ') continue;
      int foreground = expected.attr & 0x0F;
      int background = (expected.attr >> 4) & 0x07;
      EXPECT_EQ(cell.foreground, TerminalColour(foreground & 7) + (foreground & 8))
          << column << "," << row;
      // Black is the host's default background or an explicit 40.
      if (background == 0) {
        EXPECT_TRUE(cell.background == 0 || cell.background == -1) << column << "," << row;
      } else {
        EXPECT_EQ(cell.background, TerminalColour(background)) << column << "," << row;
      }
      EXPECT_EQ(cell.blink, (expected.attr & 0x80) != 0) << column << "," << row;
    }
  }
}

struct PaneSize {
  int columns, rows;
};

class TmuxTest : public ::testing::TestWithParam<PaneSize> {};

TEST_P(TmuxTest, SceneInThePaneAndThePromptAtTheModelCursor) {
  if (!rztest::TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  const PaneSize size = GetParam();
  TempFolder folder;
  std::string command = "env -u NO_COLOR " + ShellQuote(ChildProgram()) + " draw " +
                        ShellQuote(folder.File("ready")) + " " + ShellQuote(folder.File("go")) +
                        " 0; echo $? > " + ShellQuote(folder.File("rc")) + "; exec sleep 600";
  TmuxPane pane(size.columns, size.rows, command);
  ASSERT_EQ(pane.Display("#{pane_width}x#{pane_height}"),
            std::to_string(size.columns) + "x" + std::to_string(size.rows));
  ASSERT_TRUE(WaitForFile(folder.File("ready")));

  ExpectPaneShowsScene(pane.Capture(), size.columns, size.rows);
  EXPECT_TRUE(rztest::SttyHasFlag(pane.Stty(), "-echo")) << pane.Stty();

  TouchFile(folder.File("go"));
  ASSERT_TRUE(WaitForFile(folder.File("rc")));
  EXPECT_EQ(ReadWholeFile(folder.File("rc")), "0\n");
  // The final screen stays; the shell goes on at the model's cursor (10,15), clamped.
  ExpectPaneShowsScene(pane.Capture(), size.columns, size.rows);
  int column = std::min(10, size.columns) - 1;
  int row = std::min(15, size.rows) - 1;
  EXPECT_EQ(pane.Display("#{cursor_x} #{cursor_y}"),
            std::to_string(column) + " " + std::to_string(row));
  EXPECT_EQ(pane.Display("#{cursor_flag}"), "1") << "cursor left hidden";
  std::string stty = pane.Stty();
  EXPECT_TRUE(rztest::SttyHasFlag(stty, "echo")) << stty;
  EXPECT_TRUE(rztest::SttyHasFlag(stty, "icanon")) << stty;
}

INSTANTIATE_TEST_SUITE_P(Panes, TmuxTest, ::testing::Values(PaneSize{80, 25}, PaneSize{60, 20}),
                         [](const ::testing::TestParamInfo<PaneSize>& param) {
                           return std::to_string(param.param.columns) + "x" +
                                  std::to_string(param.param.rows);
                         });

}  // namespace
