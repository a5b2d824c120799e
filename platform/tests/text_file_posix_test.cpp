// DOS text files on what only POSIX has: permission bits and the umask, descriptor flags,
// names that differ only in case side by side, and symbolic links.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/runtime_error.h"
#include "platform/tests/text_file_child.h"
#include "platform/tests/text_file_fixture.h"
#include "platform/tests/text_file_names.h"
#include "platform/text_file.h"

namespace rztest {
namespace {

TEST_F(TextFileTest, ReplacementKeepsThePermissionBits) {
  WriteBytes("VBBS.QV", "old\r\n");
  ASSERT_EQ(chmod("VBBS.QV", 0640), 0);
  TextCreate(OutFile, "VBBS.QV");
  TextWriteLine(OutFile, Data("new"), 3);
  TextClose(OutFile);
  EXPECT_EQ(RuntimeErrorCode(), 0);
  EXPECT_EQ(ReadBytes("VBBS.QV"), "new\r\n");
  struct stat status {};
  ASSERT_EQ(stat("VBBS.QV", &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST_F(TextFileTest, CreateMakesANewFileWithMode0666UnderTheUmask) {
  mode_t previous = umask(022);
  TextCreate(OutFile, "VBBS.QV");
  umask(previous);
  TextClose(OutFile);
  struct stat status {};
  ASSERT_EQ(stat("VBBS.QV", &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0644u);
}

TEST_F(TextFileTest, InputIsOpenedReadOnlyAndOutputWriteOnly) {
  WriteBytes("VBBS.BAS", "x\r\n");
  ASSERT_TRUE(TextOpenRead(InFile, "VBBS.BAS"));
  TextCreate(OutFile, "VBBS.QV");
  const int in = Descriptor(InFile);
  const int out = Descriptor(OutFile);
  EXPECT_EQ(fcntl(in, F_GETFL) & O_ACCMODE, O_RDONLY);
  EXPECT_EQ(fcntl(out, F_GETFL) & O_ACCMODE, O_WRONLY);
  EXPECT_EQ(fcntl(in, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  EXPECT_EQ(fcntl(out, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
}

// Several names that differ only in case can stand side by side only here; DOS folds a-z
// alone, and only in the last component.
const CaseOpen CaseOpens[] = {
    {"exact name preferred", {"vbbs.bas", "VBBS.BAS", "Vbbs.Bas"}, "VBBS.BAS", "VBBS.BAS"},
    {"several variants: first in byte order",
     {"vbbs.bas", "vBBS.BAS", "Vbbs.bas"},
     "VBBS.BAS",
     "Vbbs.bas"},
    {"only a-z fold", {"VBBS.B\x84S"}, "VBBS.B\x8eS", nullptr},
    {"directory names are not folded", {"sub/vbbs.bas"}, "SUB/VBBS.BAS", nullptr},
};

TEST_F(TextFileTest, OpenAmongCaseVariants) {
  for (const CaseOpen& c : CaseOpens) ExpectCaseOpen(c);
}

const CaseCreate CaseCreates[] = {
    {"exact name preferred", {"vbbs.qv", "VBBS.QV"}, {"VBBS.QV", "vbbs.qv"}, "VBBS.QV"},
    {"first variant in byte order", {"vbbs.qv", "Vbbs.qv"}, {"Vbbs.qv", "vbbs.qv"}, "Vbbs.qv"},
};

TEST_F(TextFileTest, CreateAmongCaseVariants) {
  for (const CaseCreate& c : CaseCreates) ExpectCaseCreate(c);
}

TEST_F(TextFileTest, OpeningALinkToADirectoryFailsWithoutAnError) {
  ASSERT_EQ(mkdir("dir", 0777), 0);
  ASSERT_EQ(symlink("dir", "link"), 0);
  EXPECT_FALSE(TextOpenRead(InFile, "link"));
  EXPECT_EQ(InFile.Descriptor, -1);
  EXPECT_FALSE(RuntimeErrorPending());
}

}  // namespace
}  // namespace rztest
