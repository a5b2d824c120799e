#pragma once
// Tables of names found regardless of case, and how a table row is checked: on every host in
// text_file_names_test.cpp, the rows only a case-sensitive file system can hold in
// text_file_posix_test.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/runtime_error.h"
#include "platform/tests/text_file_fixture.h"
#include "platform/text_file.h"

namespace rztest {

struct CaseOpen {
  const char* Title;
  std::vector<std::string> Files;  // each holds its own name as text
  const char* Open;
  const char* Expected;  // whose content is read; nullptr: the open fails
};

inline void ExpectCaseOpen(const CaseOpen& c) {
  SCOPED_TRACE(c.Title);
  EmptyDirectory();
  std::filesystem::create_directory("sub");
  for (const std::string& name : c.Files) WriteBytes(name, name + "\r\n");
  bool opened = TextOpenRead(InFile, c.Open);
  EXPECT_EQ(opened, c.Expected != nullptr);
  if (opened) {
    EXPECT_EQ(ReadLine(InFile), c.Expected);
  }
  TextClose(InFile);
  EXPECT_FALSE(RuntimeErrorPending());
}

struct CaseCreate {
  const char* Title;
  std::vector<std::string> Files;
  std::vector<std::string> After;  // the directory afterwards
  const char* Rewritten;
};

inline void ExpectCaseCreate(const CaseCreate& c) {
  SCOPED_TRACE(c.Title);
  EmptyDirectory();
  for (const std::string& name : c.Files) WriteBytes(name, "old " + name + "\r\n");
  TextCreate(OutFile, "VBBS.QV");
  TextWriteLine(OutFile, Data("new"), 3);
  TextClose(OutFile);
  EXPECT_FALSE(RuntimeErrorPending());
  EXPECT_EQ(DirectoryNames(), c.After);
  for (const std::string& name : c.After) {
    EXPECT_EQ(ReadBytes(name), name == c.Rewritten ? "new\r\n" : "old " + name + "\r\n") << name;
  }
}

}  // namespace rztest
