#include "platform/tests/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

std::string ChildProgram() {
  return RZ_PLATFORM_CHILD;
}

pid_t SpawnChild(const ChildOptions& options) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    bool drop = false;
    for (const auto& unset : options.unsetEnv) drop = drop || unset == name;
    for (const auto& set : options.setEnv) drop = drop || set.first == name;
    if (!drop) env.push_back(entry);
  }
  for (const auto& set : options.setEnv) env.push_back(set.first + "=" + set.second);
  std::string program = ChildProgram();
  std::vector<std::string> args = {program};
  args.insert(args.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid != 0) return pid;
  // Child: only async-signal-safe calls from here on.
  if (options.ownSession) setsid();
  int devNull = open("/dev/null", O_RDWR);
  dup2(options.stdinFd >= 0 ? options.stdinFd : devNull, 0);
  if (options.stdoutFd == -2) {
    close(1);
  } else {
    dup2(options.stdoutFd >= 0 ? options.stdoutFd : devNull, 1);
  }
  if (options.stderrFd >= 0) dup2(options.stderrFd, 2);
  if (options.ownSession) ioctl(0, TIOCSCTTY, 0);
  for (int fd = 3; fd < 256; ++fd) close(fd);
  signal(SIGINT, SIG_DFL);
  signal(SIGPIPE, SIG_DFL);
  execve(argv[0], argv.data(), envp.data());
  _exit(127);
}

bool WaitChild(pid_t pid, int& status, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; ++waited) {
    if (waitpid(pid, &status, WNOHANG) == pid) return true;
    usleep(1000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return false;
}

ChildRun RunChildCapturing(ChildOptions options) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  options.stdoutFd = fds[1];
  pid_t pid = SpawnChild(options);
  close(fds[1]);
  ChildRun run;
  char buffer[4096];
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) break;
    ssize_t got = read(fds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    run.out.append(buffer, static_cast<size_t>(got));
  }
  close(fds[0]);
  if (!WaitChild(pid, run.status)) run.status = -1;
  return run;
}

TempFolder::TempFolder() {
  const char* base = getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/rz-platform-XXXXXX";
  if (mkdtemp(pattern.data()) != nullptr) path = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  if (!path.empty()) std::filesystem::remove_all(path, ignored);
}

bool WaitForFile(const std::string& path, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; ++waited) {
    if (access(path.c_str(), F_OK) == 0) return true;
    usleep(1000);
  }
  return false;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void TouchFile(const std::string& path) {
  std::ofstream(path) << "go\n";
}
