// Differential test: the emulator and libvterm get the same random streams from the part of
// ANSI where a DOS console and a VT terminal agree, and must end with the same screen (glyphs
// and colours), the same cursor after every step, and the same cursor-position reports.
//
// Known DOS-versus-VT differences, kept out of the streams by how they are generated:
//  - An empty SGR parameter: ESC[m sets bold here (a missing parameter counts as 1) and resets
//    there. Every generated SGR parameter is explicit.
//  - ESC[J and ESC[0J: J's missing parameter is 2 here, 0 there. Only ESC[1J and ESC[2J are
//    sent, and ESC[2J is followed by ESC[H since only this side homes the cursor.
//  - Out-of-range CUP, and CUD/CUF past the edge: clamped there, ignored here. CUP stays on
//    the screen; CUD and CUF counts are cut to the distance to the edge. CUU and CUB clamp at
//    1 on both sides and get any count up to 32767 (above it the count reads as negative here).
//  - The deferred wrap at column 80 (and writing at row 25, column 80): here writing at the
//    last column moves the cursor on at once, there the wrap waits for the next character.
//    Text is cut so that nothing is written in column 80.
//  - Control bytes other than BS, LF, CR and ESC: drawn as glyphs here, acted on or ignored
//    there. Text holds no byte below 32 and no 127.
//  - Unknown finals and overlong sequences: printed here, swallowed there. None are sent.
//  - Reverse video combined with later colours: here colours apply to the unreversed
//    attribute. SGR 7 and 27 are not sent.
//  - A background colour after blink: in the PC attribute 40-47 rewrite the byte's upper half
//    and so clear blink; there blink is independent. A 40-47 while blink is on is left out.
//  - Save/restore: ESC[s/ESC[u here become ESC 7/ESC 8 there (libvterm has no CSI s/u). ESC 8
//    also restores the pen saved by ESC 7, CSI u only the position, so libvterm gets the
//    current pen again right after ESC 8. Both restore (1,1) when nothing was saved.
//  - Erased cells: there they take only the pen's colours, here the whole attribute; on a
//    blank cell only the background shows, so blank cells compare the background only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "ansi/tests/ansi_test_support.h"
#include "platform/cp437.h"
#include "platform/pc_colors.h"

extern "C" {
#include <vterm.h>
}

