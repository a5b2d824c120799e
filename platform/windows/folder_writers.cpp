// Who may change what a folder holds or where a link points, from its owner and DACL. The trusted
// set is the links' own (LinkOwnerTrusted): fixed SIDs only, so a stand-in such as CREATOR OWNER,
// which names whoever creates a child, or OWNER RIGHTS, which names whoever owns the folder next,
// is never in it.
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

// The rights that change a link in place: its reparse data (where it points) is written with
// write-data or write-attributes rights, and the DACL and owner rights give oneself those.
// DELETE only takes the link away, which nobody can turn into a link of theirs without the
// folder's add right.
constexpr ACCESS_MASK Rewriting = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                                  FILE_WRITE_ATTRIBUTES | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                  GENERIC_ALL;

// Whether the entry could grant someone outside the trusted set one of rights on the object
// itself.
bool EntryGrantsOthers(const ACE_HEADER* entry, PSID user, ACCESS_MASK rights) {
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
      if ((allowed->Mask & rights) == 0) return false;
      return !LinkOwnerTrusted(const_cast<DWORD*>(&allowed->SidStart), user);
    }
    default: {
      // Every kind of entry has its mask after the header; whose SID it holds is not read.
      if (entry->AceSize < sizeof(ACE_HEADER) + sizeof(ACCESS_MASK)) return true;
      ACCESS_MASK mask = 0;
      memcpy(&mask, reinterpret_cast<const unsigned char*>(entry) + sizeof(ACE_HEADER),
             sizeof mask);
      return (mask & rights) != 0;
    }
  }
}

// The owner is trusted and no entry grants anyone else one of rights.
bool WritersTrusted(PSECURITY_DESCRIPTOR object, PSID user, ACCESS_MASK rights) {
  if (object == nullptr) return false;
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (GetSecurityDescriptorOwner(object, &owner, &defaulted) == 0 ||
      !LinkOwnerTrusted(owner, user)) {
    return false;
  }
  BOOL present = FALSE;
  PACL dacl = nullptr;
  // No DACL, or a NULL one, lets everyone do everything.
  if (GetSecurityDescriptorDacl(object, &present, &dacl, &defaulted) == 0 || present == FALSE ||
      dacl == nullptr || IsValidAcl(dacl) == 0) {
    return false;
  }
  for (DWORD index = 0; index < dacl->AceCount; ++index) {
    void* entry = nullptr;
    if (GetAce(dacl, index, &entry) == 0) return false;
    if (EntryGrantsOthers(static_cast<const ACE_HEADER*>(entry), user, rights)) return false;
  }
  return true;
}

bool WritersTrustedThrough(HANDLE object, PSID user, ACCESS_MASK rights) {
  // INVALID_HANDLE_VALUE is also the process's own handle, whose security GetSecurityInfo reads.
  if (object == INVALID_HANDLE_VALUE || object == nullptr) return false;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(object, SE_FILE_OBJECT,
                      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr,
                      nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const bool trusted = WritersTrusted(descriptor, user, rights);
  LocalFree(descriptor);
  return trusted;
}

}  // namespace

bool FolderWritersTrusted(PSECURITY_DESCRIPTOR folder, PSID user) {
  return WritersTrusted(folder, user, Placing);
}

bool FolderWritersTrustedThrough(HANDLE folder, PSID user) {
  return WritersTrustedThrough(folder, user, Placing);
}

bool LinkWritersTrusted(PSECURITY_DESCRIPTOR link, PSID user) {
  return WritersTrusted(link, user, Rewriting);
}

bool LinkWritersTrustedThrough(HANDLE link, PSID user) {
  return WritersTrustedThrough(link, user, Rewriting);
}
