// Who may read the new VBBS.QV, and what passes to it from the old one, when root runs rzpatch:
// never a user or group that could not read VBBS.BAS (a root-only file laid into the board as
// VBBS.BAS, a hard link of one); the old file's access ACL and user attributes, but no file
// capability; a new file as the board's default ACL makes it; and a board whose rename cannot
// succeed (append-only, immutable) refused before any file is made.
#include <acl/libacl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/program/hostile_board.h"
#include "tests/program/rzpatch_run.h"

namespace {

using namespace rztest::hostile;
namespace fs = std::filesystem;
using rztest::ScratchDir;

// The access ACL of path as text ("" for none that can be read).
std::string AclText(const fs::path& path) {
  acl_t acl = acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
  if (acl == nullptr) return "";
  char* text = acl_to_any_text(acl, nullptr, ',', 0);
  std::string result = text != nullptr ? text : "";
  acl_free(text);
  acl_free(acl);
  return result;
}

std::string Attribute(const fs::path& path, const char* name) {
  char value[256] = {};
  const ssize_t got = getxattr(path.c_str(), name, value, sizeof value);
  return got < 0 ? "<none>" : std::string(value, static_cast<size_t>(got));
}

// The rzpatch that strace (pid) runs, once it has started it (strace starts children of its own
// first, to try what the kernel can do).
pid_t TracedRzpatch(pid_t pid) {
  const std::string children =
      "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
  for (int tries = 0; tries < 5000; ++tries) {
    std::ifstream list(children);
    for (pid_t child = 0; list >> child;) {
      std::string name;
      std::ifstream("/proc/" + std::to_string(child) + "/comm") >> name;
      if (name == "rzpatch") return child;
    }
    usleep(1000);
  }
  return pid;
}

bool Shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Where VBBS.BAS comes from, and whether an old VBBS.QV of the other user's is there.
struct SecretCase {
  const char* Name;
  bool HardLink;  // the other user's hard link of root's file; else root's file laid in the board
  bool OtherUsersOldQv;
};

void PrintTo(const SecretCase& c, std::ostream* out) {
  *out << c.Name;
}

class RootOnlySource : public Hostile, public testing::WithParamInterface<SecretCase> {};

// Without an old VBBS.QV the new one is root's and readable by root only; with one of the other
// user's, that owner could not read VBBS.BAS: refused before anything is written.
TEST_P(RootOnlySource, NeverReachesAUserWhoCouldNotReadIt) {
  const SecretCase& c = GetParam();
  std::string secretSource = Secret;
  while (secretSource.size() < 4000) secretSource += "10 PRINT \"root's own board text\"\r\n";
  fs::remove(Board / "VBBS.BAS");
  if (c.HardLink) {
    KernelSetting hardlinks("/proc/sys/fs/protected_hardlinks", "0");
    if (!hardlinks.Set()) GTEST_SKIP() << "fs.protected_hardlinks cannot be set here";
    ScratchDir etc;
    chmod(etc.path().c_str(), 0755);
    rztest::WriteBytes(etc / "shadow", secretSource);
    chmod((etc / "shadow").c_str(), 0600);
    ASSERT_TRUE(
        AsOther([&] { return link((etc / "shadow").c_str(), (Board / "VBBS.BAS").c_str()) == 0; }));
  } else {
    rztest::WriteBytes(Board / "VBBS.BAS", secretSource);
    chmod((Board / "VBBS.BAS").c_str(), 0600);
  }
  if (c.OtherUsersOldQv) {
    rztest::WriteBytes(Board / "VBBS.QV", OldQv);
    ASSERT_EQ(chown((Board / "VBBS.QV").c_str(), Other, Other), 0);
    chmod((Board / "VBBS.QV").c_str(), 0644);
  }
  const FileState qvBefore = StateOf(Board / "VBBS.QV");
  const std::set<std::string> listing = Listing(Board.path());
  const Outcome run = RunIn(Board.path());
  if (c.OtherUsersOldQv) {
    EXPECT_TRUE(run.Exited(5)) << run.Status << run.Errors;
    EXPECT_NE(run.Screen.find(Refused), std::string::npos) << run.Screen;
    EXPECT_EQ(StateOf(Board / "VBBS.QV"), qvBefore);
    EXPECT_EQ(Listing(Board.path()), listing);
  } else {
    ASSERT_TRUE(run.Exited(0)) << run.Status << run.Errors;
    const FileState qv = StateOf(Board / "VBBS.QV");
    EXPECT_EQ(qv.Owner, 0u);
    EXPECT_EQ(qv.Mode & 0077, 0u) << std::oct << qv.Mode;
    EXPECT_NE(qv.Bytes.find(Secret), std::string::npos);
    EXPECT_FALSE(OtherCanRead(Board / "VBBS.QV"));
  }
}

INSTANTIATE_TEST_SUITE_P(Laid, RootOnlySource,
                         testing::Values(SecretCase{"HardLinkAlone", true, false},
                                         SecretCase{"HardLinkOverTheirQv", true, true},
                                         SecretCase{"RootsFileAlone", false, false},
                                         SecretCase{"RootsFileOverTheirQv", false, true}),
                         [](const testing::TestParamInfo<SecretCase>& param) {
                           return std::string(param.param.Name);
                         });

// A board of root's own, where the ACL cases need no other user's directory.
class Acls : public Hostile {
 protected:
  void SetUp() override {
    Hostile::SetUp();
    if (IsSkipped()) return;
    RZTEST_REQUIRE_TOOL("setfacl", "acl");
    chmod(RootBoard.path().c_str(), 0755);
    rztest::WriteBytes(RootBoard / "VBBS.BAS", Source);
    chmod((RootBoard / "VBBS.BAS").c_str(), 0644);
    if (!Shell("setfacl -m u:" + std::to_string(Other) + ":r " +
               (RootBoard / "VBBS.BAS").string())) {
      GTEST_SKIP() << "no ACLs on " << RootBoard.path();
    }
    Shell("setfacl -b " + (RootBoard / "VBBS.BAS").string());
  }
  ScratchDir RootBoard;
};

// The old file's ACL (owning group nothing, a named user read and write) and its user attribute
// pass to the new one as they were; a file capability does not.
TEST_F(Acls, TheOldQvsAccessAclAndUserAttributesAreKept) {
  const fs::path qv = RootBoard / "VBBS.QV";
  rztest::WriteBytes(qv, OldQv);
  ASSERT_TRUE(Shell("setfacl -m u::rw-,u:" + std::to_string(Other) + ":rw-,g::---,m::rw-,o::--- " +
                    qv.string()));
  ASSERT_EQ(setxattr(qv.c_str(), "user.origin", "sysop", 5, 0), 0);
  const bool capability =
      rztest::ToolInstalled("setcap") && Shell("setcap cap_net_raw+ep " + qv.string());
  const std::string aclBefore = AclText(qv);
  ASSERT_NE(aclBefore.find("user:" + std::to_string(Other) + ":rw-"), std::string::npos)
      << aclBefore;
  const Outcome run = RunIn(RootBoard.path());
  ASSERT_TRUE(run.Exited(0)) << run.Status << run.Errors;
  EXPECT_NE(rztest::ReadBytes(qv).find("CASE \"RZ\""), std::string::npos);
  EXPECT_EQ(AclText(qv), aclBefore);
  EXPECT_EQ(StateOf(qv).Mode & 07777, 0660u);
  EXPECT_EQ(Attribute(qv, "user.origin"), "sysop");
  if (capability) {
    EXPECT_EQ(Attribute(qv, "security.capability"), "<none>");
  }
  // The named user reads it still, as before.
  EXPECT_TRUE(OtherCanRead(qv));
  EXPECT_EQ(Listing(RootBoard.path()), (std::set<std::string>{"VBBS.BAS", "VBBS.QV"}));
}

// A new VBBS.QV gets what the directory's default ACL gives a created file, as cp's copy does:
// others nothing, and a named user of the default ACL.
TEST_F(Acls, ANewQvTakesTheDirectorysDefaultAcl) {
  ASSERT_TRUE(Shell("setfacl -d -m u::rwx,g::r-x,o::---,u:" + std::to_string(Other) + ":r-- " +
                    RootBoard.path().string()));
  const int probe = open((RootBoard / "probe").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  ASSERT_GE(probe, 0);
  close(probe);
  const std::string created = AclText(RootBoard / "probe");
  const mode_t createdMode = StateOf(RootBoard / "probe").Mode;
  fs::remove(RootBoard / "probe");
  const Outcome run = RunIn(RootBoard.path());
  ASSERT_TRUE(run.Exited(0)) << run.Status << run.Errors;
  const fs::path qv = RootBoard / "VBBS.QV";
  EXPECT_EQ(AclText(qv), created);
  EXPECT_EQ(StateOf(qv).Mode, createdMode);
  EXPECT_EQ(StateOf(qv).Mode & 07777, 0640u);
  EXPECT_TRUE(OtherCanRead(qv));

  // The same under the fallback to a named new file, which is private while it is written.
  RZTEST_REQUIRE_TOOL("strace", "strace");
  fs::remove(qv);
  const std::vector<std::string> refuse =
      UnnamedFilesRefused(RootBoard.path(), Outside / "openat.log");
  ASSERT_FALSE(refuse.empty()) << "no O_TMPFILE in the run";
  fs::remove(qv);
  std::vector<std::pair<std::string, bool>> during;  // the stray's mode, whether the user read it
  const Outcome named = RunIn(RootBoard.path(), false, refuse, [&](pid_t pid) {
    const pid_t traced = TracedRzpatch(pid);
    if (!rztest::WaitUntilSleeping(traced)) return;
    for (const std::string& name : Listing(RootBoard.path())) {
      if (name == "VBBS.BAS") continue;
      const mode_t mode = StateOf(RootBoard / name).Mode & 07777;
      during.emplace_back(name + " " + std::to_string(mode), OtherCanRead(RootBoard / name));
    }
  });
  ASSERT_TRUE(named.Exited(0)) << named.Status << named.Errors;
  ASSERT_EQ(during.size(), 1u) << "the pause never came, or no named new file";
  EXPECT_EQ(during[0].first.substr(during[0].first.find(' ') + 1), std::to_string(0600))
      << during[0].first;
  EXPECT_FALSE(during[0].second) << "the named user read the file while it was written";
  EXPECT_EQ(AclText(qv), created);
  EXPECT_EQ(StateOf(qv).Mode, createdMode);

  // Without a default ACL, a named new file ends as 0666 less the umask.
  ASSERT_TRUE(Shell("setfacl -k " + RootBoard.path().string()));
  fs::remove(qv);
  const mode_t mask = umask(0);
  umask(mask);
  const Outcome plain = RunIn(RootBoard.path(), false, refuse);
  ASSERT_TRUE(plain.Exited(0)) << plain.Status << plain.Errors;
  EXPECT_EQ(StateOf(qv).Mode & 07777, 0666 & ~mask);
}

// A board whose rename must fail is known before a file is made: 005 at creating VBBS.QV, and
// nothing left behind (an append-only directory would keep a stray for good).
TEST_F(Acls, ABoardThatRefusesTheRenameIsRefusedAtTheCreate) {
  RZTEST_REQUIRE_TOOL("chattr", "e2fsprogs");
  const fs::path qv = RootBoard / "VBBS.QV";
  struct Flag {
    const char* What;
    fs::path Path;
    const char* Flag;
  };
  const std::vector<Flag> flags = {
      {"an append-only directory", RootBoard.path(), "a"},
      {"an immutable directory", RootBoard.path(), "i"},
      {"an append-only VBBS.QV", qv, "a"},
      {"an immutable VBBS.QV", qv, "i"},
  };
  for (const Flag& f : flags) {
    rztest::WriteBytes(qv, OldQv);
    if (!Shell("chattr +" + std::string(f.Flag) + " " + f.Path.string())) {
      GTEST_SKIP() << "chattr +" << f.Flag << " does not work on " << f.Path;
    }
    const Outcome run = RunIn(RootBoard.path());
    const std::set<std::string> listing = Listing(RootBoard.path());
    Shell("chattr -" + std::string(f.Flag) + " " + f.Path.string());
    EXPECT_TRUE(run.Exited(5)) << f.What << ": " << run.Status << run.Errors;
    EXPECT_NE(run.Screen.find(Refused), std::string::npos) << f.What << run.Screen;
    EXPECT_EQ(rztest::ReadBytes(qv), OldQv) << f.What;
    EXPECT_EQ(listing, (std::set<std::string>{"VBBS.BAS", "VBBS.QV"})) << f.What;
  }
}

}  // namespace
