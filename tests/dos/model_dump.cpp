// rzpatch_model_dump FILE [break] [attribute HH]: runs rzpatch in the current directory as the
// Linux build does and keeps its screen model in FILE in the layout of RZRUN.DAT: 80x25 cells of
// glyph and attribute, then the cursor's column and row. FILE is mapped and rewritten at every
// change of the model, so it holds the last screen however the process ends. The insertion pause
// takes no time here; with "break", Ctrl-Break is pressed during it. With "attribute HH" the run
// starts on a blank screen in the attribute HH (hexadecimal), as on a DOS screen left so.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "door/pipe_writer.h"
#include "patcher/patch_driver.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/ctrl_break.h"
#include "platform/process.h"
#include "platform/view_hook.h"
#include "tests/dos/run_result.h"

namespace {

// The screen and the cursor, as RZRUN.DAT begins; the exit code follows from the shell.
constexpr size_t DumpBytes = RunResultCursorRow + 1;
static_assert(RunResultCursorColumn == ConsoleRowCount * ConsoleMaxColumns * 2);

unsigned char* Dump = nullptr;
bool BreakInPause = false;

// The start-up rule of a screen that shows something: the attribute of the cell under the
// cursor, blink cleared.
void StartOnScreenIn(uint8_t attr) {
  for (auto& row : Console.Cells) {
    for (ConsoleCell& cell : row) cell = ConsoleCell{' ', attr};
  }
  Console.StartupAttr = static_cast<uint8_t>(attr & 0x7F);
  ScreenAttr = Console.StartupAttr;
}

void Keep() {
  size_t at = RunResultScreen;
  for (const auto& row : Console.Cells) {
    for (const ConsoleCell& cell : row) {
      Dump[at++] = cell.Glyph;
      Dump[at++] = cell.Attr;
    }
  }
  Dump[RunResultCursorColumn] = Console.CursorColumn;
  Dump[RunResultCursorRow] = Console.CursorRow;
}

void Pause(uint16_t) {
  if (BreakInPause) CtrlBreakPressed = 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: rzpatch_model_dump FILE [break]\n");
    return 2;
  }
  int startAttr = -1;
  for (int i = 2; i < argc; ++i) {
    if (strcmp(argv[i], "break") == 0) BreakInPause = true;
    if (strcmp(argv[i], "attribute") == 0 && i + 1 < argc) {
      startAttr = static_cast<int>(strtol(argv[++i], nullptr, 16));
    }
  }
  const int descriptor = open(argv[1], O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (descriptor < 0 || ftruncate(descriptor, DumpBytes) != 0) {
    perror(argv[1]);
    return 2;
  }
  void* mapped = mmap(nullptr, DumpBytes, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
  if (mapped == MAP_FAILED) {
    perror("mmap");
    return 2;
  }
  Dump = static_cast<unsigned char*>(mapped);
  PlatformStartup();
  if (startAttr >= 0) StartOnScreenIn(static_cast<uint8_t>(startAttr));
  Keep();
  View.Changed = Keep;
  ClockWait = Pause;
  DoorStart();
  PatchDriverRun();
}
