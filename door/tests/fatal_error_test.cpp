// The fatal error screen end to end: each scenario runs in a child process that really ends;
// the parent reads the final screen the process prints, its exit code, and the driver calls
// and waits recorded in shared memory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numeric>
#include <string>
#include <vector>

#include "door/pipe_writer.h"
#include "door/screen_effects.h"
#include "door_fixture.h"
#include "platform/cp437.h"
#include "platform/process.h"
#include "tests/support/child.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shell.h"
#include "tests/support/tmux_pane.h"

namespace rztest {
namespace {

using ::testing::ElementsAreArray;

const char* const Title =
    "\xFA"
    "QV\xFA Vellomark Fatal Error \xFE Exit Code and Information Given";
const char* const Farewell = "Vellomark has had a Fatal Error, Exitiing..";
const char* const WhiteSgr = "\x1b[0;1m";

struct SharedRecords {
  PortRecord port;
  WaitRecord waits;
  ConsoleModel lastWait;  // the screen at the last wait; after it only the cursor moves
};

SharedRecords* Shared = nullptr;

void CopyScreen(uint16_t) {
  Shared->lastWait = Console;
}

struct ScenarioEnd {
  bool exited = false;
  int exitCode = -1;
  std::string output;
};

// Runs the scenario in a child with stdout captured (so the platform is not on a terminal and
// prints its final screen as text) and returns how the child ended. A scenario that returns
// ends the child with ChildReturned: it was expected to end the process.
ScenarioEnd RunInChild(void (*scenario)()) {
  ChildSetup setup;
  setup.inChild = [scenario] {
    PlatformStartup();
    ResetDoorWorld(Shared->port, Shared->waits);
    OnWait = CopyScreen;
    scenario();
  };
  const ChildResult child = RunChild(setup);
  return {WIFEXITED(child.status), child.ExitCode(), child.out};
}

// The fatal error screen as it should look: built from the box table, not by the code under
// test.
struct ExpectedScreen {
  std::string rows[25];

  ExpectedScreen() {
    for (std::string& row : rows) row = std::string(80, ' ');
  }
  void Put(size_t column, size_t row, const std::string& text) {
    rows[row - 1].replace(column - 1, text.size(), text);
  }
  // The last step of an expanding box: columns 2-79, shadow in column 80, "▀" from 4 to 80.
  void Box(size_t y, size_t h) {
    Put(2, y, "\xDA" + Repeat(0xC4, 76) + "\xBF");
    for (size_t r = y + 1; r <= y + h; ++r) Put(2, r, "\xB3" + Repeat(' ', 76) + "\xB3\xDB");
    Put(2, y + h + 1, "\xC0" + Repeat(0xC4, 76) + "\xD9\xDB");
    Put(4, y + h + 2, Repeat(0xDF, 77));
  }
  // Rows up to the last non-blank one, trailing blanks removed, as UTF-8 lines.
  std::string Text() const {
    int last = 25;
    while (last > 0 && rows[last - 1].find_first_not_of(' ') == std::string::npos) --last;
    std::string text;
    for (int r = 0; r < last; ++r) {
      const std::string row = rows[r].substr(0, rows[r].find_last_not_of(' ') + 1);
      for (char ch : row) {
        char utf8[4];
        text.append(utf8, static_cast<size_t>(Cp437ToUtf8(static_cast<unsigned char>(ch), utf8)));
      }
      text += '\n';
    }
    return text;
  }
};

struct PlacedText {
  size_t column;
  std::string text;
};

std::string FatalScreen(const PlacedText (&lines)[3], const PlacedText& exitLine) {
  ExpectedScreen screen;
  screen.Box(2, 1);
  screen.Box(6, 3);
  screen.Box(12, 1);
  screen.Put(11, 3, Title);
  for (size_t k = 0; k < 3; ++k) screen.Put(lines[k].column, 7 + k, lines[k].text);
  screen.Put(exitLine.column, 13, exitLine.text);
  return screen.Text();
}

std::string CarrierLossScreen() {
  return FatalScreen({{31, "User Dropped Carrier"}, {30, "Returning to VirtualBBS"}, {41, ""}},
                     {32, "Error/Exit Code \xFE 5"});
}

// Three boxes of 66 steps with 9 ms before each; four waits of the delay per faded text: the
// title after box A, three lines after box B, the exit-code line after box C.
std::vector<uint16_t> FatalWaits(uint16_t delay) {
  std::vector<uint16_t> waits;
  for (size_t fades : {1u, 3u, 1u}) {
    waits.insert(waits.end(), 66, 9);
    waits.insert(waits.end(), 4 * fades, delay);
  }
  return waits;
}

std::vector<uint16_t> RecordedWaits() {
  const WaitRecord& w = Shared->waits;
  return std::vector<uint16_t>(w.waits, w.waits + w.count);
}

// Driver calls of the two farewell lines through an active port, then the poll of step 3.
std::vector<std::string> FarewellCalls() {
  std::vector<std::string> calls;
  AppendSentTokens(calls, WhiteSgr);
  AppendLineEndTokens(calls);
  AppendSentTokens(calls, Farewell);
  AppendLineEndTokens(calls);
  calls.push_back("03");
  return calls;
}

class FatalErrorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    void* memory = mmap(nullptr, sizeof(SharedRecords), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    Shared = new (memory) SharedRecords;
  }
  static void TearDownTestSuite() {
    munmap(Shared, sizeof(SharedRecords));
    Shared = nullptr;
  }
  void SetUp() override { *Shared = SharedRecords{}; }

