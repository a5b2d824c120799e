#pragma once
// The code page of text to a file or a pipe: the console's, as a Command Prompt that types it
// or reads it through a pipe shows it; without a console the OEM code page, the one Command
// Prompts start with.
#include <windows.h>

inline UINT TextCodePage() {
  const UINT console = GetConsoleOutputCP();
  return console != 0 ? console : GetOEMCP();
}
