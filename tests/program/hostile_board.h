#pragma once
// rzpatch run by root in a board directory that another user prepared: the other user (a uid
// without a passwd entry), a copy of rzpatch every user may run, the runs as root or as that
// user, and a board of that user's beside a root-only place.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tests/program/rzpatch_run.h"
#include "tests/support/tool.h"

namespace rztest::hostile {

namespace fs = std::filesystem;
using rztest::ScratchDir;

namespace fs = std::filesystem;
using rztest::ScratchDir;

inline constexpr uid_t Other = 54329;
inline const std::string Source = rztest::ReadBytes(RZ_SOURCE_DIR "/examples/VBBS.BAS");
inline const std::string OldQv = "an earlier, good VBBS.QV\r\n";
inline const std::string Secret = "root's secret, never to be shown to another user\r\n";
inline const std::string Refused = "Runtime error 005 at creating VBBS.QV.";

inline std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

struct Outcome {
  int Status = -1;
  std::string Screen;
  std::string Errors;
  bool Exited(int code) const { return WIFEXITED(Status) && WEXITSTATUS(Status) == code; }
};

// A copy of rzpatch that every user may run, whatever the build tree's permissions.
inline const std::string& Program() {
  static ScratchDir bin;
  static const std::string Copy = [] {
    const fs::path path = bin / "rzpatch";
    fs::copy_file(RZPATCH_BIN, path);
    chmod(bin.path().c_str(), 0755);
    chmod(path.c_str(), 0755);
    return path.string();
  }();
  return Copy;
}

// rzpatch in dir, as root or, with asOther, as the other user; before: strace or the like.
inline Outcome RunIn(const fs::path& dir, bool asOther = false,
                     std::vector<std::string> before = {},
                     const std::function<void(pid_t)>& whileRunning = nullptr) {
  rztest::ChildSetup child;
  if (asOther) {
    const std::string id = std::to_string(Other);
    child.Command = {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"};
  }
  child.Command.insert(child.Command.end(), before.begin(), before.end());
  child.Command.push_back(Program());
  child.Dir = dir.string();
  child.Err = rztest::ChildStream::Captured();
  child.WhileRunning = whileRunning;
  child.TimeLimitMs = 60000;
  const rztest::ChildResult ended = rztest::RunChild(child);
  return Outcome{ended.Status, ended.Out, ended.Err};
}

struct FileState {
  std::string Bytes;
  mode_t Mode = 0;
  uid_t Owner = 0;
  bool operator==(const FileState&) const = default;
};

inline FileState StateOf(const fs::path& path) {
  struct stat status {};
  lstat(path.c_str(), &status);
  return FileState{rztest::ReadBytes(path), status.st_mode, status.st_uid};
}

inline void MakeLinkOf(uid_t owner, const std::string& target, const fs::path& link) {
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  ASSERT_EQ(lchown(link.c_str(), owner, owner), 0);
}

// Root, a second user, a board directory of that user's, and a root-only place outside it.
class Hostile : public testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to run as a second user with setpriv";
    RZTEST_REQUIRE_TOOL("setpriv", "util-linux");
    ASSERT_EQ(getpwuid(Other), nullptr) << "uid " << Other << " must have no passwd entry";
    ASSERT_EQ(chmod(Outside.path().c_str(), 0700), 0);
    ASSERT_EQ(chown(Board.path().c_str(), Other, Other), 0);
    ASSERT_EQ(chmod(Board.path().c_str(), 0755), 0);
    rztest::WriteBytes(Board / "VBBS.BAS", Source);
    ASSERT_EQ(chown((Board / "VBBS.BAS").c_str(), Other, Other), 0);
  }
  // VBBS.BAS, VBBS.QV and the outside as they were, and no stray in the board directory.
  void ExpectUnchanged(const FileState& qv, const std::set<std::string>& listing) {
    EXPECT_EQ(StateOf(Board / "VBBS.QV"), qv) << "VBBS.QV changed";
    EXPECT_TRUE(rztest::ReadBytes(Board / "VBBS.BAS") == Source) << "VBBS.BAS changed";
    EXPECT_EQ(Listing(Board.path()), listing) << "a file was left behind";
  }
  ScratchDir Board;
  ScratchDir Outside;
};

// strace in front of rzpatch, refusing its unnamed new file (O_TMPFILE) as a file system without
// them does. Which openat that is, a run in dir as it is now shows (traced into log); empty when
// no run made one.
inline std::vector<std::string> UnnamedFilesRefused(const fs::path& dir, const fs::path& log) {
  const Outcome traced =
      RunIn(dir, false, {"strace", "-qq", "-o", log.string(), "-e", "trace=openat"});
  if (!traced.Exited(0)) return {};
  std::ifstream calls(log);
  std::string line;
  int index = 0;
  int unnamed = 0;
  while (std::getline(calls, line)) {
    if (line.find("openat(") == std::string::npos) continue;
    ++index;
    if (line.find("O_TMPFILE") != std::string::npos) unnamed = index;
  }
  if (unnamed == 0) return {};
  return {"strace", "-qq",
          "-o",     "/dev/null",
          "-e",     "trace=openat",
          "-e",     "inject=openat:error=EOPNOTSUPP:when=" + std::to_string(unnamed)};
}

// Runs body in a child process as the other user; true when body returned true there.
inline bool AsOther(const std::function<bool()>& body) {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setresgid(Other, Other, Other) != 0 ||
        setresuid(Other, Other, Other) != 0) {
      _exit(120);
    }
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether the other user can open path for reading.
inline bool OtherCanRead(const fs::path& path) {
  return AsOther([&] {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
    return fd >= 0;
  });
}

// A kernel setting of /proc/sys set for the life of the value, and set back after.
class KernelSetting {
 public:
  KernelSetting(const char* path, const char* value) : Path(path) {
    std::ifstream(path) >> Before;
    Applied = !Before.empty() && static_cast<bool>(std::ofstream(path) << value);
  }
  ~KernelSetting() {
    if (!Before.empty()) std::ofstream(Path) << Before;
  }
  KernelSetting(const KernelSetting&) = delete;
  KernelSetting& operator=(const KernelSetting&) = delete;
  bool Set() const { return Applied; }

 private:
  const char* Path;
  std::string Before;
  bool Applied = false;
};

}  // namespace rztest::hostile
