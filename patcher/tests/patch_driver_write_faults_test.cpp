// The driver's writes failing, in a child process of the test: past a file-size limit
// anywhere in VBBS.QV, or on a full disk (/dev/full), at every level of vector instructions.
// The report follows the spinner character of the line whose write failed, as line by line.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "patcher/tests/driver_child.h"
#include "patcher/tests/patch_driver_sources.h"
#include "scan/scan_level.h"
#include "scan/tests/scan_each_level.h"
#include "tests/program/rzpatch_run.h"
#include "tests/support/full_device.h"

namespace {

// A file-size limit anywhere in VBBS.QV: the run ends with 101 where the write of that buffer
// fails line by line, the report after the same spinner character (or the insertion's texts),
// with the waits that came before it, and no VBBS.QV.
TEST(PatchDriverCopy, WriteFailingAnywhereStopsAtTheSameLine) {
  rztest::ForEachSimdLevel([](SimdLevel level) {
    std::mt19937 rng(2718);
    int failed = 0;
    for (int round = 0; round < 60; ++round) {
      std::string source = rztest::RandomSource(rng, 200000 + rng() % 600000);
      if (round % 3 == 0) source = "CASE \"RC\"\r\nrpr$ = \"\"\r\nnext\r\n" + source;
      const rztest::Expected expected = rztest::LineByLine(source);
      const size_t limit = 16384 + rng() % expected.Qv.size();
      rztest::ScratchDir dir;
      rztest::WriteBytes(dir / "VBBS.BAS", source);
      const int exitCode = rztest::RunDriverChild(dir.path(), true, level, limit);
      if (limit >= expected.Qv.size()) {
        EXPECT_EQ(exitCode, 0) << "round " << round;
        EXPECT_TRUE(rztest::ReadBytes(dir / "VBBS.QV") == expected.Qv) << "round " << round;
        continue;
      }
      ++failed;
      EXPECT_EQ(exitCode, 101) << "round " << round;
      const std::string screen = rztest::ReadBytes(dir / "screen.txt");
      const std::string cell = expected.FailureCell(limit);
      if (cell == rztest::Expected::InInsertion) {
        EXPECT_NE(screen.find("Inserting Code\n" + rztest::DiskFullReport), std::string::npos)
            << "round " << round << ": " << screen;
      } else if (cell == rztest::Expected::AfterInsertion) {
        EXPECT_NE(screen.find("Compile!\n" + rztest::DiskFullReport), std::string::npos)
            << "round " << round << ": " << screen;
      } else {
        EXPECT_NE(screen.find(rztest::Row9 + cell + rztest::DiskFullReport), std::string::npos)
            << "round " << round << " limit " << limit << ": " << screen;
      }
      EXPECT_EQ(rztest::ReadBytes(dir / "waits.log"), expected.WaitsBeforeFailure(limit))
          << "round " << round;
      EXPECT_FALSE(std::filesystem::exists(dir / "VBBS.QV")) << "round " << round;
    }
    EXPECT_GT(failed, 40);
  });
}

// A full disk: the report follows the spinner character of the line whose write found the
// buffer full, as line by line.
TEST(PatchDriverCopy, FullDiskStopsAtTheSameLine) {
  rztest::ForEachSimdLevel([](SimdLevel level) {
    std::mt19937 rng(4711);
    int checked = 0;
    for (int round = 0; round < 40; ++round) {
      std::string source = rztest::RandomSource(rng, 140000 + rng() % 200000);
      if (round % 2 == 0) {
        // A block early on puts the output ahead of the input.
        source = "CASE \"RC\"\r\nrpr$ = \"\"\r\nnext\r\n" + source;
      }
      const rztest::Expected expected = rztest::LineByLine(source);
      if (!expected.FullDiskCell.empty()) {
        ASSERT_EQ(expected.FailureCell(0), expected.FullDiskCell);
      }
      rztest::ScratchDir dir;
      rztest::WriteBytes(dir / "VBBS.BAS", source);
      if (!rztest::MakeFullDevice(dir / "VBBS.QV")) {
        GTEST_SKIP() << rztest::FullDeviceSkipReason;
      }
      const int exitCode = rztest::RunDriverChild(dir.path(), true, level);
      EXPECT_EQ(exitCode, 101) << "round " << round;
      if (expected.FullDiskCell.empty()) continue;
      ++checked;
      EXPECT_NE(rztest::ReadBytes(dir / "screen.txt")
                    .find(rztest::Row9 + expected.FullDiskCell + rztest::DiskFullReport),
                std::string::npos)
          << "round " << round << ": " << rztest::ReadBytes(dir / "screen.txt");
    }
    EXPECT_GT(checked, 20);
  });
}

}  // namespace
