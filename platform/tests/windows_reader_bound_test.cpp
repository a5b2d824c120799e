// The DACL a new file gets from its source's: the source's entries as its own, protected from
// its folder's, with full control for the user; a source anyone may read leaves the new file to
// its folder; one whose DACL cannot be read gives a file for the user alone.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/windows/reader_bound.h"
// After windows.h: the security functions.
#include <sddl.h>

#include <ostream>
#include <string>

#include "tests/support/scratch_dir.h"
#include "tests/support/windows_security.h"

namespace {

const std::string User = "S-1-5-21-1-2-3-1001";

struct OwnedSid {
  PSID Sid = nullptr;
  explicit OwnedSid(const std::string& text) {
    const std::wstring wide(text.begin(), text.end());
    ConvertStringSidToSidW(wide.c_str(), &Sid);
  }
  ~OwnedSid() { LocalFree(Sid); }
  OwnedSid(const OwnedSid&) = delete;
  OwnedSid& operator=(const OwnedSid&) = delete;
};

// The DACL that ReaderBoundFrom gives for a source of the descriptor of sddl (nullptr: none
// could be read), as text; "<inherit>" for none of its own.
std::string BoundText(const wchar_t* sddl, PSID user) {
  PSECURITY_DESCRIPTOR source = nullptr;
  if (sddl != nullptr && ConvertStringSecurityDescriptorToSecurityDescriptorW(
                             sddl, SDDL_REVISION_1, &source, nullptr) == 0) {
    return "<bad test SDDL>";
  }
  SECURITY_ATTRIBUTES* attributes = nullptr;
  const bool made = ReaderBoundFrom(source, user, &attributes);
  if (source != nullptr) LocalFree(source);
  if (!made) return "<failed " + std::to_string(GetLastError()) + ">";
  if (attributes == nullptr) return "<inherit>";
  EXPECT_EQ(attributes->nLength, sizeof(SECURITY_ATTRIBUTES));
  EXPECT_FALSE(attributes->bInheritHandle);
  return rztest::DaclText(attributes->lpSecurityDescriptor);
}

struct BoundCase {
  const char* Name;
  const wchar_t* Source;  // SDDL; nullptr: the DACL could not be read
  std::string Bound;      // the new file's DACL, "<inherit>" for the folder's
};

void PrintTo(const BoundCase& c, std::ostream* os) {
  *os << c.Name;
}

class ReaderBoundFromSource : public testing::TestWithParam<BoundCase> {};

TEST_P(ReaderBoundFromSource, NeverWidensItsReaders) {
  const OwnedSid user(User);
  ASSERT_NE(user.Sid, nullptr);
  EXPECT_EQ(BoundText(GetParam().Source, user.Sid), GetParam().Bound);
}

const std::string UserEntry = "(A;;FA;;;" + User + ")";

INSTANTIATE_TEST_SUITE_P(
    Sources, ReaderBoundFromSource,
    testing::Values(
        // Only the Administrators may read it, whatever the folder hands down.
        BoundCase{"Explicit", L"D:P(A;;FA;;;BA)", "D:P(A;;FA;;;BA)" + UserEntry},
        // Inherited from its own folder: the new file's own, and no longer inheriting.
        BoundCase{"Inherited", L"D:AI(A;ID;FA;;;SY)(A;ID;0x1200a9;;;BU)",
                  "D:P(A;;FA;;;SY)(A;;0x1200a9;;;BU)" + UserEntry},
        // A denial keeps its place before what it denies.
        BoundCase{"DenialFirst", L"D:(D;;FR;;;S-1-5-21-1-2-3-1002)(A;;FR;;;BU)(A;;FA;;;BA)",
                  "D:P(D;;FR;;;S-1-5-21-1-2-3-1002)(A;;FR;;;BU)(A;;FA;;;BA)" + UserEntry},
        // Nobody may read it (its owner may still change that): the user alone.
        BoundCase{"Empty", L"D:P", "D:P" + UserEntry},
        BoundCase{"Unreadable", nullptr, "D:P" + UserEntry},
        // No DACL at all: everyone may read it already, so as any new file in the folder.
        BoundCase{"NoDacl", L"O:BA", "<inherit>"}),
    [](const testing::TestParamInfo<BoundCase>& param) { return std::string(param.param.Name); });

// A NULL DACL lets everyone read the source already: the new file is as any new file in the
// folder. (Built by hand: wine's SDDL parser makes none of NO_ACCESS_CONTROL.)
TEST(ReaderBoundFrom, ANullDaclLeavesTheFolderToHandDown) {
  const OwnedSid user(User);
  SECURITY_DESCRIPTOR source;
  ASSERT_NE(InitializeSecurityDescriptor(&source, SECURITY_DESCRIPTOR_REVISION), 0);
  ASSERT_NE(SetSecurityDescriptorDacl(&source, TRUE, nullptr, FALSE), 0);
  SECURITY_ATTRIBUTES unused{};
  SECURITY_ATTRIBUTES* attributes = &unused;
  EXPECT_TRUE(ReaderBoundFrom(&source, user.Sid, &attributes));
  EXPECT_EQ(attributes, nullptr);
}

// Without the user's SID the source's entries alone: nothing more, nothing less.
TEST(ReaderBoundFrom, WithoutTheUserTheSourceAlone) {
  EXPECT_EQ(BoundText(L"D:(A;ID;FA;;;BA)", nullptr), "D:P(A;;FA;;;BA)");
  EXPECT_EQ(BoundText(nullptr, nullptr), "D:P");
}

// A source whose DACL is as large as an ACL can be has no room for the user's entry: the new
// file is the user's alone, never the folder's.
TEST(ReaderBoundFrom, AFullSourceAclGivesTheUserAlone) {
  const OwnedSid user(User);
  const OwnedSid other("S-1-5-21-1-2-3-1002");
  alignas(DWORD) static unsigned char full[65532];
  auto* acl = reinterpret_cast<ACL*>(full);
  ASSERT_NE(InitializeAcl(acl, sizeof full, ACL_REVISION), 0);
  while (AddAccessAllowedAce(acl, ACL_REVISION, FILE_GENERIC_READ, other.Sid) != 0) {
  }
  SECURITY_DESCRIPTOR source;
  ASSERT_NE(InitializeSecurityDescriptor(&source, SECURITY_DESCRIPTOR_REVISION), 0);
  ASSERT_NE(SetSecurityDescriptorDacl(&source, TRUE, acl, FALSE), 0);
  SECURITY_ATTRIBUTES* attributes = nullptr;
  ASSERT_TRUE(ReaderBoundFrom(&source, user.Sid, &attributes));
  ASSERT_NE(attributes, nullptr);
  EXPECT_EQ(rztest::DaclText(attributes->lpSecurityDescriptor), "D:P" + UserEntry);
}

// Too small a buffer is no ACL at all.
TEST(ReaderBoundAcl, RefusesWhatDoesNotFit) {
  const OwnedSid user(User);
  PSECURITY_DESCRIPTOR source = nullptr;
  ASSERT_NE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;FA;;;BA)(A;;FA;;;SY)",
                                                                 SDDL_REVISION_1, &source, nullptr),
            0);
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  ASSERT_NE(GetSecurityDescriptorDacl(source, &present, &dacl, &defaulted), 0);
  alignas(DWORD) unsigned char out[256];
  // 8 bytes of the header, 24 of the Administrators' entry, 20 of SYSTEM's, 36 of the user's.
  EXPECT_TRUE(ReaderBoundAcl(dacl, user.Sid, out, 88));
  EXPECT_FALSE(ReaderBoundAcl(dacl, user.Sid, out, 87));
  EXPECT_TRUE(ReaderBoundAcl(dacl, nullptr, out, 52));
  EXPECT_FALSE(ReaderBoundAcl(dacl, nullptr, out, 51));
  LocalFree(source);
}

