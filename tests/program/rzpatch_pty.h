#pragma once
// rzpatch on a pty of its own (a session whose terminal the pty is), what it sent there read
// while it runs, and whether it gave the terminal its modes back.
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/program/rzpatch_run.h"

namespace rztest {

#ifdef RZPATCH_BIN
struct PtyRun {
  int Status = -1;
  bool TimedOut = false;
  std::string Screen;  // what reached the terminal
  std::string Errors;  // standard error
  bool ModesKept = false;
};

inline void Drain(int master, std::string& screen, int timeoutMs) {
  pollfd p{master, POLLIN, 0};
  char buffer[65536];
  while (poll(&p, 1, timeoutMs) > 0) {
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) return;
    screen.append(buffer, static_cast<size_t>(got));
    timeoutMs = 0;
  }
}

inline bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

// The wrapper (strace, or nothing) runs rzpatch. While the terminal is read, each poll, about
// every millisecond, is called with the wrapper's pid and must not block; inChild runs in the
// child right before the start.
inline PtyRun RunOnPty(const fs::path& dir, const std::vector<std::string>& wrapper,
                       const std::function<void(pid_t)>& eachPoll = nullptr,
                       const std::function<void()>& inChild = nullptr) {
  PtyRun run;
  int master = -1;
  int slave = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return run;
  termios before{};
  tcgetattr(slave, &before);
  rztest::ChildSetup child;
  child.Command = wrapper;
  child.Command.push_back(RZPATCH_BIN);
  child.Dir = dir.string();
  child.In = rztest::ChildStream::Descriptor(slave);
  child.Out = rztest::ChildStream::Descriptor(slave);
  child.Err = rztest::ChildStream::Captured();
  child.OwnSession = true;
  child.SetEnv.emplace_back("TERM", "xterm");
  child.UnsetEnv.push_back("NO_COLOR");
  child.TimeLimitMs = 30000;
  child.InChild = inChild;
  child.WhileRunning = [&](pid_t pid) {
    for (int i = 0; i < 30000; ++i) {
      Drain(master, run.Screen, 1);
      if (eachPoll) eachPoll(pid);
      siginfo_t info{};
      if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid == pid) {
        break;
      }
    }
  };
  const rztest::ChildResult ended = rztest::RunChild(child);
  Drain(master, run.Screen, 0);
  termios after{};
  tcgetattr(slave, &after);
  run.ModesKept = SameModes(before, after);
  run.Status = ended.Status;
  run.TimedOut = ended.TimedOut;
  run.Errors = ended.Err;
  close(master);
  close(slave);
  return run;
}
#endif

}  // namespace rztest
