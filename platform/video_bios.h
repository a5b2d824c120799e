#pragma once
#include <cstdint>

// Video BIOS interrupt 10h, function 01h: set the cursor shape from CX (CH start line,
// CL end line). Bit 5 of CH switches the cursor off; CX = 2607h is the usual "hide".
void VideoSetCursorShape(uint16_t cx);
