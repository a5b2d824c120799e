/*
 * Runs a program, or a function of the test, in a forked child with chosen streams, directory and
 * environment, and returns its status and captured output. RunChild is ChildStart, then
 * WhileRunning if given, then ChildWait. Captured streams go to files rather than pipes, so a
 * child that writes much never blocks on a reader; the parent reads them once the wait is over.
 * Setup that fails after the fork reaches the parent only as an exit code.
 */
#include "tests/support/child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

extern char** environ;

namespace rztest {

namespace {

// An unnamed file for a captured stream: nothing is left behind, whatever happens to the test.
int CaptureFile() {
  const char* base = getenv("TMPDIR");
  std::string name =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/rztest-capture-XXXXXX";
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    perror("rztest: capture file");
    std::abort();
  }
  unlink(name.c_str());
  return fd;
}

// Reads from offset 0 with pread, because the child's descriptor shares its file offset with this
// one and has moved it. The descriptor is then closed and set to -1, so a second call gives an
// empty string.
std::string ReadCapture(int& fd) {
  std::string bytes;
  if (fd < 0) return bytes;
  char buffer[65536];
  off_t at = 0;
  for (ssize_t got; (got = pread(fd, buffer, sizeof buffer, at)) > 0; at += got) {
    bytes.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  fd = -1;
  return bytes;
}

// The environment the program gets: the test's, less what is unset or replaced, plus what is
// set. Made before the fork, so that the child only has to pass it on.
std::vector<std::string> Environment(const ChildSetup& setup) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    bool drop = false;
    for (const std::string& unset : setup.UnsetEnv) drop = drop || unset == name;
    for (const auto& set : setup.SetEnv) drop = drop || set.first == name;
    if (!drop) entries.push_back(text);
  }
  // Added last, so a name both unset and set ends up set.
  for (const auto& [name, value] : setup.SetEnv) entries.push_back(name + "=" + value);
  return entries;
}

// The descriptor stream `target` is to get, at 10 or above so that putting the streams in
// place never overwrites one still to be used; -1: closed; -2: left as it is.
int StreamSource(const ChildStream& stream, int target, int capture) {
  int fd = -2;
  switch (stream.Kind) {
    case ChildStream::StreamKind::Inherited:
      return -2;
    case ChildStream::StreamKind::Closed:
      return -1;
    case ChildStream::StreamKind::DevNull:
      fd = open("/dev/null", target == 0 ? O_RDONLY : O_WRONLY);
      break;
    case ChildStream::StreamKind::File:
      fd = open(stream.Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      break;
    case ChildStream::StreamKind::Descriptor:
      return fcntl(stream.Source, F_DUPFD, 10);
    case ChildStream::StreamKind::Captured:
      return fcntl(capture, F_DUPFD, 10);
  }
  if (fd < 0) return fd;
  const int high = fcntl(fd, F_DUPFD, 10);
  close(fd);
  return high;
}

[[noreturn]] void BecomeChild(const ChildSetup& setup, const StartedChild& child,
                              std::vector<char*>& argv, std::vector<char*>& envp) {
  if (setup.OwnSession) setsid();
  // Comes before the streams are opened, so a relative File path is taken from setup.Dir.
  if (!setup.Dir.empty() && chdir(setup.Dir.c_str()) != 0) _exit(ChildSetupFailed);
  const ChildStream* streams[3] = {&setup.In, &setup.Out, &setup.Err};
  const int captures[3] = {-1, child.OutCapture, child.ErrCapture};
  int sources[3];
  for (int target = 0; target < 3; ++target) {
    sources[target] = StreamSource(*streams[target], target, captures[target]);
    // A failed open or duplication also gives -1; only the stream's kind tells it from a stream
    // meant to be closed.
    if (sources[target] == -1 && streams[target]->Kind != ChildStream::StreamKind::Closed) {
      _exit(ChildSetupFailed);
    }
  }
  for (int target = 0; target < 3; ++target) {
    if (sources[target] == -1) close(target);
    if (sources[target] >= 0) dup2(sources[target], target);
  }
  for (int source : sources) {
    if (source >= 0) close(source);
  }
  // Needs setsid done and the new stdin in place: only a session leader can take a controlling
  // terminal, here the one on descriptor 0.
  if (setup.OwnSession) ioctl(0, TIOCSCTTY, 0);
  // Without a command nothing is executed, so envp goes unused and the child's own environment is
  // changed instead. _exit skips the stdio flush, so InChild must flush what it buffers.
  if (setup.Command.empty()) {
    for (const std::string& name : setup.UnsetEnv) unsetenv(name.c_str());
    for (const auto& [name, value] : setup.SetEnv) setenv(name.c_str(), value.c_str(), 1);
    if (setup.InChild) setup.InChild();
    _exit(ChildReturned);
  }
  for (int fd = 3; fd < 1024; ++fd) close(fd);
  // An ignored signal stays ignored across exec, so the defaults are restored here; InChild runs
  // afterwards and can change them again.
  signal(SIGINT, SIG_DFL);
  signal(SIGPIPE, SIG_DFL);
  if (setup.InChild) setup.InChild();
  execvpe(argv[0], argv.data(), envp.data());
  _exit(ChildExecFailed);
}

}  // namespace

bool ChildResult::Exited(int code) const {
  return WIFEXITED(Status) && WEXITSTATUS(Status) == code;
}

int ChildResult::ExitCode() const {
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

StartedChild ChildStart(const ChildSetup& setup) {
  StartedChild child;
  child.TimeLimitMs = setup.TimeLimitMs;
  if (setup.Out.Kind == ChildStream::StreamKind::Captured) child.OutCapture = CaptureFile();
  if (setup.Err.Kind == ChildStream::StreamKind::Captured) child.ErrCapture = CaptureFile();
  // argv needs writable strings; the pointers are taken once the copies are complete, so no
  // reallocation moves them.
  std::vector<std::string> words = setup.Command;
  std::vector<std::string> environment = Environment(setup);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  // Nothing buffered is written twice, once by the test and once by the child.
  fflush(nullptr);
  child.Pid = fork();
  if (child.Pid < 0) {
    perror("rztest: fork");
    std::abort();
  }
  if (child.Pid == 0) BecomeChild(setup, child, argv, envp);
  return child;
}

ChildResult ChildWait(StartedChild& child) {
  ChildResult result;
  // Counted from this call, so time spent in WhileRunning is not included.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(child.TimeLimitMs);
  while (waitpid(child.Pid, &result.Status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(child.Pid, SIGKILL);
      // Waits for the killed child to be reaped; a death by signal makes ExitCode -1.
      waitpid(child.Pid, &result.Status, 0);
      result.TimedOut = true;
      break;
    }
    usleep(1000);
  }
  result.Out = ReadCapture(child.OutCapture);
  result.Err = ReadCapture(child.ErrCapture);
  return result;
}

ChildResult RunChild(const ChildSetup& setup) {
  StartedChild child = ChildStart(setup);
  if (setup.WhileRunning) setup.WhileRunning(child.Pid);
  return ChildWait(child);
}

// Counts sleeps of 1 ms, so the real wait can be longer; a timeout of 0 returns false without
// looking.
bool WaitForFile(const std::string& path, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; ++waited) {
    if (access(path.c_str(), F_OK) == 0) return true;
    usleep(1000);
  }
  return false;
}

void TouchFile(const std::string& path) {
  std::ofstream(path) << "go\n";
}

}  // namespace rztest
