#pragma once
// Runs the built rzpatch in a scratch directory and collects what it leaves behind. The
// scratch directory and the expected bytes are the same on every host; starting rzpatch is the
// host's (rzpatch_run_posix.h, rzpatch_run_windows.h).
#include <ostream>
#include <string>
#include <vector>

#include "patcher/command_block.h"
#include "tests/support/scratch_dir.h"

namespace rztest {

inline std::string BlockBytes() {
  std::string block;
  for (const CommandBlockLine& line : CommandBlockLines) {
    block.append(line.Text, line.Length);
    block += "\r\n";
  }
  return block;
}

// Marks where the command block is expected among the lines of VBBS.QV.
inline const std::string Block = "\x01<command block>";

inline std::string QvBytes(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line == Block ? BlockBytes() : line + "\r\n";
  return bytes;
}

enum class Stdout { File, Closed, BrokenPipe };

inline void PrintTo(Stdout mode, std::ostream* os) {
  *os << (mode == Stdout::File ? "file" : mode == Stdout::Closed ? "closed" : "broken pipe");
}

}  // namespace rztest

#ifdef _WIN32
#include "tests/program/rzpatch_run_windows.h"
#else
#include "tests/program/rzpatch_run_posix.h"
#endif
