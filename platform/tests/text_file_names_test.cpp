// DOS text files found by name regardless of the case of a-z, as on DOS, on real directories.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/runtime_error.h"
#include "platform/tests/text_file_fixture.h"
#include "platform/text_file.h"

namespace rztest {
namespace {

struct CaseOpen {
  const char* title;
  std::vector<std::string> files;  // each holds its own name as text
  const char* open;
  const char* expected;  // whose content is read; nullptr: the open fails
};

const CaseOpen CaseOpens[] = {
    {"exact name", {"VBBS.BAS"}, "VBBS.BAS", "VBBS.BAS"},
    {"lower-case file", {"vbbs.bas"}, "VBBS.BAS", "vbbs.bas"},
    {"exact name preferred", {"vbbs.bas", "VBBS.BAS", "Vbbs.Bas"}, "VBBS.BAS", "VBBS.BAS"},
    {"several variants: first in byte order",
     {"vbbs.bas", "vBBS.BAS", "Vbbs.bas"},
     "VBBS.BAS",
     "Vbbs.bas"},
    {"other bytes must match", {"VBBS_BAS", "VBBS.BAX", "VBBS.BAS.OLD"}, "VBBS.BAS", nullptr},
    {"only a-z fold", {"VBBS.B\x84S"}, "VBBS.B\x8eS", nullptr},
    {"last component in a directory", {"sub/vbbs.bas"}, "sub/VBBS.BAS", "sub/vbbs.bas"},
    {"directory names are not folded", {"sub/vbbs.bas"}, "SUB/VBBS.BAS", nullptr},
    {"missing", {}, "VBBS.BAS", nullptr},
};

TEST_F(TextFileTest, OpenFindsTheNameRegardlessOfCase) {
  for (const CaseOpen& c : CaseOpens) {
    SCOPED_TRACE(c.title);
    ASSERT_EQ(system("rm -rf ./* && mkdir sub"), 0);
    for (const std::string& name : c.files) WriteFileBytes(name, name + "\r\n");
    bool opened = TextOpenRead(InFile, c.open);
    EXPECT_EQ(opened, c.expected != nullptr);
    if (opened) {
      EXPECT_EQ(ReadLine(InFile), c.expected);
    }
    TextClose(InFile);
    EXPECT_FALSE(RuntimeErrorPending());
  }
}

TEST_F(TextFileTest, OpenOfAnAbsoluteNameFoldsTheLastComponent) {
  WriteFileBytes("vbbs.bas", "abs\r\n");
  const std::string name = directory_ / "VBBS.BAS";
  ASSERT_TRUE(TextOpenRead(InFile, name.c_str()));
  EXPECT_EQ(ReadLine(InFile), "abs");
}

struct CaseCreate {
  const char* title;
  std::vector<std::string> files;
  std::vector<std::string> after;  // the directory afterwards
  const char* rewritten;
};

const CaseCreate CaseCreates[] = {
    {"new file as written", {}, {"VBBS.QV"}, "VBBS.QV"},
    {"rewrites a case variant", {"Vbbs.Qv"}, {"Vbbs.Qv"}, "Vbbs.Qv"},
    {"exact name preferred", {"vbbs.qv", "VBBS.QV"}, {"VBBS.QV", "vbbs.qv"}, "VBBS.QV"},
    {"first variant in byte order", {"vbbs.qv", "Vbbs.qv"}, {"Vbbs.qv", "vbbs.qv"}, "Vbbs.qv"},
};

TEST_F(TextFileTest, CreateReusesAFileOfAnotherCase) {
  for (const CaseCreate& c : CaseCreates) {
    SCOPED_TRACE(c.title);
    ASSERT_EQ(system("rm -rf ./*"), 0);
    for (const std::string& name : c.files) WriteFileBytes(name, "old " + name + "\r\n");
    TextCreate(OutFile, "VBBS.QV");
    TextWriteLine(OutFile, Data("new"), 3);
    TextClose(OutFile);
    EXPECT_FALSE(RuntimeErrorPending());
    EXPECT_EQ(DirectoryNames(), c.after);
    for (const std::string& name : c.after) {
      EXPECT_EQ(ReadFileBytes(name), name == c.rewritten ? "new\r\n" : "old " + name + "\r\n")
          << name;
    }
  }
}

TEST_F(TextFileTest, OpeningADirectoryOrNothingFailsWithoutAnError) {
  ASSERT_EQ(mkdir("VBBS.BAS", 0777), 0);
  ASSERT_EQ(mkdir("dir", 0777), 0);
  ASSERT_EQ(symlink("dir", "link"), 0);
  for (const char* name : {"VBBS.BAS", "link", "missing", "nodir/VBBS.BAS", "", "."}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(TextOpenRead(InFile, name));
    EXPECT_EQ(InFile.descriptor, -1);
    EXPECT_FALSE(RuntimeErrorPending());
  }
}

}  // namespace
}  // namespace rztest
