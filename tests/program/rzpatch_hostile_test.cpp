// rzpatch run by root in a board directory that another user prepared: that user's links are
// not followed, no set-id bit or secret passes to new content, devices are never written
// through a link, a failed directory search is an error, nothing is left behind, and the exit
// code tells whether VBBS.QV is the new file. The other user is a uid without a passwd entry.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/program/hostile_board.h"
#include "tests/program/rzpatch_run.h"
#include "tests/support/tool.h"

namespace {

using namespace rztest::hostile;
namespace fs = std::filesystem;
using rztest::ScratchDir;

// Another user's link on the way to VBBS.QV, at any place of the chain, is refused and changes
// nothing: not the setuid program, not a system file, not a file reached through a directory.
TEST_F(Hostile, LinksOfAnotherUserAreNeverFollowedToTheQv) {
  const fs::path program = Outside / "program";
  fs::copy_file("/bin/true", program);
  ASSERT_EQ(chmod(program.c_str(), 04755), 0);
  const fs::path passwd = Outside / "passwd";
  rztest::WriteBytes(passwd, "root:x:0:0:root:/root:/bin/sh\n");
  const FileState programBefore = StateOf(program);
  const FileState passwdBefore = StateOf(passwd);

  struct Chain {
    const char* Name;
    std::vector<std::tuple<uid_t, std::string, std::string>> Links;  // owner, target, link
  };
  const std::vector<Chain> chains = {
      {"to a setuid program", {{Other, program.string(), "VBBS.QV"}}},
      {"to a system file", {{Other, passwd.string(), "VBBS.QV"}}},
      {"relative, to a system file",
       {{Other, fs::relative(passwd, Board.path()).string(), "VBBS.QV"}}},
      {"root's link to the other user's link",
       {{Other, passwd.string(), "hop"}, {0, "hop", "VBBS.QV"}}},
      {"root's link through the other user's directory link",
       {{Other, Outside.path().string(), "place"}, {0, "place/passwd", "VBBS.QV"}}},
  };
  for (const Chain& chain : chains) {
    for (const auto& [owner, target, link] : chain.Links) {
      MakeLinkOf(owner, target, Board / link);
    }
    const FileState qv = StateOf(Board / "VBBS.QV");
    const std::set<std::string> listing = Listing(Board.path());
    const Outcome run = RunIn(Board.path());
    EXPECT_TRUE(run.Exited(5)) << chain.Name << ": " << run.Status;
    EXPECT_NE(run.Screen.find(Refused), std::string::npos) << chain.Name << run.Screen;
    ExpectUnchanged(qv, listing);
    EXPECT_EQ(StateOf(program), programBefore) << chain.Name;
    EXPECT_EQ(StateOf(passwd), passwdBefore) << chain.Name;
    for (const auto& entry : chain.Links) fs::remove(Board / std::get<2>(entry));
  }
}

// A link of root's own, or of the user rzpatch runs as, in a directory that only its owner may
// write, keeps working.
TEST_F(Hostile, OwnLinksAreFollowed) {
  ScratchDir rootBoard;
  ASSERT_EQ(chmod(rootBoard.path().c_str(), 0755), 0);
  rztest::WriteBytes(rootBoard / "VBBS.BAS", Source);
  const fs::path mine = Outside / "VBBS.QV";
  rztest::WriteBytes(mine, OldQv);
  MakeLinkOf(0, mine.string(), rootBoard / "VBBS.QV");
  const Outcome run = RunIn(rootBoard.path());
  EXPECT_TRUE(run.Exited(0)) << run.Status << run.Errors;
  EXPECT_TRUE(fs::is_symlink(rootBoard / "VBBS.QV"));
  EXPECT_NE(rztest::ReadBytes(mine), OldQv);
  EXPECT_EQ(Listing(Outside.path()), (std::set<std::string>{"VBBS.QV"}));

  // And as the other user, through that user's own link in its own directory.
  MakeLinkOf(Other, "real.qv", Board / "VBBS.QV");
  const Outcome own = RunIn(Board.path(), true);
  EXPECT_TRUE(own.Exited(0)) << own.Status << own.Errors;
  EXPECT_EQ(rztest::ReadBytes(Board / "real.qv"), rztest::ReadBytes(mine));
  EXPECT_EQ(StateOf(Board / "real.qv").Owner, Other);
}

// The new VBBS.QV never carries a set-id bit, but keeps the old file's other bits and owner.
TEST_F(Hostile, NoSetIdBitIsCarriedOntoTheNewQv) {
  ScratchDir rootBoard;
  chmod(rootBoard.path().c_str(), 0755);
  rztest::WriteBytes(rootBoard / "VBBS.BAS", Source);
  fs::copy_file("/bin/true", rootBoard / "VBBS.QV");
  ASSERT_EQ(chown((rootBoard / "VBBS.QV").c_str(), Other, 0), 0);
  ASSERT_EQ(chmod((rootBoard / "VBBS.QV").c_str(), 06755), 0);
  const Outcome run = RunIn(rootBoard.path());
  EXPECT_TRUE(run.Exited(0)) << run.Status << run.Errors;
  const FileState qv = StateOf(rootBoard / "VBBS.QV");
  EXPECT_EQ(qv.Mode & 07777, 0755u);
  EXPECT_EQ(qv.Owner, Other);
  EXPECT_NE(qv.Bytes.find("CASE \"RZ\""), std::string::npos);
  EXPECT_EQ(Listing(rootBoard.path()), (std::set<std::string>{"VBBS.BAS", "VBBS.QV"}));
}

// VBBS.BAS as the other user's link to a root-only file is not found: nothing is made of it.
TEST_F(Hostile, ASourceLinkOfAnotherUserIsNotFound) {
  const fs::path secret = Outside / "shadow";
  rztest::WriteBytes(secret, Secret);
  chmod(secret.c_str(), 0600);
  fs::remove(Board / "VBBS.BAS");
  for (const char* name : {"VBBS.BAS", "vbbs.bas"}) {
    MakeLinkOf(Other, secret.string(), Board / name);
    const Outcome run = RunIn(Board.path());
    EXPECT_TRUE(run.Exited(1)) << name << ": " << run.Status;
    EXPECT_NE(run.Screen.find("VBBS.BAS - Not Found!\n"), std::string::npos) << run.Screen;
    EXPECT_EQ(Listing(Board.path()), (std::set<std::string>{name})) << name;
    fs::remove(Board / name);
  }
  EXPECT_EQ(rztest::ReadBytes(secret), Secret);
}

// A block device is a disk: never written, by name or through a link. A character device is
// written only as the node itself.
TEST_F(Hostile, BlockDevicesAreNeverWrittenAndDevicesNeverThroughALink) {
  const fs::path image = Outside / "disk.img";
  const std::string disk(1 << 20, 'D');
  rztest::WriteBytes(image, disk);
  std::string loop;
  {
    FILE* pipe = popen(("losetup -f --show " + image.string() + " 2>/dev/null").c_str(), "r");
    char line[256] = {};
    if (pipe != nullptr && fgets(line, sizeof line, pipe) != nullptr) loop = line;
    if (pipe != nullptr) pclose(pipe);
  }
  while (!loop.empty() && loop.back() == '\n') loop.pop_back();
  if (loop.empty()) GTEST_SKIP() << "no loop device (losetup of util-linux, /dev/loop-control)";
  struct stat device {};
  ASSERT_EQ(stat(loop.c_str(), &device), 0);

  // Root's links in a board of root's own, which root's runs follow.
  ScratchDir rootBoard;
  ASSERT_EQ(chmod(rootBoard.path().c_str(), 0755), 0);
  rztest::WriteBytes(rootBoard / "VBBS.BAS", Source);
  const std::vector<std::tuple<const char*, const ScratchDir*, std::function<void()>>> cases = {
      {"root's link to the loop device", &rootBoard,
       [&] { MakeLinkOf(0, loop, rootBoard / "VBBS.QV"); }},
      {"a block node as VBBS.QV", &Board,
       [&] { ASSERT_EQ(mknod((Board / "VBBS.QV").c_str(), S_IFBLK | 0666, device.st_rdev), 0); }},
      {"root's link to /dev/null", &rootBoard,
       [&] { MakeLinkOf(0, "/dev/null", rootBoard / "VBBS.QV"); }},
  };
  for (const auto& [name, dir, make] : cases) {
    make();
    const std::set<std::string> listing = Listing(dir->path());
    const Outcome run = RunIn(dir->path());
    EXPECT_TRUE(run.Exited(5)) << name << ": " << run.Status;
    EXPECT_NE(run.Screen.find(Refused), std::string::npos) << name << run.Screen;
    EXPECT_EQ(Listing(dir->path()), listing) << name;
    fs::remove(*dir / "VBBS.QV");
  }
  system(("losetup -d " + loop).c_str());
  EXPECT_TRUE(rztest::ReadBytes(image) == disk) << "the disk was written";

  // The null device as VBBS.QV itself is written as DOS writes a device.
  const fs::path null = Board / "VBBS.QV";
  struct stat nullDevice {};
  ASSERT_EQ(stat("/dev/null", &nullDevice), 0);
  ASSERT_EQ(mknod(null.c_str(), S_IFCHR | 0666, nullDevice.st_rdev), 0);
  const Outcome run = RunIn(Board.path());
  EXPECT_TRUE(run.Exited(0)) << run.Status;
  EXPECT_TRUE(fs::is_character_file(null));
}

// In a sticky world-writable directory the kernel's fs.protected_symlinks refuses another
// user's link to root; rzpatch refuses it with the setting on and off alike.
TEST_F(Hostile, AnotherUsersLinkIsRefusedWithAndWithoutProtectedSymlinks) {
  const char* setting = "/proc/sys/fs/protected_symlinks";
  std::string before;
  std::ifstream(setting) >> before;
  if (before.empty()) GTEST_SKIP() << "no " << setting;
  ScratchDir shared;
  chmod(shared.path().c_str(), 01777);
  rztest::WriteBytes(shared / "VBBS.BAS", Source);
  const fs::path target = Outside / "target";
  rztest::WriteBytes(target, OldQv);
  MakeLinkOf(Other, target.string(), shared / "VBBS.QV");
  for (const char* value : {"0", "1"}) {
    if (!(std::ofstream(setting) << value)) {
      std::printf("fs.protected_symlinks cannot be set here; tested with %s only\n",
                  before.c_str());
      if (before != value) continue;
    }
    const Outcome run = RunIn(shared.path());
    EXPECT_TRUE(run.Exited(5)) << value << ": " << run.Status;
    EXPECT_NE(run.Screen.find(Refused), std::string::npos) << run.Screen;
    EXPECT_EQ(rztest::ReadBytes(target), OldQv) << value;
    EXPECT_EQ(Listing(shared.path()), (std::set<std::string>{"VBBS.BAS", "VBBS.QV"}));
  }
  std::ofstream(setting) << before;
}

// The other user watches the directory and opens whatever appears in it while root replaces a
// private VBBS.QV with a private source: for a few seconds of runs (a source without a trigger
// line, so without the pause), nothing ever opens.
TEST_F(Hostile, TheNewQvIsNeverReadableByAnotherUserWhileWritten) {
  std::string source = Secret;
  while (source.size() < 20000) source += "    PRINT \"a line of the board\"\r\n";
  rztest::WriteBytes(Board / "VBBS.BAS", source);
  ASSERT_EQ(chown((Board / "VBBS.BAS").c_str(), 0, 0), 0);
  chmod((Board / "VBBS.BAS").c_str(), 0600);
  rztest::WriteBytes(Board / "VBBS.QV", OldQv);
  chmod((Board / "VBBS.QV").c_str(), 0600);
  int leaked[2];
  ASSERT_EQ(pipe2(leaked, O_NONBLOCK), 0);

  const pid_t watcher = fork();
  ASSERT_GE(watcher, 0);
  if (watcher == 0) {
    if (setgroups(0, nullptr) != 0 || setresgid(Other, Other, Other) != 0 ||
        setresuid(Other, Other, Other) != 0) {
      _exit(120);
    }
    const int watch = inotify_init1(0);
    if (watch < 0 || inotify_add_watch(watch, Board.path().c_str(),
                                       IN_CREATE | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE) < 0) {
      _exit(121);
    }
    alignas(inotify_event) char events[4096];
    for (;;) {
      const ssize_t got = read(watch, events, sizeof events);
      if (got <= 0) continue;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (event->len > 0) {
          const int fd = open((Board.path() / event->name).c_str(), O_RDONLY | O_NONBLOCK);
          if (fd >= 0) {
            [[maybe_unused]] const ssize_t said = write(leaked[1], "!", 1);
            close(fd);
          }
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }
  const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  int runs = 0;
  while (std::chrono::steady_clock::now() < stop) {
    const Outcome run = RunIn(Board.path());
    ASSERT_TRUE(run.Exited(0)) << run.Status << run.Errors;
    ++runs;
  }
  usleep(100000);
  kill(watcher, SIGKILL);
  waitpid(watcher, nullptr, 0);
  char mark = 0;
  EXPECT_EQ(read(leaked[0], &mark, 1), -1) << "the other user opened a file of the run";
  close(leaked[0]);
  close(leaked[1]);
  EXPECT_GE(runs, 20);  // some hundreds on an idle machine
  EXPECT_EQ(StateOf(Board / "VBBS.QV").Mode & 07777, 0600u);
  EXPECT_EQ(Listing(Board.path()), (std::set<std::string>{"VBBS.BAS", "VBBS.QV"}));
}

// A directory search that fails is no "there is no such name": with an old vbbs.qv it must not
// end in a second file VBBS.QV beside the stale one.
TEST_F(Hostile, AFailedSearchForTheQvIsAnErrorAndMakesNoSecondFile) {
  RZTEST_REQUIRE_TOOL("strace", "strace");
  rztest::WriteBytes(Board / "vbbs.qv", OldQv);
  ASSERT_EQ(chown((Board / "vbbs.qv").c_str(), Other, Other), 0);
  struct Failure {
    const char* Name;
    bool AsOther;
    mode_t BoardMode;
    std::vector<std::string> Strace;
    const char* Report;
    int ExitCode;
  };
  const std::vector<Failure> failures = {
      {"reading the directory fails", false, 0755,
       rztest::StraceInjecting("getdents64", "error=EIO"), "Runtime error 154 at creating VBBS.QV.",
       154},
      {"the directory may not be read",
       true,
       0311,
       {},
       "Runtime error 005 at creating VBBS.QV.",
       5},
  };
  for (const Failure& f : failures) {
    ASSERT_EQ(chmod(Board.path().c_str(), f.BoardMode), 0);
    const Outcome run = RunIn(Board.path(), f.AsOther, f.Strace);
    chmod(Board.path().c_str(), 0755);
    EXPECT_TRUE(run.Exited(f.ExitCode)) << f.Name << ": " << run.Status << run.Errors;
    EXPECT_NE(run.Screen.find(f.Report), std::string::npos) << f.Name << run.Screen;
    EXPECT_EQ(rztest::ReadBytes(Board / "vbbs.qv"), OldQv) << f.Name;
    EXPECT_EQ(Listing(Board.path()), (std::set<std::string>{"VBBS.BAS", "vbbs.qv"})) << f.Name;
  }
  // The same for the source: counted as not found.
  fs::rename(Board / "VBBS.BAS", Board / "vbbs.bas");
  const Outcome run =
      RunIn(Board.path(), false, rztest::StraceInjecting("getdents64", "error=EIO"));
  EXPECT_TRUE(run.Exited(1)) << run.Status;
  EXPECT_NE(run.Screen.find("VBBS.BAS - Not Found!\n"), std::string::npos) << run.Screen;
  EXPECT_EQ(Listing(Board.path()), (std::set<std::string>{"vbbs.bas", "vbbs.qv"}));
}

// The directory is opened for its sync when VBBS.QV is created: one that cannot be (write and
// search permission, no read) is refused then, with VBBS.QV old. The sync itself comes after
// the rename; its failure has a report of its own, which says that VBBS.QV is new.
TEST_F(Hostile, TheDirectorySyncIsKnownBeforeOrReportedAsAfterTheRename) {
  rztest::WriteBytes(Board / "VBBS.QV", OldQv);
  ASSERT_EQ(chown((Board / "VBBS.QV").c_str(), Other, Other), 0);
  ASSERT_EQ(chmod(Board.path().c_str(), 0300), 0);
  const Outcome refused = RunIn(Board.path(), true);
  chmod(Board.path().c_str(), 0755);
  EXPECT_TRUE(refused.Exited(5)) << refused.Status << refused.Errors;
  EXPECT_NE(refused.Screen.find(Refused), std::string::npos) << refused.Screen;
  EXPECT_EQ(rztest::ReadBytes(Board / "VBBS.QV"), OldQv);
  EXPECT_EQ(Listing(Board.path()), (std::set<std::string>{"VBBS.BAS", "VBBS.QV"}));

  RZTEST_REQUIRE_TOOL("strace", "strace");
  const Outcome unsynced =
      RunIn(Board.path(), false, rztest::StraceInjecting("fsync", "error=EIO:when=2"));
  const std::string report = "Runtime error 154 at syncing the directory of the new VBBS.QV.";
  EXPECT_TRUE(unsynced.Exited(154)) << unsynced.Status << unsynced.Errors;
  // The screen wraps the long report at its right edge.
  EXPECT_NE(unsynced.Screen.find("Runtime error 154 at syncing the directory of the"),
            std::string::npos)
      << unsynced.Screen;
  // In words on stderr: the new file is in place, its name perhaps not yet safe.
  EXPECT_NE(unsynced.Errors.find(
                std::string("rzpatch: ") + report.substr(0, report.size() - 1) +
                ": the disk reported a data error; VBBS.QV is the new file, but its new name may "
                "not yet be safe from a power loss; check the disk.\n"),
            std::string::npos)
      << unsynced.Errors;
  EXPECT_NE(rztest::ReadBytes(Board / "VBBS.QV").find("CASE \"RZ\""), std::string::npos);
  EXPECT_EQ(Listing(Board.path()), (std::set<std::string>{"VBBS.BAS", "VBBS.QV"}));
}

// A run killed at any moment leaves VBBS.QV old or new and nothing else: the new file has no
// name until its end. Where the file system refuses unnamed files (the refusal injected), the
// random name is removed at every end but SIGKILL, and only root can open it.
TEST_F(Hostile, AKilledRunLeavesNothingBehind) {
  std::string big;
  while (big.size() < 8000000) big += "    PRINT \"filler line of the board\"\r\n";
  rztest::WriteBytes(Board / "VBBS.BAS", big + Source);
  rztest::WriteBytes(Board / "VBBS.QV", OldQv);
  std::mt19937 random(12345);
  const Outcome whole = RunIn(Board.path());
  ASSERT_TRUE(whole.Exited(0)) << whole.Status;
  const std::string newQv = rztest::ReadBytes(Board / "VBBS.QV");
  for (int round = 0; round < 8; ++round) {
    rztest::WriteBytes(Board / "VBBS.QV", OldQv);
    const auto delayUs = static_cast<useconds_t>(2000 + random() % 60000);
    const Outcome run = RunIn(Board.path(), false, {}, [&](pid_t pid) {
      usleep(delayUs);
      kill(pid, SIGKILL);
    });
    const std::string qv = rztest::ReadBytes(Board / "VBBS.QV");
    EXPECT_TRUE(qv == OldQv || qv == newQv) << "round " << round;
    EXPECT_EQ(Listing(Board.path()), (std::set<std::string>{"VBBS.BAS", "VBBS.QV"}))
        << "round " << round << " killed after " << delayUs << " us";
  }

  RZTEST_REQUIRE_TOOL("strace", "strace");
  // The openat with O_TMPFILE refused as by a file system without.
  const std::vector<std::string> refuse = UnnamedFilesRefused(Board.path(), Outside / "openat.log");
  ASSERT_FALSE(refuse.empty()) << "no O_TMPFILE in the run";
  rztest::WriteBytes(Board / "VBBS.QV", OldQv);
  const Outcome named = RunIn(Board.path(), false, refuse);
  EXPECT_TRUE(named.Exited(0)) << named.Status << named.Errors;
  EXPECT_TRUE(rztest::ReadBytes(Board / "VBBS.QV") == newQv);
  EXPECT_EQ(Listing(Board.path()), (std::set<std::string>{"VBBS.BAS", "VBBS.QV"}));

  // Killed with SIGKILL while written under its random name: a stray only root can read.
  rztest::WriteBytes(Board / "VBBS.QV", OldQv);
  const Outcome killed = RunIn(Board.path(), false, refuse, [](pid_t pid) {
    usleep(300000);
    kill(pid, SIGKILL);
  });
  for (const std::string& name : Listing(Board.path())) {
    if (name == "VBBS.BAS" || name == "VBBS.QV") continue;
    const FileState stray = StateOf(Board / name);
    EXPECT_EQ(stray.Mode & 07777, 0600u) << name;
    EXPECT_EQ(stray.Owner, 0u) << name;
    EXPECT_EQ(name.rfind(".VBBS.QV.", 0), 0u) << name;
  }
  // And a run ended by SIGTERM there removes it.
  for (const std::string& name : Listing(Board.path())) {
    if (name != "VBBS.BAS" && name != "VBBS.QV") fs::remove(Board / name);
  }
  const Outcome ended = RunIn(Board.path(), false, refuse, [](pid_t pid) {
    usleep(300000);
    kill(pid, SIGTERM);
  });
  EXPECT_EQ(Listing(Board.path()), (std::set<std::string>{"VBBS.BAS", "VBBS.QV"}));
}

}  // namespace