// Through real handles: the DACL read through the very handle given, or the user alone when
// that handle may not read it; no handle, no bound.
TEST(ReaderBoundAttributes, ReadsTheDaclThroughTheHandle) {
  rztest::ScratchDir dir;
  const auto path = dir / "VBBS.BAS";
  rztest::WriteBytes(path, "text\r\n");
  const std::string user = rztest::UserSidText();
  ASSERT_FALSE(user.empty());
  ASSERT_EQ(rztest::SetFileDacl(
                path, L"D:P(A;;FA;;;BA)(A;;FA;;;" + std::wstring(user.begin(), user.end()) + L")"),
            0u);
  // As the host reports it back (wine keeps only what the Unix permission bits can hold).
  const std::string source = rztest::FileDacl(path);
  ASSERT_EQ(source.rfind("D:", 0), 0u) << source;
  const std::string entries = source.substr(source.find('('));
  const std::string userEntry = "(A;;FA;;;" + user + ")";
  struct HandleCase {
    const char* Name;
    DWORD Access;
    std::string Bound;
  };
  for (const HandleCase& c : {HandleCase{"read", GENERIC_READ, "D:P" + entries + userEntry},
                              HandleCase{"data only", FILE_READ_DATA, "D:P" + userEntry}}) {
    SCOPED_TRACE(c.Name);
    HANDLE handle =
        CreateFileW(path.c_str(), c.Access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << GetLastError();
    SECURITY_ATTRIBUTES* attributes = nullptr;
    const bool made = ReaderBoundAttributes(handle, &attributes);
    CloseHandle(handle);
    ASSERT_TRUE(made) << GetLastError();
    ASSERT_NE(attributes, nullptr);
    EXPECT_EQ(rztest::DaclText(attributes->lpSecurityDescriptor), c.Bound);
  }
  SECURITY_ATTRIBUTES unused{};
  SECURITY_ATTRIBUTES* none = &unused;
  EXPECT_TRUE(ReaderBoundAttributes(INVALID_HANDLE_VALUE, &none));
  EXPECT_EQ(none, nullptr);
}

}  // namespace
