#pragma once
#include <cstdint>

// The Unicode code point of the glyph that code page 437 draws for a byte (0x01 is U+263A,
// 0x1B is U+2190, 0x7F is U+2302; 0x00 and 0xFF are blanks).
uint32_t Cp437CodePoint(unsigned char glyph);

// UTF-8 bytes of the glyph into out (at most 3); returns their count.
int Cp437ToUtf8(unsigned char glyph, char out[4]);
