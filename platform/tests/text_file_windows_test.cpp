// DOS text files on what only Windows has: its error codes as DOS numbers, the read-only and
// other attributes, devices by their DOS names, and the faults of a create seen in-process.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h: FSCTL_GET_REPARSE_POINT.
#include <winioctl.h>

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

// Every row of the README's table, by the numbers Windows documents, so that a row keyed by
// the wrong constant shows too; the disk faults 19-31 one by one, and their neighbours.
TEST(DosErrors, EveryRowOfTheTableByNumber) {
  struct Row {
    unsigned long Win32;
    uint16_t Dos;
  };
  const Row rows[] = {
      // the same numbers as DOS
      {2, 2},
      {3, 3},
      {4, 4},
      {5, 5},
      {6, 6},
      {8, 8},
      {15, 15},
      // out of memory
      {14, 8},
      // path not found: bad name, bad path, name too long, no directory, network path or name,
      // a loop of links
      {123, 3},
      {161, 3},
      {206, 3},
      {267, 3},
      {53, 3},
      {67, 3},
      {1921, 3},
      // access denied: sharing, lock, name exists (80, 183), a reparse point that cannot be
      // followed, delete pending
      {32, 5},
      {33, 5},
      {80, 5},
      {183, 5},
      {1920, 5},
      {303, 5},
      // a write that did not complete
      {39, 101},
      {112, 101},
      {223, 101},
      // the disk faults: DOS critical errors 0-12 as 150-162
      {19, 150},
      {20, 151},
      {21, 152},
      {22, 153},
      {23, 154},
      {24, 155},
      {25, 156},
      {26, 157},
      {27, 158},
      {28, 159},
      {29, 160},
      {30, 161},
      {31, 162},
      // drive not ready: network error, network name gone, device gone, volume changed, no
      // medium
      {59, 152},
      {64, 152},
      {55, 152},
      {1006, 152},
      {1112, 152},
      // data error
      {1117, 154},
      // anything else, the disk faults' neighbours among them
      {18, 162},
      {34, 162},
      {1, 162},
      {87, 162},
      {1919, 162},
      {1922, 162},
      {0xFFFFFFFFul, 162},
  };
  for (const Row& row : rows) EXPECT_EQ(DosErrorFromWin32(row.Win32), row.Dos) << row.Win32;
}

struct CreateFault {
  const char* Title;
  void (*Prepare)();
  std::string Name;
  uint16_t Code;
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
    SCOPED_TRACE(f.Title);
    EmptyDirectory();
    f.Prepare();
    const std::vector<std::string> before = DirectoryNames();
    TextCreate(OutFile, f.Name.c_str());
    EXPECT_EQ(RuntimeErrorCode(), f.Code);
    EXPECT_EQ(OutFile.Descriptor, -1);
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

// A rename at the close that fails (a folder took VBBS.QV's name meanwhile) is the close's
// error: nothing is replaced and the new file is gone.
TEST_F(TextFileTest, FailedRenameAtTheCloseIsItsError) {
  TextCreate(OutFile, "VBBS.QV");
  ASSERT_FALSE(RuntimeErrorPending());
  TextWriteLine(OutFile, Data("new"), 3);
  ASSERT_NE(CreateDirectoryW(L"VBBS.QV", nullptr), 0) << GetLastError();
  TextClose(OutFile);
  EXPECT_EQ(RuntimeErrorCode(), 5);
  RuntimeErrorClear();
  EXPECT_TRUE(std::filesystem::is_directory("VBBS.QV"));
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"VBBS.QV"});
}

// The new VBBS.QV keeps the old one's attributes, as DOS kept them: hidden, system, archive.
TEST_F(TextFileTest, NewQvKeepsTheOldAttributes) {
  constexpr DWORD Kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
  WriteBytes("VBBS.QV", "old\r\n");
  ASSERT_NE(SetFileAttributesW(L"VBBS.QV", Kept), 0) << GetLastError();
  if ((GetFileAttributesW(L"VBBS.QV") & Kept) != Kept) {
    GTEST_SKIP() << "this file system keeps no such attributes (" << GetFileAttributesW(L"VBBS.QV")
                 << ")";
  }
  TextCreate(OutFile, "VBBS.QV");
  TextWriteLine(OutFile, Data("new"), 3);
  TextClose(OutFile);
  EXPECT_FALSE(RuntimeErrorPending());
  EXPECT_EQ(ReadBytes("VBBS.QV"), "new\r\n");
  EXPECT_EQ(GetFileAttributesW(L"VBBS.QV") & Kept, Kept);
  SetFileAttributesW(L"VBBS.QV", FILE_ATTRIBUTE_NORMAL);
}

