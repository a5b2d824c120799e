// The fatal error screen on a real terminal: a small program of its own shows it in a tmux
// pane, read back with the cursor where the program left it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "door/tests/fatal_screens.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shell.h"
#include "tests/support/tmux_pane.h"
#include "tests/support/tool.h"

namespace rztest {
namespace {

// Lines with trailing blanks removed and trailing empty lines dropped.
std::string TrimScreen(const std::string& text) {
  std::string trimmed, line;
  std::vector<std::string> lines;
  for (char ch : text) {
    if (ch != '\n') {
      line += ch;
      continue;
    }
    lines.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
    line.clear();
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  for (const std::string& l : lines) trimmed += l + "\n";
  return trimmed;
}

TEST(FatalTerminalTest, CarrierLossOnARealTerminalEndsWithTheCursorBelowTheShadow) {
  RZTEST_REQUIRE_TOOL("tmux", "tmux");
  const ScratchDir dir;
  const std::string rcFile = dir / "rc";
  std::string screen, cursor;
  bool finished = false;
  {
    // After the program ends, the pane stays open (cat) so its screen and cursor can be read.
    // The exit code goes in under another name and is renamed: the file never appears empty.
    TmuxPane pane(80, 25,
                  std::string(DOOR_FATAL_DEMO) + "; echo $? > " + rcFile + ".part; mv " + rcFile +
                      ".part " + rcFile + "; exec cat");
    for (int tries = 0; tries < 6000 && !finished; ++tries) {
      finished = access(rcFile.c_str(), F_OK) == 0;
      if (!finished) usleep(10000);
    }
    screen = pane.Plain();
    cursor = pane.Display("#{cursor_x},#{cursor_y}");
  }
  const std::string rc = ShellOutput("cat " + rcFile);

  ASSERT_TRUE(finished) << "the program did not finish";
  EXPECT_EQ(rc, "5\n");
  EXPECT_EQ(TrimScreen(screen), CarrierLossScreen());
  // Column 1, row 16 (zero-based): below the last box's shadow on row 15, though the model's
  // cursor is on that row.
  EXPECT_EQ(cursor, "0,15");
}

}  // namespace
}  // namespace rztest