namespace rztest {
namespace {

constexpr int Rows = 25;
constexpr int Columns = 80;

enum class TokenKind {
  Text,
  Control,
  Position,
  Move,
  EraseLine,
  EraseAbove,
  EraseAll,
  Sgr,
  Report,
  Save,
  Restore
};

// A step of a stream as an intent; it becomes bytes only when it runs, because the cursor
// decides how far a move or a text may go.
struct Token {
  TokenKind Kind = TokenKind::Text;
  std::string Text;         // Text: glyph bytes; Control: the byte
  int A = 0, B = 0;         // Position: row, column; Move: count; EraseLine: 0-2
  int Form = 0;             // Position: which parameters are written; Move: count form
  char Final = 0;           // Position: H or f; Move: A-D
  std::vector<int> Params;  // Sgr
};

// The pen as a VT terminal keeps it, to re-send after ESC 8 and to leave out 40-47 on blink.
struct Pen {
  int Fg = -1, Bg = -1;
  bool Bold = false, Blink = false;
};

std::string Utf8Of(const std::string& glyphs) {
  std::string out;
  for (char g : glyphs) {
    char buf[4];
    const int n = Cp437ToUtf8(static_cast<unsigned char>(g), buf);
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

std::string PenText(const Pen& pen) {
  std::string t = "\x1b[0";
  if (pen.Fg >= 0) t += ";" + std::to_string(30 + pen.Fg);
  if (pen.Bg >= 0) t += ";" + std::to_string(40 + pen.Bg);
  if (pen.Bold) t += ";1";
  if (pen.Blink) t += ";5";
  return t + "m";
}

// The bytes of one token for each side, from the emulator's cursor before it. An empty
// result for this side means the token is left out here.
struct Rendered {
  std::string Ours, Theirs;
};

Rendered Render(const Token& t, Pen& pen) {
  const int x = ConsoleWhereX();
  const int y = ConsoleWhereY();
  Rendered r;
  switch (t.Kind) {
    case TokenKind::Text: {
      const std::string text = t.Text.substr(0, static_cast<size_t>(Columns - x));
      r.Ours = text;
      r.Theirs = Utf8Of(text);
      return r;
    }
    case TokenKind::Control:
      r.Ours = r.Theirs = t.Text;
      return r;
    case TokenKind::Position: {
      std::string s = "\x1b[";
      if (t.Form == 0) s += std::to_string(t.A) + ";" + std::to_string(t.B);
      if (t.Form == 1) s += std::to_string(t.A);
      if (t.Form == 3) s += ";" + std::to_string(t.B);
      r.Ours = r.Theirs = s + t.Final;
      return r;
    }
    case TokenKind::Move: {
      int count = t.Form == 2 ? t.A : 1;  // forms: 0 default, 1 explicit 0, 2 a count
      const int room = t.Final == 'B' ? Rows - y : t.Final == 'C' ? Columns - x : 32767;
      if (room == 0) return r;
      count = std::min(count, room);
      std::string s = "\x1b[";
      if (t.Form == 1) s += "0";
      if (t.Form == 2) s += std::to_string(count);
      r.Ours = r.Theirs = s + t.Final;
      return r;
    }
    case TokenKind::EraseLine:
      r.Ours = r.Theirs = t.Form == 0 ? "\x1b[K" : "\x1b[" + std::to_string(t.A) + "K";
      return r;
    case TokenKind::EraseAbove:
      r.Ours = r.Theirs = "\x1b[1J";
      return r;
    case TokenKind::EraseAll:
      r.Ours = r.Theirs = "\x1b[2J\x1b[H";
      return r;
    case TokenKind::Sgr: {
      std::string list;
      for (int p : t.Params) {
        if (p >= 40 && pen.Blink) continue;
        if (p == 0) pen = Pen{};
        if (p == 1) pen.Bold = true;
        if (p == 5) pen.Blink = true;
        if (p >= 30 && p <= 37) pen.Fg = p - 30;
        if (p >= 40) pen.Bg = p - 40;
        list += (list.empty() ? "" : ";") + std::to_string(p);
      }
      if (!list.empty()) r.Ours = r.Theirs = "\x1b[" + list + "m";
      return r;
    }
    case TokenKind::Report:
      r.Ours = r.Theirs = "\x1b[6n";
      return r;
    case TokenKind::Save:
      r.Ours = "\x1b[s";
      r.Theirs =
          "\x1b"
          "7";
      return r;
    case TokenKind::Restore:
      r.Ours = "\x1b[u";
      r.Theirs =
          "\x1b"
          "8" +
          PenText(pen);
      return r;
  }
  return r;
}

std::string Describe(const std::vector<std::string>& steps) {
  std::string out;
  for (const std::string& s : steps) out += ::testing::PrintToString(s) + " ";
  return out;
}

void CollectReply(const char* s, size_t len, void* user) {
  static_cast<std::string*>(user)->append(s, len);
}

// The PC attribute that a libvterm cell shows.
int AttrOf(const VTermScreenCell& cell, std::string& problem) {
  int fg = 7, bg = 0;
  if (!VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) {
    if (!VTERM_COLOR_IS_INDEXED(&cell.fg) || cell.fg.indexed.idx > 15) problem = "fg not indexed";
    fg = AnsiToPcColors[cell.fg.indexed.idx & 7] | (cell.fg.indexed.idx & 8);
  }
  if (!VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) {
    if (!VTERM_COLOR_IS_INDEXED(&cell.bg) || cell.bg.indexed.idx > 7) problem = "bg not indexed";
    bg = AnsiToPcColors[cell.bg.indexed.idx & 7];
  }
  if (cell.attrs.bold) fg |= 8;
  return fg | (bg << 4) | (cell.attrs.blink ? 0x80 : 0);
}

// Runs a stream on both sides from their start states; returns what differs, or "".
// The executed bytes of each step are put into steps.
std::string RunBoth(const std::vector<Token>& tokens, std::vector<std::string>* steps) {
  ResetAll();
  VTerm* vt = vterm_new(Rows, Columns);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  VTermState* state = vterm_obtain_state(vt);
  vterm_state_set_bold_highbright(state, 1);
  std::string replies;
  vterm_output_set_callback(vt, CollectReply, &replies);

  Pen pen;
  std::string problem;
  for (const Token& t : tokens) {
    const Rendered r = Render(t, pen);
    if (r.Ours.empty()) continue;
    if (steps != nullptr) steps->push_back(r.Ours);
    Feed(r.Ours);
    vterm_input_write(vt, r.Theirs.data(), r.Theirs.size());
    VTermPos pos;
    vterm_state_get_cursorpos(state, &pos);
    if (pos.col + 1 != ConsoleWhereX() || pos.row + 1 != ConsoleWhereY()) {
      problem = "cursor (" + std::to_string(ConsoleWhereX()) + "," +
                std::to_string(ConsoleWhereY()) + ") here, (" + std::to_string(pos.col + 1) + "," +
                std::to_string(pos.row + 1) + ") in libvterm";
      break;
    }
  }
  if (problem.empty() && replies != Sent()) {
    problem = "reports " + ::testing::PrintToString(Sent()) + " here, " +
              ::testing::PrintToString(replies) + " in libvterm";
  }
  for (int row = 0; row < Rows && problem.empty(); ++row) {
    for (int col = 0; col < Columns && problem.empty(); ++col) {
      VTermScreenCell cell;
      vterm_screen_get_cell(screen, VTermPos{row, col}, &cell);
      const ConsoleCell& ours = Console.Cells[row][col];
      const uint32_t theirChar = cell.chars[0] == 0 ? 0x20 : cell.chars[0];
      const uint32_t ourChar = Cp437CodePoint(ours.Glyph);
      int theirAttr = AttrOf(cell, problem);
      int ourAttr = ours.Attr;
      if (ourChar == 0x20 && theirChar == 0x20) {
        theirAttr &= 0x70;
        ourAttr &= 0x70;
      }
      if (ourChar != theirChar || ourAttr != theirAttr) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "cell (%d,%d): U+%04X attr %02X here, U+%04X attr %02X in libvterm", col + 1,
                      row + 1, ourChar, ourAttr, theirChar, theirAttr);
        problem = text;
      }
    }
  }
  vterm_free(vt);
  return problem;
}

Token RandomToken(std::mt19937& rng) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  Token t;
  const int roll = pick(100);
  if (roll < 30) {
    t.Kind = TokenKind::Text;
    const int length = 1 + pick(pick(4) == 0 ? 80 : 12);
    for (int i = 0; i < length; ++i) {
      // Printable ASCII most of the time, the upper half of code page 437 otherwise.
      const int g = pick(4) == 0 ? 128 + pick(128) : 32 + pick(95);
      t.Text.push_back(static_cast<char>(g));
    }
  } else if (roll < 38) {
    t.Kind = TokenKind::Control;
    const char controls[] = {8, 10, 13, 13};
    t.Text = std::string(1, controls[pick(4)]);
    if (pick(3) == 0) t.Text = "\r\n";
  } else if (roll < 48) {
    t.Kind = TokenKind::Position;
    t.A = pick(Rows + 1);  // 0 counts as 1 on both sides
    t.B = pick(Columns + 1);
    t.Form = pick(4);
    t.Final = pick(4) == 0 ? 'f' : 'H';
  } else if (roll < 64) {
    t.Kind = TokenKind::Move;
    t.Final = "ABCD"[pick(4)];
    t.Form = pick(3);
    t.A = pick(5) == 0 ? 1 + pick(32767) : 1 + pick(30);
  } else if (roll < 70) {
    t.Kind = TokenKind::EraseLine;
    t.Form = pick(2);
    t.A = pick(3);
  } else if (roll < 72) {
    t.Kind = TokenKind::EraseAbove;
  } else if (roll < 73) {
    t.Kind = TokenKind::EraseAll;
  } else if (roll < 90) {
    t.Kind = TokenKind::Sgr;
    const int count = 1 + pick(5);
    for (int i = 0; i < count; ++i) {
      const int k = pick(10);
      t.Params.push_back(k == 0   ? 0
                         : k == 1 ? 1
                         : k == 2 ? 5
                         : k < 6  ? 30 + pick(8)
                                  : 40 + pick(8));
    }
  } else if (roll < 93) {
    t.Kind = TokenKind::Report;
  } else if (roll < 96) {
    t.Kind = TokenKind::Save;
  } else {
    t.Kind = TokenKind::Restore;
  }
  return t;
}

// Drops tokens one at a time while the stream still fails, until no single token can go.
std::vector<Token> Shrink(std::vector<Token> tokens) {
  bool smaller = true;
  while (smaller) {
    smaller = false;
    for (size_t i = 0; i < tokens.size(); ++i) {
      std::vector<Token> fewer = tokens;
      fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(i));
      if (!RunBoth(fewer, nullptr).empty()) {
        tokens = fewer;
        smaller = true;
        --i;
      }
    }
  }
  return tokens;
}