// A VBBS.BAS that another program holds open, for writing too (an editor), is still read, and
// so is one opened for reading only; one opened without sharing reading is not.
TEST_F(TextFileTest, SourceOpenElsewhereIsRead) {
  struct Holder {
    const char* Title;
    DWORD Access;
    DWORD Share;
    bool Readable;
  };
  const Holder holders[] = {
      {"writer sharing both", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
      {"reader sharing reading", GENERIC_READ, FILE_SHARE_READ, true},
      {"writer sharing nothing", GENERIC_WRITE, 0, false},
  };
  WriteBytes("VBBS.BAS", "line\r\n");
  for (const Holder& h : holders) {
    SCOPED_TRACE(h.Title);
    HANDLE held = CreateFileW(L"VBBS.BAS", h.Access, h.Share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE) << GetLastError();
    EXPECT_EQ(TextOpenRead(InFile, "VBBS.BAS"), h.Readable);
    if (h.Readable) TextClose(InFile);
    CloseHandle(held);
    EXPECT_FALSE(RuntimeErrorPending());
  }
}

// Only a disk file is text to read; a device written to gets the text directly.
TEST_F(TextFileTest, DevicesByTheirDosNames) {
  for (const char* device : {"NUL", "nul", "CON"}) {
    SCOPED_TRACE(device);
    EXPECT_FALSE(TextOpenRead(InFile, device));
    EXPECT_EQ(InFile.Descriptor, -1);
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

// While it is written, the new VBBS.QV is marked for deletion: a process ended any way, killed
// too, leaves nothing. (Wine does not show the mark in FILE_STANDARD_INFO; its effect is seen.)
TEST_F(TextFileTest, TheNewQvGoesWithItsHandleUntilItsClose) {
  WriteBytes("VBBS.QV", "old\r\n");
  TextCreate(OutFile, "VBBS.QV");
  ASSERT_FALSE(RuntimeErrorPending());
  TextWriteLine(OutFile, Data("lost"), 4);
  // The handle closed as by the end of a killed process: the new file goes with it.
  CloseHandle(reinterpret_cast<HANDLE>(OutFile.Descriptor));
  OutFile.Descriptor = -1;  // its slot stays taken in this process, as the process is gone
  OutFile.HostSlot = -1;
  EXPECT_EQ(ReadBytes("VBBS.QV"), "old\r\n");
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"VBBS.QV"})
      << "the new file outlived its handle";

  // The mark is cleared at the close, which renames the new file over the old one.
  TextCreate(OutFile, "VBBS.QV");
  TextWriteLine(OutFile, Data("new"), 3);
  TextClose(OutFile);
  EXPECT_FALSE(RuntimeErrorPending());
  EXPECT_EQ(ReadBytes("VBBS.QV"), "new\r\n");
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"VBBS.QV"});
}

// A symbolic link of the current user is followed. (Wine opens no link whose target is missing,
// so the case of a missing target is not tried here.)
TEST_F(TextFileTest, AnOwnLinkIsFollowedToTheFileItNames) {
  WriteBytes("real.qv", "old\r\n");
  if (CreateSymbolicLinkW(L"VBBS.QV", L"real.qv", 0) == 0) {
    GTEST_SKIP() << "no symbolic links here (error " << GetLastError() << ")";
  }
  {
    HANDLE link =
        CreateFileW(L"VBBS.QV", FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    static unsigned char data[MAXIMUM_REPARSE_DATA_BUFFER_SIZE];
    DWORD size = 0;
    const bool shown =
        link != INVALID_HANDLE_VALUE && DeviceIoControl(link, FSCTL_GET_REPARSE_POINT, nullptr, 0,
                                                        data, sizeof data, &size, nullptr) != 0;
    const DWORD error = GetLastError();
    if (link != INVALID_HANDLE_VALUE) CloseHandle(link);
    if (!shown) {
      GTEST_SKIP() << "links show no reparse data here (FSCTL_GET_REPARSE_POINT: error " << error
                   << "), as under wine; the chain is tested on laid-out data";
    }
  }
  for (const char* text : {"first", "second"}) {
    SCOPED_TRACE(text);
    TextCreate(OutFile, "VBBS.QV");
    ASSERT_FALSE(RuntimeErrorPending()) << RuntimeErrorCode();
    TextWriteLine(OutFile, Data(text), std::string(text).size());
    TextClose(OutFile);
    EXPECT_FALSE(RuntimeErrorPending());
    EXPECT_EQ(ReadBytes("real.qv"), std::string(text) + "\r\n");
    const DWORD attributes = GetFileAttributesW(L"VBBS.QV");
    EXPECT_NE(attributes & FILE_ATTRIBUTE_REPARSE_POINT, 0u) << "the link was replaced";
    EXPECT_EQ(DirectoryNames(), (std::vector<std::string>{"VBBS.QV", "real.qv"}));
  }
}

}  // namespace
}  // namespace rztest
