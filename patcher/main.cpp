// rzpatch: run in the board's directory; arguments are ignored.
#include "ansi/ansi_parser.h"
#include "patcher/patch_driver.h"
#include "platform/process.h"

int main() {
  PlatformStartup();
  AnsiReset();
  PatchDriverRun();
}
