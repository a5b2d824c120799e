#pragma once
// The 40 BASIC lines inserted at every trigger: CASE "RZ", a key read that decodes the ANSI
// cursor keys without echo.
#include <cstdint>

#include "platform/text_file.h"

constexpr int CommandBlockLineCount = 40;

struct CommandBlockLine {
  const char* Text;  // code page 437 bytes, trailing blanks included
  uint8_t Length;
};

extern const CommandBlockLine CommandBlockLines[CommandBlockLineCount];

void WriteCommandBlock(TextFile& file);
