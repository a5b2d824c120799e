// DOS text files used wrongly (reading a file open for writing and the like) and the pending
// error, which stops every file operation until it is reported, on every host.
#include <gtest/gtest.h>

#include <string>

#include "platform/runtime_error.h"
#include "platform/tests/text_file_fixture.h"
#include "platform/text_file.h"

namespace rztest {
namespace {

TEST_F(TextFileTest, WrongUseOfAFileIsARuntimeError) {
  TextPiece piece = TextReadPiece(InFile);
  EXPECT_TRUE(piece.LineComplete);
  EXPECT_EQ(RuntimeErrorCode(), 6);
  RuntimeErrorClear();

  TextCreate(OutFile, "VBBS.QV");
  EXPECT_TRUE(TextEof(OutFile));
  EXPECT_EQ(RuntimeErrorCode(), 6);
  RuntimeErrorClear();

  WriteBytes("VBBS.BAS", "x\r\n");
  ASSERT_TRUE(TextOpenRead(InFile, "VBBS.BAS"));
  TextWriteLine(InFile, Data("y"), 1);
  EXPECT_EQ(RuntimeErrorCode(), 6);
  EXPECT_EQ(ReadBytes("VBBS.BAS"), "x\r\n");
}

TEST_F(TextFileTest, NothingHappensWhileAnErrorIsPending) {
  WriteBytes("VBBS.BAS", "one\r\ntwo\r\n");
  ASSERT_TRUE(TextOpenRead(InFile, "VBBS.BAS"));
  TextCreate(OutFile, "VBBS.QV");
  TextWrite(OutFile, Data(Y), Y.size());
  TextWriteLine(OutFile, Data("tail"), 4);  // the full buffer has gone out
  ASSERT_EQ(WrittenSize(OutFile), static_cast<long long>(Y.size()));

  RuntimeErrorRaise(5, "somewhere else");
  TextWriteLine(OutFile, Data("more"), 4);
  TextWrite(OutFile, Data(Y), Y.size());
  TextClose(OutFile);
  EXPECT_EQ(WrittenSize(OutFile), static_cast<long long>(Y.size()));
  EXPECT_NE(OutFile.Descriptor, -1);   // close did nothing either
  EXPECT_EQ(FileSize("VBBS.QV"), -1);  // nor replaced anything
  TextPiece piece = TextReadPiece(InFile);
  EXPECT_EQ(piece.Length, 0u);
  EXPECT_TRUE(piece.LineComplete);
  EXPECT_TRUE(TextEof(InFile));
  EXPECT_FALSE(TextOpenRead(InFile, "VBBS.BAS"));
  TextCreate(OutFile, "OTHER.QV");
  EXPECT_EQ(FileSize("OTHER.QV"), -1);
  EXPECT_EQ(RuntimeErrorCode(), 5);

  // Nothing was consumed from the input either.
  RuntimeErrorClear();
  EXPECT_EQ(ReadLine(InFile), "one");
}

}  // namespace
}  // namespace rztest
