#pragma once
// The state of every module above the host at its start values, for the tests of the emulator,
// the port and the door console: the console model and its attribute, the parser, the commands
// and the port. The hooks a fixture installs (driver, clock) are the fixture's to set.
#include "ansi/ansi_commands.h"
#include "ansi/ansi_parser.h"
#include "fossil/fossil_port.h"
#include "platform/console.h"

namespace rztest {

inline void ResetWorld() {
  ConsoleReset();
  ScreenAttr = ConsoleDefaultAttr;
  AnsiParser = AnsiParserState{};
  AnsiCommand = AnsiCommandState{};
  FossilPort = FossilPortState{};
}

}  // namespace rztest