  static const ConsoleModel& Final() { return Shared->lastWait; }
};

long PollsBeforeDrop = 0;

TEST_F(FatalErrorTest, CarrierLostWhileWritingShowsTheFatalScreenAndEndsWithFive) {
  const ScenarioEnd child = RunInChild([] {
    FossilPort.PortActive = true;
    Port->carrierPolls = 0;
    PipeWrite("Hello");
  });
  ASSERT_TRUE(child.exited);
  EXPECT_EQ(child.exitCode, 5);
  EXPECT_EQ(child.output, CarrierLossScreen());

  // "H" reached the local screen before the poll, and never the port; the port was released.
  EXPECT_TRUE(Shared->port.dropped);
  EXPECT_EQ(Shared->port.glyphAtDrop, 'H');
  EXPECT_EQ(Shared->port.columnAtDrop, 2);
  EXPECT_THAT(CallTokens(Shared->port), ElementsAreArray({"03", "05"}));

  const std::vector<uint16_t> expected = FatalWaits(50);
  EXPECT_EQ(RecordedWaits(), expected);
  EXPECT_EQ(Shared->waits.total, std::accumulate(expected.begin(), expected.end(), 0L));
  EXPECT_EQ(Shared->waits.total, 3 * 66 * 9 + 5 * 4 * 50);

  // Texts at the columns that centre them, in the brightest colour of their schemes.
  EXPECT_EQ(RowText(Final(), 3, 11, 70), Title);
  EXPECT_EQ(RowColours(Final(), 3, 11, 70), Repeat('W', 60));
  EXPECT_EQ(RowText(Final(), 7, 31, 50), "User Dropped Carrier");
  EXPECT_EQ(RowText(Final(), 8, 30, 52), "Returning to VirtualBBS");
  EXPECT_EQ(RowColours(Final(), 8, 30, 52), Repeat('W', 23));
  EXPECT_EQ(RowText(Final(), 9, 3, 78), Repeat(' ', 76));
  EXPECT_EQ(RowText(Final(), 13, 32, 50), "Error/Exit Code \xFE 5");
  EXPECT_EQ(RowColours(Final(), 13, 32, 50), Repeat('W', 19));
  // Box colours: scheme 2 for A and C, scheme 5 for B, dark grey borders and shadows.
  EXPECT_EQ(RowColours(Final(), 2, 2, 2), "W");
  EXPECT_EQ(RowColours(Final(), 2, 79, 79), "D");
  EXPECT_EQ(RowColours(Final(), 6, 2, 2), "C");
  EXPECT_EQ(RowColours(Final(), 7, 3, 30), Repeat('C', 28));
  EXPECT_EQ(RowColours(Final(), 7, 79, 80), "DD");
  EXPECT_EQ(RowColours(Final(), 15, 80, 80), "D");
  EXPECT_FALSE(Final().cursorVisible);
}

TEST_F(FatalErrorTest, ExitCode255WithInactivePortCentresItsLines) {
  const ScenarioEnd child = RunInChild([] {
    FatalError(ShortFrom("Disk is full"), ShortText{}, ShortFrom("Call the sysop"), 255, 10);
  });
  ASSERT_TRUE(child.exited);
  EXPECT_EQ(child.exitCode, 255);
  EXPECT_EQ(child.output, FatalScreen({{35, "Disk is full"}, {41, ""}, {34, "Call the sysop"}},
                                      {31, "Error/Exit Code \xFE 255"}));
  EXPECT_EQ(Shared->port.count, 0);
  EXPECT_EQ(RecordedWaits(), FatalWaits(10));
  EXPECT_EQ(RowColours(Final(), 13, 31, 51), Repeat('W', 21));
}

TEST_F(FatalErrorTest, ActivePortGetsBothFarewellLinesBeforeItIsReleased) {
  const ScenarioEnd child = RunInChild([] {
    FossilPort.PortActive = true;
    FatalError(ShortFrom("Modem error"), ShortText{}, ShortText{}, 3, 1);
  });
  ASSERT_TRUE(child.exited);
  EXPECT_EQ(child.exitCode, 3);
  std::vector<std::string> expected = FarewellCalls();
  expected.push_back("05");
  EXPECT_THAT(CallTokens(Shared->port), ElementsAreArray(expected));
  EXPECT_EQ(SentBytes(Shared->port), std::string(WhiteSgr) + "\r\n" + Farewell + "\r\n");
  EXPECT_EQ(child.output,
            FatalScreen({{36, "Modem error"}, {41, ""}, {41, ""}}, {32, "Error/Exit Code \xFE 3"}));
  EXPECT_EQ(RecordedWaits(), FatalWaits(1));
}

class FatalReentryTest : public FatalErrorTest, public ::testing::WithParamInterface<long> {};

TEST_P(FatalReentryTest, CarrierLostDuringTheFarewellStartsTheCarrierScreenOver) {
  PollsBeforeDrop = GetParam();
  const ScenarioEnd child = RunInChild([] {
    FossilPort.PortActive = true;
    Port->carrierPolls = PollsBeforeDrop;
    FatalError(ShortFrom("First screen"), ShortText{}, ShortText{}, 7, 1);
  });
  ASSERT_TRUE(child.exited);
  EXPECT_EQ(child.exitCode, 5);
  EXPECT_EQ(child.output, CarrierLossScreen());
  EXPECT_EQ(RecordedWaits(), FatalWaits(50));  // only the second screen ran its waits

  // Everything up to the failing poll, then one release and nothing more.
  std::vector<std::string> expected;
  long polls = 0;
  for (const std::string& call : FarewellCalls()) {
    expected.push_back(call);
    if (call == "03" && polls++ == PollsBeforeDrop) break;
  }
  ASSERT_EQ(polls, PollsBeforeDrop + 1) << "the drop must fall inside the farewell";
  expected.push_back("05");
  EXPECT_THAT(CallTokens(Shared->port), ElementsAreArray(expected));
}

// Polls of step 1: the SGR text, its line end, the farewell text and its line end; the next
// poll is the test of step 3.
const long FarewellPolls = static_cast<long>(std::strlen(WhiteSgr) + 1 + std::strlen(Farewell) + 1);

INSTANTIATE_TEST_SUITE_P(DropPoints, FatalReentryTest,
                         ::testing::Values(0L, 6L, 7L, 30L, FarewellPolls - 1, FarewellPolls));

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
  if (!TmuxInstalled()) GTEST_SKIP() << "tmux not installed";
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

using InactivePortTest = DoorTest;

TEST_F(InactivePortTest, NoTextEverReachesTheFatalScreen) {
  std::string text;
  for (size_t i = 0; i < 255; ++i) {
    static const char pieces[] = "|W|x||\r\n\x1b[6n\x1b[2J|D\xDB|b|B|\x07\x0c\xFA\xFE|";
    text += pieces[i % (sizeof pieces - 1)];
  }
  for (int round = 0; round < 40; ++round) {
    PipeWrite(ShortOf(text));
    PipeWriteLn(ShortOf(text.substr(static_cast<size_t>(round))));
    SetColor(static_cast<uint8_t>(round * 7));
  }
  EXPECT_EQ(waits_.count, 0);
  EXPECT_EQ(port_.count, 0);
  EXPECT_TRUE(Console.cursorVisible);
  EXPECT_TRUE(OnlineCheck());
}

}  // namespace
}  // namespace rztest
