// The layout is that of a symbolic link's reparse buffer: tag, data length, reserved, then the
// offsets and lengths (in bytes) of the substitute and print names in the path buffer, the
// flags, and the path buffer. The substitute name is the one Windows itself follows.
#include "platform/windows/link_target.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr size_t TagAt = 0;
constexpr size_t SubstituteOffsetAt = 8;
constexpr size_t SubstituteLengthAt = 10;
constexpr size_t FlagsAt = 16;
constexpr size_t PathBufferAt = 20;
constexpr uint32_t SymbolicLinkTag = 0xA000000C;
constexpr uint32_t RelativeFlag = 1;

// The buffer need not be aligned for its fields: each is copied out.
template <typename T>
T ReadAt(const unsigned char* data, size_t at) {
  T value;
  memcpy(&value, data + at, sizeof value);
  return value;
}

// The substitute name, character by character.
struct LinkName {
  const unsigned char* Start;
  size_t Length;
  WCHAR operator[](size_t i) const { return ReadAt<WCHAR>(Start, i * sizeof(WCHAR)); }
  bool StartsWith(const WCHAR* prefix) const {
    for (size_t i = 0; prefix[i] != L'\0'; ++i) {
      if (i >= Length || (*this)[i] != prefix[i]) return false;
    }
    return true;
  }
  // "X:\" after skip characters.
  bool DriveRootAt(size_t skip) const {
    if (Length < skip + 3) return false;
    const WCHAR letter = (*this)[skip];
    return ((letter >= L'A' && letter <= L'Z') || (letter >= L'a' && letter <= L'z')) &&
           (*this)[skip + 1] == L':' && (*this)[skip + 2] == L'\\';
  }
};

struct Output {
  WCHAR* Out;
  DWORD Capacity;
  DWORD Used = 0;
  bool Fits = true;
  void Put(WCHAR ch) {
    Fits = Fits && Used + 1 < Capacity;
    if (Fits) Out[Used++] = ch;
  }
  void Put(const WCHAR* text, size_t length) {
    for (size_t i = 0; i < length; ++i) Put(text[i]);
  }
  void Put(const LinkName& name, size_t from) {
    for (size_t i = from; i < name.Length; ++i) Put(name[i]);
  }
};

}  // namespace

DWORD LinkTargetPath(const WCHAR* link, const unsigned char* data, size_t size, WCHAR* out,
                     DWORD capacity) {
  if (capacity == 0) return 0;
  out[0] = L'\0';
  if (size < PathBufferAt || ReadAt<uint32_t>(data, TagAt) != SymbolicLinkTag) return 0;
  const size_t offset = ReadAt<uint16_t>(data, SubstituteOffsetAt);
  const size_t bytes = ReadAt<uint16_t>(data, SubstituteLengthAt);
  if (bytes == 0 || bytes % sizeof(WCHAR) != 0 || PathBufferAt + offset + bytes > size) return 0;
  const LinkName name{data + PathBufferAt + offset, bytes / sizeof(WCHAR)};

  Output result{out, capacity};
  if ((ReadAt<uint32_t>(data, FlagsAt) & RelativeFlag) != 0) {
    size_t folder = 0;
    for (size_t i = 0; link[i] != L'\0'; ++i) {
      if (link[i] == L'\\' || link[i] == L'/') folder = i + 1;
    }
    result.Put(link, folder);
    result.Put(name, 0);
  } else if (name.StartsWith(L"\\??\\UNC\\")) {
    result.Put(L"\\\\", 2);
    result.Put(name, 8);
  } else if (name.StartsWith(L"\\??\\") && name.DriveRootAt(4)) {
    result.Put(name, 4);
  } else if (name.StartsWith(L"\\??\\")) {
    result.Put(L"\\\\?\\", 4);
    result.Put(name, 4);
  } else {
    result.Put(name, 0);
  }
  if (!result.Fits) {
    out[0] = L'\0';
    return 0;
  }
  out[result.Used] = L'\0';
  return result.Used;
}

bool LinkOwnerTrusted(PSID owner, PSID user) {
  if (owner == nullptr || IsValidSid(owner) == 0) return false;
  if (user != nullptr && EqualSid(owner, user) != 0) return true;
  return IsWellKnownSid(owner, WinBuiltinAdministratorsSid) != 0 ||
         IsWellKnownSid(owner, WinLocalSystemSid) != 0;
}
