#pragma once
// The PC colour order (blue first: black, blue, green, cyan, red, magenta, brown, light grey)
// against the ANSI order (red first). Written once here; every translation derives from it.
#include <cstdint>

// ANSI foreground number of PC colours 0-7; the background number is the entry plus 10.
inline constexpr uint8_t PcToAnsiColor[8] = {30, 34, 32, 36, 31, 35, 33, 37};

// The PC colour of ANSI colour 0-7 (an SGR colour number less 30 or 40), found in the table.
constexpr uint8_t PcColorOfAnsi(int ansi) {
  for (uint8_t pc = 0; pc < 8; ++pc) {
    if (PcToAnsiColor[pc] == 30 + ansi) return pc;
  }
  return 0xFF;
}

// The same, as a table for the emulator's per-parameter use.
inline constexpr uint8_t AnsiToPcColors[8] = {
    PcColorOfAnsi(0), PcColorOfAnsi(1), PcColorOfAnsi(2), PcColorOfAnsi(3),
    PcColorOfAnsi(4), PcColorOfAnsi(5), PcColorOfAnsi(6), PcColorOfAnsi(7),
};

static_assert(
    [] {
      for (const uint8_t pc : AnsiToPcColors) {
        if (pc > 7) return false;
      }
      return true;
    }(),
    "PcToAnsiColor must name every ANSI colour 30-37");
