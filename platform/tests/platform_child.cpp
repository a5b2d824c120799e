// A test-only program that drives the platform as the real tool does: start-up, console
// writes, waits and the process end. The tests run it under pipes, ptys and tmux.
//
//   exit CODE                "Bye", then ProcessEnd(CODE)
//   error OP CODE PLACE      "Line" at (5,3), a line end, a pending error, then one console
//                            operation (or the end)
//   sigint READY WAITED MS   "Hello", READY appears, a real wait of MS ms (its length goes
//                            into WAITED), then "After"
//   draw READY GO EXIT       the shared scene, READY appears, ends with EXIT once GO appears
//   spin COUNT ELAPSED       COUNT spinner steps at (31,9); ELAPSED gets the milliseconds
//   glyphs                   all 256 bytes straight into rows 1-4, cursor hidden
//   cursor DIR               the scene, then in steps, each shown and DIR/readyN touched, then
//                            DIR/goN awaited: 1 as drawn, 2 after a change (a frame for a host
//                            resized meanwhile), 3 the cursor hidden, 4 shown again
//   bell N                   N bells, then "Rang"
//   longwrite FIFO           "Copying", a frame, "!", then 4 MiB written into FIFO
//   frames N                 N whole screens, each put into the model at once and shown
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/presenter.h"
#include "platform/process.h"
#include "platform/runtime_error.h"
#include "platform/tests/child_scene.h"
#include "platform/text_file.h"
#include "platform/video_bios.h"

