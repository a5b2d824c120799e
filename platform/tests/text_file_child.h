#pragma once
// The text-file tests' child process (POSIX): what ends the run is run in a child, its stdout
// in the file "child.out" of the test's directory; and the descriptor a file's handle holds.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/process.h"
#include "platform/runtime_error.h"
#include "platform/tests/text_file_fixture.h"
#include "platform/text_file.h"
#include "tests/support/child.h"

namespace rztest {

// The POSIX descriptor a text file's handle holds.
inline int Descriptor(const TextFile& file) {
  return static_cast<int>(file.descriptor);
}

// Runs body in a child process with stdout in the file "child.out"; returns the wait status.
inline int RunInChild(const std::function<void()>& body) {
  ChildSetup setup;
  setup.out = ChildStream::File("child.out");
  setup.inChild = body;
  return RunChild(setup).status;
}

// Runs body in a child on the real platform, then the pending-error check and the normal end.
struct Outcome {
  int exitCode = -1;
  std::string output;
};

inline Outcome RunReported(const std::function<void()>& body) {
  int status = RunInChild([&] {
    setenv("TERM", "dumb", 1);
    PlatformStartup();
    body();
    RuntimeErrorCheck();
    ProcessEnd(0);
  });
  Outcome outcome;
  if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
  outcome.output = ReadBytes("child.out");
  return outcome;
}

inline std::string ReportLine(int code, const char* place) {
  char digits[4];
  snprintf(digits, sizeof digits, "%03d", code);
  return std::string("Runtime error ") + digits + " at " + place + ".";
}

}  // namespace rztest
