// Code page 437 glyphs as the presenter draws them on a UTF-8 terminal.
#include "platform/cp437.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Decodes one UTF-8 sequence of at most three bytes.
uint32_t DecodeUtf8(const char* bytes, int count) {
  auto b = [&](int i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])); };
  if (count == 1) return b(0);
  if (count == 2) return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
  return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
}

TEST(Cp437Test, KnownGlyphs) {
  struct {
    unsigned char Glyph;
    uint32_t Code;
  } const known[] = {{0x00, 0x20}, {0x01, 0x263A}, {0x07, 0x2022}, {0x0A, 0x25D9}, {0x1B, 0x2190},
                     {0x20, 0x20}, {0x41, 0x41},   {0x7E, 0x7E},   {0x7F, 0x2302}, {0x80, 0xC7},
                     {0x9B, 0xA2}, {0xB0, 0x2591}, {0xB3, 0x2502}, {0xC4, 0x2500}, {0xDB, 0x2588},
                     {0xE1, 0xDF}, {0xFA, 0xB7},   {0xFE, 0x25A0}, {0xFF, 0x20}};
  for (const auto& k : known) {
    EXPECT_EQ(Cp437CodePoint(k.Glyph), k.Code) << std::hex << int(k.Glyph);
  }
}

// Every byte, typed in on its own rather than taken from the product table: a wrong glyph
// there would otherwise pass every screen test that compares against it. 0x00 and 0xFF show
// as blanks; the rest of the control range and 0x7F show their graphic glyphs.
TEST(Cp437Test, EveryByteHasItsGlyph) {
  static const uint32_t Expected[256] = {
      // 0x00: blank, faces, suits, bullets, gender signs, notes, sun.
      0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  //
      0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  //
      // 0x10: pointers, arrows, pilcrow, section sign, triangles.
      0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  //
      0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  //
      // 0x20 to 0x7E: ASCII; 0x7F: house.
      0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  //
      0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  //
      0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  //
      0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  //
      0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  //
      0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  //
      0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  //
      0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  //
      0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  //
      0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  //
      0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  //
      0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  //
      // 0x80: accented Latin letters, currency.
      0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  //
      0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
      0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  //
      0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
      0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  //
      0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
      // 0xB0: shades, then single and double box drawing, blocks.
      0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  //
      0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
      0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  //
      0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
      0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  //
      0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
      // 0xE0: Greek letters and mathematical signs; 0xFF: blank.
      0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  //
      0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
      0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  //
      0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x0020,  //
  };
  for (int glyph = 0; glyph < 256; ++glyph) {
    EXPECT_EQ(Cp437CodePoint(static_cast<unsigned char>(glyph)), Expected[glyph])
        << "byte 0x" << std::hex << glyph;
  }
}

// The host's own code page 437 converter as a second opinion on the upper half, where it and
// the screen agree (it passes the control range through and makes 0xFF a no-break space).
#ifdef _WIN32
// Windows' code page 437 table.
bool HostCp437(unsigned char glyph, uint32_t& code) {
  const char in[1] = {static_cast<char>(glyph)};
  wchar_t out[2] = {};
  if (MultiByteToWideChar(437, MB_ERR_INVALID_CHARS, in, 1, out, 2) != 1) return false;
  code = out[0];
  return true;
}
#else
// The C library's converter.
bool HostCp437(unsigned char glyph, uint32_t& code) {
  iconv_t convert = iconv_open("UTF-32LE", "IBM437");
  if (convert == reinterpret_cast<iconv_t>(-1)) return false;
  char in[1] = {static_cast<char>(glyph)};
  unsigned char out[4] = {};
  char* from = in;
  char* to = reinterpret_cast<char*>(out);
  size_t inLeft = sizeof in;
  size_t outLeft = sizeof out;
  const size_t converted = iconv(convert, &from, &inLeft, &to, &outLeft);
  iconv_close(convert);
  code = out[0] | (uint32_t{out[1]} << 8) | (uint32_t{out[2]} << 16) | (uint32_t{out[3]} << 24);
  return converted != static_cast<size_t>(-1) && outLeft == 0;
}
#endif

TEST(Cp437Test, UpperHalfAgreesWithTheHostConverter) {
  uint32_t code = 0;
  if (!HostCp437('A', code)) GTEST_SKIP() << "no code page 437 converter";
  for (int glyph = 0x80; glyph < 0xFF; ++glyph) {
    ASSERT_TRUE(HostCp437(static_cast<unsigned char>(glyph), code)) << glyph;
    EXPECT_EQ(Cp437CodePoint(static_cast<unsigned char>(glyph)), code)
        << "byte 0x" << std::hex << glyph;
  }
}

TEST(Cp437Test, Utf8IsTheCodePointAndNeverAControlByte) {
  std::vector<uint32_t> seen;
  for (int glyph = 0; glyph < 256; ++glyph) {
    char out[4] = {};
    int count = Cp437ToUtf8(static_cast<unsigned char>(glyph), out);
    ASSERT_GE(count, 1);
    ASSERT_LE(count, 3);
    uint32_t code = DecodeUtf8(out, count);
    EXPECT_EQ(code, Cp437CodePoint(static_cast<unsigned char>(glyph))) << glyph;
    EXPECT_GE(code, 0x20u) << glyph;
    EXPECT_NE(code, 0x7Fu) << glyph;
    if (glyph != 0 && glyph != 0xFF && glyph != 0x20) seen.push_back(code);
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "two bytes, one glyph";
}

}  // namespace
