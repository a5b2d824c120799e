#include "ansi/ansi_commands.h"

#include <cstdint>

#include "ansi/ansi_codes.h"
#include "platform/console.h"
#include "platform/control_bytes.h"
#include "platform/decimal.h"
#include "platform/pc_colors.h"
#include "platform/short_string.h"

AnsiCommandState AnsiCommand;

namespace {

// The console takes 8-bit positions; a target past 255 is off any screen and must not wrap
// onto it.
void PlaceCursor(int32_t column, int32_t row) {
  if (column < 0 || column > 255 || row < 0 || row > 255) return;
  ConsoleGotoXY(static_cast<uint8_t>(column), static_cast<uint8_t>(row));
}

// A cursor move target in 16 bits. It saturates rather than wraps, so that a huge count
// stays beyond the edge it points at (and so is ignored, or raised to 1) instead of landing
// on the opposite edge.
int16_t MoveTarget(int32_t from, int32_t by) {
  const int32_t target = from + by;
  if (target > INT16_MAX) return INT16_MAX;
  if (target < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(target);
}

uint8_t SwapNibbles(uint8_t attr) {
  return static_cast<uint8_t>((attr << 4) | (attr >> 4));
}

void AnsiApplyColor(int16_t p) {
  AnsiCommandState& c = AnsiCommand;
  uint8_t attr = ScreenAttr;
  if (c.AnsiReverse) attr = SwapNibbles(attr);
  const uint8_t fg = attr & 0x0F;
  const uint8_t bg = attr & 0xF0;
  switch (p) {
    case SgrReset:
      attr = 0x07;
      c.AnsiReverse = false;
      c.AnsiBold = false;
      break;
    case SgrBold:
    case SgrUnderline:
      c.AnsiBold = true;
      break;
    case SgrBlink:
      attr |= 0x80;
      break;
    case SgrReverse:
      c.AnsiReverse = true;
      break;
    case SgrConcealed:
      attr = 0x00;
      break;
    case SgrReverseOff:
      c.AnsiReverse = false;
      break;
    default:
      if (p >= SgrForegroundBlack && p <= SgrForegroundWhite) {
        attr = static_cast<uint8_t>(bg | AnsiToPcColors[p - SgrForegroundBlack]);
      } else if (p >= SgrBackgroundBlack && p <= SgrBackgroundWhite) {
        attr = static_cast<uint8_t>(fg | (AnsiToPcColors[p - SgrBackgroundBlack] << 4));
      }
      break;
  }
  if (c.AnsiReverse) {
    attr = SwapNibbles(attr);
    if (c.AnsiReverseNoBlink) attr &= 0x7F;
  }
  if (c.AnsiBold) attr |= 0x08;
  ScreenAttr = attr;
}

void AnsiSelectMode(int16_t mode) {
  if (AnsiCommand.AnsiModeLock) return;
  // Checked before the cast, which would turn 256 into mode 0.
  if (mode < 0 || mode > 3) return;
  ConsoleSelectMode(static_cast<uint8_t>(mode));
  AnsiCommand.AnsiScreenWidth = mode <= 1 ? 40 : 80;
}

// An unhandled final: the sequence is shown as text, a form feed or bell in it going to the
// host as in ordinary text.
void AnsiPrintSequence(const AnsiSequence& sequence, const AnsiHostHooks& hooks) {
  for (int i = 0; i < sequence.AnsiRawCount; ++i) {
    const unsigned char ch = sequence.AnsiRawBuffer[i];
    if (!AnsiHandToHost(ch, hooks)) ConsoleWriteChar(ch);
  }
}

}  // namespace

void AnsiConvertParams(unsigned char final, const AnsiSequence& sequence) {
  AnsiCommandState& c = AnsiCommand;
  // Runs for every sequence; the compiler leaves a loop over lent texts rolled unless asked.
#pragma GCC unroll 5
  for (int i = 0; i < AnsiMaxParams; ++i) {
    const ShortString<5>& text = sequence.AnsiParamText[i];
    if (text.Length == 0) {
      c.AnsiParam[i] = 1;
      c.AnsiParamDefaulted[i] = true;
      continue;
    }
    uint32_t value = 0;
    for (int k = 0; k < text.Length; ++k) value = value * 10 + (text.Chars[k] - '0');
    // At most five digits: the low 16 bits, read as signed.
    c.AnsiParam[i] = static_cast<int16_t>(static_cast<uint16_t>(value));
    c.AnsiParamDefaulted[i] = false;
  }
  if (c.AnsiParamDefaulted[0]) {
    if (final == CsiEraseDisplay) c.AnsiParam[0] = c.AnsiEraseDefaultZero ? 0 : 2;
    if (final == CsiEraseLine) c.AnsiParam[0] = 0;
  }
  if (c.AnsiParam[0] == 0 && final >= CsiCursorUp && final <= CsiCursorBackward) c.AnsiParam[0] = 1;
}

// Only the low side is raised; a column or row that is too large drops the whole move.
void AnsiGotoClamped(int16_t column, int16_t row) {
  if (column < 1) column = 1;
  if (row < 1) row = 1;
  PlaceCursor(column, row);
}

// Works on the cursor's row, both ends included, and leaves the cursor moved; AnsiClearRegion puts
// it back.
void AnsiClearColumns(int16_t from, int16_t to) {
  PlaceCursor(from, ConsoleWhereY());
  if (to == static_cast<int32_t>(AnsiCommand.AnsiScreenWidth)) {
    ConsoleClearToEol();
    return;
  }
  for (int32_t x = from; x <= to; ++x) ConsoleWriteChar(' ');
}

// The region runs in reading order and is not a rectangle: from (10,5) to (80,25) it clears row 5
// from column 10, rows 6 to 24 whole, then row 25.
void AnsiClearRegion(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  const uint8_t column = ConsoleWhereX();
  const uint8_t row = ConsoleWhereY();
  const auto width = static_cast<int16_t>(AnsiCommand.AnsiScreenWidth);
  PlaceCursor(x1, y1);
  if (y1 == y2) {
    AnsiClearColumns(x1, x2);
  } else {
    AnsiClearColumns(x1, width);
    for (int32_t r = y1 + 1; r <= y2 - 1; ++r) {
      PlaceCursor(1, r);
      AnsiClearColumns(1, width);
    }
    PlaceCursor(1, y2);
    AnsiClearColumns(1, x2);
  }
  PlaceCursor(column, row);
}

void AnsiReportPosition(const AnsiHostHooks& hooks) {
  if (hooks.AnsiOutputHook == nullptr) return;
  ShortString<8> report;
  ShortAppend(report, Escape);
  ShortAppend(report, '[');
  ShortAppendDecimal(report, ConsoleWhereY());
  ShortAppend(report, ';');
  ShortAppendDecimal(report, ConsoleWhereX());
  ShortAppend(report, CsiCursorPositionReport);
  ShortText text;
  ShortAppend(text, report);
  hooks.AnsiOutputHook(text);
}

void AnsiExecute(unsigned char final, const AnsiSequence& sequence, const AnsiHostHooks& hooks) {
  AnsiConvertParams(final, sequence);
  const int16_t n = AnsiCommand.AnsiParam[0];
  const int16_t column = ConsoleWhereX();
  const int16_t row = ConsoleWhereY();
  const auto width = static_cast<int16_t>(AnsiCommand.AnsiScreenWidth);
  const auto height = static_cast<int16_t>(AnsiCommand.AnsiScreenHeight);
  switch (final) {
    case CsiCursorUp:
      AnsiGotoClamped(column, MoveTarget(row, -n));
      break;
    case CsiCursorDown:
      AnsiGotoClamped(column, MoveTarget(row, n));
      break;
    case CsiCursorForward:
      AnsiGotoClamped(MoveTarget(column, n), row);
      break;
    case CsiCursorBackward:
      AnsiGotoClamped(MoveTarget(column, -n), row);
      break;
    case CsiCursorPosition:
    case CsiHorizontalVerticalPosition:
      AnsiGotoClamped(AnsiCommand.AnsiParam[1], n);
      break;
    case CsiEraseDisplay:
      if (n == 0) {
        AnsiClearRegion(column, row, width, height);
      } else if (n == 1) {
        AnsiClearRegion(1, 1, column, row);
      } else if (n == 2) {
        ConsoleClearScreen();
      }
      break;
    case CsiEraseLine:
      if (n == 0) {
        ConsoleClearToEol();
      } else if (n == 1) {
        AnsiClearRegion(1, row, column, row);
      } else if (n == 2) {
        AnsiClearRegion(1, row, width, row);
      }
      break;
    case CsiSetMode:
    case CsiResetMode:
      AnsiSelectMode(n);
      break;
    case CsiSetGraphicsRendition:
      for (int i = 0; i < sequence.AnsiParamCount; ++i) AnsiApplyColor(AnsiCommand.AnsiParam[i]);
      break;
    case CsiDeviceStatusReport:
      if (n == DsrCursorPosition) AnsiReportPosition(hooks);
      break;
    case CsiSaveCursor:
      AnsiCommand.AnsiSavedColumn = static_cast<uint8_t>(column);
      AnsiCommand.AnsiSavedRow = static_cast<uint8_t>(row);
      break;
    case CsiRestoreCursor:
      // Not clamped: a saved position off the screen leaves the cursor where it is.
      ConsoleGotoXY(AnsiCommand.AnsiSavedColumn, AnsiCommand.AnsiSavedRow);
      break;
    default:
      AnsiPrintSequence(sequence, hooks);
      break;
  }
}
