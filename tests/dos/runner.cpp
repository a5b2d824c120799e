// RZRUN.COM, the DOS side of the DOSBox tests: "RZRUN.COM [options] n RESULT PROGRAM [ARGS]"
// clears the screen (80x25 colour text), runs PROGRAM with ARGUMENTS as a child in the current
// directory, and writes the file RESULT: the 4,000 bytes of the text screen (glyph, attribute per
// cell), the cursor's column and row (1-based), the child's exit code and how long the child ran,
// in counts of the timer chip (1,193,182 a second), as four bytes, low first; then the interrupt
// table (256 vectors of offset and segment) as it was just before the child started and as the
// child left it; then what the options watched (RunnerExtra below). It presses Ctrl-Break n timer
// ticks (of 55 ms) after the screen shows rzpatch's notice "Found! Now Inserting Code", which stays
// during the insertion pause; n = 0 never. Options, in any order:
//   /Ahh   clear in the attribute hh (hexadecimal)
//   /C     the Ctrl-C that DOS reports through int 23h instead of Ctrl-Break
//   /K     types the keys "a", Ctrl-C, "b" into the BIOS keyboard buffer instead; with n = 0
//          before the child starts
//   /S     counts the n ticks from the copy's first spinner, not from the notice
//   /Mhhhh only hhhh paragraphs (hexadecimal) of free memory are left for the child
//   /Hd    only d of DOS's free files are left for the child; /Dd only d free handles
//   /Vhh   the child starts in video mode hh, the screen as that mode leaves it
//   /Fhh,c,eee  the c-th int 21h call with AH = hh fails with the DOS error eee (decimal); from
//          150 on as a disk fault: int 24h is called with that fault first, then error 83;
//          000 lets a read (3Fh) succeed with the lowest bit of its first byte flipped
//   /R     the disk fault of /F is asked again and again, whatever int 24h answers
//   /P     watches the BIOS wait (int 15h, 86h): its length, the notice, the temporary's name
#include <cstddef>
#include <cstdint>

#include "platform/dos/dos_file.h"
#include "platform/dos/interrupts.h"
#include "tests/dos/run_result.h"

// What the options watched, behind the exit code and the run's length in RESULT.
struct [[gnu::packed]] RunnerExtra {
  uint8_t ModeAfter = 0;      // the video mode the child left (int 10h, 0Fh)
  uint16_t KeysLeft[8] = {};  // the BIOS keyboard buffer after the child, 0 after the last
  uint8_t FaultsRaised = 0;   // calls failed by /F
  uint8_t Waits = 0;          // BIOS waits (int 15h, 86h) seen by /P
  uint32_t WaitAsked = 0;     // the first one's CX:DX in microseconds
  uint32_t WaitBegan = 0;     // its start and end in timer-chip counts from the child's start
  uint32_t WaitEnded = 0;
  uint8_t NoticeAtBegin = 0;  // the notice on the screen at its start and at its end
  uint8_t NoticeAtEnd = 0;
  char Temporaries[3][13] = {};  // the first RZTMP*.* names the directory held then
};

static_assert(RunResultCursorColumn == 80 * 25 * 2 &&
              RunResultCounts + 4 == RunResultVectorsBefore);
static_assert(RunResultVectorsAfter - RunResultVectorsBefore == 256 * 4 &&
              RunResultExtra - RunResultVectorsAfter == 256 * 4);
static_assert(offsetof(RunnerExtra, ModeAfter) == RunExtraModeAfter &&
              offsetof(RunnerExtra, KeysLeft) == RunExtraKeysLeft &&
              offsetof(RunnerExtra, FaultsRaised) == RunExtraFaultsRaised &&
              offsetof(RunnerExtra, Waits) == RunExtraWaits &&
              offsetof(RunnerExtra, WaitAsked) == RunExtraWaitAsked &&
              offsetof(RunnerExtra, WaitBegan) == RunExtraWaitBegan &&
              offsetof(RunnerExtra, WaitEnded) == RunExtraWaitEnded &&
              offsetof(RunnerExtra, NoticeAtBegin) == RunExtraNoticeAtBegin &&
              offsetof(RunnerExtra, NoticeAtEnd) == RunExtraNoticeAtEnd &&
              offsetof(RunnerExtra, Temporaries) == RunExtraTemporaries);

