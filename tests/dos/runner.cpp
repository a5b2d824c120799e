// RZRUN.COM, the DOS side of the DOSBox tests: clears the screen (80x25 colour text), runs the
// program named on its command line as a child in the current directory, and writes RZRUN.DAT
// there: the 4,000 bytes of the text screen (glyph, attribute per cell), the cursor's column
// and row (1-based) and the child's exit code. "RZRUN.COM n PROGRAM" presses Ctrl-Break n timer
// ticks (of 55 ms) after the child started; n = 0 never.
#include <cstdint>

#include "platform/dos/dos_file.h"
#include "platform/dos/interrupts.h"

extern "C" {
uint32_t RunnerExec(const char* path, void* parameterBlock);
void RunnerTimerHandler();
extern volatile uint16_t RunnerBreakTicks;
extern DosVector RunnerOldTimer;
}

namespace {

constexpr uint16_t ScreenWords = 80 * 25;
constexpr uint8_t TimerVector = 0x1C;

struct [[gnu::packed]] ExecBlock {
  uint16_t environment = 0;  // the parent's
  uint16_t tailOffset = 0;
  uint16_t tailSegment = 0;
  uint16_t fcb1Offset = 0x5C;
  uint16_t fcb1Segment = 0;
  uint16_t fcb2Offset = 0x6C;
  uint16_t fcb2Segment = 0;
};

struct RunnerState {
  char program[80] = {};
  unsigned char tail[3] = {0, 0x0D, 0};  // an empty command line for the child
  ExecBlock block;
  unsigned char result[ScreenWords * 2 + 3] = {};
};

RunnerState Runner;

const unsigned char* SkipBlanks(const unsigned char* at, const unsigned char* end) {
  while (at < end && *at == ' ') ++at;
  return at;
}

// The command tail in the PSP: length at 80h, the text from 81h.
uint16_t ParseArguments() {
  unsigned char tail[128];
  DosCopyIn(tail, DosOwnSegment(), 0x80, sizeof tail / 2);
  const unsigned char* at = tail + 1;
  const unsigned char* end = at + (tail[0] < 127 ? tail[0] : 127);
  at = SkipBlanks(at, end);
  uint16_t ticks = 0;
  while (at < end && *at >= '0' && *at <= '9') {
    ticks = static_cast<uint16_t>(ticks * 10 + (*at - '0'));
    ++at;
  }
  at = SkipBlanks(at, end);
  unsigned length = 0;
  while (at < end && *at != ' ' && *at != 0x0D && length + 1 < sizeof Runner.program) {
    Runner.program[length++] = static_cast<char>(*at++);
  }
  Runner.program[length] = '\0';
  return ticks;
}

void WriteResult(uint8_t exitCode) {
  DosRegisters cursor;
  cursor.ax = 0x0300;
  DosInterrupt<0x10>(cursor);
  DosCopyIn(Runner.result, 0xB800, 0, ScreenWords);
  Runner.result[ScreenWords * 2] = static_cast<unsigned char>((cursor.dx & 0xFF) + 1);
  Runner.result[ScreenWords * 2 + 1] = static_cast<unsigned char>((cursor.dx >> 8) + 1);
  Runner.result[ScreenWords * 2 + 2] = exitCode;
  const char* name = "RZRUN.DAT";
  DosDelete(name);
  const DosFileResult created = DosCreateNew(name);
  if (created.error != 0) return;
  DosWrite(created.value, Runner.result, sizeof Runner.result);
  DosClose(created.value);
}

}  // namespace

int main() {
  const uint16_t ticks = ParseArguments();
  DosRegisters mode;
  mode.ax = 0x0003;
  DosInterrupt<0x10>(mode);

  const uint16_t segment = DosOwnSegment();
  Runner.block.tailOffset = DosOffset(Runner.tail);
  Runner.block.tailSegment = segment;
  Runner.block.fcb1Segment = segment;
  Runner.block.fcb2Segment = segment;

  RunnerOldTimer = DosGetVector(TimerVector);
  RunnerBreakTicks = ticks;
  if (ticks != 0) DosSetHandler(TimerVector, RunnerTimerHandler);
  const uint32_t failed = RunnerExec(Runner.program, &Runner.block);
  if (ticks != 0) DosSetVector(TimerVector, RunnerOldTimer);
  if (failed != 0) return 254;
  const DosRegisters child = DosCall(0x4D, DosRegisters{});
  WriteResult(static_cast<uint8_t>(child.ax & 0xFF));
  return 0;
}
