#pragma once
// The whole run of rzpatch: progress screen, copy of VBBS.BAS into VBBS.QV, insertion of the
// command block after the line that follows each trigger line. Never returns.
[[noreturn]] void PatchDriverRun();
