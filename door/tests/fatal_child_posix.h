#pragma once
// The fatal error scenarios' child on POSIX: a fork through the shared child runner, the
// records in an anonymous shared mapping.
#include <sys/mman.h>
#include <sys/wait.h>

#include <cstddef>
#include <new>

#include "door/tests/fatal_child.h"
#include "tests/support/child.h"

namespace rztest {

// Nothing to do at start: the fork inherits the scenario itself.
inline bool ScenarioChildStart(const Scenario*, size_t) {
  return false;
}

inline SharedRecords* MapSharedRecords() {
  void* memory = mmap(nullptr, sizeof(SharedRecords), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  return memory == MAP_FAILED ? nullptr : new (memory) SharedRecords;
}

inline void UnmapSharedRecords(SharedRecords* records) {
  munmap(records, sizeof(SharedRecords));
}

// Runs the scenario in a child with stdout captured (so the platform is not on a terminal and
// prints its final screen as text) and returns how the child ended.
inline ScenarioEnd RunScenario(const Scenario& scenario) {
  ChildSetup setup;
  setup.inChild = [&scenario] { ScenarioChildRun(scenario); };
  const ChildResult child = RunChild(setup);
  return {WIFEXITED(child.status), child.ExitCode(), child.out};
}

}  // namespace rztest
