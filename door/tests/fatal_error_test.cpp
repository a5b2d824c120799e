// The fatal error screen end to end: each scenario runs in a child process that really ends;
// the parent reads the final screen the process prints, its exit code, and the driver calls
// and waits recorded in shared memory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include "door/pipe_writer.h"
#include "door/screen_effects.h"
#include "door/tests/fatal_child.h"
#include "door/tests/fatal_screens.h"
#include "door_fixture.h"

namespace rztest {
namespace {

using ::testing::ElementsAreArray;

// The scenarios, each run in a child of its own: every one is to end the process.
void CarrierLostWhileWriting() {
  FossilPort.PortActive = true;
  Port->CarrierPolls = 0;
  PipeWrite("Hello");
}

void FatalErrorWithInactivePort() {
  FatalError(ShortFrom("Disk is full"), ShortText{}, ShortFrom("Call the sysop"), 255, 10);
}

void FatalErrorWithActivePort() {
  FossilPort.PortActive = true;
  FatalError(ShortFrom("Modem error"), ShortText{}, ShortText{}, 3, 1);
}

void CarrierLostDuringTheFarewell() {
  FossilPort.PortActive = true;
  Port->CarrierPolls = Shared->PollsBeforeDrop;
  FatalError(ShortFrom("First screen"), ShortText{}, ShortText{}, 7, 1);
}

RZ_FATAL_SCENARIO(CarrierLostWhileWriting);
RZ_FATAL_SCENARIO(FatalErrorWithInactivePort);
RZ_FATAL_SCENARIO(FatalErrorWithActivePort);
RZ_FATAL_SCENARIO(CarrierLostDuringTheFarewell);

ScenarioEnd RunInChild(const std::string& name) {
  return RunFatalScenario(name);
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
  const WaitRecord& w = Shared->Waits;
  return std::vector<uint16_t>(w.Waits, w.Waits + w.Count);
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
    Shared = MapSharedRecords();
    ASSERT_NE(Shared, nullptr);
  }
  void SetUp() override { *Shared = SharedRecords{}; }

  static const ConsoleModel& Final() { return Shared->LastWait; }
};

TEST_F(FatalErrorTest, CarrierLostWhileWritingShowsTheFatalScreenAndEndsWithFive) {
  const ScenarioEnd child = RunInChild("CarrierLostWhileWriting");
  ASSERT_TRUE(child.Exited);
  EXPECT_EQ(child.ExitCode, 5);
  EXPECT_EQ(child.Output, CarrierLossScreen());

  // "H" reached the local screen before the poll, and never the port; the port was released.
  EXPECT_TRUE(Shared->Port.Dropped);
  EXPECT_EQ(Shared->Port.GlyphAtDrop, 'H');
  EXPECT_EQ(Shared->Port.ColumnAtDrop, 2);
  EXPECT_THAT(CallTokens(Shared->Port), ElementsAreArray({"03", "05"}));

  const std::vector<uint16_t> expected = FatalWaits(50);
  EXPECT_EQ(RecordedWaits(), expected);
  EXPECT_EQ(Shared->Waits.Total, std::accumulate(expected.begin(), expected.end(), 0L));
  EXPECT_EQ(Shared->Waits.Total, 3 * 66 * 9 + 5 * 4 * 50);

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
  EXPECT_FALSE(Final().CursorVisible);
}

TEST_F(FatalErrorTest, ExitCode255WithInactivePortCentresItsLines) {
  const ScenarioEnd child = RunInChild("FatalErrorWithInactivePort");
  ASSERT_TRUE(child.Exited);
  EXPECT_EQ(child.ExitCode, 255);
  EXPECT_EQ(child.Output, FatalScreen({{35, "Disk is full"}, {41, ""}, {34, "Call the sysop"}},
                                      {31, "Error/Exit Code \xFE 255"}));
  EXPECT_EQ(Shared->Port.Count, 0);
  EXPECT_EQ(RecordedWaits(), FatalWaits(10));
  EXPECT_EQ(RowColours(Final(), 13, 31, 51), Repeat('W', 21));
}

// Every cell of the model after the process ended, and where its cursor stands: column 1 of
// row 15, hidden.
void ExpectWholeScreen(const ConsoleModel& model, const ExpectedCells& expected) {
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(RowText(model, row, 1, 80), expected.Glyphs.Rows[row - 1]) << "row " << row;
    EXPECT_EQ(RowColours(model, row, 1, 80), expected.Colours[row - 1]) << "row " << row;
  }
  EXPECT_EQ(model.CursorColumn, 1);
  EXPECT_EQ(model.CursorRow, 15);
  EXPECT_FALSE(model.CursorVisible);
}

