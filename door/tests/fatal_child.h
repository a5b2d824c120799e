#pragma once
// The fatal error scenarios end their process, so each runs in a child of the test as a named
// scenario: the records of the recording driver and clock, and the screen at the last wait,
// are kept in the memory the child shares with the test.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>

#include "door_fixture.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/view_hook.h"
#include "tests/support/scenario.h"

namespace rztest {

struct SharedRecords {
  PortRecord Port;
  WaitRecord Waits;
  ConsoleModel LastWait;      // the screen at the last wait; after it only the cursor moves
  ConsoleModel AtEnd;         // the screen after its last change, as the process ended
  long PollsBeforeDrop = -1;  // for a scenario that drops the carrier after so many polls
};

inline SharedRecords* Shared = nullptr;

struct ScenarioEnd {
  bool Exited = false;
  int ExitCode = -1;
  std::string Output;  // the final screen the process printed
};

inline void CopyScreen(uint16_t) {
  Shared->LastWait = Console;
}

inline void CopyScreenAtEnd() {
  Shared->AtEnd = Console;
}

// The records, in the shared memory; nullptr if it cannot be made.
inline SharedRecords* MapSharedRecords() {
  void* memory = ScenarioSharedMemory(sizeof(SharedRecords));
  return memory == nullptr ? nullptr : new (memory) SharedRecords;
}

// The child's part around the scenario's own, with its standard output already where the test
// reads it.
template <void (*Body)()>
void FatalScenario() {
  Shared = static_cast<SharedRecords*>(ScenarioSharedMemory(sizeof(SharedRecords)));
  if (Shared == nullptr) std::_Exit(ScenarioNoSharedMemory);
  PlatformStartup();
  ResetDoorWorld(Shared->Port, Shared->Waits);
  OnWait = CopyScreen;
  View.Changed = CopyScreenAtEnd;  // the child's output is no terminal: no presenter hook to keep
  Body();
}

// Registers the scenario function under its own name.
#define RZ_FATAL_SCENARIO(function)                  \
  [[maybe_unused]] const bool function##Registered = \
      ::rztest::ScenarioRegister(#function, ::rztest::FatalScenario<function>)

// Runs the named scenario in a child with stdout captured (so the platform is not on a
// terminal and prints its final screen as text) and returns how the child ended.
inline ScenarioEnd RunFatalScenario(const std::string& name) {
  const ScenarioResult child = RunScenario(name);
  if (!child.Started) ADD_FAILURE() << "the child of scenario " << name << " did not start";
  if (child.TimedOut) ADD_FAILURE() << "the child of scenario " << name << " did not end";
  return {child.Exited, child.ExitCode, child.Out};
}

}  // namespace rztest
