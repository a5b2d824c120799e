#pragma once
// Framed boxes with gleams and shadow, text that fades in, and the fatal error screen.
#include <cstdint>

#include "platform/short_string.h"

// Eight schemes of four colour letters, brightest first; scheme n at [4(n-1)] .. [4(n-1)+3].
extern const char ColorScheme[33];

void DrawFrame(uint8_t x, uint8_t y, uint8_t width, uint8_t height, uint8_t scheme, uint8_t shadow);
void FadeText(uint8_t x, uint8_t y, ShortText text, uint16_t delay, uint8_t scheme);
void HideCursor();
[[noreturn]] void FatalError(ShortText line1, ShortText line2, ShortText line3, uint8_t exitCode,
                             uint16_t delay);
