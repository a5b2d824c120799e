// Scenarios on POSIX: RunScenario's child is a fork, which has the registry and the shared
// memory already; a scenario's command runs the program anew.
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "tests/support/child.h"
#include "tests/support/scenario.h"
#include "tests/support/scenario_host.h"

namespace rztest {

void* ScenarioSharedMemory(size_t size) {
  // A fork inherits this pointer and the mapping at the same address, so the test must make its
  // first call before RunScenario; memory first made in a child stays unknown to the test.
  static void* memory = nullptr;
  if (memory == nullptr) {
    // MAP_SHARED makes writes cross the fork in both directions; a private mapping would be copied
    // on the first write.
    void* made = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (made != MAP_FAILED) memory = made;
  }
  return memory;
}

std::string ScenarioProgram() {
  char path[PATH_MAX];
  // readlink adds no terminating zero, so the string is built from the length.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

void ScenarioChildMain(int argc, char** argv) {
  // sizeof counts the closing zero, so 14 characters are compared; "--rz-scenario" without its "="
  // does not match and is left to the tests.
  if (argc < 2 || std::strncmp(argv[1], ScenarioFlag, sizeof ScenarioFlag - 1) != 0) return;
  ScenarioRun(argv[1] + sizeof ScenarioFlag - 1, std::vector<std::string>(argv + 2, argv + argc));
}

ScenarioResult RunScenario(const std::string& name, const ScenarioSetup& setup) {
  ChildSetup child;
  child.Dir = setup.Dir;
  switch (setup.Out) {
    case ScenarioOutput::Captured:
      child.Out = ChildStream::Captured();
      break;
    case ScenarioOutput::Discarded:
      child.Out = ChildStream::DevNull();
      break;
    case ScenarioOutput::File:
      child.Out = ChildStream::File(setup.OutFile);
      break;
  }
  child.SetEnv = setup.SetEnv;
  child.TimeLimitMs = setup.TimeLimitMs;
  // Capturing by reference is enough, as RunChild waits for the child before it returns.
  // ScenarioRun ends the child itself, so the lambda never returns.
  child.InChild = [&name, &setup] { ScenarioRun(name, setup.Args); };
  const ChildResult ended = RunChild(child);
  ScenarioResult result;
  result.Started = true;
  // A child ended by a signal, as at the time limit, gives false here and an ExitCode of -1.
  result.Exited = WIFEXITED(ended.Status);
  result.TimedOut = ended.TimedOut;
  result.ExitCode = ended.ExitCode();
  result.Status = ended.Status;
  result.Out = ended.Out;
  return result;
}

}  // namespace rztest
