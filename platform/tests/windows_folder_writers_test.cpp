// Which folders may hold a link that is followed: only those whose owner is trusted and whose
// DACL lets nobody else add or remove an entry; and the folder checked is the one the link is in.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/windows/folder_writers.h"
#include "platform/windows/holding_folder.h"
#include "platform/windows/link_follow.h"
// After windows.h: the security functions.
#include <sddl.h>

#include <ostream>
#include <string>

#include "tests/support/scratch_dir.h"
#include "tests/support/windows_security.h"

namespace {

const std::wstring User = L"S-1-5-21-1-2-3-1001";
const std::wstring Other = L"S-1-5-21-1-2-3-1002";

struct OwnedSid {
  PSID Sid = nullptr;
  explicit OwnedSid(const std::wstring& text) { ConvertStringSidToSidW(text.c_str(), &Sid); }
  ~OwnedSid() { LocalFree(Sid); }
  OwnedSid(const OwnedSid&) = delete;
  OwnedSid& operator=(const OwnedSid&) = delete;
};

struct FolderCase {
  const char* Name;
  std::wstring Sddl;  // the folder's owner and DACL
  bool Follow;
};

void PrintTo(const FolderCase& c, std::ostream* os) {
  *os << c.Name;
}

std::string CaseName(const testing::TestParamInfo<FolderCase>& param) {
  return param.param.Name;
}

// The verdict of check on the case's descriptor, for the user.
void ExpectVerdict(const FolderCase& c, bool (*check)(PSECURITY_DESCRIPTOR, PSID)) {
  const OwnedSid user(User);
  ASSERT_NE(user.Sid, nullptr);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_NE(ConvertStringSecurityDescriptorToSecurityDescriptorW(c.Sddl.c_str(), SDDL_REVISION_1,
                                                                 &descriptor, nullptr),
            0)
      << GetLastError();
  EXPECT_EQ(check(descriptor, user.Sid), c.Follow);
  LocalFree(descriptor);
}

class FolderWriters : public testing::TestWithParam<FolderCase> {};

TEST_P(FolderWriters, OnlyTrustedOnesMayPlaceOrRemove) {
  ExpectVerdict(GetParam(), FolderWritersTrusted);
}

// What a folder only for the trusted three holds, before the entry each case adds.
const std::wstring Trusted = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + User + L")";

FolderCase Follows(const char* name, const std::wstring& sddl) {
  return FolderCase{name, sddl, true};
}
FolderCase Refuses(const char* name, const std::wstring& sddl) {
  return FolderCase{name, sddl, false};
}

INSTANTIATE_TEST_SUITE_P(
    Descriptors, FolderWriters,
    testing::Values(
        Follows("OwnedByAdministrators", L"O:BA" + Trusted),
        Follows("OwnedBySystem", L"O:SY" + Trusted),
        Follows("OwnedByTheUser", L"O:" + User + Trusted),
        // Others may read, list and run, with or without the generic rights for it.
        Follows("OthersRead",
                L"O:BA" + Trusted + L"(A;OICI;0x1200a9;;;BU)(A;;FR;;;WD)(A;;GRGX;;;AU)"),
        // Deleting, renaming or restamping the folder itself brings nothing into it.
        Follows("OthersDeleteTheFolder", L"O:BA" + Trusted + L"(A;;SD;;;WD)(A;;0x110;;;AU)"),
        // Inherit-only entries apply to what is made in the folder, not to the folder.
        Follows("InheritOnly", L"O:BA" + Trusted + L"(A;OICIIO;GA;;;CO)(A;OICIIO;FA;;;AU)"),
        Follows("Denial", L"O:BA" + Trusted + L"(D;;FA;;;WD)"),
        // A denial is never taken to narrow a grant: it could only be read wrongly one way.
        Refuses("DenialBeforeGrant", L"O:BA" + Trusted + L"(D;;0x2;;;WD)(A;;0x2;;;WD)"),
        Refuses("EveryoneAddFile", L"O:BA" + Trusted + L"(A;;0x2;;;WD)"),
        Refuses("EveryoneAddFolder", L"O:BA" + Trusted + L"(A;;0x4;;;WD)"),
        Refuses("UsersDeleteChild", L"O:BA" + Trusted + L"(A;;0x40;;;BU)"),
        Refuses("AuthenticatedUsersWriteDac", L"O:BA" + Trusted + L"(A;;WD;;;AU)"),
        Refuses("UsersWriteOwner", L"O:BA" + Trusted + L"(A;;WO;;;BU)"),
        Refuses("UsersGenericWrite", L"O:BA" + Trusted + L"(A;;GW;;;BU)"),
        Refuses("EveryoneGenericAll", L"O:BA" + Trusted + L"(A;;GA;;;WD)"),
        Refuses("AnotherUserFull", L"O:BA" + Trusted + L"(A;;FA;;;" + Other + L")"),
        // What a folder made under C:\ inherits: Modify for Authenticated Users.
        Refuses("DefaultUnderDriveRoot",
                L"O:BAD:AI(A;ID;FA;;;BA)(A;OICIIOID;GA;;;BA)(A;ID;FA;;;SY)(A;OICIIOID;GA;;;SY)"
                L"(A;OICIID;0x1200a9;;;BU)(A;ID;0x1301bf;;;AU)(A;OICIIOID;SDGXGWGR;;;AU)"),
        // Stand-ins name no fixed user: whoever creates a child, whoever owns the folder next.
        Refuses("CreatorOwner", L"O:BA" + Trusted + L"(A;;FA;;;CO)"),
        Refuses("OwnerRights", L"O:BA" + Trusted + L"(A;;FA;;;OW)"),
        Refuses("OwnedByUsers", L"O:BU" + Trusted),
        Refuses("OwnedByAnotherUser", L"O:" + Other + Trusted), Refuses("NoOwner", Trusted),
        Refuses("NoDacl", L"O:BA")),
    CaseName);

// Which links may be followed by their own DACL: nobody outside the trusted three may point one
// elsewhere, which writing its data or attributes does, or give himself the right to.
class LinkWriters : public testing::TestWithParam<FolderCase> {};

TEST_P(LinkWriters, OnlyTrustedOnesMayRewriteIt) {
  ExpectVerdict(GetParam(), LinkWritersTrusted);
}

// What a link of the trusted three holds, before the entry each case adds.
const std::wstring TrustedLink = L"D:(A;;FA;;;SY)(A;;FA;;;BA)(A;;FA;;;" + User + L")";

INSTANTIATE_TEST_SUITE_P(
    Descriptors, LinkWriters,
    testing::Values(
        Follows("OwnedByTheUser", L"O:" + User + TrustedLink),
        // Others may read it, and delete it: gone, it points nowhere.
        Follows("OthersReadAndDelete",
                L"O:BA" + TrustedLink + L"(A;;0x1200a9;;;BU)(A;;FR;;;WD)(A;;SD;;;AU)"),
        Follows("InheritOnly", L"O:BA" + TrustedLink + L"(A;OICIIO;FA;;;AU)"),
        Refuses("EveryoneWriteData", L"O:BA" + TrustedLink + L"(A;;0x2;;;WD)"),
        Refuses("UsersAppendData", L"O:BA" + TrustedLink + L"(A;;0x4;;;BU)"),
        Refuses("UsersWriteExtendedAttributes", L"O:BA" + TrustedLink + L"(A;;0x10;;;BU)"),
        Refuses("UsersWriteAttributes", L"O:BA" + TrustedLink + L"(A;;0x100;;;BU)"),
        Refuses("AuthenticatedUsersModify", L"O:BA" + TrustedLink + L"(A;;0x1301bf;;;AU)"),
        Refuses("UsersWriteDac", L"O:BA" + TrustedLink + L"(A;;WD;;;BU)"),
        Refuses("UsersWriteOwner", L"O:BA" + TrustedLink + L"(A;;WO;;;BU)"),
        Refuses("UsersGenericWrite", L"O:BA" + TrustedLink + L"(A;;GW;;;BU)"),
        Refuses("AnotherUserFull", L"O:BA" + TrustedLink + L"(A;;FA;;;" + Other + L")"),
        Refuses("OwnedByAnotherUser", L"O:" + Other + TrustedLink), Refuses("NoDacl", L"O:BA")),
    CaseName);

// A NULL DACL grants everyone everything. (Built by hand: wine's SDDL parser makes none.)
TEST(FolderWritersTrusted, RefusesANullDacl) {
  const OwnedSid user(User);
  const OwnedSid administrators(L"BA");
  SECURITY_DESCRIPTOR folder;
  ASSERT_NE(InitializeSecurityDescriptor(&folder, SECURITY_DESCRIPTOR_REVISION), 0);
  ASSERT_NE(SetSecurityDescriptorOwner(&folder, administrators.Sid, FALSE), 0);
  ASSERT_NE(SetSecurityDescriptorDacl(&folder, TRUE, nullptr, FALSE), 0);
  EXPECT_FALSE(FolderWritersTrusted(&folder, user.Sid));
  EXPECT_FALSE(FolderWritersTrusted(nullptr, user.Sid));
}

// An allowing entry of a kind whose SID is not read refuses when its mask could place a file,
// a conditional one as well: its condition may hold.
TEST(FolderWritersTrusted, EntriesOfOtherKindsRefuseByTheirMask) {
  const OwnedSid user(User);
  const OwnedSid administrators(L"BA");
  const OwnedSid everyone(L"WD");
  struct KindCase {
    const char* Name;
    BYTE Type;
    ACCESS_MASK Mask;
    PSID Sid;
    bool Follow;
  };
  for (const KindCase& c : {
           KindCase{"callback, others add", ACCESS_ALLOWED_CALLBACK_ACE_TYPE, FILE_ADD_FILE,
                    everyone.Sid, false},
           KindCase{"callback, administrators add", ACCESS_ALLOWED_CALLBACK_ACE_TYPE, FILE_ADD_FILE,
                    administrators.Sid, true},
           KindCase{"compound, add", ACCESS_ALLOWED_COMPOUND_ACE_TYPE, FILE_ADD_FILE,
                    administrators.Sid, false},
           KindCase{"compound, read", ACCESS_ALLOWED_COMPOUND_ACE_TYPE, FILE_GENERIC_READ,
                    everyone.Sid, true},
       }) {
    SCOPED_TRACE(c.Name);
    // An entry laid out as an allowing one: header, mask, SID.
    alignas(DWORD) unsigned char entry[sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE] = {};
    auto* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(entry);
    const DWORD sidLength = GetLengthSid(c.Sid);
    allowed->Header.AceType = c.Type;
    allowed->Header.AceSize =
        static_cast<WORD>(sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + sidLength);
    allowed->Mask = c.Mask;
    ASSERT_NE(CopySid(sidLength, &allowed->SidStart, c.Sid), 0);
    alignas(DWORD) unsigned char buffer[256];
    auto* acl = reinterpret_cast<ACL*>(buffer);
    ASSERT_NE(InitializeAcl(acl, sizeof buffer, ACL_REVISION_DS), 0);
    ASSERT_NE(AddAccessAllowedAce(acl, ACL_REVISION_DS, FILE_ALL_ACCESS, administrators.Sid), 0);
    ASSERT_NE(AddAce(acl, ACL_REVISION_DS, MAXDWORD, entry, allowed->Header.AceSize), 0);
    SECURITY_DESCRIPTOR folder;
    ASSERT_NE(InitializeSecurityDescriptor(&folder, SECURITY_DESCRIPTOR_REVISION), 0);
    ASSERT_NE(SetSecurityDescriptorOwner(&folder, administrators.Sid, FALSE), 0);
    ASSERT_NE(SetSecurityDescriptorDacl(&folder, TRUE, acl, FALSE), 0);
    EXPECT_EQ(FolderWritersTrusted(&folder, user.Sid), c.Follow);
  }
}

// Without the user's SID only the Administrators and SYSTEM are trusted.
TEST(FolderWritersTrusted, WithoutTheUserOnlyAdministratorsAndSystem) {
  PSECURITY_DESCRIPTOR folder = nullptr;
  ASSERT_NE(ConvertStringSecurityDescriptorToSecurityDescriptorW((L"O:BA" + Trusted).c_str(),
                                                                 SDDL_REVISION_1, &folder, nullptr),
            0);
  EXPECT_FALSE(FolderWritersTrusted(folder, nullptr));
  LocalFree(folder);
  ASSERT_NE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)",
                                                                 SDDL_REVISION_1, &folder, nullptr),
            0);
  EXPECT_TRUE(FolderWritersTrusted(folder, nullptr));
  LocalFree(folder);
}

