// DOS text files on what only Windows has: its error codes as DOS numbers, the read-only and
// other attributes, devices by their DOS names, and the faults of a create seen in-process.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <utility>

#include "platform/runtime_error.h"
#include "platform/tests/text_file_fixture.h"
#include "platform/text_file.h"
#include "platform/windows/dos_errors.h"

namespace rztest {
namespace {

TEST(DosErrors, WindowsErrorsMapToDosNumbers) {
  const std::pair<unsigned long, uint16_t> rows[] = {
      {ERROR_FILE_NOT_FOUND, 2},      {ERROR_PATH_NOT_FOUND, 3},
      {ERROR_TOO_MANY_OPEN_FILES, 4}, {ERROR_ACCESS_DENIED, 5},
      {ERROR_INVALID_HANDLE, 6},      {ERROR_NOT_ENOUGH_MEMORY, 8},
      {ERROR_OUTOFMEMORY, 8},         {ERROR_INVALID_DRIVE, 15},
      {ERROR_INVALID_NAME, 3},        {ERROR_FILENAME_EXCED_RANGE, 3},
      {ERROR_DIRECTORY, 3},           {ERROR_CANT_RESOLVE_FILENAME, 3},
      {ERROR_SHARING_VIOLATION, 5},   {ERROR_LOCK_VIOLATION, 5},
      {ERROR_ALREADY_EXISTS, 5},      {ERROR_DELETE_PENDING, 5},
      {ERROR_HANDLE_DISK_FULL, 101},  {ERROR_DISK_FULL, 101},
      {ERROR_FILE_TOO_LARGE, 101},    {ERROR_WRITE_PROTECT, 150},
      {ERROR_NOT_READY, 152},         {ERROR_CRC, 154},
      {ERROR_GEN_FAILURE, 162},       {ERROR_NETNAME_DELETED, 152},
      {ERROR_NO_MEDIA_IN_DRIVE, 152}, {ERROR_IO_DEVICE, 154},
      {ERROR_INVALID_PARAMETER, 162}, {0, 162},
  };
  for (const auto& [host, dos] : rows) EXPECT_EQ(DosErrorFromWin32(host), dos) << host;
}

struct CreateFault {
  const char* title;
  void (*prepare)();
  std::string name;
  uint16_t code;
};

// What a create meets, seen as the pending error it leaves; nothing is written anywhere.
TEST_F(TextFileTest, CreateFailuresGiveTheirDosErrors) {
  const CreateFault faults[] = {
      {"directory in the way", [] { std::filesystem::create_directory("VBBS.QV"); }, "VBBS.QV", 5},
      {"missing directory", [] {}, "nodir/x", 3},
      {"file used as directory", [] { WriteBytes("file", ""); }, "file/x", 3},
      {"name too long", [] {}, std::string(300, 'N'), 3},
  };
  for (const CreateFault& f : faults) {
    SCOPED_TRACE(f.title);
    EmptyDirectory();
    f.prepare();
    const std::vector<std::string> before = DirectoryNames();
    TextCreate(OutFile, f.name.c_str());
    EXPECT_EQ(RuntimeErrorCode(), f.code);
    EXPECT_EQ(OutFile.descriptor, -1);
    RuntimeErrorClear();
    EXPECT_EQ(DirectoryNames(), before);
  }
}

// A read-only file cannot be created over, as on DOS: refused, kept whole.
TEST_F(TextFileTest, ReadOnlyQvIsKeptWhole) {
  WriteBytes("VBBS.QV", "kept\r\n");
  ASSERT_NE(SetFileAttributesW(L"VBBS.QV", FILE_ATTRIBUTE_READONLY), 0);
  TextCreate(OutFile, "VBBS.QV");
  EXPECT_EQ(RuntimeErrorCode(), 5);
  RuntimeErrorClear();
  SetFileAttributesW(L"VBBS.QV", FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(ReadBytes("VBBS.QV"), "kept\r\n");
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"VBBS.QV"});
}

// Only a disk file is text to read; a device written to gets the text directly.
TEST_F(TextFileTest, DevicesByTheirDosNames) {
  for (const char* device : {"NUL", "nul", "CON"}) {
    SCOPED_TRACE(device);
    EXPECT_FALSE(TextOpenRead(InFile, device));
    EXPECT_EQ(InFile.descriptor, -1);
    EXPECT_FALSE(RuntimeErrorPending());
  }
  TextCreate(OutFile, "NUL");
  ASSERT_FALSE(RuntimeErrorPending());
  TextWrite(OutFile, Data(Y), Y.size());
  TextWriteLine(OutFile, Data("line"), 4);
  TextClose(OutFile);
  EXPECT_FALSE(RuntimeErrorPending());
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{});
}

}  // namespace
}  // namespace rztest
