// The rename information of the Windows replacement: its size, which wine does not check and
// Windows does, and a rename by handle made with it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/windows/file_replace.h"
#include "tests/support/scratch_dir.h"

namespace {

// The structure is 24 bytes on 64-bit Windows, its last two bytes of padding and the first
// character of the name; the size is the structure and the name's characters, in bytes.
TEST(FileRenameInfoSize, TheStructureAndTheName) {
  static_assert(sizeof(void*) == 8, "the sizes below are 64-bit Windows'");
  ASSERT_EQ(sizeof(FILE_RENAME_INFO), 24u);
  struct Case {
    DWORD nameLength;
    DWORD size;
  };
  for (const Case c : {Case{1, 26}, Case{12, 48}, Case{260, 544}, Case{2047, 4118}}) {
    EXPECT_EQ(FileRenameInfoSize(c.nameLength), c.size) << c.nameLength;
    // Room for the name and its terminator after the fields.
    EXPECT_GE(FileRenameInfoSize(c.nameLength),
              offsetof(FILE_RENAME_INFO, FileName) + (c.nameLength + 1) * sizeof(WCHAR));
  }
}

// A rename by handle with that size, over an existing file, as the commit makes it.
TEST(FileRenameInfoSize, RenamesAFileByItsHandle) {
  rztest::ScratchDir dir;
  rztest::WriteBytes(dir / "old", "old");
  rztest::WriteBytes(dir / "new", "new");
  HANDLE handle = CreateFileW((dir / "new").c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE) << GetLastError();
  const std::wstring target = (dir / "old").wstring();
  const auto length = static_cast<DWORD>(target.size());
  std::vector<unsigned char> buffer(FileRenameInfoSize(length));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = nullptr;
  info->FileNameLength = length * static_cast<DWORD>(sizeof(WCHAR));
  memcpy(info->FileName, target.c_str(), (length + 1) * sizeof(WCHAR));
  EXPECT_NE(
      SetFileInformationByHandle(handle, FileRenameInfo, info, static_cast<DWORD>(buffer.size())),
      0)
      << GetLastError();
  CloseHandle(handle);
  EXPECT_EQ(rztest::ReadBytes(dir / "old"), "new");
  EXPECT_FALSE(std::filesystem::exists(dir / "new"));
}

}  // namespace