HANDLE OpenUnfollowed(const std::filesystem::path& path) {
  return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

std::wstring FullPath(const std::filesystem::path& path) {
  WCHAR full[2048];
  const DWORD length = GetFullPathNameW(path.c_str(), 2048, full, nullptr);
  return length > 0 && length < 2048 ? std::wstring(full) : std::wstring();
}

// Through real handles: the folder is the one that holds the entry open, looked up in it by
// the handle of the folder; any other file by that name, or none, gives no folder.
TEST(OpenHoldingFolder, OnlyTheFolderThatHoldsTheEntry) {
  rztest::ScratchDir dir;
  rztest::WriteBytes(dir / "VBBS.QV", "old\r\n");
  rztest::WriteBytes(dir / "OTHER", "other\r\n");
  const std::wstring path = FullPath(dir / "VBBS.QV");
  ASSERT_FALSE(path.empty());
  HANDLE entry = OpenUnfollowed(dir / "VBBS.QV");
  HANDLE other = OpenUnfollowed(dir / "OTHER");
  ASSERT_NE(entry, INVALID_HANDLE_VALUE);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);

  HANDLE folder = OpenHoldingFolder(path.c_str(), entry);
  ASSERT_NE(folder, INVALID_HANDLE_VALUE);
  BY_HANDLE_FILE_INFORMATION info;
  EXPECT_NE(GetFileInformationByHandle(folder, &info), 0);
  EXPECT_NE(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  CloseHandle(folder);
  // The name regardless of case, as Windows finds it.
  std::wstring lower = path;
  lower.replace(lower.size() - 7, 7, L"vbbs.qv");
  folder = OpenHoldingFolder(lower.c_str(), entry);
  EXPECT_NE(folder, INVALID_HANDLE_VALUE);
  if (folder != INVALID_HANDLE_VALUE) CloseHandle(folder);

  EXPECT_EQ(OpenHoldingFolder(path.c_str(), other), INVALID_HANDLE_VALUE);
  EXPECT_EQ(OpenHoldingFolder(FullPath(dir / "MISSING").c_str(), entry), INVALID_HANDLE_VALUE);
  EXPECT_EQ(OpenHoldingFolder((FullPath(dir.path()) + L"\\").c_str(), entry), INVALID_HANDLE_VALUE);
  EXPECT_EQ(OpenHoldingFolder(L"VBBS.QV", entry), INVALID_HANDLE_VALUE);
  // The entry renamed away: its old name is another file now.
  CloseHandle(other);
  ASSERT_NE(MoveFileExW((dir / "VBBS.QV").c_str(), (dir / "MOVED").c_str(), 0), 0);
  ASSERT_NE(MoveFileExW((dir / "OTHER").c_str(), (dir / "VBBS.QV").c_str(), 0), 0);
  EXPECT_EQ(OpenHoldingFolder(path.c_str(), entry), INVALID_HANDLE_VALUE);
  CloseHandle(entry);
}

// The folder's security read through its handle: a folder of the user's alone is trusted, one
// that everyone may write is not, nor is a handle that may not read it.
TEST(FolderWritersTrustedThrough, ReadsTheFolderThroughItsHandle) {
  rztest::ScratchDir dir;
  const std::string text = rztest::UserSidText();
  ASSERT_FALSE(text.empty());
  const std::wstring user(text.begin(), text.end());
  const OwnedSid sid(user);
  ASSERT_NE(sid.Sid, nullptr);
  auto trustedWith = [&](const std::wstring& sddl, DWORD access) {
    EXPECT_EQ(rztest::SetFileDacl(dir.path(), sddl), 0u) << rztest::Narrow(sddl.c_str());
    HANDLE folder = CreateFileW(dir.path().c_str(), access,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    EXPECT_NE(folder, INVALID_HANDLE_VALUE) << GetLastError();
    const bool trusted = FolderWritersTrustedThrough(folder, sid.Sid);
    if (folder != INVALID_HANDLE_VALUE) CloseHandle(folder);
    return trusted;
  };
  // As the host keeps it (wine: what the Unix permission bits can hold).
  const std::wstring own = L"D:P(A;;FA;;;" + user + L")";
  EXPECT_TRUE(trustedWith(own, READ_CONTROL)) << rztest::FileDacl(dir.path());
  EXPECT_FALSE(trustedWith(own, FILE_READ_ATTRIBUTES));
  EXPECT_FALSE(trustedWith(own + L"(A;;FA;;;WD)", READ_CONTROL)) << rztest::FileDacl(dir.path());
  EXPECT_FALSE(FolderWritersTrustedThrough(INVALID_HANDLE_VALUE, sid.Sid));
  EXPECT_EQ(rztest::SetFileDacl(dir.path(), own), 0u);
}

// The whole rule on a real entry (wine makes no symbolic links, but a file is checked the same
// way): the user's own entry with one name in a folder of the user's is followed; not once
// everyone may write the folder, nor with a second name, nor by a path that names another file.
TEST(LinkMayBeFollowed, OwnerNamesAndTheHoldingFolder) {
  rztest::ScratchDir dir;
  const std::string text = rztest::UserSidText();
  ASSERT_FALSE(text.empty());
  const std::wstring own = L"D:P(A;;FA;;;" + std::wstring(text.begin(), text.end()) + L")";
  ASSERT_EQ(rztest::SetFileDacl(dir.path(), own), 0u);
  rztest::WriteBytes(dir / "VBBS.QV", "old\r\n");
  rztest::WriteBytes(dir / "OTHER", "other\r\n");
  const std::wstring path = FullPath(dir / "VBBS.QV");
  HANDLE entry = OpenUnfollowed(dir / "VBBS.QV");
  ASSERT_NE(entry, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(LinkMayBeFollowed(entry, path.c_str())) << rztest::FileDacl(dir.path());
  EXPECT_FALSE(LinkMayBeFollowed(entry, FullPath(dir / "OTHER").c_str()));

  ASSERT_EQ(rztest::SetFileDacl(dir.path(), own + L"(A;;FA;;;WD)"), 0u);
  EXPECT_FALSE(LinkMayBeFollowed(entry, path.c_str())) << rztest::FileDacl(dir.path());
  ASSERT_EQ(rztest::SetFileDacl(dir.path(), own), 0u);
  EXPECT_TRUE(LinkMayBeFollowed(entry, path.c_str()));

  // Nor once everyone may write the entry itself, which for a link points it elsewhere.
  ASSERT_EQ(rztest::SetFileDacl(dir / "VBBS.QV", own + L"(A;;FA;;;WD)"), 0u);
  EXPECT_FALSE(LinkMayBeFollowed(entry, path.c_str())) << rztest::FileDacl(dir / "VBBS.QV");
  ASSERT_EQ(rztest::SetFileDacl(dir / "VBBS.QV", own), 0u);
  EXPECT_TRUE(LinkMayBeFollowed(entry, path.c_str())) << rztest::FileDacl(dir / "VBBS.QV");

  ASSERT_NE(CreateHardLinkW((dir / "SECOND").c_str(), (dir / "VBBS.QV").c_str(), nullptr), 0)
      << GetLastError();
  EXPECT_FALSE(LinkMayBeFollowed(entry, path.c_str()));
  CloseHandle(entry);
}

}  // namespace
