#pragma once
// The console model and the emulator at their start values, for the tests of the emulator and
// of the door console above it (which resets the port too). The hooks a fixture installs
// (driver, clock, the emulator's output) are the fixture's to set.
#include "ansi/ansi_commands.h"
#include "ansi/ansi_parser.h"
#include "platform/console.h"

namespace rztest {

inline void ResetWorld() {
  ConsoleReset();
  ScreenAttr = ConsoleDefaultAttr;
  AnsiParser = AnsiParserState{};
  AnsiCommand = AnsiCommandState{};
}

}  // namespace rztest
