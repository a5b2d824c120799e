#pragma once
// Starting rzpatch on a POSIX host: the shared child runner with chosen standard streams.
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/program/rzpatch_run.h"
#include "tests/support/child.h"

namespace rztest {

struct RunResult {
  int Status = -1;     // as waitpid gives it
  std::string Screen;  // what rzpatch wrote to stdout
  std::string Errors;  // and to stderr
  bool Exited(int code) const { return WIFEXITED(Status) && WEXITSTATUS(Status) == code; }
};

// rzpatch under strace with one fault injected into one system call: "error=EIO:when=2",
// "signal=15:when=3". Only that call is traced, and strace's own log goes to log.
inline std::vector<std::string> StraceInjecting(const std::string& call,
                                                const std::string& injection,
                                                const std::string& log = "/dev/null") {
  return {"strace",
          "-f",
          "-qq",
          "-o",
          log,
          "-e",
          "trace=" + call,
          "-e",
          "inject=" + call + ":" + injection};
}

// True once the process is blocked in a sleep, which for rzpatch is the insertion wait.
inline bool WaitUntilSleeping(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/syscall";
  for (int tries = 0; tries < 30000; ++tries) {
    std::ifstream in(path);
    long number = -1;
    if (!(in >> number)) {
      in.clear();
    } else if (number == SYS_clock_nanosleep || number == SYS_nanosleep) {
      return true;
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG | WNOWAIT) == pid) return false;
    usleep(1000);
  }
  return false;
}

#ifdef RZPATCH_BIN
// How a run is started, beyond its directory.
struct RunSetup {
  Stdout Mode = Stdout::File;
  std::string Program = RZPATCH_BIN;  // or a copy of it elsewhere
  std::vector<std::string> Arguments = {"ignored-argument"};
  std::vector<std::string> Wrapper;         // a program that runs rzpatch, such as strace
  std::function<void()> InChild;            // in the child, streams set, right before the exec
  std::function<void(pid_t)> WhileRunning;  // with the child's pid, before it is waited for
};

// stdin is /dev/null; a run that hangs (a regression that waits forever) is killed after a
// minute and shows as killed.
inline RunResult RunRzpatch(const fs::path& dir, const RunSetup& setup) {
  ChildSetup child;
  child.Command = setup.Wrapper;
  child.Command.push_back(setup.Program);
  child.Command.insert(child.Command.end(), setup.Arguments.begin(), setup.Arguments.end());
  child.Dir = dir.string();
  int pipeFds[2] = {-1, -1};
  if (setup.Mode == Stdout::BrokenPipe) {
    if (pipe(pipeFds) != 0) std::abort();
    close(pipeFds[0]);  // the reader is gone before the first byte
    child.Out = ChildStream::Descriptor(pipeFds[1]);
  }
  if (setup.Mode == Stdout::Closed) child.Out = ChildStream::Closed();
  child.Err = ChildStream::Captured();
  child.InChild = setup.InChild;
  child.WhileRunning = setup.WhileRunning;
  child.TimeLimitMs = 60000;
  const ChildResult ended = RunChild(child);
  if (pipeFds[1] >= 0) close(pipeFds[1]);
  return RunResult{ended.Status, ended.Out, ended.Err};
}

// whileRunning, when given, is called with the child's pid before it is waited for.
inline RunResult RunRzpatch(const fs::path& dir, Stdout mode = Stdout::File,
                            const std::function<void(pid_t)>& whileRunning = nullptr) {
  RunSetup setup;
  setup.Mode = mode;
  setup.WhileRunning = whileRunning;
  return RunRzpatch(dir, setup);
}

// With these arguments instead of the one ignored argument.
inline RunResult RunRzpatchWith(const fs::path& dir, const std::vector<std::string>& arguments) {
  RunSetup setup;
  setup.Arguments = arguments;
  return RunRzpatch(dir, setup);
}
#endif

}  // namespace rztest
