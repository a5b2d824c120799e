// Every system call of a run, failed or interrupted once where it is made. One traced run on a
// pty lists rzpatch's calls; then each call of a file-related kind or a wait, and a sample of the
// others, is made again with an error that fits it, and once more with a SIGINT, each time in a
// fresh board on a fresh pty. However the run ends: an exit code that is a DOS number, 255 or 0
// (0 once the new VBBS.QV is in place, but for a failed sync of the directory after the rename,
// which has its own report), the report that goes with it, VBBS.BAS untouched, VBBS.QV old or
// complete as the code says, nothing else in the directory, and the terminal's modes as they
// were.
//
// The sample follows RZ_SWEEP_SEED (printed; by default the day's number), so a failure can be
// made again. The cases are dealt out to shards that ctest runs side by side.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/program/rzpatch_pty.h"
#include "tests/program/rzpatch_run.h"
#include "tests/support/tool.h"

namespace {

namespace fs = std::filesystem;
using rztest::PtyRun;
using rztest::RunOnPty;
using rztest::ScratchDir;

constexpr int Shards = 8;
constexpr size_t SampledOtherCalls = 8;

const std::string Sample = rztest::ReadBytes(RZ_SOURCE_DIR "/examples/VBBS.BAS");
const std::string OldQv = "an earlier, good VBBS.QV\r\n";

// The calls swept at every site, each with the errors that fit it: the file-related ones and the
// waits. A call of any other kind is sampled, and gets only the SIGINT.
const std::map<std::string, std::vector<std::string>> SweptCallErrors = {
    {"clock_nanosleep", {"EINTR"}},
    {"nanosleep", {"EINTR"}},
    {"openat", {"EACCES", "EIO", "ENOSPC", "EINTR"}},
    {"open", {"EACCES", "EIO", "ENOSPC", "EINTR"}},
    {"read", {"EIO", "EINTR"}},
    {"pread64", {"EIO", "EINTR"}},
    {"write", {"EIO", "ENOSPC", "EINTR"}},
    {"pwrite64", {"EIO", "ENOSPC", "EINTR"}},
    {"close", {"EIO", "EINTR"}},
    {"fsync", {"EIO", "ENOSPC"}},
    {"fdatasync", {"EIO", "ENOSPC"}},
    {"sync_file_range", {"EIO", "ENOSPC"}},
    {"rename", {"EACCES", "EIO", "ENOSPC"}},
    {"renameat", {"EACCES", "EIO", "ENOSPC"}},
    {"renameat2", {"EACCES", "EIO", "ENOSPC"}},
    {"linkat", {"EACCES", "EIO", "ENOSPC"}},
    {"unlink", {"EACCES", "EIO"}},
    {"unlinkat", {"EACCES", "EIO"}},
    {"fchmod", {"EACCES", "EIO"}},
    {"fchown", {"EACCES", "EIO"}},
    {"ftruncate", {"EIO", "ENOSPC"}},
    {"fallocate", {"EIO", "ENOSPC"}},
    {"newfstatat", {"EACCES", "EIO"}},
    {"fstat", {"EIO"}},
    {"statx", {"EACCES", "EIO"}},
    {"readlinkat", {"EACCES", "EIO"}},
    {"getdents64", {"EIO"}},
    {"lseek", {"EIO"}},
    {"fcntl", {"EIO"}},
    {"ioctl", {"EIO"}},  // the terminal hung up
};

// The loader's and the C library's start-up: the program's own calls begin after rseq and the
// memory set-up that follows it.
const std::set<std::string> StartupAfterRseq = {"mprotect", "prlimit64", "munmap"};
const std::set<std::string> NeverInjected = {"execve", "exit_group", "exit"};
const std::vector<std::string> RenameCalls = {"rename", "renameat", "renameat2"};

struct CallSite {
  std::string Name;
  int Occurrence;  // among the calls of that name since the start, as strace's when= counts
};

// Where a call stands in the run.
struct Moment {
  bool BeforeHandlers = false;  // before the first signal handler is set: SIGINT still kills
  bool AfterRename = false;     // after the rename that puts the new VBBS.QV in place
};

struct Fault {
  CallSite Site;
  std::string Injection;  // "error=EIO" or "signal=INT"
  Moment When;
  // A terminal that fails its calls has hung up: its modes are nobody's any more.
  bool TerminalFails() const { return Site.Name == "ioctl" && Injection.rfind("error=", 0) == 0; }
  std::string Name() const {
    return Site.Name + "#" + std::to_string(Site.Occurrence) + " " + Injection;
  }
};

unsigned SweepSeed() {
  if (const char* seed = std::getenv("RZ_SWEEP_SEED"))
    return static_cast<unsigned>(std::stoul(seed));
  using namespace std::chrono;
  return static_cast<unsigned>(
      duration_cast<hours>(system_clock::now().time_since_epoch()).count() / 24);
}

// The calls of a strace -f log by name, in order.
std::vector<std::string> CallNames(const std::string& log) {
  std::vector<std::string> names;
  size_t at = 0;
  while (at < log.size()) {
    size_t end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(at, end - at);
    at = end + 1;
    const size_t start = line.find(' ');
    if (start == std::string::npos) continue;
    const size_t open = line.find('(', start);
    std::string name = line.substr(start + 1, open == std::string::npos ? 0 : open - start - 1);
    while (!name.empty() && name.front() == ' ') name.erase(0, 1);
    if (name.empty() || name.find_first_of("<+-") == 0) continue;  // resumed, exits, signals
    names.push_back(name);
  }
  return names;
}

std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

void MakeBoard(const fs::path& dir) {
  rztest::WriteBytes(dir / "VBBS.BAS", Sample);
  rztest::WriteBytes(dir / "VBBS.QV", OldQv);
}

// The sweep's cases and the complete new VBBS.QV, from one undisturbed traced run.
struct Plan {
  std::vector<Fault> Faults;
  std::string NewQv;
};

Plan MakePlan(unsigned seed) {
  Plan plan;
  ScratchDir board;
  ScratchDir logs;
  MakeBoard(board.path());
  const std::string log = (logs / "calls").string();
  const PtyRun run = RunOnPty(board.path(), {"strace", "-f", "-qq", "-o", log});
  EXPECT_TRUE(WIFEXITED(run.Status) && WEXITSTATUS(run.Status) == 0) << run.Status << run.Errors;
  plan.NewQv = rztest::ReadBytes(board / "VBBS.QV");
  const std::vector<std::string> names = CallNames(rztest::ReadBytes(log));
  size_t first = static_cast<size_t>(std::find(names.begin(), names.end(), "rseq") - names.begin());
  EXPECT_LT(first, names.size()) << "no rseq: the start-up is not the one this sweep knows";
  if (first < names.size()) ++first;
  while (first < names.size() && StartupAfterRseq.count(names[first]) != 0) ++first;

  const auto firstHandler = std::find(names.begin(), names.end(), "rt_sigaction");
  const auto lastRename =
      std::find_first_of(names.rbegin(), names.rend(), RenameCalls.begin(), RenameCalls.end());
  EXPECT_NE(lastRename, names.rend()) << "no rename in the run";
  const size_t handlersAt = static_cast<size_t>(firstHandler - names.begin());
  const size_t renameAt = static_cast<size_t>(names.rend() - lastRename) - 1;

  std::map<std::string, int> seen;
  for (size_t i = 0; i < first; ++i) ++seen[names[i]];
  std::vector<std::pair<CallSite, Moment>> others;
  for (size_t i = first; i < names.size(); ++i) {
    const CallSite site{names[i], ++seen[names[i]]};
    Moment moment;
    moment.BeforeHandlers = i < handlersAt;
    moment.AfterRename = i > renameAt;
    if (NeverInjected.count(site.Name) != 0) continue;
    const auto errors = SweptCallErrors.find(site.Name);
    if (errors == SweptCallErrors.end()) {
      others.emplace_back(site, moment);
      continue;
    }
    for (const std::string& error : errors->second) {
      plan.Faults.push_back({site, "error=" + error, moment});
    }
    plan.Faults.push_back({site, "signal=INT", moment});
  }
  std::mt19937 random(seed);
  std::shuffle(others.begin(), others.end(), random);
  if (others.size() > SampledOtherCalls) others.resize(SampledOtherCalls);
  for (const auto& [site, moment] : others) plan.Faults.push_back({site, "signal=INT", moment});
  return plan;
}

const char* const DosNumbers[] = {"002", "003", "004", "005", "006", "008",
                                  "101", "150", "152", "154", "162"};

// The glyphs the terminal was sent, control sequences taken out.
std::string WithoutSequences(const std::string& screen) {
  std::string text;
  for (size_t i = 0; i < screen.size(); ++i) {
    if (screen[i] != '\x1b') {
      text += screen[i];
      continue;
    }
    if (i + 1 < screen.size() && screen[i + 1] == '[') {
      i += 2;
      while (i < screen.size() && !std::isalpha(static_cast<unsigned char>(screen[i]))) ++i;
    } else {
      ++i;
    }
  }
  return text;
}

// The last line of standard error.
std::string LastLine(const std::string& text) {
  if (text.empty()) return "";
  const size_t from = text.rfind('\n', text.size() - 2);
  return text.substr(from == std::string::npos ? 0 : from + 1);
}

void ExpectAnHonestEnd(const Fault& fault, const std::string& newQv) {
  ScratchDir board;
  ScratchDir logs;
  MakeBoard(board.path());
  const std::string name = fault.Site.Name;
  const std::string when = std::to_string(fault.Site.Occurrence);
  const PtyRun run = RunOnPty(
      board.path(), {"strace", "-f", "-qq", "-o", (logs / "trace").string(), "-e", "trace=" + name,
                     "-e", "inject=" + name + ":" + fault.Injection + ":when=" + when});
  SCOPED_TRACE(fault.Name());
  std::printf("fault sweep: %s: status %d\n", fault.Name().c_str(), run.Status);
  ASSERT_FALSE(run.TimedOut) << "hung";
  const bool killedEarly =
      fault.When.BeforeHandlers && WIFSIGNALED(run.Status) && WTERMSIG(run.Status) == SIGINT;
  ASSERT_TRUE(WIFEXITED(run.Status) || killedEarly) << "ended by signal " << WTERMSIG(run.Status);
  const int code = killedEarly ? 128 + SIGINT : WEXITSTATUS(run.Status);
  char number[8];
  std::snprintf(number, sizeof number, "%03d", code);
  if (killedEarly) {
    EXPECT_EQ(run.Screen, "") << "killed after the terminal was taken";
  } else if (code == 0) {
    EXPECT_EQ(run.Errors, "");
  } else if (code == 1) {
    EXPECT_NE(WithoutSequences(run.Screen).find("Not Found!"), std::string::npos)
        << "exit 1 without Not Found!";
    // One line on stderr: the directory searched and why.
    const std::string notFound =
        "rzpatch: VBBS.BAS - Not Found! in " + fs::canonical(board.path()).string() + ": ";
    EXPECT_EQ(run.Errors.rfind(notFound, 0), 0u) << run.Errors;
    EXPECT_EQ(run.Errors.find('\n'), run.Errors.size() - 1) << run.Errors;
  } else if (code == 255) {
    EXPECT_NE(WithoutSequences(run.Screen).find("^C"), std::string::npos)
        << "no ^C on the terminal";
  } else {
    EXPECT_NE(std::find_if(std::begin(DosNumbers), std::end(DosNumbers),
                           [&](const char* dos) { return number == std::string(dos); }),
              std::end(DosNumbers))
        << "exit code " << code << " is no DOS number";
    const std::string report = LastLine(run.Errors);
    EXPECT_EQ(report.rfind(std::string("rzpatch: Runtime error ") + number + " at ", 0), 0u)
        << "exit code " << code << ", stderr: " << run.Errors;
    EXPECT_TRUE(report.size() > 2 && report.compare(report.size() - 2, 2, ".\n") == 0) << report;
  }
  EXPECT_TRUE(rztest::ReadBytes(board / "VBBS.BAS") == Sample) << "VBBS.BAS changed";
  const std::string qv = rztest::ReadBytes(board / "VBBS.QV");
  // After the rename the run ends with 0, but for the one step that cannot come before it: a
  // failed sync of the board directory, which has its own report and leaves the new file.
  const bool directoryUnsynced =
      LastLine(run.Errors).find(" at syncing the directory of the new VBBS.QV: ") !=
      std::string::npos;
  // The words on stderr say what became of VBBS.QV, and it is so (checked below).
  if (code != 0 && code != 1 && code != 255 && !killedEarly) {
    EXPECT_NE(LastLine(run.Errors)
                  .find(directoryUnsynced ? "; VBBS.QV is the new file, but its new name may "
                                            "not yet be safe from a power loss"
                                          : "; VBBS.QV is as it was"),
              std::string::npos)
        << run.Errors;
  }
  if (fault.When.AfterRename) {
    EXPECT_TRUE(code == 0 || directoryUnsynced)
        << "exit " << code << " after the rename, stderr: " << run.Errors;
  }
  if (code == 0 || directoryUnsynced) {
    EXPECT_TRUE(qv == newQv) << "exit " << code << " without the complete new VBBS.QV";
  } else {
    EXPECT_EQ(qv, OldQv) << "exit " << code << " with VBBS.QV changed";
  }
  EXPECT_EQ(Listing(board.path()), (std::set<std::string>{"VBBS.BAS", "VBBS.QV"}));
  if (!fault.TerminalFails()) {
    EXPECT_TRUE(run.ModesKept) << "the terminal's modes were not given back";
  }
}

class FaultSweep : public testing::TestWithParam<int> {};

TEST_P(FaultSweep, EveryCallFailedOrInterruptedEndsHonestly) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer runtime makes calls of its own that the sweep would fail";
#endif
  RZTEST_REQUIRE_TOOL("strace", "strace");
  const unsigned seed = SweepSeed();
  std::printf("fault sweep: RZ_SWEEP_SEED=%u, shard %d of %d\n", seed, GetParam() + 1, Shards);
  const Plan plan = MakePlan(seed);
  ASSERT_FALSE(plan.Faults.empty());
  ASSERT_FALSE(plan.NewQv.empty());
  int run = 0;
  for (size_t i = static_cast<size_t>(GetParam()); i < plan.Faults.size(); i += Shards) {
    ExpectAnHonestEnd(plan.Faults[i], plan.NewQv);
    ++run;
  }
  std::printf("fault sweep: %d of %zu cases in this shard\n", run, plan.Faults.size());
}

INSTANTIATE_TEST_SUITE_P(Shards, FaultSweep, testing::Range(0, Shards));

}  // namespace
