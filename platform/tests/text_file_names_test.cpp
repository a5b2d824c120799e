// DOS text files found by name regardless of the case of a-z, as on DOS, on real directories.
#include "platform/tests/text_file_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/runtime_error.h"
#include "platform/tests/text_file_fixture.h"
#include "platform/text_file.h"

namespace rztest {
namespace {

// Each file holds its own name, so the line read tells which one was opened: in the second row,
// opening VBBS.BAS must yield the text vbbs.bas.
const CaseOpen CaseOpens[] = {
    {"exact name", {"VBBS.BAS"}, "VBBS.BAS", "VBBS.BAS"},
    {"lower-case file", {"vbbs.bas"}, "VBBS.BAS", "vbbs.bas"},
    {"other bytes must match", {"VBBS_BAS", "VBBS.BAX", "VBBS.BAS.OLD"}, "VBBS.BAS", nullptr},
    {"last component in a directory", {"sub/vbbs.bas"}, "sub/VBBS.BAS", "sub/vbbs.bas"},
    {"missing", {}, "VBBS.BAS", nullptr},
};

TEST_F(TextFileTest, OpenFindsTheNameRegardlessOfCase) {
  for (const CaseOpen& c : CaseOpens) ExpectCaseOpen(c);
}

TEST_F(TextFileTest, OpenOfAnAbsoluteNameFoldsTheLastComponent) {
  WriteBytes("vbbs.bas", "abs\r\n");
  // The fixture made this directory current, so the full path reaches the file just written,
  // differing only in the case of its last component.
  const std::string name = (Directory / "VBBS.BAS").string();
  ASSERT_TRUE(TextOpenRead(InFile, name.c_str()));
  EXPECT_EQ(ReadLine(InFile), "abs");
}

// ExpectCaseCreate always creates VBBS.QV; in the second row the existing Vbbs.Qv keeps its
// spelling and takes the new text.
const CaseCreate CaseCreates[] = {
    {"new file as written", {}, {"VBBS.QV"}, "VBBS.QV"},
    {"rewrites a case variant", {"Vbbs.Qv"}, {"Vbbs.Qv"}, "Vbbs.Qv"},
};

TEST_F(TextFileTest, CreateReusesAFileOfAnotherCase) {
  for (const CaseCreate& c : CaseCreates) ExpectCaseCreate(c);
}

TEST_F(TextFileTest, OpeningADirectoryOrNothingFailsWithoutAnError) {
  ASSERT_TRUE(std::filesystem::create_directory("VBBS.BAS"));
  for (const char* name : {"VBBS.BAS", "missing", "nodir/VBBS.BAS", "", "."}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(TextOpenRead(InFile, name));
    EXPECT_EQ(InFile.Descriptor, -1);
    // A pending error would itself make the next open return false, so later names would no longer
    // be tested on their own.
    EXPECT_FALSE(RuntimeErrorPending());
  }
}

}  // namespace
}  // namespace rztest
