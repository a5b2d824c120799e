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
  bool Live = true;
  int Columns = ConsoleMaxColumns;
  int Rows = ConsoleRowCount;
  int64_t Now = 0;
  ConsoleCell Screen[ConsoleRowCount][ConsoleMaxColumns];  // what the host shows
  int Frames = 0;
  int CellsDrawn = 0;  // in the last frame
  uint32_t BellsInLastFrame = 0;
  bool CursorVisible = true;
  int CursorColumn = 0;
  int CursorRow = 0;
  int VisibilityChanges = 0;
  ScreenEndPlace End;
  std::string Written;
  HostText LineEnd{"\n", 1};  // of the host's standard streams
};

RecordingHost Host;

}  // namespace

bool PresenterHostStart() {
  return Host.Live;
}
int64_t PresenterHostNow() {
  return Host.Now;
}
int64_t PresenterHostTicksPerSecond() {
  return TicksPerFrame * PresenterFramesPerSecond;
}
PresenterHostSize PresenterHostBeginFrame() {
  Host.CellsDrawn = 0;
  return PresenterHostSize{Host.Columns, Host.Rows};
}
ConsoleCell PresenterHostRedrawAll() {
  return ConsoleCell{0, ConsoleDefaultAttr};
}
void PresenterHostDrawCell(int columnIndex, int rowIndex, ConsoleCell cell) {
  Host.Screen[rowIndex][columnIndex] = cell;
  ++Host.CellsDrawn;
}
void PresenterHostCellsDone() {
  ++Host.Frames;
}
void PresenterHostRing(uint32_t bells) {
  Host.BellsInLastFrame = bells;
}
void PresenterHostPlaceCursor(int column, int row) {
  Host.CursorColumn = column;
  Host.CursorRow = row;
}
void PresenterHostSetCursorVisible(bool visible) {
  Host.CursorVisible = visible;
  ++Host.VisibilityChanges;
}
void PresenterHostEndFrame() {}
void PresenterHostLastFrameComing() {}
void PresenterHostEnd(ScreenEndPlace place) {
  Host.End = place;
}
void PresenterHostWrite(const char* bytes, unsigned long length) {
  Host.Written.append(bytes, length);
}
HostText HostLineEnd() {
  return Host.LineEnd;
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
    Host.Now = 1;  // the first change finds no frame due
  }
  void TearDown() override { View = ViewHooks{}; }

  static void Write(const std::string& text) {
    for (char ch : text) ConsoleWriteCharRaw(static_cast<unsigned char>(ch));
  }
  // Whether the host shows every cell it can as the model has it.
  static bool HostShowsTheModel() {
    for (int row = 0; row < PresenterCore.ShownRows; ++row) {
      for (int column = 0; column < PresenterCore.ShownColumns; ++column) {
        const ConsoleCell want = PresenterModelCell(row, column);
        const ConsoleCell& shown = Host.Screen[row][column];
        if (want.Glyph != shown.Glyph || want.Attr != shown.Attr) return false;
      }
    }
    return true;
  }
};

TEST_F(PresenterCoreTest, FramesOfChangesShowWhatAWholeRedrawShows) {
  PresenterStart();
  PresenterFlush();
  EXPECT_EQ(Host.CellsDrawn, ConsoleRowCount * ConsoleMaxColumns);  // nothing known: all sent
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
  EXPECT_EQ(Host.CellsDrawn, 0);  // nothing changed, nothing sent

  const RecordingHost diffed = Host;
  PresenterCore.ShadowValid = false;
  PresenterFlush();
  EXPECT_EQ(Host.CellsDrawn, ConsoleRowCount * ConsoleMaxColumns);
  EXPECT_TRUE(HostShowsTheModel());
  for (int row = 0; row < ConsoleRowCount; ++row) {
    for (int column = 0; column < ConsoleMaxColumns; ++column) {
      EXPECT_EQ(Host.Screen[row][column].Glyph, diffed.Screen[row][column].Glyph);
      EXPECT_EQ(Host.Screen[row][column].Attr, diffed.Screen[row][column].Attr);
    }
  }
}

TEST_F(PresenterCoreTest, CellsAsTheHostShowsThem) {
  PresenterStart();
  PresenterCore.Colour = false;  // as with NO_COLOR set
  ConsoleSelectModeRaw(1);       // 40 columns
  ScreenAttr = 0x1E;
  Write(std::string{'\x00', 'A', '\xff'});
  PresenterFlush();
  const ConsoleCell drawn[] = {Host.Screen[0][0], Host.Screen[0][1], Host.Screen[0][2]};
  EXPECT_EQ(drawn[0].Glyph, ' ');  // glyphs drawn blank go out as spaces
  EXPECT_EQ(drawn[1].Glyph, 'A');
  EXPECT_EQ(drawn[2].Glyph, ' ');
  for (const ConsoleCell& cell : drawn) EXPECT_EQ(cell.Attr, ConsoleDefaultAttr);  // no colour
  EXPECT_EQ(Host.Screen[0][40].Glyph, ' ');  // beyond the model's 40 columns: plain blanks
  EXPECT_EQ(Host.Screen[0][40].Attr, ConsoleDefaultAttr);
}

