// Who may change what a folder holds, from its owner and DACL. The trusted set is the links'
// own (LinkOwnerTrusted): fixed SIDs only, so a stand-in such as CREATOR OWNER, which names
// whoever creates a child, or OWNER RIGHTS, which names whoever owns the folder next, is never
// in it.
#include "platform/windows/folder_writers.h"

// After windows.h: GetSecurityInfo.
#include <aclapi.h>

#include <cstring>

#include "platform/windows/link_target.h"

namespace {

// The rights that put an entry into a folder or take one away, directly or by handing oneself
// more: FILE_ADD_FILE also moves or renames a file in, FILE_DELETE_CHILD removes any child.
// The generic rights are included as they map on files: GENERIC_WRITE to FILE_GENERIC_WRITE,
// which holds both add rights, GENERIC_ALL to all of them. DELETE on the folder itself only
// moves the folder, links and all; it brings nothing in.
constexpr ACCESS_MASK Placing = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD |
                                WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// Whether the entry could let someone outside the trusted set place or remove a file in the
// folder itself.
bool EntryLetsOthersPlace(const ACE_HEADER* entry, PSID user) {
  if ((entry->AceFlags & INHERIT_ONLY_ACE) != 0) return false;
  switch (entry->AceType) {
    case ACCESS_DENIED_ACE_TYPE:
    case ACCESS_DENIED_CALLBACK_ACE_TYPE:
    case ACCESS_DENIED_OBJECT_ACE_TYPE:
    case ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE:
      return false;
    case ACCESS_ALLOWED_ACE_TYPE:
    case ACCESS_ALLOWED_CALLBACK_ACE_TYPE: {
      // Both lay out the mask and then the SID; a callback's condition may hold, so it grants.
      const auto* allowed = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(entry);
      if ((allowed->Mask & Placing) == 0) return false;
      return !LinkOwnerTrusted(const_cast<DWORD*>(&allowed->SidStart), user);
    }
    default: {
      // Every kind of entry has its mask after the header; whose SID it holds is not read.
      if (entry->AceSize < sizeof(ACE_HEADER) + sizeof(ACCESS_MASK)) return true;
      ACCESS_MASK mask = 0;
      memcpy(&mask, reinterpret_cast<const unsigned char*>(entry) + sizeof(ACE_HEADER),
             sizeof mask);
      return (mask & Placing) != 0;
    }
  }
}

}  // namespace

bool FolderWritersTrusted(PSECURITY_DESCRIPTOR folder, PSID user) {
  if (folder == nullptr) return false;
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (GetSecurityDescriptorOwner(folder, &owner, &defaulted) == 0 ||
      !LinkOwnerTrusted(owner, user)) {
    return false;
  }
  BOOL present = FALSE;
  PACL dacl = nullptr;
  // No DACL, or a NULL one, lets everyone do everything.
  if (GetSecurityDescriptorDacl(folder, &present, &dacl, &defaulted) == 0 || present == FALSE ||
      dacl == nullptr || IsValidAcl(dacl) == 0) {
    return false;
  }
  for (DWORD index = 0; index < dacl->AceCount; ++index) {
    void* entry = nullptr;
    if (GetAce(dacl, index, &entry) == 0) return false;
    if (EntryLetsOthersPlace(static_cast<const ACE_HEADER*>(entry), user)) return false;
  }
  return true;
}

bool FolderWritersTrustedThrough(HANDLE folder, PSID user) {
  // INVALID_HANDLE_VALUE is also the process's own handle, whose security GetSecurityInfo reads.
  if (folder == INVALID_HANDLE_VALUE || folder == nullptr) return false;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(folder, SE_FILE_OBJECT,
                      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr,
                      nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const bool trusted = FolderWritersTrusted(descriptor, user);
  LocalFree(descriptor);
  return trusted;
}
