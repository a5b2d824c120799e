#include "door/pipe_writer.h"

#include "ansi/ansi_codes.h"
#include "ansi/ansi_parser.h"
#include "door/screen_effects.h"
#include "fossil/fossil_port.h"
#include "platform/console.h"
#include "platform/control_bytes.h"
#include "platform/decimal.h"
#include "platform/pc_colors.h"

namespace {

constexpr unsigned char PipeChar = '|';
constexpr uint8_t CarrierLostExitCode = 5;
constexpr uint16_t CarrierLostFadeDelay = 50;

// Colour number for every byte that may follow a "|"; 0 where the byte is no colour letter.
struct PipeCodeTable {
  uint8_t Colours[256] = {};
};

constexpr PipeCodeTable MakePipeCodes() {
  constexpr char Letters[] = "bgcrmywDBGCRMYW";  // colours 1-15; black has no letter
  PipeCodeTable table;
  for (int i = 0; Letters[i] != '\0'; ++i) {
    table.Colours[static_cast<unsigned char>(Letters[i])] = static_cast<uint8_t>(i + 1);
  }
  return table;
}

constexpr PipeCodeTable PipeCodes = MakePipeCodes();

constexpr ShortText LineEndText{2, {CarriageReturn, LineFeed}};

// The line end goes to the console directly, never through the emulator, so it neither
// completes nor breaks an escape sequence that is being collected.
void WriteLineEnd() {
  ConsoleWriteLineEnd();
  if (OnlineCheck()) FossilSendString(LineEndText);
}

void AppendSgr(ShortText& sgr, int number) {
  ShortAppend(sgr, ';');
  ShortAppend(sgr, DecimalText(number));
}

}  // namespace

void DoorStart() {
  AnsiParser.AnsiHooks.AnsiOutputHook = FossilSendString;
  AnsiReset();
}

void PipeOut(ShortText text) {
  int i = 0;
  while (i < text.Length) {
    const unsigned char ch = text.Chars[i++];
    if (ch == PipeChar) {
      if (i >= text.Length) break;  // a final "|" is dropped
      const uint8_t colour = PipeCodes.Colours[text.Chars[i]];
      if (colour != 0) {
        SetColor(colour);
        ++i;
      }
      // Not a colour letter: only the "|" is dropped; the next character is handled as usual.
      continue;
    }
    if (ch == CarriageReturn) {
      WriteLineEnd();
    } else {
      OutChar(ch);
    }
  }
}

void PipeWrite(ShortText text) {
  PipeOut(text);
}

void PipeWriteLn(ShortText text) {
  ShortAppend(text, CarriageReturn);  // cut at 255: a full text gets no line end
  PipeOut(text);
}

void SetColor(uint8_t attr) {
  ScreenAttr = attr;
  ShortText sgr;
  ShortAppend(sgr, Escape);
  ShortAppend(sgr, '[');
  ShortAppend(sgr, DecimalText(SgrReset));
  const int foreground = attr & 7;
  if (foreground != 7) AppendSgr(sgr, PcToAnsiColor[foreground]);
  const int background = (attr >> 4) & 7;
  if (background != 0) {
    AppendSgr(sgr, PcToAnsiColor[background] - SgrForegroundBlack + SgrBackgroundBlack);
  }
  if ((attr & 0x08) != 0) AppendSgr(sgr, SgrBold);
  if ((attr & 0x80) != 0) AppendSgr(sgr, SgrBlink);
  ShortAppend(sgr, CsiSetGraphicsRendition);
  PipeOut(sgr);
}

void OutChar(unsigned char ch) {
  AnsiFeed(ch);  // the local screen always gets the character first
  if (OnlineCheck()) FossilSend(ch);
}

bool OnlineCheck() {
  if (FossilCarrier()) return true;  // also true while the port is inactive
  FossilDeinit();
  FatalError(ShortFrom("User Dropped Carrier"), ShortFrom("Returning to VirtualBBS"), ShortText{},
             CarrierLostExitCode, CarrierLostFadeDelay);
}

ShortText DecimalText(int32_t value) {
  ShortText text;
  ShortAppendDecimal(text, value);
  return text;
}
