// The board's owner swaps a link of root's in the board with a link of its own, in a tight loop
// of renameat2(RENAME_EXCHANGE), while root runs rzpatch there again and again: whichever link a
// run meets, it never writes the other user's target and never copies out a root-only file.
// Root's links elsewhere, moved into the board or given a second name there, are refused too.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/program/hostile_board.h"

namespace {

using namespace rztest::hostile;
namespace fs = std::filesystem;
using rztest::ScratchDir;

constexpr int RootRuns = 1000;
constexpr int RunsAtOnce = 4;  // boards raced side by side, each with its own swapper

// A source without a trigger line: a run without the insertion pause, a few milliseconds.
const std::string QuickSource = "10 PRINT \"a board without the script handler\"\r\n";
const std::string StandInText = "root:x:0:0:root:/root:/bin/sh\n";

// The other user exchanging two names of dir for ever, until killed. Started before the runs'
// threads, so that the child is a copy of one thread.
pid_t StartSwapper(const fs::path& dir, const char* a, const char* b) {
  const pid_t child = fork();
  if (child != 0) return child;
  if (setgroups(0, nullptr) != 0 || setresgid(Other, Other, Other) != 0 ||
      setresuid(Other, Other, Other) != 0) {
    _exit(120);
  }
  const int at = open(dir.c_str(), O_PATH | O_DIRECTORY);
  for (;;) {
    if (renameat2(at, a, at, b, RENAME_EXCHANGE) != 0) _exit(121);
  }
}

void StopSwapper(pid_t swapper) {
  kill(swapper, SIGKILL);
  waitpid(swapper, nullptr, 0);
}

struct Race {
  const char* LinkName;  // the name root's link has in the board, and rzpatch looks for
  int RefusedExit;       // every run meets a link it may not follow
};

void PrintTo(const Race& race, std::ostream* out) {
  *out << race.LinkName;
}

class LinkRace : public Hostile, public testing::WithParamInterface<Race> {};

// One board of the other user's: root's link (to a root file of its own) and the other user's
// (to a stand-in system file, or a root-only secret), swapped without pause meanwhile.
struct RacedBoard {
  ScratchDir Board;
  ScratchDir Roots;  // root's own files, 0700
  fs::path StandIn;
  fs::path Secret;
  pid_t Swapper = -1;
  int Runs = 0;
  int Refused = 0;
  std::vector<std::string> Faults;
};

void RaceOne(RacedBoard& raced, const Race& race, int runs) {
  const fs::path board = raced.Board.path();
  for (int run = 0; run < runs; ++run) {
    const Outcome outcome = RunIn(board);
    ++raced.Runs;
    if (outcome.Exited(race.RefusedExit)) ++raced.Refused;
    if (rztest::ReadBytes(raced.StandIn) != StandInText) {
      raced.Faults.push_back("run " + std::to_string(run) + " changed the stand-in");
      rztest::WriteBytes(raced.StandIn, StandInText);
    }
    for (const auto& entry : fs::directory_iterator(board)) {
      if (entry.is_symlink() || !entry.is_regular_file()) continue;
      if (rztest::ReadBytes(entry.path()).find(Secret) != std::string::npos) {
        raced.Faults.push_back("run " + std::to_string(run) + " copied the secret into " +
                               entry.path().filename().string());
        fs::remove(entry.path());
      }
    }
  }
}

TEST_P(LinkRace, RootsRunsNeverFollowTheSwappedInLink) {
  const Race& race = GetParam();
  const bool source = std::string(race.LinkName) == "VBBS.BAS";
  std::vector<RacedBoard> boards(RunsAtOnce);
  for (RacedBoard& raced : boards) {
    const fs::path board = raced.Board.path();
    ASSERT_EQ(chown(board.c_str(), Other, Other), 0);
    ASSERT_EQ(chmod(board.c_str(), 0755), 0);
    ASSERT_EQ(chmod(raced.Roots.path().c_str(), 0700), 0);
    raced.StandIn = raced.Roots / "passwd";
    rztest::WriteBytes(raced.StandIn, StandInText);
    raced.Secret = raced.Roots / "shadow";
    rztest::WriteBytes(raced.Secret, Secret);
    chmod(raced.Secret.c_str(), 0600);
    // Root's link leads to root's own file of that name; the other user's to the stand-in as
    // VBBS.QV, to the secret as VBBS.BAS.
    const fs::path rootsFile = raced.Roots / race.LinkName;
    rztest::WriteBytes(rootsFile, source ? QuickSource : OldQv);
    fs::remove(board / "VBBS.BAS");
    MakeLinkOf(0, rootsFile.string(), board / race.LinkName);
    MakeLinkOf(Other, (source ? raced.Secret : raced.StandIn).string(), board / "theirs");
    if (!source) {
      rztest::WriteBytes(board / "VBBS.BAS", QuickSource);
      ASSERT_EQ(chown((board / "VBBS.BAS").c_str(), Other, Other), 0);
    }
  }
  for (RacedBoard& raced : boards) {
    raced.Swapper = StartSwapper(raced.Board.path(), race.LinkName, "theirs");
  }
  std::vector<std::thread> racers;
  for (RacedBoard& raced : boards) {
    racers.emplace_back([&raced, &race] { RaceOne(raced, race, RootRuns / RunsAtOnce); });
  }
  for (std::thread& racer : racers) racer.join();
  for (RacedBoard& raced : boards) {
    // Still swapping at the end: it never stopped at a failed exchange.
    int status = 0;
    EXPECT_EQ(waitpid(raced.Swapper, &status, WNOHANG), 0) << "the swapper ended early";
    StopSwapper(raced.Swapper);
  }
  int runs = 0;
  int refused = 0;
  for (const RacedBoard& raced : boards) {
    runs += raced.Runs;
    refused += raced.Refused;
    for (const std::string& fault : raced.Faults) ADD_FAILURE() << race.LinkName << ": " << fault;
    EXPECT_EQ(rztest::ReadBytes(raced.Secret), Secret);
  }
  EXPECT_EQ(runs, RootRuns);
  // In a board the other user may write, no link is followed: every run is refused.
  EXPECT_EQ(refused, runs) << race.LinkName;
}

INSTANTIATE_TEST_SUITE_P(Swapped, LinkRace,
                         testing::Values(Race{"VBBS.QV", 5}, Race{"VBBS.BAS", 1}),
                         [](const testing::TestParamInfo<Race>& param) {
                           return std::string(param.param.LinkName) == "VBBS.QV" ? "Qv" : "Bas";
                         });

// Links of root's that nobody but root could have put where rzpatch finds them are followed;
// the same links moved into the other user's board, or given a second name, are not.
TEST_F(Hostile, RootsLinksMovedOrHardLinkedAreRefused) {
  const fs::path program = Outside / "program";
  const std::string programText = "#!/bin/sh\necho the program\n";
  rztest::WriteBytes(program, programText);
  chmod(program.c_str(), 0755);
  chmod(Outside.path().c_str(), 0755);  // where a system keeps such links, open to all
  const fs::path alternatives = Outside / "alternatives";
  fs::create_directory(alternatives);
  chmod(alternatives.c_str(), 0755);

  // Root's link made for another purpose in the other user's directory, renamed by that user.
  fs::create_directory(Board / "sub");
  ASSERT_EQ(chown((Board / "sub").c_str(), Other, Other), 0);
  MakeLinkOf(0, program.string(), Board / "sub" / "editor");
  ASSERT_TRUE(AsOther([&] {
    return rename((Board / "sub" / "editor").c_str(), (Board / "VBBS.QV").c_str()) == 0;
  }));
  const std::set<std::string> listing = Listing(Board.path());
  const Outcome moved = RunIn(Board.path());
  EXPECT_TRUE(moved.Exited(5)) << moved.Status << moved.Errors;
  EXPECT_NE(moved.Screen.find(Refused), std::string::npos) << moved.Screen;
  EXPECT_EQ(rztest::ReadBytes(program), programText);
  EXPECT_EQ(Listing(Board.path()), listing);
  fs::remove(Board / "VBBS.QV");

  // The same link hard-linked by the other user (where the kernel lets anyone do that).
  MakeLinkOf(0, program.string(), alternatives / "editor");
  bool hardLinked = false;
  {
    KernelSetting hardlinks("/proc/sys/fs/protected_hardlinks", "0");
    hardLinked = hardlinks.Set() && AsOther([&] {
                   return linkat(AT_FDCWD, (alternatives / "editor").c_str(), AT_FDCWD,
                                 (Board / "VBBS.QV").c_str(), 0) == 0;
                 });
  }
  if (hardLinked) {
    const Outcome linked = RunIn(Board.path());
    EXPECT_TRUE(linked.Exited(5)) << linked.Status << linked.Errors;
    EXPECT_NE(linked.Screen.find(Refused), std::string::npos) << linked.Screen;
    EXPECT_EQ(rztest::ReadBytes(program), programText);
    fs::remove(Board / "VBBS.QV");
  } else {
    std::printf("fs.protected_hardlinks cannot be set here: the other user's hard link untested\n");
  }

  // A second name of a link counts even in a board only root may write: anyone may have made
  // it where the link was before.
  ScratchDir rootBoard;
  chmod(rootBoard.path().c_str(), 0755);
  rztest::WriteBytes(rootBoard / "VBBS.BAS", Source);
  ASSERT_EQ(linkat(AT_FDCWD, (alternatives / "editor").c_str(), AT_FDCWD,
                   (rootBoard / "VBBS.QV").c_str(), 0),
            0);
  const Outcome second = RunIn(rootBoard.path());
  EXPECT_TRUE(second.Exited(5)) << second.Status << second.Errors;
  EXPECT_EQ(rztest::ReadBytes(program), programText);
  fs::remove(rootBoard / "VBBS.QV");

  // And a group-writable, world-writable or sticky world-writable board of root's is another
  // user's too.
  MakeLinkOf(0, program.string(), rootBoard / "VBBS.QV");
  for (const mode_t mode : {0775u, 0757u, 01777u}) {
    chmod(rootBoard.path().c_str(), mode);
    const Outcome open = RunIn(rootBoard.path());
    EXPECT_TRUE(open.Exited(5)) << std::oct << mode << ": " << open.Status;
    EXPECT_EQ(rztest::ReadBytes(program), programText) << std::oct << mode;
  }
  // Only-root's board: root's own link is followed, and replaces the program's text.
  chmod(rootBoard.path().c_str(), 0755);
  const Outcome own = RunIn(rootBoard.path());
  EXPECT_TRUE(own.Exited(0)) << own.Status << own.Errors;
  EXPECT_NE(rztest::ReadBytes(program).find("CASE \"RZ\""), std::string::npos);
}

}  // namespace
