#pragma once
// Starting rzpatch on a POSIX host: fork and exec with chosen standard streams.
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "patcher/tests/rzpatch_run.h"

namespace rztest {

struct RunResult {
  int status = -1;     // as waitpid gives it
  std::string screen;  // what rzpatch wrote to stdout
  std::string errors;  // and to stderr
  bool Exited(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
};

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
  Stdout mode = Stdout::File;
  std::vector<std::string> wrapper;         // a program that runs rzpatch, such as strace
  std::function<void()> inChild;            // in the child, streams set, right before the exec
  std::function<void(pid_t)> whileRunning;  // with the child's pid, before it is waited for
};

inline RunResult RunRzpatch(const fs::path& dir, const RunSetup& setup) {
  char outName[] = "/tmp/rzpatch-stdout-XXXXXX";
  const int outFd = mkstemp(outName);
  char errName[] = "/tmp/rzpatch-stderr-XXXXXX";
  const int errFd = mkstemp(errName);
  if (outFd < 0 || errFd < 0) std::abort();
  int pipeFds[2] = {-1, -1};
  if (setup.mode == Stdout::BrokenPipe) {
    if (pipe(pipeFds) != 0) std::abort();
    close(pipeFds[0]);  // the reader is gone before the first byte
  }
  std::vector<std::string> words = setup.wrapper;
  words.insert(words.end(), {RZPATCH_BIN, "ignored-argument"});
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(120);
    const int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, 0);
    if (setup.mode == Stdout::File) dup2(outFd, 1);
    if (setup.mode == Stdout::BrokenPipe) dup2(pipeFds[1], 1);
    if (setup.mode == Stdout::Closed) close(1);
    dup2(errFd, 2);
    for (int fd : {devNull, outFd, errFd, pipeFds[1]}) {
      if (fd > 2) close(fd);
    }
    signal(SIGPIPE, SIG_DFL);
    if (setup.inChild) setup.inChild();
    execvp(argv[0], argv.data());
    _exit(121);
  }
  if (pipeFds[1] >= 0) close(pipeFds[1]);
  if (setup.whileRunning) setup.whileRunning(pid);
  RunResult result;
  // A run that hangs (a regression that waits forever) is killed and shows as killed.
  for (int waited = 0; waitpid(pid, &result.status, WNOHANG) == 0; ++waited) {
    if (waited == 60000) kill(pid, SIGKILL);
    usleep(1000);
  }
  close(outFd);
  close(errFd);
  result.screen = ReadBytes(outName);
  result.errors = ReadBytes(errName);
  unlink(outName);
  unlink(errName);
  return result;
}

// whileRunning, when given, is called with the child's pid before it is waited for.
inline RunResult RunRzpatch(const fs::path& dir, Stdout mode = Stdout::File,
                            const std::function<void(pid_t)>& whileRunning = nullptr) {
  RunSetup setup;
  setup.mode = mode;
  setup.whileRunning = whileRunning;
  return RunRzpatch(dir, setup);
}
#endif

}  // namespace rztest