TEST_F(PresenterCoreTest, AtMostThreeBellsAFrameAndNoneCarriedOver) {
  PresenterStart();
  const struct {
    int Rung;
    uint32_t Heard;
  } cases[] = {{1, 1}, {3, 3}, {5, 3}, {0, 0}};
  for (const auto& c : cases) {
    for (int i = 0; i < c.Rung; ++i) ConsoleWriteCharRaw(7);
    PresenterFlush();
    EXPECT_EQ(Host.BellsInLastFrame, c.Heard) << c.Rung << " rung";
  }
}

TEST_F(PresenterCoreTest, CursorShowsOnlyWhereTheHostShowsTheModel) {
  Host.Columns = 120;
  Host.Rows = 10;  // the model is cut to 80 x 10
  PresenterStart();
  const struct {
    uint8_t Column;
    uint8_t Row;
    bool Visible;
    bool Shown;
  } cases[] = {
      {80, 10, true, true}, {80, 11, true, false}, {5, 3, false, false}, {1, 1, true, true}};
  for (const auto& c : cases) {
    ConsoleGotoXYRaw(c.Column, c.Row);
    Console.CursorVisible = c.Visible;
    PresenterFlush();
    EXPECT_EQ(Host.CursorVisible, c.Shown) << int{c.Column} << "," << int{c.Row};
    if (c.Shown) {
      EXPECT_EQ(Host.CursorColumn, c.Column);
      EXPECT_EQ(Host.CursorRow, c.Row);
    }
  }
  const int changes = Host.VisibilityChanges;
  PresenterFlush();
  EXPECT_EQ(Host.VisibilityChanges, changes);  // the shape is sent only when it changes
}

TEST_F(PresenterCoreTest, ChangesDrawOnceAFrameIsDueLookingAtTheClockEveryFewChanges) {
  PresenterStart();
  Write("a");  // looks at the clock: no frame due yet
  EXPECT_EQ(Host.Frames, 0);
  Host.Now += TicksPerFrame;
  Write(std::string(PresenterChangesPerClockCheck - 1, 'b'));  // the clock is not looked at
  EXPECT_EQ(Host.Frames, 0);
  Write("c");
  EXPECT_EQ(Host.Frames, 1);
  EXPECT_TRUE(HostShowsTheModel());

  Host.Now += TicksPerFrame - 1;
  Write("d");  // the first change after a frame looks at the clock again
  ViewWorking();
  EXPECT_EQ(Host.Frames, 1);
  Host.Now += 1;
  ViewWorking();  // long work: the waiting change is drawn once a frame is due
  EXPECT_EQ(Host.Frames, 2);
  Host.Now += TicksPerFrame;
  ViewWorking();  // nothing waiting
  EXPECT_EQ(Host.Frames, 2);
}

TEST_F(PresenterCoreTest, ARedrawWantedDrawsAtTheNextChangeOrTick) {
  PresenterStart();
  PresenterRedrawWanted = 1;
  Write("x");
  EXPECT_EQ(Host.Frames, 1);
  PresenterRedrawWanted = 1;
  ViewWorking();
  EXPECT_EQ(Host.Frames, 2);
}

TEST_F(PresenterCoreTest, TheEndPlacesTheCursorBelowWhatTheHostShows) {
  Host.Rows = 6;
  PresenterStart();
  ConsoleGotoXYRaw(1, 4);
  Write("last row shown");
  ConsoleGotoXYRaw(1, 2);
  PresenterFinish();
  EXPECT_EQ(Host.End.Row, 5);
  EXPECT_FALSE(Host.End.Scroll);
  EXPECT_FALSE(PresenterCore.Live);
  EXPECT_EQ(View.Changed, nullptr);
  EXPECT_EQ(Host.Written, "");
  PresenterFinish();  // once only
  EXPECT_EQ(Host.Frames, 1);
}

TEST_F(PresenterCoreTest, WithoutFramesTheEndWritesTheScreenAsText) {
  Host.Live = false;
  PresenterStart();
  EXPECT_EQ(View.Changed, nullptr);
  ConsoleGotoXYRaw(3, 2);
  Write("two");
  PresenterFlush();
  EXPECT_EQ(Host.Frames, 0);
  PresenterFinish();
  EXPECT_EQ(Host.Written, "\n  two\n");
}

// The line end of the standard streams, the one the report on stderr ends in.
TEST_F(PresenterCoreTest, TheScreenAsTextEndsItsRowsAsTheHostsStreams) {
  Host.Live = false;
  Host.LineEnd = HostText{"\r\n", 2};
  PresenterStart();
  ConsoleGotoXYRaw(1, 3);
  Write("three");
  PresenterFinish();
  EXPECT_EQ(Host.Written, "\r\n\r\nthree\r\n");
}

}  // namespace
}  // namespace rztest
