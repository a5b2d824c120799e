// Scenarios on POSIX: the child is a fork, which has the registry and the shared memory
// already.
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/child.h"
#include "tests/support/scenario.h"

namespace rztest {

void* ScenarioSharedMemory(size_t size) {
  static void* memory = nullptr;
  // A failed mmap leaves memory null, so the next call tries again. The test must call this before
  // RunScenario: MAP_SHARED pages made before the fork are seen by both processes, while pages
  // first made in the child stay its own.
  if (memory == nullptr) {
    void* made = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (made != MAP_FAILED) memory = made;
  }
  return memory;
}

// A forked child goes on from inChild and does not pass through main, so there is nothing to do
// here.
void ScenarioChildMain() {}

ScenarioResult RunScenario(const std::string& name, const ScenarioSetup& setup) {
  const ScenarioFunction run = ScenarioFind(name);
  ChildSetup child;
  child.dir = setup.dir;
  switch (setup.out) {
    case ScenarioOutput::Captured:
      child.out = ChildStream::Captured();
      break;
    case ScenarioOutput::Discarded:
      child.out = ChildStream::DevNull();
      break;
    case ScenarioOutput::File:
      child.out = ChildStream::File(setup.outFile);
      break;
  }
  child.setEnv = setup.setEnv;
  child.timeLimitMs = setup.timeLimitMs;
  child.inChild = [run] {
    // An unknown name is told by the child's exit code, as on Windows.
    if (run == nullptr) _exit(ScenarioUnknown);
    run();
  };
  const ChildResult ended = RunChild(child);
  ScenarioResult result;
  result.started = true;
  result.exited = WIFEXITED(ended.status);
  result.timedOut = ended.timedOut;
  result.exitCode = ended.ExitCode();
  result.status = ended.status;
  result.out = ended.out;
  return result;
}

}  // namespace rztest