namespace {

void WriteText(const char* text) {
  for (; *text != '\0'; ++text) ConsoleWriteChar(static_cast<unsigned char>(*text));
}

void DrawScene() {
  for (const rztest::SceneText& item : rztest::SceneTexts) {
    ConsoleGotoXY(item.column, item.row);
    ScreenAttr = item.attr;
    WriteText(item.text);
  }
  ScreenAttr = ConsoleDefaultAttr;
  ConsoleGotoXY(rztest::SceneCursorColumn, rztest::SceneCursorRow);
}

void Touch(const char* path, const char* content) {
  // Written under a temporary name and renamed: the file never appears half written.
  char temporary[4096];
  snprintf(temporary, sizeof temporary, "%s.part", path);
  FILE* file = fopen(temporary, "w");
  if (file == nullptr) _exit(98);
  fputs(content, file);
  fclose(file);
  rename(temporary, path);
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
  snprintf(path, sizeof path, "%s/ready%d", dir, number);
  Touch(path, "ready\n");
  snprintf(path, sizeof path, "%s/go%d", dir, number);
  AwaitFile(path);
}

int Usage() {
  fputs("usage: platform_child exit|error|sigint|draw|spin|glyphs|cursor|bell ...\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const char* mode = argv[1];
  PlatformStartup();

  if (strcmp(mode, "exit") == 0 && argc == 3) {
    WriteText("Bye");
    ProcessEnd(atoi(argv[2]));
  }
  if (strcmp(mode, "error") == 0 && argc == 5) {
    ConsoleGotoXY(5, 3);
    WriteText("Line");
    ConsoleWriteLineEnd();
    RuntimeErrorRaise(static_cast<uint16_t>(atoi(argv[3])), argv[4]);
    RuntimeErrorRaise(2, "a later failure");
    const char* op = argv[2];
    if (strcmp(op, "char") == 0) ConsoleWriteChar('Z');
    if (strcmp(op, "lineend") == 0) ConsoleWriteLineEnd();
    if (strcmp(op, "goto") == 0) ConsoleGotoXY(40, 10);
    if (strcmp(op, "clear") == 0) ConsoleClearScreen();
    if (strcmp(op, "eol") == 0) ConsoleClearToEol();
    if (strcmp(op, "mode") == 0) ConsoleSelectMode(3);
    if (strcmp(op, "end") == 0) ProcessEnd(0);
    // Not reported by the operation: make the test see it.
    RuntimeErrorClear();
    WriteText("not reported");
    ProcessEnd(0);
  }
  if (strcmp(mode, "sigint") == 0 && argc == 5) {
    ClockWait = ClockSleep;
    WriteText("Hello");
    Touch(argv[2], "ready\n");
    long long start = NowMs();
    ConsoleDelay(static_cast<uint16_t>(atoi(argv[4])));
    char waited[32];
    snprintf(waited, sizeof waited, "%lld\n", NowMs() - start);
    Touch(argv[3], waited);
    WriteText("After");
    ProcessEnd(0);
  }
  if (strcmp(mode, "longwrite") == 0 && argc == 3) {
    static TextFile output;
    static const unsigned char Filler[65536] = {};
    WriteText("Copying");
    PresenterFlush();
    WriteText("!");  // right after a frame, so it waits for the next one
    TextCreate(output, argv[2]);
    // Long file work, no console output.
    for (int i = 0; i < 64; ++i) TextWrite(output, Filler, sizeof Filler);
    TextClose(output);
    ProcessEnd(0);
  }
  if (strcmp(mode, "draw") == 0 && argc == 5) {
    DrawScene();
    PresenterFlush();
    Touch(argv[2], "ready\n");
    AwaitFile(argv[3]);
    ProcessEnd(atoi(argv[4]));
  }
  if (strcmp(mode, "spin") == 0 && argc == 4) {
    static const unsigned char SpinnerChars[4] = {'/', 0xC4, '\\', 0xB3};
    ConsoleClearScreen();
    WriteText("Spinning [ ]");
    long count = atol(argv[2]);
    long long start = NowMs();
    for (long i = 0; i < count; ++i) {
      ConsoleGotoXY(31, 9);
      ConsoleWriteChar(SpinnerChars[i & 3]);
    }
    char elapsed[32];
    snprintf(elapsed, sizeof elapsed, "%lld\n", NowMs() - start);
    Touch(argv[3], elapsed);
    ConsoleGotoXY(1, 15);
    ProcessEnd(0);
  }
  if (strcmp(mode, "glyphs") == 0 && argc == 2) {
    for (int code = 0; code < 256; ++code) {
      Console.cells[code / 64][code % 64] = ConsoleCell{static_cast<unsigned char>(code), 0x07};
    }
    ConsoleGotoXY(1, 6);
    VideoSetCursorShape(0x2607);
    ProcessEnd(0);
  }
  if (strcmp(mode, "cursor") == 0 && argc == 3) {
    DrawScene();
    PresenterFlush();
    Step(argv[2], 1);
    ConsoleGotoXY(rztest::SceneCursorColumn, rztest::SceneCursorRow);
    PresenterFlush();
    Step(argv[2], 2);
    VideoSetCursorShape(0x2607);
    Step(argv[2], 3);
    VideoSetCursorShape(0x0607);
    PresenterFlush();
    Step(argv[2], 4);
    ProcessEnd(0);
  }
  if (strcmp(mode, "frames") == 0 && argc == 3) {
    // Straight into the model and told once: the presenter sees one change per screen.
    for (int round = 0; round < atoi(argv[2]); ++round) {
      for (int row = 1; row <= ConsoleRowCount; ++row) {
        for (int column = 1; column <= ConsoleMaxColumns; ++column) {
          Console.cells[row - 1][column - 1] = ConsoleCell{rztest::FrameGlyph(round, row, column),
                                                           rztest::FrameAttr(round, row, column)};
        }
      }
      ConsoleNoteChange();
      PresenterFlush();
    }
    ProcessEnd(0);
  }
  if (strcmp(mode, "bell") == 0 && argc == 3) {
    for (int i = atoi(argv[2]); i > 0; --i) ConsoleWriteChar(7);
    WriteText("Rang");
    ProcessEnd(0);
  }
  return Usage();
}
