#include "door/screen_effects.h"

#include "door/pipe_writer.h"
#include "fossil/fossil_port.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/video_bios.h"

const char ColorScheme[33] = "WCcDWRrDWWwDWGgDCBbDWMmDWYyDCcmD";

namespace {

// Code page 437 drawing characters.
constexpr unsigned char TopLeft = 0xDA;
constexpr unsigned char Horizontal = 0xC4;
constexpr unsigned char TopRight = 0xBF;
constexpr unsigned char Vertical = 0xB3;
constexpr unsigned char BottomLeft = 0xC0;
constexpr unsigned char BottomRight = 0xD9;
constexpr unsigned char FullBlock = 0xDB;
constexpr unsigned char UpperHalf = 0xDF;

constexpr char ShadowColour = 'D';
constexpr uint16_t HiddenCursorShape = 0x2607;

constexpr int ExpandSteps = 66;
constexpr uint16_t ExpandStepWait = 9;

// col[1..4] of a scheme; col[0] is unused so the indices read as in the colour list.
struct SchemeColours {
  char Col[5];
};

SchemeColours SelectScheme(uint8_t scheme) {
  // There is no scheme outside 1-8; fall back to the plain white/grey one rather than read
  // beyond the table.
  if (scheme < 1 || scheme > 8) scheme = 3;
  const char* letters = &ColorScheme[4 * (scheme - 1)];
  return SchemeColours{{' ', letters[0], letters[1], letters[2], letters[3]}};
}

void WriteOne(unsigned char ch) {
  ShortText text;
  ShortAppend(text, ch);
  PipeWrite(text);
}

// "|" + colour letter + characters.
ShortText Coded(char colour, const unsigned char* chars, int count) {
  ShortText text;
  ShortAppend(text, '|');
  ShortAppend(text, static_cast<unsigned char>(colour));
  for (int i = 0; i < count; ++i) ShortAppend(text, chars[i]);
  return text;
}

ShortText Coded(char colour, unsigned char ch) {
  return Coded(colour, &ch, 1);
}

ShortText Coded(char colour, unsigned char first, unsigned char second) {
  const unsigned char chars[2] = {first, second};
  return Coded(colour, chars, 2);
}

// Byte-sized positions as the callers compute them; anything beyond a byte is off-screen
// like any other position outside 1-80 / 1-25, so the cursor stays.
void MoveTo(int column, int row) {
  if (column < 1 || column > 255 || row < 1 || row > 255) return;
  ConsoleGotoXY(static_cast<uint8_t>(column), static_cast<uint8_t>(row));
}

constexpr int GleamsPerEdge = 3;
constexpr int CharsPerGleam = 3;

// The length of an edge whose gleams all fall at distinct positions within it. The body rows
// always take this length, so below width 4, where gleams coincide or fall at 0, they stand
// wider than the edges.
constexpr int FullEdgeLength(int width) {
  return width + GleamsPerEdge * CharsPerGleam;
}

struct GleamPositions {
  int At[GleamsPerEdge];
};

GleamPositions EdgeGleams(int width) {
  return GleamPositions{{100 * width / 400, 100 * width / 200, 100 * width / 120}};
}

GleamPositions ShadowGleams(int width) {
  return GleamPositions{{100 * width / 380, 100 * width / 180, 100 * width / 120}};
}

// One edge character per step; at a gleam position three more follow in the next colour, the
// current one and the next again, so the edge shades from col[1] towards col[4].
void WriteEdge(unsigned char edge, int width, const GleamPositions& gleams,
               const SchemeColours& colours) {
  int gleamCount = 0;
  for (int r = 1; r <= width; ++r) {
    WriteOne(edge);
    if (r == gleams.At[0] || r == gleams.At[1] || r == gleams.At[2]) {
      // At most three distinct positions, so gleamCount + 1 stays within col[4].
      ++gleamCount;
      PipeWrite(Coded(colours.Col[gleamCount + 1], edge));
      PipeWrite(Coded(colours.Col[gleamCount], edge));
      PipeWrite(Coded(colours.Col[gleamCount + 1], edge));
    }
  }
}

void ExpandingBox(uint8_t y, uint8_t height, uint8_t scheme) {
  for (int i = 1; i <= ExpandSteps; ++i) {
    ConsoleDelay(ExpandStepWait);
    DrawFrame(static_cast<uint8_t>(35 - i / 2), y, static_cast<uint8_t>(i + 1), height, scheme, 1);
  }
}

// 41 - length div 2 in 16 bits, handed on as its low byte.
uint8_t CentredColumn(const ShortText& text) {
  return static_cast<uint8_t>(static_cast<int16_t>(41 - text.Length / 2));
}

}  // namespace