extern "C" {
uint32_t RunnerExec(const char* path, void* parameterBlock);
void RunnerTimerHandler();
void RunnerDosHandler();
void RunnerWaitHandler();
void RunnerWaitBegins();
void RunnerWaitEnds();
extern volatile uint16_t RunnerBreakTicks;
extern uint8_t RunnerWatchGlyph;
extern uint8_t RunnerRaiseCtrlC;
extern uint8_t RunnerTypeKeys;
extern uint16_t RunnerWatchOffset;
extern DosVector RunnerOldTimer;
extern DosVector RunnerOldDos;
extern DosVector RunnerOldWait;
extern uint8_t RunnerFailFunction;
extern uint8_t RunnerFailCountdown;
extern uint16_t RunnerFailError;
extern uint8_t RunnerFailFired;
extern uint8_t RunnerFailForever;
extern uint16_t RunnerWaitCx;
extern uint16_t RunnerWaitDx;
}

namespace {

constexpr uint16_t ScreenWords = 80 * 25;
constexpr uint16_t VectorWords = 256 * 2;
constexpr uint8_t TimerVector = 0x1C;
constexpr uint8_t DosVectorNumber = 0x21;
constexpr uint8_t WaitVector = 0x15;
// The F of "Found!" in column 35 of row 9; the "[" before the spinner in column 30 of row 9.
constexpr uint16_t NoticeOffset = ((9 - 1) * 80 + (35 - 1)) * 2;
constexpr uint16_t SpinnerOffset = ((9 - 1) * 80 + (30 - 1)) * 2;

struct [[gnu::packed]] ExecBlock {
  uint16_t Environment = 0;  // the parent's
  uint16_t TailOffset = 0;
  uint16_t TailSegment = 0;
  uint16_t Fcb1Offset = 0x5C;
  uint16_t Fcb1Segment = 0;
  uint16_t Fcb2Offset = 0x6C;
  uint16_t Fcb2Segment = 0;
};

struct RunnerState {
  char Program[80] = {};
  char ResultName[80] = {};
  uint8_t ClearAttr = 0x07;
  uint8_t Mode = 0x03;
  bool WatchWait = false;
  uint32_t Started = 0;
  uint16_t LeaveParagraphs = 0;  // 0: all of the free memory
  int LeaveFiles = -1;           // -1: all of DOS's free files
  int LeaveHandles = -1;         // -1: all of the child's handles
  uint16_t HeldFiles[20] = {};
  unsigned HeldCount = 0;
  unsigned char Tail[128] = {0, 0x0D};  // the child's command line: length, text, CR
  ExecBlock Block;
  unsigned char Result[RunResultExtra] = {};
  RunnerExtra Extra;
  unsigned char FindBuffer[43] = {};  // the DTA of the find in the wait watch
};

RunnerState Runner;
unsigned char* VectorsBefore() {
  return Runner.Result + RunResultVectorsBefore;
}
unsigned char* VectorsAfter() {
  return Runner.Result + RunResultVectorsAfter;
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
  while (end - at >= 2 && at[0] == '/') {
    const unsigned char option = at[1];
    at += 2;
    if (option == 'A' && end - at >= 2) {
      Runner.ClearAttr = static_cast<uint8_t>(HexDigit(at[0]) << 4 | HexDigit(at[1]));
      at += 2;
    } else if (option == 'V' && end - at >= 2) {
      Runner.Mode = static_cast<uint8_t>(HexDigit(at[0]) << 4 | HexDigit(at[1]));
      at += 2;
    } else if (option == 'C') {
      RunnerRaiseCtrlC = 1;
    } else if (option == 'K') {
      RunnerTypeKeys = 1;
    } else if (option == 'S') {
      RunnerWatchGlyph = '[';
      RunnerWatchOffset = SpinnerOffset;
    } else if (option == 'P') {
      Runner.WatchWait = true;
    } else if (option == 'M' && end - at >= 4) {
      for (int i = 0; i < 4; ++i) {
        Runner.LeaveParagraphs =
            static_cast<uint16_t>(Runner.LeaveParagraphs << 4 | HexDigit(at[i]));
      }
      at += 4;
    } else if (option == 'H' && end - at >= 1) {
      Runner.LeaveFiles = at[0] - '0';
      at += 1;
    } else if (option == 'D' && end - at >= 1) {
      Runner.LeaveHandles = at[0] - '0';
      at += 1;
    } else if (option == 'R') {
      RunnerFailForever = 1;
    } else if (option == 'F' && end - at >= 8) {
      // hh,c,eee
      RunnerFailFunction = static_cast<uint8_t>(HexDigit(at[0]) << 4 | HexDigit(at[1]));
      RunnerFailCountdown = static_cast<uint8_t>(at[3] - '0');
      RunnerFailError =
          static_cast<uint16_t>((at[5] - '0') * 100 + (at[6] - '0') * 10 + (at[7] - '0'));
      at += 8;
    }
    at = SkipBlanks(at, end);
  }
  uint16_t ticks = 0;
  while (at < end && *at >= '0' && *at <= '9') {
    ticks = static_cast<uint16_t>(ticks * 10 + (*at - '0'));
    ++at;
  }
  at = TakeWord(SkipBlanks(at, end), end, Runner.ResultName, sizeof Runner.ResultName);
  at = TakeWord(SkipBlanks(at, end), end, Runner.Program, sizeof Runner.Program);
  // The rest, its blank in front included, is the child's command line.
  unsigned length = 0;
  while (at < end && *at != 0x0D && length + 2 < sizeof Runner.Tail) {
    Runner.Tail[1 + length++] = *at++;
  }
  Runner.Tail[0] = static_cast<unsigned char>(length);
  Runner.Tail[1 + length] = 0x0D;
  return ticks;
}

void WriteResult(uint8_t exitCode, uint32_t ticks) {
  DosRegisters cursor;
  cursor.Ax = 0x0300;
  DosInterrupt<0x10>(cursor);
  DosCopyIn(Runner.Result + RunResultScreen, 0xB800, 0, ScreenWords);
  Runner.Result[RunResultCursorColumn] = static_cast<unsigned char>((cursor.Dx & 0xFF) + 1);
  Runner.Result[RunResultCursorRow] = static_cast<unsigned char>((cursor.Dx >> 8) + 1);
  Runner.Result[RunResultExitCode] = exitCode;
  for (unsigned i = 0; i < 4; ++i) {
    Runner.Result[RunResultCounts + i] = static_cast<unsigned char>(ticks >> (8 * i));
  }
  const char* name = Runner.ResultName;
  DosDelete(name);
  const DosFileResult created = DosCreateNew(name);
  if (created.Error != 0) return;
  DosWrite(created.Value, Runner.Result, sizeof Runner.Result);
  DosWrite(created.Value, &Runner.Extra, sizeof Runner.Extra);
  DosClose(created.Value);
}

// Takes all free memory but LeaveParagraphs (function 48h; a block costs one paragraph more).
void LeaveOnlySomeMemory() {
  if (Runner.LeaveParagraphs == 0) return;
  DosRegisters largest;
  largest.Bx = 0xFFFF;
  largest = DosCall(0x48, largest);
  if (largest.Bx <= Runner.LeaveParagraphs + 1) return;
  DosRegisters take;
  take.Bx = static_cast<uint16_t>(largest.Bx - Runner.LeaveParagraphs - 1);
  DosCall(0x48, take);
}

// Opens the child's program (read only, not inherited: open mode 80h) until DOS has no file
// left, then closes LeaveFiles of them again.
void HoldFiles() {
  if (Runner.LeaveFiles < 0) return;
  constexpr uint8_t ReadNotInherited = 0x80;
  while (Runner.HeldCount < sizeof Runner.HeldFiles / sizeof Runner.HeldFiles[0]) {
    const DosFileResult opened = DosOpen(Runner.Program, ReadNotInherited);
    if (opened.Error != 0) break;
    Runner.HeldFiles[Runner.HeldCount++] = opened.Value;
  }
  for (int i = 0; i < Runner.LeaveFiles && Runner.HeldCount > 0; ++i) {
    DosClose(Runner.HeldFiles[--Runner.HeldCount]);
  }
}

// Duplicates handle 1 (function 45h) until the runner's table of handles is full, then closes
// LeaveHandles of the copies again; the child gets a table like it.
void HoldHandles() {
  if (Runner.LeaveHandles < 0) return;
  while (Runner.HeldCount < sizeof Runner.HeldFiles / sizeof Runner.HeldFiles[0]) {
    DosRegisters duplicate;
    duplicate.Bx = 1;
    duplicate = DosCall(0x45, duplicate);
    if (duplicate.Carry) break;
    Runner.HeldFiles[Runner.HeldCount++] = duplicate.Ax;
  }
  for (int i = 0; i < Runner.LeaveHandles && Runner.HeldCount > 0; ++i) {
    DosClose(Runner.HeldFiles[--Runner.HeldCount]);
  }
}

void ReleaseFiles() {
  while (Runner.HeldCount > 0) DosClose(Runner.HeldFiles[--Runner.HeldCount]);
}

// "a", Ctrl-C, "b" into the keyboard buffer (int 16h, 05h), as the timer hook types them.
void TypeKeys() {
  static const uint16_t keys[] = {0x1E61, 0x2E03, 0x3062};
  for (const uint16_t key : keys) {
    DosRegisters store;
    store.Ax = 0x0500;
    store.Cx = key;
    DosInterrupt<0x16>(store);
  }
}

// The keys the child left in the BIOS keyboard buffer, taken out (function 01h tests, 00h takes).
void TakeKeysLeft() {
  for (int i = 0; i < 8; ++i) {
    DosRegisters test;
    test.Ax = 0x0100;
    asm volatile("int $0x16" : "+a"(test.Ax), "=@ccz"(test.Carry) : : "memory", "cc");
    if (test.Carry) return;  // ZF: none waiting
    DosRegisters take;
    take.Ax = 0x0000;
    DosInterrupt<0x16>(take);
    Runner.Extra.KeysLeft[i] = take.Ax;
  }
}

bool NoticeShown() {
  return static_cast<uint8_t>(DosPeekWord(0xB800, NoticeOffset)) == 'F';
}

uint32_t SinceStart() {
  return DosTimerNow() - Runner.Started;
}

// The disk transfer address (function 2Fh: ES:BX), set by 1Ah (DS:DX).
DosVector GetTransferAddress() {
  DosVector address;
  asm volatile("pushw %%es\n\tmovb $0x2f, %%ah\n\tint $0x21\n\tmovw %%es, %%dx\n\tpopw %%es"
               : "=b"(address.Offset), "=d"(address.Segment)
               :
               : "ax", "memory", "cc");
  return address;
}

void SetTransferAddress(DosVector address) {
  asm volatile("pushw %%ds\n\tmovw %[segment], %%ds\n\tmovb $0x1a, %%ah\n\tint $0x21\n\tpopw %%ds"
               :
               : "d"(address.Offset), [segment] "r"(address.Segment)
               : "ax", "memory", "cc");
}

// The entries of the child's directory named RZTMP*.* (functions 4Eh, 4Fh), of any kind.
void NoteTemporaries() {
  const DosVector childs = GetTransferAddress();
  SetTransferAddress(DosVector{DosOffset(Runner.FindBuffer), DosOwnSegment()});
  static const char pattern[] = "RZTMP*.*";
  DosRegisters find;
  find.Cx = 0x16;  // hidden, system and directories too
  find.Dx = DosOffset(pattern);
  uint8_t function = 0x4E;
  for (int n = 0; n < 3; ++n) {
    if (DosCall(function, find).Carry) break;
    function = 0x4F;
    for (int i = 0; i < 12; ++i) {
      Runner.Extra.Temporaries[n][i] = static_cast<char>(Runner.FindBuffer[0x1E + i]);
    }
  }
  SetTransferAddress(childs);
}

}  // namespace

