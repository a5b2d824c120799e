#pragma once
// Texts with pipe colour codes ("|W", "|c", ...) to the local screen through the ANSI emulator
// and, while a caller is on line, to the serial port; plus the carrier gate.
#include <cstdint>

#include "platform/short_string.h"

// The door console's start: the emulator at its start, its replies (the cursor-position
// report) to the serial port.
void DoorStart();
void PipeOut(ShortText text);
void PipeWrite(ShortText text);
void PipeWriteLn(ShortText text);
void SetColor(uint8_t attr);
void OutChar(unsigned char ch);
bool OnlineCheck();
ShortText DecimalText(int32_t value);

// Literal conveniences: the same as the short-string forms.
inline void PipeWrite(const char* text) {
  PipeWrite(ShortFrom(text));
}
inline void PipeWriteLn(const char* text) {
  PipeWriteLn(ShortFrom(text));
}
