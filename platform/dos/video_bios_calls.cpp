// The video BIOS calls: AH holds the function, the registers in and out as the BIOS has them.
#include "platform/dos/video_bios_calls.h"

#include "platform/dos/interrupts.h"

namespace {

// Packs the function into AH and al into AL, so Video(0x0E, 7) issues the interrupt with AX =
// 0x0E07. Registers a caller does not give go in as zero. The registers come back as the interrupt
// left them, and each reading function picks its results out of that copy.
DosRegisters Video(uint8_t function, uint8_t al, uint16_t bx = 0, uint16_t cx = 0,
                   uint16_t dx = 0) {
  DosRegisters registers;
  registers.Ax = static_cast<uint16_t>(function << 8 | al);
  registers.Bx = bx;
  registers.Cx = cx;
  registers.Dx = dx;
  DosInterrupt<0x10>(registers);
  return registers;
}

// Page 1 becomes 0x0100, which leaves BL zero.
uint16_t PageInBh(uint8_t page) {
  return static_cast<uint16_t>(page << 8);
}

}  // namespace

void BiosSetVideoMode(uint8_t mode) {
  Video(0x00, mode);
}

void BiosSetCursorShape(uint16_t shape) {
  Video(0x01, 0, 0, shape);
}

void BiosSetCursorPosition(uint8_t page, uint8_t row, uint8_t column) {
  // DH takes the row and DL the column: row 24, column 79 is 0x184F.
  Video(0x02, 0, PageInBh(page), 0, static_cast<uint16_t>(row << 8 | column));
}

BiosCursor BiosReadCursor(uint8_t page) {
  const DosRegisters out = Video(0x03, 0, PageInBh(page));
  BiosCursor cursor;
  cursor.Shape = out.Cx;
  cursor.Row = static_cast<uint8_t>(out.Dx >> 8);
  cursor.Column = static_cast<uint8_t>(out.Dx & 0xFF);
  return cursor;
}

uint8_t BiosReadAttributeAtCursor(uint8_t page) {
  // AH the attribute, AL the glyph.
  return static_cast<uint8_t>(Video(0x08, 0, PageInBh(page)).Ax >> 8);
}

void BiosTeletype(uint8_t page, unsigned char ch) {
  Video(0x0E, ch, PageInBh(page));
}

BiosVideoMode BiosGetVideoMode() {
  const DosRegisters out = Video(0x0F, 0);
  BiosVideoMode mode;
  // Masking bit 7 makes a mode reported as 0x83 read as 3.
  mode.Mode = static_cast<uint8_t>(out.Ax & 0x7F);
  mode.Columns = static_cast<uint8_t>(out.Ax >> 8);
  mode.Page = static_cast<uint8_t>(out.Bx >> 8);
  return mode;
}
