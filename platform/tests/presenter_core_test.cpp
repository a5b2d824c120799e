// The presenter core against a host of our own that keeps what it is told to show, so the
// core's decisions are seen without a terminal: which cells, how many bells, the cursor, when.
#include "platform/presenter_core.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console_model.h"
#include "platform/presenter.h"
#include "platform/presenter_host.h"
#include "platform/process_host.h"
#include "platform/screen_text.h"
#include "platform/view_hook.h"

namespace {

constexpr int64_t TicksPerFrame = 1000;

struct RecordingHost {
  bool live = true;
  int columns = ConsoleMaxColumns;
  int rows = ConsoleRowCount;
  int64_t now = 0;
  ConsoleCell screen[ConsoleRowCount][ConsoleMaxColumns];  // what the host shows
  int frames = 0;
  int cellsDrawn = 0;  // in the last frame
  uint32_t bellsInLastFrame = 0;
  bool cursorVisible = true;
  int cursorColumn = 0;
  int cursorRow = 0;
  int visibilityChanges = 0;
  ScreenEndPlace end;
  std::string written;
  HostText lineEnd{"\n", 1};  // of the host's standard streams
};

RecordingHost Host;

}  // namespace

bool PresenterHostStart() {
  return Host.live;
}
int64_t PresenterHostNow() {
  return Host.now;
}
int64_t PresenterHostTicksPerSecond() {
  return TicksPerFrame * PresenterFramesPerSecond;
}
PresenterHostSize PresenterHostBeginFrame() {
  Host.cellsDrawn = 0;
  return PresenterHostSize{Host.columns, Host.rows};
}
ConsoleCell PresenterHostRedrawAll() {
  return ConsoleCell{0, ConsoleDefaultAttr};
}
void PresenterHostDrawCell(int columnIndex, int rowIndex, ConsoleCell cell) {
  Host.screen[rowIndex][columnIndex] = cell;
  ++Host.cellsDrawn;
}
void PresenterHostCellsDone() {
  ++Host.frames;
}
void PresenterHostRing(uint32_t bells) {
  Host.bellsInLastFrame = bells;
}
void PresenterHostPlaceCursor(int column, int row) {
  Host.cursorColumn = column;
  Host.cursorRow = row;
}
void PresenterHostSetCursorVisible(bool visible) {
  Host.cursorVisible = visible;
  ++Host.visibilityChanges;
}
void PresenterHostEndFrame() {}
void PresenterHostLastFrameComing() {}
void PresenterHostEnd(ScreenEndPlace place) {
  Host.end = place;
}
void PresenterHostWrite(const char* bytes, unsigned long length) {
  Host.written.append(bytes, length);
}
HostText HostLineEnd() {
  return Host.lineEnd;
}

namespace rztest {
namespace {

class PresenterCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConsoleReset();
    Host = RecordingHost{};
    PresenterCore = PresenterCoreState{};
    PresenterRedrawWanted = 0;
    Host.now = 1;  // the first change finds no frame due
  }
  void TearDown() override { View = ViewHooks{}; }

  static void Write(const std::string& text) {
    for (char ch : text) ConsoleWriteCharRaw(static_cast<unsigned char>(ch));
  }
  // Whether the host shows every cell it can as the model has it.
  static bool HostShowsTheModel() {
    for (int row = 0; row < PresenterCore.shownRows; ++row) {
      for (int column = 0; column < PresenterCore.shownColumns; ++column) {
        const ConsoleCell want = PresenterModelCell(row, column);
        const ConsoleCell& shown = Host.screen[row][column];
        if (want.glyph != shown.glyph || want.attr != shown.attr) return false;
      }
    }
    return true;
  }
};

TEST_F(PresenterCoreTest, FramesOfChangesShowWhatAWholeRedrawShows) {
  PresenterStart();
  PresenterFlush();
  EXPECT_EQ(Host.cellsDrawn, ConsoleRowCount * ConsoleMaxColumns);  // nothing known: all sent
  for (int round = 0; round < 40; ++round) {
    ScreenAttr = static_cast<uint8_t>(0x10 + round);
    ConsoleGotoXYRaw(static_cast<uint8_t>(1 + (round * 7) % 80),
                     static_cast<uint8_t>(1 + (round * 3) % 25));
    Write("changed " + std::to_string(round));
    if (round % 5 == 0) ConsoleClearToEolRaw();
    if (round == 30) Write(std::string(200, '#'));  // wraps and scrolls
    PresenterFlush();
    ASSERT_TRUE(HostShowsTheModel()) << "round " << round;
  }
  PresenterFlush();
  EXPECT_EQ(Host.cellsDrawn, 0);  // nothing changed, nothing sent

  const RecordingHost diffed = Host;
  PresenterCore.shadowValid = false;
  PresenterFlush();
  EXPECT_EQ(Host.cellsDrawn, ConsoleRowCount * ConsoleMaxColumns);
  EXPECT_TRUE(HostShowsTheModel());
  for (int row = 0; row < ConsoleRowCount; ++row) {
    for (int column = 0; column < ConsoleMaxColumns; ++column) {
      EXPECT_EQ(Host.screen[row][column].glyph, diffed.screen[row][column].glyph);
      EXPECT_EQ(Host.screen[row][column].attr, diffed.screen[row][column].attr);
    }
  }
}

