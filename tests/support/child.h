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
  enum class Kind { DevNull, Inherited, Closed, Descriptor, File, Captured };
  Kind kind = Kind::DevNull;
  int descriptor = -1;  // Descriptor: put in the stream's place
  std::string path;     // File: created or emptied

  static ChildStream DevNull() { return {Kind::DevNull, -1, {}}; }
  static ChildStream Inherited() { return {Kind::Inherited, -1, {}}; }
  static ChildStream Closed() { return {Kind::Closed, -1, {}}; }
  static ChildStream Descriptor(int descriptor) { return {Kind::Descriptor, descriptor, {}}; }
  static ChildStream File(std::string path) { return {Kind::File, -1, std::move(path)}; }
  // Into ChildResult's out or err.
  static ChildStream Captured() { return {Kind::Captured, -1, {}}; }
};

// Exit codes of a child that could not be set up as asked, or whose program did not start.
inline constexpr int ChildSetupFailed = 120;
inline constexpr int ChildExecFailed = 127;

struct ChildSetup {
  // The program (looked up on PATH unless it holds a slash) and its arguments. Empty: the
  // child runs only inChild, and ends with ChildReturned if that returns.
  std::vector<std::string> command;
  std::string dir;  // the child's working directory, also for a File stream; empty: the test's
  ChildStream in = ChildStream::DevNull();
  ChildStream out = ChildStream::Captured();
  ChildStream err = ChildStream::Inherited();
  std::vector<std::pair<std::string, std::string>> setEnv;  // added or replaced
  std::vector<std::string> unsetEnv;
  bool ownSession = false;  // a session of its own, stdin (a terminal) its controlling terminal
  // In the child, with streams, directory, environment and session in place, right before the
  // program starts; a program's child has SIGINT and SIGPIPE at their defaults and no other
  // descriptors open.
  std::function<void()> inChild;
  // In the test, with the child's pid, before RunChild waits.
  std::function<void(pid_t)> whileRunning;
  int timeLimitMs = 60000;  // then the child is killed with SIGKILL
};

struct ChildResult {
  int status = -1;        // as waitpid gives it
  bool timedOut = false;  // killed at the time limit
  std::string out;        // what the captured streams received
  std::string err;
  bool Exited(int code) const;
  int ExitCode() const;  // -1 unless it exited
};

// A child started and not yet waited for.
struct StartedChild {
  pid_t pid = -1;
  int timeLimitMs = 0;
  int outCapture = -1;  // the files that capture its streams
  int errCapture = -1;
};

StartedChild ChildStart(const ChildSetup& setup);
// Waits for the end, at most the time limit from the start of the wait.
ChildResult ChildWait(StartedChild& child);
// Starts, calls whileRunning, waits.
ChildResult RunChild(const ChildSetup& setup);

// Hand-shake files between a test and its child.
bool WaitForFile(const std::string& path, int timeoutMs = 20000);
void TouchFile(const std::string& path);

}  // namespace rztest
