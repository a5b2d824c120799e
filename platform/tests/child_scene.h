#pragma once
// The screen the test child draws, shared with the tests that read it back.
#include <cstdint>

namespace rztest {

struct SceneText {
  uint8_t Column;
  uint8_t Row;
  uint8_t Attr;
  const char* Text;  // code page 437 bytes
};

inline constexpr SceneText SceneTexts[] = {
    {1, 1, 0x0F, "White"},
    {1, 2, 0x01, "Blue"},
    {6, 2, 0x0C, "LtRed"},
    {12, 2, 0x1E, "YelOnBlue"},
    {22, 2, 0x8A, "Blink"},
    {28, 2, 0x70, "Inverse"},
    {1, 3, 0x07, "\x01\x1b\x7f\xb3\xfe\xc4"},
    {1, 5, 0x02,
     "01234567890123456789012345678901234567890123456789012345678901234567890123456789"},
    {76, 24, 0x0E, "Right"},
    {1, 25, 0x4F, "Bottom"},
};

// The whole screens of the frames mode: every cell changes from one round to the next, and each
// has a colour of its own (foreground 1-15 on a background of its column, blinking in odd
// columns), so that a frame is as long as a frame can be.
inline constexpr unsigned char FrameGlyph(int round, int row, int column) {
  return static_cast<unsigned char>('A' + (round + row + column) % 26);
}
inline constexpr uint8_t FrameAttr(int round, int row, int column) {
  return static_cast<uint8_t>((1 + (round + row + column) % 15) | (column % 8) << 4 |
                              (column % 2) << 7);
}

inline constexpr uint8_t SceneCursorColumn = 10;
inline constexpr uint8_t SceneCursorRow = 15;

}  // namespace rztest
