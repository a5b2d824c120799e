#pragma once
// The DACLs of Windows files for tests, as SDDL text: read, set and compared.
#include <windows.h>
// After windows.h: the security functions.
#include <aclapi.h>
#include <sddl.h>

#include <filesystem>
#include <set>
#include <string>

namespace rztest {

inline std::string Narrow(const wchar_t* text) {
  std::string narrow;
  for (; *text != L'\0'; ++text) narrow += static_cast<char>(*text);
  return narrow;
}

// The DACL of descriptor ("D:P(A;;FA;;;BA)"), "<none>" when it cannot be shown.
inline std::string DaclText(PSECURITY_DESCRIPTOR descriptor) {
  LPWSTR text = nullptr;
  if (descriptor == nullptr ||
      ConvertSecurityDescriptorToStringSecurityDescriptorW(
          descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr) == 0) {
    return "<none>";
  }
  std::string result = Narrow(text);
  LocalFree(text);
  return result;
}

// The DACL of the file at path, "<error n>" when it cannot be read.
inline std::string FileDacl(const std::filesystem::path& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD read = GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                           nullptr, nullptr, nullptr, nullptr, &descriptor);
  if (read != ERROR_SUCCESS) return "<error " + std::to_string(read) + ">";
  std::string text = DaclText(descriptor);
  LocalFree(descriptor);
  return text;
}

// Gives the file or folder at path the DACL of sddl ("D:P(...)"), as it is: SetFileSecurityW
// adds nothing of the parent folder's. Returns 0 or the Windows error.
inline DWORD SetFileDacl(const std::filesystem::path& path, const std::wstring& sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                           &descriptor, nullptr) == 0) {
    return GetLastError();
  }
  const BOOL set = SetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, descriptor);
  const DWORD error = set != 0 ? 0 : GetLastError();
  LocalFree(descriptor);
  return error;
}

// The SID of the user the test runs as ("S-1-5-21-...").
inline std::string UserSidText() {
  HANDLE token = nullptr;
  unsigned char buffer[SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER)] = {};
  DWORD size = 0;
  std::string result;
  LPWSTR text = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) != 0 &&
      GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) != 0 &&
      ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text) != 0) {
    result = Narrow(text);
    LocalFree(text);
  }
  if (token != nullptr) CloseHandle(token);
  return result;
}

// The SIDs that the DACL of path allows to read the file's data, as text; "<unreadable>" alone
// when that DACL cannot be read, "<everyone>" for a NULL DACL.
inline std::set<std::string> Readers(const std::filesystem::path& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PACL dacl = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return {"<unreadable>"};
  }
  std::set<std::string> readers;
  if (dacl == nullptr) readers.insert("<everyone>");
  for (DWORD index = 0; dacl != nullptr && index < dacl->AceCount; ++index) {
    void* entry = nullptr;
    if (GetAce(dacl, index, &entry) == 0) continue;
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    const ACCESS_MASK reading = FILE_READ_DATA | GENERIC_READ | GENERIC_ALL;
    if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE || (allowed->Mask & reading) == 0 ||
        (allowed->Header.AceFlags & INHERIT_ONLY_ACE) != 0) {
      continue;
    }
    LPWSTR text = nullptr;
    PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    if (ConvertSidToStringSidW(sid, &text) != 0) {
      readers.insert(Narrow(text));
      LocalFree(text);
    }
  }
  LocalFree(descriptor);
  return readers;
}

}  // namespace rztest
