#pragma once
// The text-file tests' child process (POSIX): what ends the run is a named scenario run in a
// child, its stdout in the file "child.out" of the test's directory; and the descriptor a
// file's handle holds.
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "platform/process.h"
#include "platform/tests/text_file_fixture.h"
#include "platform/text_file.h"
#include "tests/support/scenario.h"

namespace rztest {

// The POSIX descriptor a text file's handle holds.
inline int Descriptor(const TextFile& file) {
  return static_cast<int>(file.Descriptor);
}

// Runs the scenario name in a child process with stdout in the file "child.out"; returns the
// wait status.
inline int RunInChild(const char* name, const ScenarioSetup& base = {}) {
  ScenarioSetup setup = base;
  setup.Out = ScenarioOutput::File;
  setup.OutFile = "child.out";
  return RunScenario(name, setup).Status;
}

// A scenario on the real platform, then the pending-error check and the normal end.
template <void (*Body)()>
void Reported() {
  PlatformStartup();
  Body();
  RuntimeErrorCheck();
  ProcessEnd(0);
}

// Registers Reported<function> under the function's name.
#define RZ_REPORTED_SCENARIO(function)               \
  [[maybe_unused]] const bool function##Registered = \
      ::rztest::ScenarioRegister(#function, ::rztest::Reported<function>)

struct Outcome {
  int ExitCode = -1;
  std::string Output;
};

// Runs a scenario of RZ_REPORTED_SCENARIO in a child on a dumb terminal.
inline Outcome RunReported(const char* name) {
  ScenarioSetup setup;
  setup.SetEnv = {{"TERM", "dumb"}};
  const int status = RunInChild(name, setup);
  Outcome outcome;
  if (WIFEXITED(status)) outcome.ExitCode = WEXITSTATUS(status);
  outcome.Output = ReadBytes("child.out");
  return outcome;
}

inline std::string ReportLine(int code, const char* place) {
  char digits[4];
  snprintf(digits, sizeof digits, "%03d", code);
  return std::string("Runtime error ") + digits + " at " + place + ".";
}

}  // namespace rztest