class VtermDifferentialTest : public AnsiTest {};

TEST_F(VtermDifferentialTest, SameScreenCursorAndReportsOnRandomStreams) {
  std::mt19937 rng(20240611);
  for (int stream = 0; stream < 3000; ++stream) {
    std::vector<Token> tokens;
    const int length = 1 + static_cast<int>(rng() % 60);
    for (int i = 0; i < length; ++i) tokens.push_back(RandomToken(rng));
    if (RunBoth(tokens, nullptr).empty()) continue;
    const std::vector<Token> shortest = Shrink(tokens);
    std::vector<std::string> steps;
    const std::string problem = RunBoth(shortest, &steps);
    FAIL() << "stream " << stream << " differs: " << problem
           << "\nshortest stream: " << Describe(steps);
  }
}

// The start states agree, and a few fixed streams that the random ones only reach by luck.
TEST_F(VtermDifferentialTest, FixedStreams) {
  auto text = [](const std::string& s) {
    Token t;
    t.Kind = TokenKind::Text;
    t.Text = s;
    return t;
  };
  auto sgr = [](std::vector<int> p) {
    Token t;
    t.Kind = TokenKind::Sgr;
    t.Params = p;
    return t;
  };
  auto ctl = [](const std::string& s) {
    Token t;
    t.Kind = TokenKind::Control;
    t.Text = s;
    return t;
  };
  auto kind = [](TokenKind k) {
    Token t;
    t.Kind = k;
    return t;
  };
  auto move = [](char final, int count) {
    Token t;
    t.Kind = TokenKind::Move;
    t.Final = final;
    t.Form = 2;
    t.A = count;
    return t;
  };
  const std::vector<std::vector<Token>> streams = {
      {},
      {move('B', 12), move('C', 40), kind(TokenKind::Restore), kind(TokenKind::Report)},
      {move('B', 30), move('C', 90), move('A', 32767), move('D', 32767), text("corner")},
      {sgr({1}), text("bold"), sgr({36, 1}), text("cyan"), sgr({0}), text("grey")},
      {text("hello"), kind(TokenKind::Report)},
      {sgr({0, 33, 44, 1, 5}), text("\xB0\xB1\xB2\xDB"), kind(TokenKind::Save), ctl("\r\n"),
       sgr({0, 31}), kind(TokenKind::Restore), text("x")},
      {sgr({44}), ctl("\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n"), text("bottom")},
      {text(std::string(79, 'a')), ctl("\x08\x08"), kind(TokenKind::EraseAbove)},
  };
  for (size_t i = 0; i < streams.size(); ++i) {
    std::vector<std::string> steps;
    const std::string problem = RunBoth(streams[i], &steps);
    EXPECT_EQ(problem, "") << "fixed stream " << i << ": " << Describe(steps);
  }
}

}  // namespace
}  // namespace rztest
