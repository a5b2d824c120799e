// The presenter's snapshot of the console model as UTF-8 text, without a terminal.
#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "platform/ctrl_break.h"
#include "platform/presenter.h"
#include "platform/runtime_error.h"

namespace {

class SnapshotTest : public ::testing::Test {
 protected:
  // A pending error or Ctrl-Break would stop the writes before they reach the model.
  void SetUp() override {
    ConsoleReset();
    RuntimeErrorClear();
    CtrlBreakPressed = 0;
  }

  static void Write(const std::string& text) {
    for (char ch : text) ConsoleWriteChar(static_cast<unsigned char>(ch));
  }
  static std::string Snapshot() {
    char buffer[8192];
    unsigned long length = PresenterSnapshot(buffer, sizeof buffer);
    return std::string(buffer, length);
  }
};

TEST_F(SnapshotTest, BlankScreenIsEmpty) {
  EXPECT_EQ(Snapshot(), "");
}

TEST_F(SnapshotTest, RowsUpToTheLastNonBlankWithoutTrailingBlanks) {
  ConsoleGotoXY(3, 2);
  Write("ab  ");
  ConsoleGotoXY(1, 4);
  ConsoleWriteChar(0x01);
  ConsoleWriteChar(0x1B);
  ConsoleWriteChar(0x7F);
  ConsoleWriteChar(' ');
  ConsoleWriteChar(0xB3);
  ConsoleWriteChar(0xFE);
  ConsoleWriteChar(0x00);
  ConsoleWriteChar(0xFF);
  ConsoleGotoXY(1, 6);
  ConsoleWriteChar(0x00);  // blank too: row 6 does not count
  ConsoleWriteChar(0xFF);
  EXPECT_EQ(Snapshot(), "\n  ab\n\n\u263A\u2190\u2302 \u2502\u25A0\n");
}

TEST_F(SnapshotTest, FullRowAndBlanksInside) {
  ConsoleGotoXY(1, 25);
  for (int i = 0; i < 79; ++i) ConsoleWriteChar(i % 2 == 0 ? 'x' : 0x00);
  std::string expected(24, '\n');
  for (int i = 0; i < 79; ++i) expected += i % 2 == 0 ? 'x' : ' ';
  expected += '\n';
  EXPECT_EQ(Snapshot(), expected);
}

TEST_F(SnapshotTest, CutsAtTheBufferSize) {
  Write("\x01hello");
  char buffer[4] = {};
  EXPECT_EQ(PresenterSnapshot(buffer, sizeof buffer), 4u);
  EXPECT_EQ(std::string(buffer, 4), "\u263Ah");
}

TEST_F(SnapshotTest, FortyColumnModeShowsFortyColumns) {
  ConsoleSelectMode(1);
  for (int i = 0; i < 41; ++i) ConsoleWriteChar(static_cast<unsigned char>('a' + i % 26));
  std::string first;
  for (int i = 0; i < 40; ++i) first += static_cast<char>('a' + i % 26);
  EXPECT_EQ(Snapshot(), first + "\no\n");
}

}  // namespace
