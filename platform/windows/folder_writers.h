#pragma once
// Whether a folder can have links put into it or taken out of it, and a link be pointed
// elsewhere, only by the user we run as, the Administrators and SYSTEM. Anyone else who may add
// a file to the folder could rename or move a link (an administrator's link made elsewhere, say)
// into it under the name we open; anyone who may write the link could point it elsewhere.
#include <windows.h>

// From the folder's security descriptor (owner and DACL): its owner is the user, the
// Administrators or SYSTEM, and its DACL grants nobody else a right to add a file or a folder,
// to remove a child, or to change the DACL or the owner (nor a generic right that includes one).
// Inherit-only entries do not apply to the folder itself; denials are ignored, which can only
// refuse more. Entries for CREATOR OWNER, OWNER RIGHTS or any other stand-in count as someone
// else's. A NULL or missing DACL, a missing owner or an entry of an unknown kind that could grant
// such a right refuse.
bool FolderWritersTrusted(PSECURITY_DESCRIPTOR folder, PSID user);

// The same for the folder open as handle, its owner and DACL read through that handle; one whose
// security cannot be read is refused.
bool FolderWritersTrustedThrough(HANDLE folder, PSID user);

// The same for a link, from its own security descriptor: its owner is trusted and its DACL
// grants nobody else a right to write its data, attributes or extended attributes (where it
// points is written so), or to change its DACL or owner (nor a generic right that includes
// one). Deleting it is no such right.
bool LinkWritersTrusted(PSECURITY_DESCRIPTOR link, PSID user);

// The same for the link open as handle; one whose security cannot be read is refused.
bool LinkWritersTrustedThrough(HANDLE link, PSID user);
