#pragma once
// Runs a program, or a function of the test, in a child process: its directory, standard
// streams, environment and session chosen, what it writes captured, killed when it hangs.
#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/child_exit.h"

namespace rztest {

// Where one of the child's standard streams goes.
struct ChildStream {
  enum class StreamKind { DevNull, Inherited, Closed, Descriptor, File, Captured };
  StreamKind Kind = StreamKind::DevNull;
  int Source = -1;   // Descriptor: the one put in the stream's place
  std::string Path;  // File: created or emptied

  static ChildStream DevNull() { return {StreamKind::DevNull, -1, {}}; }
  static ChildStream Inherited() { return {StreamKind::Inherited, -1, {}}; }
  static ChildStream Closed() { return {StreamKind::Closed, -1, {}}; }
  static ChildStream Descriptor(int descriptor) { return {StreamKind::Descriptor, descriptor, {}}; }
  static ChildStream File(std::string path) { return {StreamKind::File, -1, std::move(path)}; }
  // Into ChildResult's out or err.
  static ChildStream Captured() { return {StreamKind::Captured, -1, {}}; }
};

// Exit codes of a child that could not be set up as asked, or whose program did not start.
inline constexpr int ChildSetupFailed = 120;
inline constexpr int ChildExecFailed = 127;

struct ChildSetup {
  // The program (looked up on PATH unless it holds a slash) and its arguments. Empty: the
  // child runs only InChild, and ends with ChildReturned if that returns.
  std::vector<std::string> Command;
  std::string Dir;  // the child's working directory, also for a File stream; empty: the test's
  ChildStream In = ChildStream::DevNull();
  ChildStream Out = ChildStream::Captured();
  ChildStream Err = ChildStream::Inherited();
  std::vector<std::pair<std::string, std::string>> SetEnv;  // added or replaced
  std::vector<std::string> UnsetEnv;
  bool OwnSession = false;  // a session of its own, stdin (a terminal) its controlling terminal
  // In the child, with streams, directory, environment and session in place, right before the
  // program starts; a program's child has SIGINT and SIGPIPE at their defaults and no other
  // descriptors open.
  std::function<void()> InChild;
  // In the test, with the child's pid, before RunChild waits.
  std::function<void(pid_t)> WhileRunning;
  int TimeLimitMs = 60000;  // then the child is killed with SIGKILL
};

struct ChildResult {
  int Status = -1;        // as waitpid gives it
  bool TimedOut = false;  // killed at the time limit
  std::string Out;        // what the captured streams received
  std::string Err;
  bool Exited(int code) const;
  int ExitCode() const;  // -1 unless it exited
};

// A child started and not yet waited for.
struct StartedChild {
  pid_t Pid = -1;
  int TimeLimitMs = 0;
  int OutCapture = -1;  // the files that capture its streams
  int ErrCapture = -1;
};

StartedChild ChildStart(const ChildSetup& setup);
// Waits for the end, at most the time limit from the start of the wait.
ChildResult ChildWait(StartedChild& child);
// Starts, calls WhileRunning, waits.
ChildResult RunChild(const ChildSetup& setup);

// Hand-shake files between a test and its child.
bool WaitForFile(const std::string& path, int timeoutMs = 20000);
void TouchFile(const std::string& path);

}  // namespace rztest
