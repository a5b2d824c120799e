// The driver in a child process of the test, with the clock replaced: the insertion waits.
#include "patcher/patch_driver.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "ansi/ansi_parser.h"
#include "patcher/tests/rzpatch_run.h"
#include "platform/clock.h"
#include "platform/process.h"

namespace {

int WaitLog = -1;

// Notes each requested wait instead of sleeping.
void RecordWait(uint16_t milliseconds) {
  char line[16];
  const int n = snprintf(line, sizeof line, "%u\n", static_cast<unsigned>(milliseconds));
  if (write(WaitLog, line, static_cast<size_t>(n)) != n) _exit(99);
}

[[noreturn]] void RunInChild(const rztest::ScratchDir& dir) {
  if (chdir(dir.path().c_str()) != 0) _exit(98);
  WaitLog = open("waits.log", O_WRONLY | O_CREAT | O_APPEND, 0644);
  const int devNull = open("/dev/null", O_WRONLY);
  dup2(devNull, 1);
  PlatformStartup();
  AnsiReset();
  ClockWait = RecordWait;
  PatchDriverRun();
}

struct WaitCase {
  std::string input;
  std::string waits;
};

void PrintTo(const WaitCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.input);
}

class PatchDriverWaits : public testing::TestWithParam<WaitCase> {};

TEST_P(PatchDriverWaits, EachInsertionWaitsOneAndAHalfSeconds) {
  rztest::ScratchDir dir;
  rztest::WriteBytes(dir / "VBBS.BAS", GetParam().input);
  EXPECT_EXIT(RunInChild(dir), testing::ExitedWithCode(0), "");
  EXPECT_EQ(rztest::ReadBytes(dir / "waits.log"), GetParam().waits);
}

INSTANTIATE_TEST_SUITE_P(Triggers, PatchDriverWaits,
                         testing::Values(WaitCase{"CASE \"RC\"\r\nx\r\n", ""},
                                         WaitCase{"CASE \"RC\"\r\nrpr$ = \"\"\r\nx\r\n", "1500\n"},
                                         WaitCase{"CASE \"RC\" rpr$ = \"\"\r\nx\r\nrpr$ = \"\"\r\n",
                                                  "1500\n1500\n"}));

}  // namespace
