#pragma once
// The parser's invariants between two calls of AnsiFeed, and the cursor's bounds. Returns
// nullptr when they hold, otherwise what is broken. Shared by the random-stream test and the
// libFuzzer target.
#include "ansi/ansi_commands.h"
#include "ansi/ansi_parser.h"
#include "platform/console.h"

namespace rztest {

inline const char* AnsiInvariantBroken() {
  using enum AnsiParseState;
  const AnsiSequence& p = AnsiParser.AnsiCollected;
  const AnsiParseState state = AnsiParser.AnsiState;
  if (state > StateDigits) return "state out of range";
  if (p.AnsiRawCount > AnsiRawCapacity) return "raw count above 10";
  if (p.AnsiParamCount < 1 || p.AnsiParamCount > AnsiMaxParams) return "param count out of 1-5";
  for (int i = 0; i < AnsiMaxParams; ++i) {
    const auto& text = p.AnsiParamText[i];
    if (text.Length > 5) return "param text above 5 characters";
    if (i >= p.AnsiParamCount && text.Length != 0) return "param text above the count not empty";
    for (int k = 0; k < text.Length; ++k) {
      if (text.Chars[k] < '0' || text.Chars[k] > '9') return "param text holds a non-digit";
    }
  }
  if (state == StateText || state == StateEscape) {
    if (p.AnsiRawCount != 0) return "raw buffer not empty in text or escape state";
  } else {
    // Only the sequence's own characters are kept, starting with its "[": never its ESC.
    if (p.AnsiRawCount == 0 || p.AnsiRawBuffer[0] != '[') return "raw buffer does not open with [";
    int separators = 0;
    for (int k = 1; k < p.AnsiRawCount; ++k) {
      const unsigned char c = p.AnsiRawBuffer[k];
      if (c == ';') ++separators;
      if (!((c >= '0' && c <= '9') || c == ';' || c == '=' || c == '?')) {
        return "raw buffer holds a character that would have ended the sequence";
      }
    }
    if (p.AnsiRawCount < AnsiRawCapacity && separators != p.AnsiParamCount - 1) {
      return "param count does not match the separators";
    }
  }
  if (state == StateText && p.AnsiParamCount != 1) return "text state with param count";
  if (Console.CursorColumn < 1 || Console.CursorColumn > Console.Columns) return "cursor column";
  if (Console.CursorRow < 1 || Console.CursorRow > ConsoleRowCount) return "cursor row";
  if (AnsiCommand.AnsiScreenWidth != Console.Columns) return "emulator width differs from screen";
  return nullptr;
}

}  // namespace rztest
