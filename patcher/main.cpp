// rzpatch: run in the board's directory; arguments are ignored.
#include "door/pipe_writer.h"
#include "patcher/patch_driver.h"
#include "platform/process.h"

int main() {
  PlatformStartup();
  DoorStart();
  PatchDriverRun();
}
