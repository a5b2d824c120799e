// The DACL of a new file from its source's, built in a buffer of this module's: the largest
// DACL there is fits it, so no descriptor is allocated for it.
#include "platform/windows/reader_bound.h"

// After windows.h: GetSecurityInfo.
#include <aclapi.h>

#include "platform/windows/current_user.h"

namespace {

// An ACL's size is a 16-bit count of bytes, a multiple of 4.
constexpr size_t MaxAclSize = 65532;

struct ReaderBoundState {
  alignas(DWORD) unsigned char Acl[MaxAclSize] = {};
  SECURITY_DESCRIPTOR Descriptor = {};
  SECURITY_ATTRIBUTES Attributes = {};
};

ReaderBoundState ReaderBoundBuilt;

}  // namespace

bool ReaderBoundAcl(const ACL* source, PSID user, unsigned char* out, size_t capacity) {
  const DWORD size = static_cast<DWORD>(capacity < MaxAclSize ? capacity : MaxAclSize) & ~3u;
  auto* acl = reinterpret_cast<ACL*>(out);
  const DWORD revision =
      source != nullptr && source->AclRevision > ACL_REVISION ? source->AclRevision : ACL_REVISION;
  if (InitializeAcl(acl, size, revision) == 0) return false;
  const DWORD count = source != nullptr ? source->AceCount : 0;
  for (DWORD index = 0; index < count; ++index) {
    void* entry = nullptr;
    if (GetAce(const_cast<ACL*>(source), index, &entry) == 0) return false;
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    if (AddAce(acl, revision, MAXDWORD, entry, header->AceSize) == 0) return false;
    void* copied = nullptr;
    if (GetAce(acl, index, &copied) == 0) return false;
    static_cast<ACE_HEADER*>(copied)->AceFlags &= static_cast<BYTE>(~INHERITED_ACE);
  }
  if (user == nullptr) return true;
  return AddAccessAllowedAce(acl, revision, FILE_ALL_ACCESS, user) != 0;
}

bool ReaderBoundFrom(PSECURITY_DESCRIPTOR source, PSID user, SECURITY_ATTRIBUTES** attributes) {
  *attributes = nullptr;
  const ACL* dacl = nullptr;
  if (source != nullptr) {
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL found = nullptr;
    if (GetSecurityDescriptorDacl(source, &present, &found, &defaulted) == 0) {
      source = nullptr;  // unreadable after all
    } else if (present == FALSE || found == nullptr) {
      return true;
    } else {
      dacl = found;
    }
  }
  ReaderBoundState& built = ReaderBoundBuilt;
  // An entry too many for an ACL: the user alone, which always fits.
  if (!ReaderBoundAcl(dacl, user, built.Acl, sizeof built.Acl) &&
      !ReaderBoundAcl(nullptr, user, built.Acl, sizeof built.Acl)) {
    return false;
  }
  if (InitializeSecurityDescriptor(&built.Descriptor, SECURITY_DESCRIPTOR_REVISION) == 0 ||
      SetSecurityDescriptorDacl(&built.Descriptor, TRUE, reinterpret_cast<ACL*>(built.Acl),
                                FALSE) == 0 ||
      SetSecurityDescriptorControl(&built.Descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED) == 0) {
    return false;
  }
  built.Attributes = SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), &built.Descriptor, FALSE};
  *attributes = &built.Attributes;
  return true;
}

bool ReaderBoundAttributes(HANDLE source, SECURITY_ATTRIBUTES** attributes) {
  *attributes = nullptr;
  if (source == INVALID_HANDLE_VALUE || source == nullptr) return true;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD read = GetSecurityInfo(source, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                     nullptr, nullptr, nullptr, &descriptor);
  const bool made =
      ReaderBoundFrom(read == ERROR_SUCCESS ? descriptor : nullptr, CurrentUser(), attributes);
  const DWORD error = GetLastError();
  if (descriptor != nullptr) LocalFree(descriptor);
  SetLastError(error);
  return made;
}
