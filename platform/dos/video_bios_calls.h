#pragma once
// The video BIOS (int 10h), one function a call, named for what it does. Rows and columns are
// the BIOS's own, counted from 0; page is the display page.
#include <cstdint>

struct BiosVideoMode {
  uint8_t Mode = 0;     // without the "do not clear" bit
  uint8_t Columns = 0;  // text columns
  uint8_t Page = 0;     // the active display page
};

struct BiosCursor {
  uint16_t Shape = 0;  // start scan line high, end scan line low; bit 13 hides it
  uint8_t Row = 0;
  uint8_t Column = 0;
};

void BiosSetVideoMode(uint8_t mode);                                    // 00h
void BiosSetCursorShape(uint16_t shape);                                // 01h
void BiosSetCursorPosition(uint8_t page, uint8_t row, uint8_t column);  // 02h
BiosCursor BiosReadCursor(uint8_t page);                                // 03h
uint8_t BiosReadAttributeAtCursor(uint8_t page);                        // 08h
void BiosTeletype(uint8_t page, unsigned char ch);                      // 0Eh: bell, line feed, ...
BiosVideoMode BiosGetVideoMode();                                       // 0Fh
