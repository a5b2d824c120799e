// The checked console operations: a pending runtime error is reported before anything is
// written, and a Ctrl-Break pressed meanwhile ends the run after a write.
#include "platform/console.h"

#include "platform/clock.h"
#include "platform/ctrl_break.h"
#include "platform/process.h"
#include "platform/view_hook.h"

void ConsoleWriteChar(unsigned char ch) {
  RuntimeErrorCheck();
  ConsoleWriteCharRaw(ch);
  CtrlBreakCheck();
}

void ConsoleWriteLineEnd() {
  RuntimeErrorCheck();
  ConsoleWriteLineEndRaw();
  CtrlBreakCheck();
}

void ConsoleGotoXY(uint8_t column, uint8_t row) {
  RuntimeErrorCheck();
  ConsoleGotoXYRaw(column, row);
}

void ConsoleClearScreen() {
  RuntimeErrorCheck();
  ConsoleClearScreenRaw();
}

void ConsoleClearToEol() {
  RuntimeErrorCheck();
  ConsoleClearToEolRaw();
}

void ConsoleSelectMode(uint8_t mode) {
  RuntimeErrorCheck();
  ConsoleSelectModeRaw(mode);
}

void ConsoleDelay(uint16_t milliseconds) {
  if (milliseconds == 0) return;
  ViewDue();
  ClockWait(milliseconds);
}