// Called by RunnerWaitHandler on our own stack, before and after the BIOS waits.
extern "C" void RunnerWaitBegins() {
  RunnerExtra& extra = Runner.Extra;
  if (extra.Waits++ != 0) return;
  extra.WaitAsked = static_cast<uint32_t>(RunnerWaitCx) << 16 | RunnerWaitDx;
  extra.NoticeAtBegin = NoticeShown();
  NoteTemporaries();
  extra.WaitBegan = SinceStart();
}

extern "C" void RunnerWaitEnds() {
  RunnerExtra& extra = Runner.Extra;
  if (extra.Waits != 1) return;
  extra.WaitEnded = SinceStart();
  extra.NoticeAtEnd = NoticeShown();
}

// The timer chip's channel 0 as a rate generator (mode 2) of the same 18.2 Hz, or as the BIOS
// leaves it (mode 3, square wave). In mode 3 the count runs down twice a tick, so only mode 2
// makes the count between ticks a time.
void TimerMode(uint8_t mode) {
  auto command = static_cast<uint8_t>(0x30 | mode << 1);  // channel 0, low then high byte
  asm volatile(
      "cli\n\toutb %%al, $0x43\n\tmovb $0, %%al\n\toutb %%al, $0x40\n\t"
      "outb %%al, $0x40\n\tsti"
      : "+a"(command)
      :
      : "memory");
}