void DrawFrame(uint8_t x, uint8_t y, uint8_t width, uint8_t height, uint8_t scheme,
               uint8_t shadow) {
  const SchemeColours colours = SelectScheme(scheme);
  const bool withShadow = shadow != 0;

  MoveTo(x, y);
  PipeWrite(Coded(colours.Col[1], TopLeft));
  WriteEdge(Horizontal, width, EdgeGleams(width), colours);
  PipeWriteLn(ShortFromBytes<255>(&TopRight, 1));

  for (int r = 1; r <= height; ++r) {
    MoveTo(x, y + r);
    PipeWrite(Coded(colours.Col[1], Vertical));
    for (int s = 0; s < FullEdgeLength(width); ++s) WriteOne(' ');
    PipeWrite(withShadow ? Coded(ShadowColour, Vertical, FullBlock)
                         : Coded(ShadowColour, Vertical));
  }

  MoveTo(x, y + height + 1);
  PipeWrite(Coded(colours.Col[1], BottomLeft));
  WriteEdge(Horizontal, width, EdgeGleams(width), colours);
  PipeWriteLn(withShadow ? Coded(ShadowColour, BottomRight, FullBlock)
                         : Coded(ShadowColour, BottomRight));

  MoveTo(x, y + height + 2);
  if (!withShadow) return;

  PipeWrite(Coded(colours.Col[1], ' ', ' '));
  WriteEdge(UpperHalf, width, ShadowGleams(width), colours);
  PipeWriteLn(ShortFromBytes<255>(&UpperHalf, 1));
}

void FadeText(uint8_t x, uint8_t y, ShortText text, uint16_t delay, uint8_t scheme) {
  const SchemeColours colours = SelectScheme(scheme);
  for (int k = 4; k >= 1; --k) {
    MoveTo(x, y);
    ShortText pass = Coded(colours.Col[k], nullptr, 0);
    ShortAppend(pass, text);  // cut at 255
    PipeWrite(pass);
    ConsoleDelay(delay);
  }
}

void HideCursor() {
  VideoSetCursorShape(HiddenCursorShape);
}

void FatalError(ShortText line1, ShortText line2, ShortText line3, uint8_t exitCode,
                uint16_t delay) {
  // While the port is still active these reach the caller; the clear removes them locally.
  PipeWriteLn("|W");
  PipeWriteLn("Vellomark has had a Fatal Error, Exitiing..");
  ConsoleClearScreen();
  // A carrier lost here releases the port and starts this screen over with the carrier lines.
  if (OnlineCheck()) FossilDeinit();
  HideCursor();

  ExpandingBox(2, 1, 2);
  FadeText(11, 3,
           ShortFrom("\xFA"
                     "QV\xFA Vellomark Fatal Error \xFE Exit Code and Information Given"),
           delay, 1);

  ExpandingBox(6, 3, 5);
  const ShortText* lines[3] = {&line1, &line2, &line3};
  for (int k = 1; k <= 3; ++k) {
    const ShortText& line = *lines[k - 1];
    FadeText(CentredColumn(line), static_cast<uint8_t>(6 + k), line, delay, 6);
  }

  ExpandingBox(12, 1, 2);
  ShortText exitLine = ShortFrom("Error/Exit Code \xFE ");
  ShortAppend(exitLine, DecimalText(exitCode));
  FadeText(CentredColumn(exitLine), 13, exitLine, delay, 3);

  ConsoleGotoXY(1, 15);
  ProcessEnd(exitCode);
}
