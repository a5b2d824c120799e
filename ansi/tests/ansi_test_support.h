#pragma once
// Shared fixture of the emulator tests: a fresh console, parser and command state, and an
// output hook that records the emulator's replies.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "ansi/ansi_commands.h"
#include "ansi/ansi_parser.h"
#include "platform/console.h"
#include "tests/support/model_rows.h"
#include "tests/support/world.h"

// Parser states by number in failure messages (found by argument lookup, so kept beside the
// enum's own namespace).
inline void PrintTo(AnsiParseState state, std::ostream* os) {
  *os << "state " << static_cast<int>(state);
}

namespace rztest {

inline std::string Replies;  // what the emulator handed to its output hook, in order

inline void RecordReply(ShortText reply) {
  Replies.append(reinterpret_cast<const char*>(reply.Chars), reply.Length);
}

// The replies so far.
inline std::string Sent() {
  return Replies;
}

inline void ResetAll() {
  ResetWorld();
  Replies.clear();
  AnsiParser.AnsiHooks.AnsiOutputHook = RecordReply;
}

inline void Feed(const std::string& bytes) {
  for (char c : bytes) AnsiFeed(static_cast<unsigned char>(c));
}

// The glyphs of a row, columns from..to (1-based, inclusive).
inline std::string RowText(int row, int from = 1, int to = ConsoleMaxColumns) {
  return RowText(Console, row, from, to);
}

inline std::string Esc(const std::string& tail) {
  return "\x1b" + tail;
}

class AnsiTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetAll(); }
  void TearDown() override { ResetAll(); }
  static void Fill(unsigned char glyph) {
    for (auto& row : Console.Cells)
      for (auto& cell : row) cell = ConsoleCell{glyph, 0x07};
  }
  static void Goto(int column, int row) {
    ConsoleGotoXY(static_cast<uint8_t>(column), static_cast<uint8_t>(row));
  }
  static int X() { return ConsoleWhereX(); }
  static int Y() { return ConsoleWhereY(); }
};

}  // namespace rztest