TEST_F(PresenterCoreTest, CellsAsTheHostShowsThem) {
  PresenterStart();
  PresenterCore.colour = false;  // as with NO_COLOR set
  ConsoleSelectModeRaw(1);       // 40 columns
  ScreenAttr = 0x1E;
  Write(std::string{'\x00', 'A', '\xff'});
  PresenterFlush();
  const ConsoleCell drawn[] = {Host.screen[0][0], Host.screen[0][1], Host.screen[0][2]};
  EXPECT_EQ(drawn[0].glyph, ' ');  // glyphs drawn blank go out as spaces
  EXPECT_EQ(drawn[1].glyph, 'A');
  EXPECT_EQ(drawn[2].glyph, ' ');
  for (const ConsoleCell& cell : drawn) EXPECT_EQ(cell.attr, ConsoleDefaultAttr);  // no colour
  EXPECT_EQ(Host.screen[0][40].glyph, ' ');  // beyond the model's 40 columns: plain blanks
  EXPECT_EQ(Host.screen[0][40].attr, ConsoleDefaultAttr);
}

TEST_F(PresenterCoreTest, AtMostThreeBellsAFrameAndNoneCarriedOver) {
  PresenterStart();
  const struct {
    int rung;
    uint32_t heard;
  } cases[] = {{1, 1}, {3, 3}, {5, 3}, {0, 0}};
  for (const auto& c : cases) {
    for (int i = 0; i < c.rung; ++i) ConsoleWriteCharRaw(7);
    PresenterFlush();
    EXPECT_EQ(Host.bellsInLastFrame, c.heard) << c.rung << " rung";
  }
}

TEST_F(PresenterCoreTest, CursorShowsOnlyWhereTheHostShowsTheModel) {
  Host.columns = 120;
  Host.rows = 10;  // the model is cut to 80 x 10
  PresenterStart();
  const struct {
    uint8_t column;
    uint8_t row;
    bool visible;
    bool shown;
  } cases[] = {
      {80, 10, true, true}, {80, 11, true, false}, {5, 3, false, false}, {1, 1, true, true}};
  for (const auto& c : cases) {
    ConsoleGotoXYRaw(c.column, c.row);
    Console.cursorVisible = c.visible;
    PresenterFlush();
    EXPECT_EQ(Host.cursorVisible, c.shown) << int{c.column} << "," << int{c.row};
    if (c.shown) {
      EXPECT_EQ(Host.cursorColumn, c.column);
      EXPECT_EQ(Host.cursorRow, c.row);
    }
  }
  const int changes = Host.visibilityChanges;
  PresenterFlush();
  EXPECT_EQ(Host.visibilityChanges, changes);  // the shape is sent only when it changes
}

TEST_F(PresenterCoreTest, ChangesDrawOnceAFrameIsDueLookingAtTheClockEveryFewChanges) {
  PresenterStart();
  Write("a");  // looks at the clock: no frame due yet
  EXPECT_EQ(Host.frames, 0);
  Host.now += TicksPerFrame;
  Write(std::string(PresenterChangesPerClockCheck - 1, 'b'));  // the clock is not looked at
  EXPECT_EQ(Host.frames, 0);
  Write("c");
  EXPECT_EQ(Host.frames, 1);
  EXPECT_TRUE(HostShowsTheModel());

  Host.now += TicksPerFrame - 1;
  Write("d");  // the first change after a frame looks at the clock again
  ViewWorking();
  EXPECT_EQ(Host.frames, 1);
  Host.now += 1;
  ViewWorking();  // long work: the waiting change is drawn once a frame is due
  EXPECT_EQ(Host.frames, 2);
  Host.now += TicksPerFrame;
  ViewWorking();  // nothing waiting
  EXPECT_EQ(Host.frames, 2);
}

TEST_F(PresenterCoreTest, ARedrawWantedDrawsAtTheNextChangeOrTick) {
  PresenterStart();
  PresenterRedrawWanted = 1;
  Write("x");
  EXPECT_EQ(Host.frames, 1);
  PresenterRedrawWanted = 1;
  ViewWorking();
  EXPECT_EQ(Host.frames, 2);
}

TEST_F(PresenterCoreTest, TheEndPlacesTheCursorBelowWhatTheHostShows) {
  Host.rows = 6;
  PresenterStart();
  ConsoleGotoXYRaw(1, 4);
  Write("last row shown");
  ConsoleGotoXYRaw(1, 2);
  PresenterFinish();
  EXPECT_EQ(Host.end.row, 5);
  EXPECT_FALSE(Host.end.scroll);
  EXPECT_FALSE(PresenterCore.live);
  EXPECT_EQ(View.changed, nullptr);
  EXPECT_EQ(Host.written, "");
  PresenterFinish();  // once only
  EXPECT_EQ(Host.frames, 1);
}

TEST_F(PresenterCoreTest, WithoutFramesTheEndWritesTheScreenAsText) {
  Host.live = false;
  PresenterStart();
  EXPECT_EQ(View.changed, nullptr);
  ConsoleGotoXYRaw(3, 2);
  Write("two");
  PresenterFlush();
  EXPECT_EQ(Host.frames, 0);
  PresenterFinish();
  EXPECT_EQ(Host.written, "\n  two\n");
}

// The line end of the standard streams, the one the report on stderr ends in.
TEST_F(PresenterCoreTest, TheScreenAsTextEndsItsRowsAsTheHostsStreams) {
  Host.live = false;
  Host.lineEnd = HostText{"\r\n", 2};
  PresenterStart();
  ConsoleGotoXYRaw(1, 3);
  Write("three");
  PresenterFinish();
  EXPECT_EQ(Host.written, "\r\n\r\nthree\r\n");
}

}  // namespace
}  // namespace rztest
