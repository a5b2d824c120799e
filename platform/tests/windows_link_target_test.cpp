// Where a Windows symbolic link points, from reparse data laid out as Windows returns it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform/windows/link_target.h"

namespace {

// Builds symbolic link reparse data byte by byte and checks the path LinkTargetPath makes of it,
// then checks which owner SIDs LinkOwnerTrusted accepts. Each LinkCase row passes through LinkData
// into the parameterised test, which compares both the text and its length. The tests after it
// reuse LinkData but cut the data short, spoil a length field or shrink the output. A refused link
// shows as length 0.
constexpr uint32_t SymbolicLinkTag = 0xA000000C;
constexpr uint32_t MountPointTag = 0xA0000003;
// Set in the flags field when the substitute name starts from the link's own folder; the absolute
// cases pass 0.
constexpr uint32_t Relative = 1;

// Copies bytewise because the field may lie at any address; a value above 65535 would lose its
// high bits.
void Put16(std::vector<unsigned char>& data, size_t at, size_t value) {
  const auto field = static_cast<uint16_t>(value);
  memcpy(data.data() + at, &field, sizeof field);
}

void Put32(std::vector<unsigned char>& data, size_t at, uint32_t value) {
  memcpy(data.data() + at, &value, sizeof value);
}

// The print name first, then the substitute name, so that only the offsets find the latter.
// lead bytes come before the buffer, so that it is not aligned.
std::vector<unsigned char> LinkData(const std::wstring& substitute, const std::wstring& print,
                                    uint32_t flags, uint32_t tag, size_t lead) {
  const size_t printBytes = print.size() * sizeof(wchar_t);
  const size_t substituteBytes = substitute.size() * sizeof(wchar_t);
  // The fixed part takes 20 bytes and the names follow it. NEW.QV as both names gives 20 + 12 + 12
  // = 44 bytes with lead 0.
  std::vector<unsigned char> data(lead + 20 + printBytes + substituteBytes);
  std::vector<unsigned char> fields(20);
  Put32(fields, 0, tag);
  // This length leaves out the first 8 bytes (tag, length, reserved), so of the fixed part only 12
  // count: 36 for the 44 bytes above.
  Put16(fields, 4, 12 + printBytes + substituteBytes);
  // Name offsets count from byte 20, not from the start of the data. The substitute name comes
  // second, so its offset is the print name's size.
  Put16(fields, 8, printBytes);
  Put16(fields, 10, substituteBytes);
  Put16(fields, 12, 0);
  Put16(fields, 14, printBytes);
  Put32(fields, 16, flags);
  memcpy(data.data() + lead, fields.data(), fields.size());
  memcpy(data.data() + lead + 20, print.data(), printBytes);
  memcpy(data.data() + lead + 20 + printBytes, substitute.data(), substituteBytes);
  return data;
}

struct LinkCase {
  const char* Name;
  std::wstring Substitute;
  std::wstring Print;
  uint32_t Flags;
  uint32_t Tag;
  std::wstring Expected;  // empty: no target
};

// GoogleTest finds this by argument lookup and shows the case's name instead of dumping the
// struct's bytes.
void PrintTo(const LinkCase& c, std::ostream* os) {
  *os << c.Name;
}

class LinkTarget : public testing::TestWithParam<LinkCase> {};

const wchar_t* const Link = L"C:\\BBS\\VBBS.QV";

TEST_P(LinkTarget, FromTheSubstituteName) {
  const LinkCase& c = GetParam();
  for (size_t lead : {0u, 1u}) {
    const std::vector<unsigned char> data = LinkData(c.Substitute, c.Print, c.Flags, c.Tag, lead);
    WCHAR out[300];
    // The lead is taken off the size as well as added to the pointer, or the length given would
    // run past the vector.
    const DWORD length = LinkTargetPath(Link, data.data() + lead, data.size() - lead, out, 300);
    EXPECT_EQ(std::wstring(out), c.Expected) << "lead " << lead;
    EXPECT_EQ(length, c.Expected.size());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Links, LinkTarget,
    testing::Values(
        LinkCase{"RelativeFromTheLinksFolder", L"NEW.QV", L"NEW.QV", Relative, SymbolicLinkTag,
                 L"C:\\BBS\\NEW.QV"},
        LinkCase{"RelativeUpwards", L"..\\OUT\\NEW.QV", L"..\\OUT\\NEW.QV", Relative,
                 SymbolicLinkTag, L"C:\\BBS\\..\\OUT\\NEW.QV"},
        LinkCase{"AbsoluteOnADrive", L"\\??\\D:\\OUT\\NEW.QV", L"D:\\OUT\\NEW.QV", 0,
                 SymbolicLinkTag, L"D:\\OUT\\NEW.QV"},
        // Wine maps Z: to the root of the Unix file system: its links point there.
        LinkCase{"AbsoluteOnTheRootDrive", L"\\??\\Z:\\tmp\\board\\NEW.QV",
                 L"Z:\\tmp\\board\\NEW.QV", 0, SymbolicLinkTag, L"Z:\\tmp\\board\\NEW.QV"},
        LinkCase{"AbsoluteOnTheFirstDrive", L"\\??\\A:\\NEW.QV", L"A:\\NEW.QV", 0, SymbolicLinkTag,
                 L"A:\\NEW.QV"},
        LinkCase{"AbsoluteOnALowerCaseDrive", L"\\??\\z:\\NEW.QV", L"z:\\NEW.QV", 0,
                 SymbolicLinkTag, L"z:\\NEW.QV"},
        LinkCase{"AbsoluteOnTheRootOfADrive", L"\\??\\Z:\\", L"Z:\\", 0, SymbolicLinkTag, L"Z:\\"},
        LinkCase{"AbsoluteOnAShare", L"\\??\\UNC\\server\\bbs\\NEW.QV", L"\\\\server\\bbs\\NEW.QV",
                 0, SymbolicLinkTag, L"\\\\server\\bbs\\NEW.QV"},
        LinkCase{"AbsoluteOnAVolume", L"\\??\\Volume{1234}\\NEW.QV", L"", 0, SymbolicLinkTag,
                 L"\\\\?\\Volume{1234}\\NEW.QV"},
        LinkCase{"DriveLetterOnlyIsNoRoot", L"\\??\\D:", L"D:", 0, SymbolicLinkTag, L"\\\\?\\D:"},
        LinkCase{"JunctionIsNoSymbolicLink", L"\\??\\D:\\OUT", L"D:\\OUT", 0, MountPointTag, L""},
        LinkCase{"EmptyName", L"", L"x", Relative, SymbolicLinkTag, L""}),
    [](const testing::TestParamInfo<LinkCase>& param) { return std::string(param.param.Name); });

TEST(LinkTargetData, CutShortOrOddIsNoTarget) {
  const std::vector<unsigned char> data =
      LinkData(L"\\??\\D:\\NEW.QV", L"D:\\NEW.QV", 0, SymbolicLinkTag, 0);
  WCHAR out[300];
  // Nothing at all, one byte less than the fixed part, and a substitute name without its last
  // byte, as that name ends the data.
  for (size_t size : {size_t{0}, size_t{19}, data.size() - 1}) {
    EXPECT_EQ(LinkTargetPath(Link, data.data(), size, out, 300), 0u) << size;
    EXPECT_EQ(out[0], L'\0');
  }
  std::vector<unsigned char> odd = data;
  // The name has 13 characters, 26 bytes. A length of 25 stays inside the data, so only its being
  // odd can refuse it.
  Put16(odd, 10, 2 * 13 - 1);
  EXPECT_EQ(LinkTargetPath(Link, odd.data(), odd.size(), out, 300), 0u);
}

TEST(LinkTargetData, TargetThatDoesNotFitIsNoTarget) {
  const std::vector<unsigned char> data =
      LinkData(L"NEW.QV", L"NEW.QV", Relative, SymbolicLinkTag, 0);
  const std::wstring expected = L"C:\\BBS\\NEW.QV";
  WCHAR out[300];
  // The path has 13 characters: a capacity of 13 leaves no room for the terminator, 14 just fits
  // and returns 13.
  EXPECT_EQ(
      LinkTargetPath(Link, data.data(), data.size(), out, static_cast<DWORD>(expected.size())), 0u);
  EXPECT_EQ(out[0], L'\0');
  EXPECT_EQ(
      LinkTargetPath(Link, data.data(), data.size(), out, static_cast<DWORD>(expected.size() + 1)),
      expected.size());
  EXPECT_EQ(std::wstring(out), expected);
}

// Only links of the current user, the Administrators or SYSTEM are followed.
TEST(LinkOwnerTrusted, TheUserAdministratorsAndSystemOnly) {
  struct Sid {
    unsigned char Bytes[SECURITY_MAX_SID_SIZE] = {};
  };
  auto wellKnown = [](WELL_KNOWN_SID_TYPE type) {
    Sid sid;
    // Holds the buffer's capacity going in; the call replaces it with the SID's real length.
    DWORD size = sizeof sid.Bytes;
    EXPECT_NE(CreateWellKnownSid(type, nullptr, sid.Bytes, &size), 0) << type;
    return sid;
  };
  Sid user = wellKnown(WinLocalServiceSid);  // stands for the user the process runs as
  Sid administrators = wellKnown(WinBuiltinAdministratorsSid);
  Sid system = wellKnown(WinLocalSystemSid);
  Sid users = wellKnown(WinBuiltinUsersSid);
  Sid guests = wellKnown(WinBuiltinGuestsSid);
  Sid world = wellKnown(WinWorldSid);
  EXPECT_TRUE(LinkOwnerTrusted(user.Bytes, user.Bytes));
  EXPECT_TRUE(LinkOwnerTrusted(administrators.Bytes, user.Bytes));
  EXPECT_TRUE(LinkOwnerTrusted(system.Bytes, user.Bytes));
  // Administrators and SYSTEM are fixed SIDs, so SYSTEM must pass even when the user is unknown.
  EXPECT_TRUE(LinkOwnerTrusted(system.Bytes, nullptr));
  // Groups the user may well belong to: membership does not make such an owner the user.
  for (Sid* other : {&users, &guests, &world}) {
    EXPECT_FALSE(LinkOwnerTrusted(other->Bytes, user.Bytes));
  }
  EXPECT_FALSE(LinkOwnerTrusted(user.Bytes, nullptr));  // the user unknown: only the two
  EXPECT_FALSE(LinkOwnerTrusted(nullptr, user.Bytes));
  // The first byte is the SID's revision, and 9 is not a valid one. Unlike the null owner above,
  // this pointer can be read but holds no SID.
  unsigned char invalid[SECURITY_MAX_SID_SIZE] = {9, 9};
  EXPECT_FALSE(LinkOwnerTrusted(invalid, user.Bytes));
}

}  // namespace
