#pragma once
// The fatal error scenarios end their process, so each runs in a child of the test: the records
// of the recording driver and clock, and the screen at the last wait, are kept in memory the
// child shares with the test. Starting the child and sharing the memory are the host's
// (fatal_child_posix.h, fatal_child_windows.h).
#include <cstddef>
#include <cstdlib>
#include <string>

#include "door_fixture.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/view_hook.h"
#include "tests/support/child_exit.h"

namespace rztest {

struct SharedRecords {
  PortRecord port;
  WaitRecord waits;
  ConsoleModel lastWait;      // the screen at the last wait; after it only the cursor moves
  ConsoleModel atEnd;         // the screen after its last change, as the process ended
  long pollsBeforeDrop = -1;  // for a scenario that drops the carrier after so many polls
};

inline SharedRecords* Shared = nullptr;

// A scenario by name, so that a child started afresh can find it.
struct Scenario {
  const char* name;
  void (*run)();
};

struct ScenarioEnd {
  bool exited = false;
  int exitCode = -1;
  std::string output;  // the final screen the process printed
};

inline void CopyScreen(uint16_t) {
  Shared->lastWait = Console;
}

inline void CopyScreenAtEnd() {
  Shared->atEnd = Console;
}

// The child's part, with its standard output already where the test reads it.
[[noreturn]] inline void ScenarioChildRun(const Scenario& scenario) {
  PlatformStartup();
  ResetDoorWorld(Shared->port, Shared->waits);
  OnWait = CopyScreen;
  View.changed = CopyScreenAtEnd;  // the child's output is no terminal: no presenter hook to keep
  scenario.run();
  std::_Exit(ChildReturned);
}

}  // namespace rztest

#ifdef _WIN32
#include "door/tests/fatal_child_windows.h"
#else
#include "door/tests/fatal_child_posix.h"
#endif
