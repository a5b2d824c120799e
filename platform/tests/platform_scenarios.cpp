// The platform's scenarios: each drives the platform as the real tool does (start-up, console
// writes, waits, the process end) and ends its process. The tests start them as commands of
// the test program under pipes, on a pty and in a tmux pane. Hand-shake files are written whole
// and awaited; a missing argument ends the scenario with 2.
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/presenter.h"
#include "platform/process.h"
#include "platform/runtime_error.h"
#include "platform/tests/child_scene.h"
#include "platform/text_file.h"
#include "platform/video_bios.h"
#include "tests/support/scenario.h"

namespace rztest {
namespace {

// The scenario's argument at index (from 0).
const char* Arg(size_t index) {
  const std::vector<std::string>& args = ScenarioArgs();
  if (index >= args.size()) {
    std::fprintf(stderr, "platform scenario: argument %zu missing\n", index + 1);
    _exit(2);
  }
  return args[index].c_str();
}

int IntArg(size_t index) {
  return std::atoi(Arg(index));
}

void WriteText(const char* text) {
  for (; *text != '\0'; ++text) ConsoleWriteChar(static_cast<unsigned char>(*text));
}

void DrawScene() {
  for (const SceneText& item : SceneTexts) {
    ConsoleGotoXY(item.Column, item.Row);
    ScreenAttr = item.Attr;
    WriteText(item.Text);
  }
  ScreenAttr = ConsoleDefaultAttr;
  ConsoleGotoXY(SceneCursorColumn, SceneCursorRow);
}

void Touch(const char* path, const char* content) {
  // Written under a temporary name and renamed: the file never appears half written.
  char temporary[4096];
  std::snprintf(temporary, sizeof temporary, "%s.part", path);
  std::FILE* file = std::fopen(temporary, "w");
  if (file == nullptr) _exit(98);
  std::fputs(content, file);
  std::fclose(file);
  std::rename(temporary, path);
}

void AwaitFile(const char* path) {
  for (int i = 0; i < 60000; ++i) {
    if (access(path, F_OK) == 0) return;
    usleep(1000);
  }
  _exit(97);
}

long long NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// Touches DIR/readyN, then waits for DIR/goN.
void Step(const char* dir, int number) {
  char path[4096];
  std::snprintf(path, sizeof path, "%s/ready%d", dir, number);
  Touch(path, "ready\n");
  std::snprintf(path, sizeof path, "%s/go%d", dir, number);
  AwaitFile(path);
}

// CODE: "Bye", then ProcessEnd(CODE).
void Exit() {
  PlatformStartup();
  WriteText("Bye");
  ProcessEnd(IntArg(0));
}
RZ_SCENARIO(Exit);

// OP CODE PLACE: "Line" at (5,3), a line end, a pending error of CODE at PLACE, then the one
// console operation OP (char, lineend, goto, clear, eol, mode, or end for the process end).
void Error() {
  PlatformStartup();
  ConsoleGotoXY(5, 3);
  WriteText("Line");
  ConsoleWriteLineEnd();
  RuntimeErrorRaise(static_cast<uint16_t>(IntArg(1)), Arg(2));
  RuntimeErrorRaise(2, "a later failure");
  const char* op = Arg(0);
  if (std::strcmp(op, "char") == 0) ConsoleWriteChar('Z');
  if (std::strcmp(op, "lineend") == 0) ConsoleWriteLineEnd();
  if (std::strcmp(op, "goto") == 0) ConsoleGotoXY(40, 10);
  if (std::strcmp(op, "clear") == 0) ConsoleClearScreen();
  if (std::strcmp(op, "eol") == 0) ConsoleClearToEol();
  if (std::strcmp(op, "mode") == 0) ConsoleSelectMode(3);
  if (std::strcmp(op, "end") == 0) ProcessEnd(0);
  // Not reported by the operation: make the test see it.
  RuntimeErrorClear();
  WriteText("not reported");
  ProcessEnd(0);
}
RZ_SCENARIO(Error);

// READY WAITED MS: "Hello", READY appears, a real wait of MS ms (its length goes into WAITED),
// then "After"; for the signals that come during a wait.
void Wait() {
  PlatformStartup();
  ClockWait = ClockSleep;
  WriteText("Hello");
  Touch(Arg(0), "ready\n");
  const long long start = NowMs();
  ConsoleDelay(static_cast<uint16_t>(IntArg(2)));
  char waited[32];
  std::snprintf(waited, sizeof waited, "%lld\n", NowMs() - start);
  Touch(Arg(1), waited);
  WriteText("After");
  ProcessEnd(0);
}
RZ_SCENARIO(Wait);

// FIFO: "Copying", a frame, "!" right after it, then 4 MiB written into FIFO with no console
// output meanwhile.
void LongWrite() {
  static TextFile output;
  static const unsigned char Filler[65536] = {};
  PlatformStartup();
  WriteText("Copying");
  PresenterFlush();
  WriteText("!");  // right after a frame, so it waits for the next one
  TextCreate(output, Arg(0));
  for (int i = 0; i < 64; ++i) TextWrite(output, Filler, sizeof Filler);
  TextClose(output);
  ProcessEnd(0);
}
RZ_SCENARIO(LongWrite);

// READY GO EXIT: the shared scene, READY appears, ends with EXIT once GO appears.
void Draw() {
  PlatformStartup();
  DrawScene();
  PresenterFlush();
  Touch(Arg(0), "ready\n");
  AwaitFile(Arg(1));
  ProcessEnd(IntArg(2));
}
RZ_SCENARIO(Draw);

// COUNT ELAPSED: COUNT spinner steps at (31,9); ELAPSED gets their milliseconds.
void Spin() {
  static const unsigned char SpinnerChars[4] = {'/', 0xC4, '\\', 0xB3};
  PlatformStartup();
  ConsoleClearScreen();
  WriteText("Spinning [ ]");
  const long count = std::atol(Arg(0));
  const long long start = NowMs();
  for (long i = 0; i < count; ++i) {
    ConsoleGotoXY(31, 9);
    ConsoleWriteChar(SpinnerChars[i & 3]);
  }
  char elapsed[32];
  std::snprintf(elapsed, sizeof elapsed, "%lld\n", NowMs() - start);
  Touch(Arg(1), elapsed);
  ConsoleGotoXY(1, 15);
  ProcessEnd(0);
}
RZ_SCENARIO(Spin);

// All 256 bytes straight into rows 1-4, the cursor hidden.
void Glyphs() {
  PlatformStartup();
  for (int code = 0; code < 256; ++code) {
    Console.Cells[code / 64][code % 64] = ConsoleCell{static_cast<unsigned char>(code), 0x07};
  }
  ConsoleGotoXY(1, 6);
  VideoSetCursorShape(0x2607);
  ProcessEnd(0);
}
RZ_SCENARIO(Glyphs);

// DIR: the scene, then in steps, each shown, DIR/readyN touched and DIR/goN awaited: 1 as
// drawn, 2 after a change (a frame for a host resized meanwhile), 3 the cursor hidden, 4 shown
// again.
void Cursor() {
  PlatformStartup();
  const char* dir = Arg(0);
  DrawScene();
  PresenterFlush();
  Step(dir, 1);
  ConsoleGotoXY(SceneCursorColumn, SceneCursorRow);
  PresenterFlush();
  Step(dir, 2);
  VideoSetCursorShape(0x2607);
  Step(dir, 3);
  VideoSetCursorShape(0x0607);
  PresenterFlush();
  Step(dir, 4);
  ProcessEnd(0);
}
RZ_SCENARIO(Cursor);

// ROUNDS: that many whole screens (child_scene.h's frames), each put straight into the model,
// told once and shown: the presenter sees one change per screen.
void Frames() {
  PlatformStartup();
  const int rounds = IntArg(0);
  for (int round = 0; round < rounds; ++round) {
    for (int row = 1; row <= ConsoleRowCount; ++row) {
      for (int column = 1; column <= ConsoleMaxColumns; ++column) {
        Console.Cells[row - 1][column - 1] =
            ConsoleCell{FrameGlyph(round, row, column), FrameAttr(round, row, column)};
      }
    }
    ConsoleNoteChange();
    PresenterFlush();
  }
  ProcessEnd(0);
}
RZ_SCENARIO(Frames);

// N: N bells, then "Rang".
void Bell() {
  PlatformStartup();
  for (int i = IntArg(0); i > 0; --i) ConsoleWriteChar(7);
  WriteText("Rang");
  ProcessEnd(0);
}
RZ_SCENARIO(Bell);

}  // namespace
}  // namespace rztest
