// Who may read the new VBBS.QV on Windows: nobody VBBS.BAS's DACL does not let read it, whatever
// the board folder hands down to a new file and whatever the old VBBS.QV allowed. (Wine keeps
// of a DACL only what the Unix permission bits hold, the owner's and everyone's entries, and
// enforces none of it: what is checked here is the DACL each file reports.)
#include <gtest/gtest.h>
#include <windows.h>

#include <ostream>
#include <set>
#include <string>

#include "tests/program/rzpatch_run.h"
#include "tests/support/windows_security.h"

namespace {

namespace fs = std::filesystem;

const std::string Everyone = "S-1-1-0";

std::wstring Wide(const std::string& text) {
  return std::wstring(text.begin(), text.end());
}

struct ReadersCase {
  const char* Name;
  bool NarrowSource;  // VBBS.BAS for the Administrators and the user alone
  const char* OldQv;  // the DACL of an old VBBS.QV ("USER" the user's SID), nullptr for none
};

void PrintTo(const ReadersCase& c, std::ostream* os) {
  *os << c.Name;
}

std::wstring WithUser(const std::string& sddl, const std::string& user) {
  std::string text = sddl;
  for (size_t at = text.find("USER"); at != std::string::npos; at = text.find("USER")) {
    text.replace(at, 4, user);
  }
  return Wide(text);
}

class RzpatchWindowsReaders : public testing::TestWithParam<ReadersCase> {};

// VBBS.QV's readers are VBBS.BAS's and the user's; the folder's and the old VBBS.QV's never
// pass on.
TEST_P(RzpatchWindowsReaders, AreVbbsBasReadersOnly) {
  const ReadersCase& c = GetParam();
  const std::string user = rztest::UserSidText();
  ASSERT_FALSE(user.empty());
  rztest::ScratchDir scratch;
  const fs::path board = scratch / "board";
  fs::create_directory(board);
  // The folder hands full control to everyone down to each new file.
  ASSERT_EQ(rztest::SetFileDacl(board, L"D:P(A;OICI;FA;;;WD)"), 0u);
  const std::string sample = rztest::ReadBytes(RZ_SOURCE_DIR "/examples/VBBS.BAS");
  rztest::WriteBytes(board / "VBBS.BAS", sample);
  if (c.NarrowSource) {
    ASSERT_EQ(
        rztest::SetFileDacl(board / "VBBS.BAS", WithUser("D:P(A;;FA;;;BA)(A;;FA;;;USER)", user)),
        0u);
  }
  if (c.OldQv != nullptr) {
    rztest::WriteBytes(board / "VBBS.QV", "old\r\n");
    ASSERT_EQ(rztest::SetFileDacl(board / "VBBS.QV", WithUser(c.OldQv, user)), 0u);
  }
  // What a new file of the folder gets: everyone reads it, so a VBBS.QV made that way leaks.
  rztest::WriteBytes(board / "plain", "");
  ASSERT_EQ(rztest::Readers(board / "plain").count(Everyone), 1u)
      << rztest::FileDacl(board / "plain");
  fs::remove(board / "plain");
  std::set<std::string> expected = rztest::Readers(board / "VBBS.BAS");
  ASSERT_EQ(expected.count(Everyone), c.NarrowSource ? 0u : 1u)
      << rztest::FileDacl(board / "VBBS.BAS");
  expected.insert(user);

  const rztest::RunResult run = rztest::RunRzpatch(board);
  EXPECT_TRUE(run.Exited(0)) << run.Status << "\n" << run.Errors;
  EXPECT_GT(rztest::ReadBytes(board / "VBBS.QV").size(), sample.size());
  EXPECT_EQ(rztest::Readers(board / "VBBS.QV"), expected)
      << "VBBS.QV " << rztest::FileDacl(board / "VBBS.QV") << ", VBBS.BAS "
      << rztest::FileDacl(board / "VBBS.BAS");
}

INSTANTIATE_TEST_SUITE_P(
    Boards, RzpatchWindowsReaders,
    testing::Values(ReadersCase{"NarrowSourceInAWideFolder", true, nullptr},
                    ReadersCase{"NarrowSourceOverAWideOldQv", true, "D:P(A;;FA;;;WD)"},
                    // The old VBBS.QV's narrower DACL is not kept: VBBS.BAS's readers may read
                    // what is made of it.
                    ReadersCase{"OpenSourceOverANarrowOldQv", false, "D:P(A;;FA;;;USER)"}),
    [](const testing::TestParamInfo<ReadersCase>& param) { return std::string(param.param.Name); });

}  // namespace
