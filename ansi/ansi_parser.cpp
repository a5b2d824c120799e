#include "ansi/ansi_parser.h"

#include "ansi/ansi_commands.h"
#include "platform/console.h"
#include "platform/control_bytes.h"

AnsiParserState AnsiParser;

namespace {

using enum AnsiParseState;

// Prints what was collected for a broken sequence (its ESC was never stored) and starts over.
// The characters go to the console as they are, a form feed or bell included: they are part
// of the broken text, not requests to the host.
void AnsiAbandon() {
  unsigned char ch;
  while (AnsiTakeRaw(ch)) ConsoleWriteChar(ch);
  AnsiReset();
}

// Form feed and bell in ordinary text belong to the host. Unassigned, they do nothing: the
// console would draw the form feed as a glyph and ring the bell, and that choice is exactly
// what the hooks leave to the host; this host assigns none.
[[gnu::noinline]] void AnsiTextHook(unsigned char ch) {
  const AnsiHook hook = ch == FormFeed ? AnsiParser.AnsiFormFeedHook : AnsiParser.AnsiBellHook;
  if (hook != nullptr) hook();
}

// Kept out of line so that the per-character path of ordinary text stays small.
[[gnu::noinline]] void AnsiFeedSequence(unsigned char ch) {
  if (AnsiParser.AnsiState == StateEscape) {
    if (ch == '[') {
      AnsiParser.AnsiState = StateBracket;
    } else {
      AnsiAbandon();  // prints ch alone: the ESC is not in the raw buffer
    }
    return;
  }
  if (ch >= '0' && ch <= '9') {
    AnsiAddDigit(ch);
    AnsiParser.AnsiState = StateDigits;
    return;
  }
  if (ch == '=' || ch == '?') return;  // private-mode markers: skipped, kept in the raw buffer
  if (ch == ';') {
    // An empty parameter between two semicolons, or a sixth parameter, breaks the sequence.
    if (AnsiParser.AnsiState == StateSeparator || ++AnsiParser.AnsiParamCount > AnsiMaxParams) {
      AnsiAbandon();
      return;
    }
    AnsiParser.AnsiState = StateSeparator;
    return;
  }
  AnsiExecute(ch, AnsiParser);
  AnsiReset();
}

}  // namespace

void AnsiSaveRaw(unsigned char ch) {
  if (AnsiParser.AnsiRawCount < AnsiRawCapacity) {
    AnsiParser.AnsiRawBuffer[AnsiParser.AnsiRawCount++] = ch;
  }
}

bool AnsiTakeRaw(unsigned char& ch) {
  const uint8_t count = AnsiParser.AnsiRawCount;
  if (count == 0) return false;
  ch = AnsiParser.AnsiRawBuffer[0];
  for (int i = 1; i < count; ++i) AnsiParser.AnsiRawBuffer[i - 1] = AnsiParser.AnsiRawBuffer[i];
  AnsiParser.AnsiRawCount = static_cast<uint8_t>(count - 1);
  return true;
}

void AnsiAddDigit(unsigned char ch) {
  // ShortAppend drops what does not fit: a sixth digit is lost.
  ShortAppend(AnsiParser.AnsiParamText[AnsiParser.AnsiParamCount - 1], ch);
}

void AnsiReset() {
  AnsiParser.AnsiRawCount = 0;
  AnsiParser.AnsiParamCount = 1;
  for (int i = 0; i < AnsiMaxParams; ++i) AnsiParser.AnsiParamText[i].length = 0;
  AnsiClearDefaulted();
  AnsiParser.AnsiState = StateText;
}

void AnsiFeed(unsigned char ch) {
  AnsiSaveRaw(ch);
  if (AnsiParser.AnsiState != StateText) {
    AnsiFeedSequence(ch);
    return;
  }
  if (ch > Escape) {
    ConsoleWriteChar(ch);  // the common case: no control character to look at
  } else if (ch == Escape) {
    AnsiParser.AnsiState = StateEscape;
  } else if (ch == FormFeed || ch == Bell) {
    AnsiTextHook(ch);
  } else {
    ConsoleWriteChar(ch);
  }
  // Ordinary text keeps nothing; this also drops the ESC that opens a sequence.
  AnsiParser.AnsiRawCount = 0;
}
