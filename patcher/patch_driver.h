#pragma once
// The whole run of rzpatch: progress screen, copy of VBBS.BAS into VBBS.QV, insertion of the
// command block after the line that follows each trigger line. Never returns.
#include <cstdint>

#include "platform/short_string.h"
#include "platform/text_file.h"

struct PatchDriverState {
  TextFile InputFile;
  TextFile OutputFile;
  bool RcSeen = false;
  int16_t SpinnerIndex = 1;  // 1..4
};

[[noreturn]] void PatchDriverRun();