TEST_F(FatalErrorTest, CarrierLossScreenCellByCellAndItsCursorAtTheEnd) {
  const ScenarioEnd child = RunInChild("CarrierLostWhileWriting");
  ASSERT_TRUE(child.Exited);
  ASSERT_EQ(child.ExitCode, 5);
  ExpectWholeScreen(
      Shared->AtEnd,
      FatalCells({{31, "User Dropped Carrier"}, {30, "Returning to VirtualBBS"}, {41, ""}},
                 {32, "Error/Exit Code \xFE 5"}));
}

TEST_F(FatalErrorTest, ExitCode255ScreenCellByCellAndItsCursorAtTheEnd) {
  const ScenarioEnd child = RunInChild("FatalErrorWithInactivePort");
  ASSERT_TRUE(child.Exited);
  ASSERT_EQ(child.ExitCode, 255);
  ExpectWholeScreen(Shared->AtEnd,
                    FatalCells({{35, "Disk is full"}, {41, ""}, {34, "Call the sysop"}},
                               {31, "Error/Exit Code \xFE 255"}));
}

TEST_F(FatalErrorTest, ActivePortGetsBothFarewellLinesBeforeItIsReleased) {
  const ScenarioEnd child = RunInChild("FatalErrorWithActivePort");
  ASSERT_TRUE(child.Exited);
  EXPECT_EQ(child.ExitCode, 3);
  std::vector<std::string> expected = FarewellCalls();
  expected.push_back("05");
  EXPECT_THAT(CallTokens(Shared->Port), ElementsAreArray(expected));
  EXPECT_EQ(SentBytes(Shared->Port), std::string(WhiteSgr) + "\r\n" + Farewell + "\r\n");
  EXPECT_EQ(child.Output,
            FatalScreen({{36, "Modem error"}, {41, ""}, {41, ""}}, {32, "Error/Exit Code \xFE 3"}));
  EXPECT_EQ(RecordedWaits(), FatalWaits(1));
}

class FatalReentryTest : public FatalErrorTest, public ::testing::WithParamInterface<long> {};

TEST_P(FatalReentryTest, CarrierLostDuringTheFarewellStartsTheCarrierScreenOver) {
  Shared->PollsBeforeDrop = GetParam();
  const ScenarioEnd child = RunInChild("CarrierLostDuringTheFarewell");
  ASSERT_TRUE(child.Exited);
  EXPECT_EQ(child.ExitCode, 5);
  EXPECT_EQ(child.Output, CarrierLossScreen());
  EXPECT_EQ(RecordedWaits(), FatalWaits(50));  // only the second screen ran its waits

  // Everything up to the failing poll, then one release and nothing more.
  std::vector<std::string> expected;
  long polls = 0;
  for (const std::string& call : FarewellCalls()) {
    expected.push_back(call);
    if (call == "03" && polls++ == GetParam()) break;
  }
  ASSERT_EQ(polls, GetParam() + 1) << "the drop must fall inside the farewell";
  expected.push_back("05");
  EXPECT_THAT(CallTokens(Shared->Port), ElementsAreArray(expected));
}

// Polls of step 1: the SGR text, its line end, the farewell text and its line end; the next
// poll is the test of step 3.
const long FarewellPolls = static_cast<long>(std::strlen(WhiteSgr) + 1 + std::strlen(Farewell) + 1);

INSTANTIATE_TEST_SUITE_P(DropPoints, FatalReentryTest,
                         ::testing::Values(0L, 6L, 7L, 30L, FarewellPolls - 1, FarewellPolls));

using InactivePortTest = DoorTest;

TEST_F(InactivePortTest, NoTextEverReachesTheFatalScreen) {
  std::string text;
  for (size_t i = 0; i < 255; ++i) {
    static const char Pieces[] = "|W|x||\r\n\x1b[6n\x1b[2J|D\xDB|b|B|\x07\x0c\xFA\xFE|";
    text += Pieces[i % (sizeof Pieces - 1)];
  }
  for (int round = 0; round < 40; ++round) {
    PipeWrite(ShortOf(text));
    PipeWriteLn(ShortOf(text.substr(static_cast<size_t>(round))));
    SetColor(static_cast<uint8_t>(round * 7));
  }
  EXPECT_EQ(Waits.Count, 0);
  EXPECT_EQ(Port.Count, 0);
  EXPECT_TRUE(Console.CursorVisible);
  EXPECT_TRUE(OnlineCheck());
}

}  // namespace
}  // namespace rztest
