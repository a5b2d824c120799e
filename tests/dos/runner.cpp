// RZRUN.COM, the DOS side of the DOSBox tests: "RZRUN.COM [/Ahh] [/C] [/Mhhhh] n RESULT PROGRAM
// [ARGS]"
// clears the screen (80x25 colour text; with /A in the attribute hh, hexadecimal), runs PROGRAM
// with ARGUMENTS as a child in the current directory, and writes the file RESULT: the 4,000 bytes
// of the text screen (glyph, attribute per cell), the cursor's column and row (1-based), the
// child's exit code and how long the child ran, in counts of the timer chip (1,193,182 a second),
// as four bytes, low first; then the interrupt table (256 vectors of offset and segment) as it was
// just before the child started and as the child left it. It presses Ctrl-Break n timer ticks (of
// 55 ms) after the screen shows rzpatch's notice "Found! Now Inserting Code", which stays during
// the insertion pause (with /C the Ctrl-C that DOS reports through int 23h instead); n = 0 never.
// With /M only hhhh paragraphs (hexadecimal) of free memory are left for the child.
#include <cstdint>

#include "platform/dos/dos_file.h"
#include "platform/dos/interrupts.h"

extern "C" {
uint32_t RunnerExec(const char* path, void* parameterBlock);
void RunnerTimerHandler();
extern volatile uint16_t RunnerBreakTicks;
extern uint8_t RunnerWatchGlyph;
extern uint8_t RunnerRaiseCtrlC;
extern uint16_t RunnerWatchOffset;
extern DosVector RunnerOldTimer;
}

namespace {

constexpr uint16_t ScreenWords = 80 * 25;
constexpr uint16_t VectorWords = 256 * 2;
constexpr uint8_t TimerVector = 0x1C;
// The F of "Found!" in column 35 of row 9.
constexpr uint16_t NoticeOffset = ((9 - 1) * 80 + (35 - 1)) * 2;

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
  char resultName[80] = {};
  uint8_t clearAttr = 0x07;
  uint16_t leaveParagraphs = 0;  // 0: all of the free memory
  int leaveFiles = -1;           // -1: all of DOS's free files
  int leaveHandles = -1;         // -1: all of the child's handles
  uint16_t heldFiles[20] = {};
  unsigned heldCount = 0;
  unsigned char tail[128] = {0, 0x0D};  // the child's command line: length, text, CR
  ExecBlock block;
  unsigned char result[ScreenWords * 2 + 7 + VectorWords * 4] = {};
};

RunnerState Runner;
unsigned char* VectorsBefore() {
  return Runner.result + ScreenWords * 2 + 7;
}
unsigned char* VectorsAfter() {
  return VectorsBefore() + VectorWords * 2;
}

const unsigned char* SkipBlanks(const unsigned char* at, const unsigned char* end) {
  while (at < end && *at == ' ') ++at;
  return at;
}

const unsigned char* TakeWord(const unsigned char* at, const unsigned char* end, char* into,
                              unsigned capacity) {
  unsigned length = 0;
  while (at < end && *at != ' ' && *at != 0x0D && length + 1 < capacity) {
    into[length++] = static_cast<char>(*at++);
  }
  into[length] = '\0';
  return at;
}

uint8_t HexDigit(unsigned char ch) {
  if (ch >= '0' && ch <= '9') return static_cast<uint8_t>(ch - '0');
  if (ch >= 'A' && ch <= 'F') return static_cast<uint8_t>(ch - 'A' + 10);
  return 0;
}

// The command tail in the PSP: length at 80h, the text from 81h.
uint16_t ParseArguments() {
  unsigned char tail[128];
  DosCopyIn(tail, DosOwnSegment(), 0x80, sizeof tail / 2);
  const unsigned char* at = tail + 1;
  const unsigned char* end = at + (tail[0] < 127 ? tail[0] : 127);
  at = SkipBlanks(at, end);
  if (end - at > 4 && at[0] == '/' && at[1] == 'A') {
    Runner.clearAttr = static_cast<uint8_t>(HexDigit(at[2]) << 4 | HexDigit(at[3]));
    at = SkipBlanks(at + 4, end);
  }
  if (end - at > 2 && at[0] == '/' && at[1] == 'C') {
    RunnerRaiseCtrlC = 1;
    at = SkipBlanks(at + 2, end);
  }
  if (end - at > 6 && at[0] == '/' && at[1] == 'M') {
    for (int i = 2; i < 6; ++i) {
      Runner.leaveParagraphs = static_cast<uint16_t>(Runner.leaveParagraphs << 4 | HexDigit(at[i]));
    }
    at = SkipBlanks(at + 6, end);
  }
  if (end - at > 2 && at[0] == '/' && at[1] == 'H') {
    Runner.leaveFiles = at[2] - '0';
    at = SkipBlanks(at + 3, end);
  }
  if (end - at > 2 && at[0] == '/' && at[1] == 'D') {
    Runner.leaveHandles = at[2] - '0';
    at = SkipBlanks(at + 3, end);
  }
  uint16_t ticks = 0;
  while (at < end && *at >= '0' && *at <= '9') {
    ticks = static_cast<uint16_t>(ticks * 10 + (*at - '0'));
    ++at;
  }
  at = TakeWord(SkipBlanks(at, end), end, Runner.resultName, sizeof Runner.resultName);
  at = TakeWord(SkipBlanks(at, end), end, Runner.program, sizeof Runner.program);
  // The rest, its blank in front included, is the child's command line.
  unsigned length = 0;
  while (at < end && *at != 0x0D && length + 2 < sizeof Runner.tail) {
    Runner.tail[1 + length++] = *at++;
  }
  Runner.tail[0] = static_cast<unsigned char>(length);
  Runner.tail[1 + length] = 0x0D;
  return ticks;
}

