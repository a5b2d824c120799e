#pragma once
// The console's operations as the system calls them: the model's (console_model.h) with the
// runtime error and Ctrl-Break tests in front and behind.
#include <cstdint>

#include "platform/console_model.h"

// Each first reports a pending runtime error (and ends the process); the two writes end the
// process with "^C" when Ctrl-Break was pressed.
void ConsoleWriteChar(unsigned char ch);  // 7 bell, 8 back, 10 down, 13 column 1; others drawn
void ConsoleWriteLineEnd();               // carriage return, then line feed
void ConsoleGotoXY(uint8_t column, uint8_t row);  // off-screen or 0: the cursor stays
void ConsoleClearScreen();
void ConsoleClearToEol();
void ConsoleSelectMode(uint8_t mode);  // 0-3; other values do nothing

// Waits n milliseconds through the platform clock, with the host brought up to date first.
// n = 0 returns at once.
void ConsoleDelay(uint16_t milliseconds);