int main() {
  const uint16_t ticks = ParseArguments();
  TimerMode(2);
  DosRegisters mode;
  mode.Ax = Runner.Mode;
  DosInterrupt<0x10>(mode);
  // The whole screen blank in the attribute (function 06h, scroll window up, AL = 0 all of it).
  DosRegisters clear;
  clear.Ax = 0x0600;
  clear.Bx = static_cast<uint16_t>(Runner.ClearAttr << 8);
  clear.Cx = 0x0000;
  clear.Dx = 0x184F;
  if (Runner.Mode == 0x03) DosInterrupt<0x10>(clear);

  LeaveOnlySomeMemory();
  HoldFiles();
  HoldHandles();
  const uint16_t segment = DosOwnSegment();
  Runner.Block.TailOffset = DosOffset(Runner.Tail);
  Runner.Block.TailSegment = segment;
  Runner.Block.Fcb1Segment = segment;
  Runner.Block.Fcb2Segment = segment;

  RunnerOldTimer = DosGetVector(TimerVector);
  RunnerBreakTicks = ticks;
  if (ticks != 0) DosSetHandler(TimerVector, RunnerTimerHandler);
  if (ticks == 0 && RunnerTypeKeys != 0) TypeKeys();
  RunnerOldWait = DosGetVector(WaitVector);
  if (Runner.WatchWait) DosSetHandler(WaitVector, RunnerWaitHandler);
  const bool faults = RunnerFailCountdown != 0;
  RunnerOldDos = DosGetVector(DosVectorNumber);
  if (faults) DosSetHandler(DosVectorNumber, RunnerDosHandler);
  DosCopyIn(VectorsBefore(), 0, 0, VectorWords);
  Runner.Started = DosTimerNow();
  const uint32_t failed = RunnerExec(Runner.Program, &Runner.Block);
  const uint32_t elapsed = DosTimerNow() - Runner.Started;
  DosCopyIn(VectorsAfter(), 0, 0, VectorWords);
  if (faults) DosSetVector(DosVectorNumber, RunnerOldDos);
  if (Runner.WatchWait) DosSetVector(WaitVector, RunnerOldWait);
  if (ticks != 0) DosSetVector(TimerVector, RunnerOldTimer);
  ReleaseFiles();
  TakeKeysLeft();
  Runner.Extra.FaultsRaised = RunnerFailFired;
  DosRegisters current;
  current.Ax = 0x0F00;
  DosInterrupt<0x10>(current);
  Runner.Extra.ModeAfter = static_cast<uint8_t>(current.Ax & 0x7F);
  TimerMode(3);
  if (failed != 0) return 254;
  const DosRegisters child = DosCall(0x4D, DosRegisters{});
  WriteResult(static_cast<uint8_t>(child.Ax & 0xFF), elapsed);
  return 0;
}
