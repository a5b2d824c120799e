// rzpatch in a real terminal: a detached 80x25 tmux pane, read back with its colours.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "patcher/tests/rzpatch_run.h"
#include "platform/pc_colors.h"
#include "tests/support/shell.h"
#include "tests/support/tmux_pane.h"

namespace {

namespace fs = std::filesystem;

using Cell = rztest::PaneCell;
using Row = rztest::PaneRow;

// The table holds only the four bytes above ASCII that these screens use. Another byte comes back
// as itself, so a new high byte in an expected text needs an entry here, or it matches no UTF-8
// glyph from the pane.
std::string Glyph(unsigned char ch) {
  static const std::map<unsigned char, std::string> Cp437 = {
      {0xFE, "\u25A0"}, {0xFA, "\u00B7"}, {0xC4, "\u2500"}, {0xB3, "\u2502"}};
  const auto found = Cp437.find(ch);
  return found != Cp437.end() ? found->second : std::string(1, static_cast<char>(ch));
}

// The cells a pipe-coded text draws, in terminal colours (PC blue is terminal colour 4).
Row Expected(const std::string& pipeText, char colour = 'w') {
  // A letter's index plus one is its PC colour, from b = 1 to W = 15; black has no letter.
  static const std::string Letters = "bgcrmywDBGCRMYW";
  Row cells;
  for (size_t i = 0; i < pipeText.size(); ++i) {
    // A bar is a colour code only before one of the letters, and the pair draws nothing: "|WT|Che"
    // gives a T in W and "he" in C. Any other bar is drawn.
    if (pipeText[i] == '|' && i + 1 < pipeText.size() &&
        Letters.find(pipeText[i + 1]) != std::string::npos) {
      colour = pipeText[++i];
      continue;
    }
    const int pc = static_cast<int>(Letters.find(colour)) + 1;
    Cell cell;
    cell.glyph = Glyph(static_cast<unsigned char>(pipeText[i]));
    // For B, pc is 9: its low three bits pick blue, terminal colour 4, and the bright half adds 8,
    // so the cell expects 12.
    cell.foreground = PcToAnsiColor[pc & 7] - 30 + (pc >= 8 ? 8 : 0);
    cell.background = 0;
    cells.push_back(cell);
  }
  return cells;
}

// Each part was built with its own starting colour; none carries over from the part before it.
Row Join(const std::vector<Row>& parts) {
  Row all;
  for (const Row& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Same characters from column 1; each non-blank one in the same colour on black.
void ExpectRow(const std::vector<Row>& screen, int number, const Row& expected) {
  ASSERT_GT(screen.size(), static_cast<size_t>(number - 1));
  // Rows count from 1. Trailing blanks go from both sides, so padding in the capture or a space
  // ending the expected text makes no difference.
  Row shown = screen[number - 1];
  while (!shown.empty() && shown.back().glyph == " ") shown.pop_back();
  Row wanted = expected;
  while (!wanted.empty() && wanted.back().glyph == " ") wanted.pop_back();
  // A mismatch leaves the helper here, before the loop indexes both rows by the same column.
  ASSERT_EQ(rztest::RowText(shown), rztest::RowText(wanted)) << "row " << number;
  for (size_t i = 0; i < wanted.size(); ++i) {
    if (wanted[i].glyph == " ") continue;
    EXPECT_EQ(shown[i].foreground, wanted[i].foreground) << "row " << number << " column " << i + 1;
    EXPECT_EQ(shown[i].background, 0) << "row " << number << " column " << i + 1;
  }
}

class RzpatchTerminal : public testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so pane_ is not used while null.
    if (!rztest::TmuxInstalled()) GTEST_SKIP() << "no tmux";
    sample_ = rztest::ReadBytes(RZ_SOURCE_DIR "/examples/VBBS.BAS");
    rztest::WriteBytes(dir_ / "VBBS.BAS", sample_);
  }
  std::string Tmux(const std::string& arguments) { return pane_->Tmux(arguments); }

  // Runs a shell script in a fresh 80x25 pane; the pane stays open when it ends.
  void Start(const std::string& script) {
    // NO_COLOR is unset because an inherited one could switch off the colours the tests compare.
    pane_ =
        std::make_unique<rztest::TmuxPane>(80, 25,
                                           "cd " + rztest::ShellQuote(dir_.path().string()) +
                                               " && unset NO_COLOR && " + script + "; exec cat");
  }

  std::string Plain() { return pane_->Plain(); }
  bool WaitFor(const std::string& text) { return pane_->WaitForText(text); }

  rztest::ScratchDir dir_;
  std::string sample_;
  // Null until Start, which must come before Tmux, Plain and WaitFor. Declared after dir_, so the
  // pane is destroyed before its working directory.
  std::unique_ptr<rztest::TmuxPane> pane_;
};

const std::string Bin = RZPATCH_BIN;

TEST_F(RzpatchTerminal, ScreenColoursAndPromptOnRowFifteen) {
  Start(Bin + "; echo PROMPT$?");
  ASSERT_TRUE(WaitFor("PROMPT")) << Plain();
  const std::vector<Row> screen = pane_->Capture();

  ExpectRow(screen, 2,
            Expected("|WT|Che |WQ|Cu|cendarivolth |WC|Cr|cew |D- |WA|Ru|rtomated |WS|Ro|rurce "
                     "|WE|Rd|ritor! |Wv1.o "));
  ExpectRow(screen, 4, Expected(" |w\xFE |WPatching |wVBBS.BAS", 'W'));
  ExpectRow(screen, 6,
            Join({Expected("|m\xFA|M\xFA |WS|Cearching   |c\xFE |YVBBS.BAS |D- "),
                  Expected("|WF|Go|gu|Dnd!")}));
  ExpectRow(screen, 7,
            Expected("|m\xFA|M\xFA |WC|Creating    |c\xFE |YVBBS.QV  |D- |CM|Bo|bdified |CV|Be|"
                     "brsion |Co|Bf |WVBBS.BAS"));
  // The sample's loop passes: one per line but the one the insertion copies itself.
  size_t lines = 0;
  for (size_t at = 0; (at = sample_.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  const unsigned char spinner[4] = {0x2F, 0xC4, 0x5C, 0xB3};
  ExpectRow(screen, 9,
            Join({Expected("|m\xFA|M\xFA |WS|Cearching |WI|Cnsert |WP|cosition |w["),
                  Expected(std::string("|W") + static_cast<char>(spinner[(lines - 2) % 4])),
                  Expected("]", 'w')}));
  ExpectRow(screen, 11,
            Expected("|m\xFA|M\xFA |WF|Cinished |WI|Cnserting |w\xFA|WQuendarivolth Crews|w\xFA "
                     "|WC|Code!"));
  ExpectRow(screen, 12, Expected("|m\xFA|M\xFA |WF|cinished! "));
  ExpectRow(screen, 14,
            Expected("|m\xFA|M\xFA |WC|Ro|rp|Dy VBBS.QV to Source Directory as VBBS.BAS and "
                     "Comp|ri|Rl|We!"));
  for (int row : {1, 3, 5, 8, 10, 13}) ExpectRow(screen, row, {});
  // A failed assertion inside ExpectRow returns from that helper only, so the index below needs
  // its own check.
  ASSERT_GT(screen.size(), 14u);
  EXPECT_EQ(rztest::RowText(screen[14]), "PROMPT0");
  // The cursor is visible and automatic wrap is on again after the run.
  EXPECT_EQ(Tmux("display -p -t 0 '#{cursor_flag} #{wrap_flag}'"), "1 1\n");
}

// A real Ctrl-C key: the shell ignores it, rzpatch takes it as Ctrl-Break.
TEST_F(RzpatchTerminal, CtrlCKeyEndsWith255) {
  // An ignored signal stays ignored through fork and exec, so rzpatch starts with SIGINT ignored
  // and must still take the break. stty runs after rzpatch has ended, and DONE tells that stty.txt
  // is complete.
  Start("trap '' INT; " + Bin + "; echo EXIT$?; stty -a > stty.txt; echo DONE");
  ASSERT_TRUE(WaitFor("Now Inserting Code")) << Plain();
  Tmux("send-keys -t 0 C-c");
  ASSERT_TRUE(WaitFor("EXIT")) << Plain();
  const std::string screen = Plain();
  // ^C at the cursor, then its line end: the shell goes on on the next row.
  const size_t caret = screen.find("^C");
  ASSERT_NE(caret, std::string::npos) << screen;
  // Nine characters are the line end, the seven of EXIT255 and the next line end, so the row below
  // ^C must hold nothing else.
  EXPECT_EQ(screen.substr(screen.find('\n', caret), 9), "\nEXIT255\n") << screen;
  EXPECT_EQ(screen.find("Finished"), std::string::npos) << screen;
  ASSERT_TRUE(WaitFor("DONE")) << Plain();
  // The blanks matter: a terminal left without echo lists "-echo", which this search does not
  // match.
  EXPECT_NE(rztest::ReadBytes(dir_ / "stty.txt").find(" echo "), std::string::npos);
  // Compared inside EXPECT_TRUE, so a failure does not print both whole files.
  EXPECT_TRUE(rztest::ReadBytes(dir_ / "VBBS.BAS") == sample_);
}

// SIGTERM mid-run: the process dies by the signal and leaves the terminal as it found it.
TEST_F(RzpatchTerminal, TerminateRestoresTheTerminal) {
  // The inner shell writes its own process number, and exec then runs rzpatch in that same
  // process, so the signal reaches rzpatch and not a shell around it.
  Start("sh -c 'echo $$ > pid; exec " + Bin + "'; echo EXIT$?; stty -a > stty.txt; echo DONE");
  ASSERT_TRUE(WaitFor("Now Inserting Code")) << Plain();
  // The file is there by now, since it is written before rzpatch starts and draws the awaited
  // text.
  const pid_t pid = std::stoi(rztest::ReadBytes(dir_ / "pid"));
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ASSERT_TRUE(WaitFor("EXIT")) << Plain();
  // The shell reports a death by signal as 128 plus its number, and SIGTERM is 15.
  EXPECT_NE(Plain().find("EXIT143"), std::string::npos) << Plain();
  ASSERT_TRUE(WaitFor("DONE")) << Plain();
  const std::string stty = rztest::ReadBytes(dir_ / "stty.txt");
  EXPECT_NE(stty.find(" echo "), std::string::npos) << stty;
  EXPECT_NE(stty.find(" icanon "), std::string::npos) << stty;
  EXPECT_EQ(Tmux("display -p -t 0 '#{cursor_flag} #{wrap_flag}'"), "1 1\n");
  EXPECT_TRUE(rztest::ReadBytes(dir_ / "VBBS.BAS") == sample_);
}

}  // namespace
