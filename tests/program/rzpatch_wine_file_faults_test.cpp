// File operations that fail under rzpatch.exe: the run ends with its runtime error and the old
// VBBS.QV kept, never a shortened copy taken for the whole. Wine reads and writes a file with
// the Unix calls of the program's own process, so strace fails exactly a read of VBBS.BAS (-P),
// and a file-size limit a write of the new file; the error comes back through ReadFile or
// WriteFile as a Windows one would. (A byte-range lock of another process does not make a read
// fail under wine.) A program of the build host, run by the Windows build's tests: RZPATCH_EXE is
// the executable, RZ_WINE the wine loader, WINEPREFIX the prefix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool.h"

namespace {

namespace fs = std::filesystem;

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// A source of several of rzpatch's 128 KiB reads, with a trigger, so that a failure of the
// second read comes after a part of the copy has been written.
std::string LargeSource() {
  std::string text = "CASE \"RC\"\r\nrpr$ = \"\"\r\nnext\r\n";
  for (int line = 0; text.size() < 300000; ++line) {
    text += "REM line " + std::to_string(line) + "\r\n";
  }
  return text;
}

struct ReadFault {
  const char* Name;
  std::string Source;
  std::string Injection;  // strace's, for the read calls on VBBS.BAS
  int Code;               // Unix EIO is the device not ready to wine, EACCES access denied
};

void PrintTo(const ReadFault& f, std::ostream* os) {
  *os << f.Name;
}

void RequireWine() {
  ASSERT_FALSE(Environment("RZPATCH_EXE").empty() || Environment("RZ_WINE").empty() ||
               Environment("WINEPREFIX").empty())
      << "RZPATCH_EXE, RZ_WINE and WINEPREFIX name the program, wine and its prefix";
}

// The names in a directory, sorted.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class RzpatchWineReadFault : public testing::TestWithParam<ReadFault> {};

TEST_P(RzpatchWineReadFault, EndsWithTheReportAndTheOldQv) {
  RZTEST_REQUIRE_TOOL("strace", "strace");
  RequireWine();
  const ReadFault& f = GetParam();
  rztest::ScratchDir scratch;
  const fs::path board = fs::canonical(scratch.path()) / "board";
  fs::create_directory(board);
  rztest::WriteBytes(board / "VBBS.BAS", f.Source);
  rztest::WriteBytes(board / "VBBS.QV", "old\r\n");
  const std::string log = (scratch / "strace.log").string();

  rztest::ChildSetup setup;
  setup.Command = {"strace",
                   "-f",
                   "-qq",
                   "-o",
                   log,
                   "-P",
                   (board / "VBBS.BAS").string(),
                   "-e",
                   "trace=read",
                   "-e",
                   "inject=read:" + f.Injection,
                   Environment("RZ_WINE"),
                   Environment("RZPATCH_EXE")};
  setup.Dir = board.string();
  setup.Err = rztest::ChildStream::Captured();
  setup.SetEnv = {{"WINEDEBUG", "-all"}};
  setup.TimeLimitMs = 120000;
  const rztest::ChildResult run = rztest::RunChild(setup);
  const std::string trace = rztest::ReadBytes(log);

  ASSERT_NE(trace.find("(INJECTED)"), std::string::npos) << "no read failed:\n" << trace;
  const std::string code =
      (f.Code < 100 ? "0" : "") + std::string(f.Code < 10 ? "0" : "") + std::to_string(f.Code);
  const std::string report = "Runtime error " + code + " at reading VBBS.BAS.";
  EXPECT_TRUE(run.Exited(f.Code)) << "status " << run.Status << "\n" << run.Err;
  EXPECT_NE(run.Out.find(report), std::string::npos) << run.Out;
  // On stderr in words, the old VBBS.QV named as kept.
  const size_t last = run.Err.rfind("rzpatch: " + report.substr(0, report.size() - 1) + ": ");
  EXPECT_NE(last, std::string::npos) << run.Err;
  EXPECT_NE(run.Err.find("; VBBS.QV is as it was", last), std::string::npos) << run.Err;
  const std::string qv = rztest::ReadBytes(board / "VBBS.QV");
  EXPECT_TRUE(qv == "old\r\n") << "VBBS.QV has " << qv.size() << " bytes, not the old 5";
  EXPECT_TRUE(rztest::ReadBytes(board / "VBBS.BAS") == f.Source);
  EXPECT_EQ(Names(board), (std::vector<std::string>{"VBBS.BAS", "VBBS.QV"}));
}

struct WriteFault {
  const char* Name;
  size_t SourceBytes;
  int LimitBlocks;  // of 512 bytes
};

void PrintTo(const WriteFault& f, std::ostream* os) {
  *os << f.Name;
}

class RzpatchWineWriteFault : public testing::TestWithParam<WriteFault> {};

// A write of the new VBBS.QV that fails at a file-size limit (SIGXFSZ ignored, so that the
// write returns its error): the report at writing VBBS.QV, its number as the exit code, the old
// VBBS.QV kept and the new file gone. A limit inside a write takes only a part of it first,
// which is no write done: the rest fails.
TEST_P(RzpatchWineWriteFault, EndsWithTheReportAndTheOldQv) {
  RequireWine();
  const WriteFault& f = GetParam();
  rztest::ScratchDir scratch;
  const fs::path board = scratch / "board";
  fs::create_directory(board);
  const std::string source = LargeSource().substr(0, f.SourceBytes);
  rztest::WriteBytes(board / "VBBS.BAS", source);
  rztest::WriteBytes(board / "VBBS.QV", "old\r\n");
  rztest::ChildSetup setup;
  setup.Command = {
      "sh", "-c",
      "trap '' XFSZ; ulimit -f " + std::to_string(f.LimitBlocks) + "; exec \"$0\" \"$1\"",
      Environment("RZ_WINE"), Environment("RZPATCH_EXE")};
  setup.Dir = board.string();
  setup.Err = rztest::ChildStream::Captured();
  setup.SetEnv = {{"WINEDEBUG", "-all"}};
  setup.TimeLimitMs = 120000;
  const rztest::ChildResult run = rztest::RunChild(setup);
  // Wine gives the Unix EFBIG as a Windows error outside the table: 162, not the 101 of a
  // write that returned nothing without an error (on Windows a file too large is 101).
  const size_t at = run.Err.rfind("rzpatch: Runtime error ");
  ASSERT_NE(at, std::string::npos) << "status " << run.Status << "\n" << run.Err;
  const std::string code = run.Err.substr(at + 23, 3);
  EXPECT_EQ(run.Err.substr(at + 26),
            " at writing VBBS.QV: the operation failed; VBBS.QV is as it was.\r\n")
      << run.Err;
  EXPECT_TRUE(run.Exited(std::stoi(code))) << "status " << run.Status << ", report " << code;
  EXPECT_EQ(code, "162");
  const std::string qv = rztest::ReadBytes(board / "VBBS.QV");
  EXPECT_TRUE(qv == "old\r\n") << "VBBS.QV has " << qv.size() << " bytes, not the old 5";
  EXPECT_TRUE(rztest::ReadBytes(board / "VBBS.BAS") == source);
  EXPECT_EQ(Names(board), (std::vector<std::string>{"VBBS.BAS", "VBBS.QV"}));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RzpatchWineReadFault,
    testing::Values(
        ReadFault{"SecondReadAfterAPartOfTheCopy", LargeSource(), "error=EIO:when=2", 152},
        ReadFault{"FirstRead", "CASE \"RC\"\r\nrpr$ = \"\"\r\n", "error=EIO:when=1", 152},
        ReadFault{"LockedRegion", LargeSource(), "error=EACCES:when=2", 5}),
    [](const testing::TestParamInfo<ReadFault>& param) { return std::string(param.param.Name); });

INSTANTIATE_TEST_SUITE_P(
    Limits, RzpatchWineWriteFault,
    testing::Values(
        // 128 KiB: the first of rzpatch's writes fills it, the second fails.
        WriteFault{"AtTheSecondWrite", 300000, 256},
        // 100 KiB of a copy that goes out in one write at the close: a part of it is taken.
        WriteFault{"InsideTheOnlyWrite", 110000, 200}),
    [](const testing::TestParamInfo<WriteFault>& param) { return std::string(param.param.Name); });

}  // namespace
