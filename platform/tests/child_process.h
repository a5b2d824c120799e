#pragma once
// Running the platform test child: spawning it with chosen standard streams and environment,
// waiting with a time limit, and temporary folders for its hand-shake files.
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

struct ChildOptions {
  std::vector<std::string> args;                            // after the program name
  std::vector<std::pair<std::string, std::string>> setEnv;  // added or replaced
  std::vector<std::string> unsetEnv;
  int stdinFd = -1;         // -1: /dev/null
  int stdoutFd = -1;        // -1: /dev/null; -2: closed
  int stderrFd = -1;        // -1: inherited
  bool ownSession = false;  // setsid and take stdin as controlling terminal
};

std::string ChildProgram();
pid_t SpawnChild(const ChildOptions& options);

// Waits up to timeoutMs; false when the child is still running (it is then killed).
bool WaitChild(pid_t pid, int& status, int timeoutMs = 20000);

struct ChildRun {
  int status = -1;
  std::string out;
};
// Runs to the end with stdout into a pipe.
ChildRun RunChildCapturing(ChildOptions options);

// A fresh folder under $TMPDIR, removed with its files by the destructor.
struct TempFolder {
  std::string path;
  TempFolder();
  ~TempFolder();
  std::string File(const std::string& name) const { return path + "/" + name; }
};

bool WaitForFile(const std::string& path, int timeoutMs = 20000);
std::string ReadWholeFile(const std::string& path);
void TouchFile(const std::string& path);

inline ChildOptions WithArgs(std::vector<std::string> args) {
  ChildOptions options;
  options.args = std::move(args);
  return options;
}

inline ChildOptions WithEnv(ChildOptions options, const std::string& name,
                            const std::string& value) {
  options.setEnv.emplace_back(name, value);
  return options;
}
