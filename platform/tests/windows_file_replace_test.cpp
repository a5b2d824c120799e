// The rename information of the Windows replacement: its size, which wine does not check and
// Windows does, and a rename by handle made with it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "platform/windows/rename_info.h"
#include "tests/support/scratch_dir.h"

namespace {

// The structure is 24 bytes on 64-bit Windows, its last two bytes of padding and the first
// character of the name; the size is the structure and the name's characters, in bytes.
TEST(FileRenameInfoSize, TheStructureAndTheName) {
  static_assert(sizeof(void*) == 8, "the sizes below are 64-bit Windows'");
  ASSERT_EQ(sizeof(FILE_RENAME_INFO), 24u);
  struct Case {
    DWORD NameLength;
    DWORD Size;
  };
  for (const Case c : {Case{1, 26}, Case{12, 48}, Case{260, 544}, Case{2047, 4118}}) {
    EXPECT_EQ(FileRenameInfoSize(c.NameLength), c.Size) << c.NameLength;
    // Room for the name and its terminator after the fields.
    EXPECT_GE(FileRenameInfoSize(c.NameLength),
              offsetof(FILE_RENAME_INFO, FileName) + (c.NameLength + 1) * sizeof(WCHAR));
  }
}

// The information as the commit gives it: replacing, no root folder, the name's length in
// bytes (Windows reads that many; wine reads to the terminator), the name and its terminator.
TEST(FileRenameInfoFill, ReplacesByTheWholeName) {
  alignas(FILE_RENAME_INFO) unsigned char buffer[256];
  memset(buffer, 0xAB, sizeof buffer);
  const wchar_t* const target = L"C:\\BBS\\VBBS.QV";  // 14 characters
  EXPECT_EQ(FileRenameInfoFill(buffer, sizeof buffer, target), 24u + 28u);
  const auto* info = reinterpret_cast<const FILE_RENAME_INFO*>(buffer);
  EXPECT_TRUE(info->ReplaceIfExists);
  EXPECT_EQ(info->RootDirectory, nullptr);
  EXPECT_EQ(info->FileNameLength, 28u);
  EXPECT_EQ(std::wstring(info->FileName, 15), std::wstring(target, 15));
  // Too small a buffer is no information at all.
  EXPECT_EQ(FileRenameInfoFill(buffer, 24 + 27, target), 0u);
  EXPECT_EQ(FileRenameInfoFill(buffer, 24 + 28, target), 24u + 28u);
}

// A rename by handle with that information, over an existing file, as the commit makes it.
TEST(FileRenameInfoFill, RenamesAFileByItsHandle) {
  rztest::ScratchDir dir;
  rztest::WriteBytes(dir / "old", "old");
  rztest::WriteBytes(dir / "new", "new");
  HANDLE handle = CreateFileW((dir / "new").c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE) << GetLastError();
  const std::wstring target = (dir / "old").wstring();
  alignas(FILE_RENAME_INFO) unsigned char buffer[4096];
  const DWORD size = FileRenameInfoFill(buffer, sizeof buffer, target.c_str());
  ASSERT_NE(size, 0u);
  EXPECT_NE(SetFileInformationByHandle(handle, FileRenameInfo, buffer, size), 0) << GetLastError();
  CloseHandle(handle);
  EXPECT_EQ(rztest::ReadBytes(dir / "old"), "new");
  EXPECT_FALSE(std::filesystem::exists(dir / "new"));
}

}  // namespace
