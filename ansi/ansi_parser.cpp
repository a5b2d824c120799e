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
    if (AnsiParser.AnsiState == StateSeparator ||
        ++AnsiParser.AnsiCollected.AnsiParamCount > AnsiMaxParams) {
      AnsiAbandon();
      return;
    }
    AnsiParser.AnsiState = StateSeparator;
    return;
  }
  AnsiExecute(ch, AnsiParser.AnsiCollected, AnsiParser.AnsiHooks);
  AnsiReset();
}

}  // namespace

void AnsiSaveRaw(unsigned char ch) {
  AnsiSequence& open = AnsiParser.AnsiCollected;
  if (open.AnsiRawCount < AnsiRawCapacity) open.AnsiRawBuffer[open.AnsiRawCount++] = ch;
}

bool AnsiTakeRaw(unsigned char& ch) {
  AnsiSequence& open = AnsiParser.AnsiCollected;
  const uint8_t count = open.AnsiRawCount;
  if (count == 0) return false;
  ch = open.AnsiRawBuffer[0];
  for (int i = 1; i < count; ++i) open.AnsiRawBuffer[i - 1] = open.AnsiRawBuffer[i];
  open.AnsiRawCount = static_cast<uint8_t>(count - 1);
  return true;
}

void AnsiAddDigit(unsigned char ch) {
  AnsiSequence& open = AnsiParser.AnsiCollected;
  // ShortAppend drops what does not fit: a sixth digit is lost.
  ShortAppend(open.AnsiParamText[open.AnsiParamCount - 1], ch);
}

void AnsiReset() {
  AnsiSequence& open = AnsiParser.AnsiCollected;
  open.AnsiRawCount = 0;
  open.AnsiParamCount = 1;
  for (ShortString<5>& text : open.AnsiParamText) text.Length = 0;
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
  } else if (!AnsiHandToHost(ch, AnsiParser.AnsiHooks)) {
    ConsoleWriteChar(ch);
  }
  // Ordinary text keeps nothing; this also drops the ESC that opens a sequence.
  AnsiParser.AnsiCollected.AnsiRawCount = 0;
}