void WriteResult(uint8_t exitCode, uint32_t ticks) {
  DosRegisters cursor;
  cursor.ax = 0x0300;
  DosInterrupt<0x10>(cursor);
  DosCopyIn(Runner.result, 0xB800, 0, ScreenWords);
  Runner.result[ScreenWords * 2] = static_cast<unsigned char>((cursor.dx & 0xFF) + 1);
  Runner.result[ScreenWords * 2 + 1] = static_cast<unsigned char>((cursor.dx >> 8) + 1);
  Runner.result[ScreenWords * 2 + 2] = exitCode;
  for (int i = 0; i < 4; ++i) {
    Runner.result[ScreenWords * 2 + 3 + i] = static_cast<unsigned char>(ticks >> (8 * i));
  }
  const char* name = Runner.resultName;
  DosDelete(name);
  const DosFileResult created = DosCreateNew(name);
  if (created.error != 0) return;
  DosWrite(created.value, Runner.result, sizeof Runner.result);
  DosClose(created.value);
}

// Takes all free memory but leaveParagraphs (function 48h; a block costs one paragraph more).
void LeaveOnlySomeMemory() {
  if (Runner.leaveParagraphs == 0) return;
  DosRegisters largest;
  largest.bx = 0xFFFF;
  largest = DosCall(0x48, largest);
  if (largest.bx <= Runner.leaveParagraphs + 1) return;
  DosRegisters take;
  take.bx = static_cast<uint16_t>(largest.bx - Runner.leaveParagraphs - 1);
  DosCall(0x48, take);
}

// Opens the child's program (read only, not inherited: open mode 80h) until DOS has no file
// left, then closes leaveFiles of them again.
void HoldFiles() {
  if (Runner.leaveFiles < 0) return;
  constexpr uint8_t ReadNotInherited = 0x80;
  while (Runner.heldCount < sizeof Runner.heldFiles / sizeof Runner.heldFiles[0]) {
    const DosFileResult opened = DosOpen(Runner.program, ReadNotInherited);
    if (opened.error != 0) break;
    Runner.heldFiles[Runner.heldCount++] = opened.value;
  }
  for (int i = 0; i < Runner.leaveFiles && Runner.heldCount > 0; ++i) {
    DosClose(Runner.heldFiles[--Runner.heldCount]);
  }
}

// Duplicates handle 1 (function 45h) until the runner's table of handles is full, then closes
// leaveHandles of the copies again; the child gets a table like it.
void HoldHandles() {
  if (Runner.leaveHandles < 0) return;
  while (Runner.heldCount < sizeof Runner.heldFiles / sizeof Runner.heldFiles[0]) {
    DosRegisters duplicate;
    duplicate.bx = 1;
    duplicate = DosCall(0x45, duplicate);
    if (duplicate.carry) break;
    Runner.heldFiles[Runner.heldCount++] = duplicate.ax;
  }
  for (int i = 0; i < Runner.leaveHandles && Runner.heldCount > 0; ++i) {
    DosClose(Runner.heldFiles[--Runner.heldCount]);
  }
}

void ReleaseFiles() {
  while (Runner.heldCount > 0) DosClose(Runner.heldFiles[--Runner.heldCount]);
}

}  // namespace

int main() {
  const uint16_t ticks = ParseArguments();
  DosRegisters mode;
  mode.ax = 0x0003;
  DosInterrupt<0x10>(mode);
  // The whole screen blank in the attribute (function 06h, scroll window up, AL = 0 all of it).
  DosRegisters clear;
  clear.ax = 0x0600;
  clear.bx = static_cast<uint16_t>(Runner.clearAttr << 8);
  clear.cx = 0x0000;
  clear.dx = 0x184F;
  DosInterrupt<0x10>(clear);

  LeaveOnlySomeMemory();
  HoldFiles();
  HoldHandles();
  const uint16_t segment = DosOwnSegment();
  Runner.block.tailOffset = DosOffset(Runner.tail);
  Runner.block.tailSegment = segment;
  Runner.block.fcb1Segment = segment;
  Runner.block.fcb2Segment = segment;

  RunnerOldTimer = DosGetVector(TimerVector);
  RunnerWatchGlyph = 'F';
  RunnerWatchOffset = NoticeOffset;
  RunnerBreakTicks = ticks;
  if (ticks != 0) DosSetHandler(TimerVector, RunnerTimerHandler);
  DosCopyIn(VectorsBefore(), 0, 0, VectorWords);
  const uint32_t started = DosTimerNow();
  const uint32_t failed = RunnerExec(Runner.program, &Runner.block);
  const uint32_t elapsed = DosTimerNow() - started;
  DosCopyIn(VectorsAfter(), 0, 0, VectorWords);
  if (ticks != 0) DosSetVector(TimerVector, RunnerOldTimer);
  ReleaseFiles();
  if (failed != 0) return 254;
  const DosRegisters child = DosCall(0x4D, DosRegisters{});
  WriteResult(static_cast<uint8_t>(child.ax & 0xFF), elapsed);
  return 0;
}
