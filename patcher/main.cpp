// rzpatch: run in the board's directory. A request for the usage or the version is answered
// before anything is set up; every other argument is ignored.
#include "door/pipe_writer.h"
#include "patcher/command_line.h"
#include "patcher/patch_driver.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  const CommandRequest request = CommandLineRequest(argc, argv);
  if (request != CommandRequest::Run) {
    CommandLineAnswer(request);
    return 0;
  }
  PlatformStartup();
  DoorStart();
  PatchDriverRun();
}
