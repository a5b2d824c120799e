#pragma once
// Who may read a file made from another file's bytes on Windows: never anyone who could not read
// that file. The new file is created with the source's DACL, protected from what its folder
// hands down, and full control for the user we run as: that user could read the source, owns
// the new file, and must be able to replace it in turn.
#include <windows.h>

#include <cstddef>

// Builds into out (DWORD-aligned, capacity bytes) the DACL of a new file from the source's
// (nullptr when it could not be read: then the user's entry alone): the source's entries in
// their order with their inherited marks cleared, as they are the new file's own, then full
// control for user when it is known. Returns false when that does not fit capacity.
bool ReaderBoundAcl(const ACL* source, PSID user, unsigned char* out, size_t capacity);

// Sets *attributes to the security attributes of a new file made from the bytes of a source
// whose security descriptor, with its DACL, is source (nullptr when it could not be read); to
// nullptr where anyone may read the source already (a NULL DACL, or none), so that the new file
// gets what its folder hands down. Valid until the next call. Returns false, with the Windows
// error, when no descriptor could be made: then no file may be made either.
bool ReaderBoundFrom(PSECURITY_DESCRIPTOR source, PSID user, SECURITY_ATTRIBUTES** attributes);

// The same for the source open as handle (INVALID_HANDLE_VALUE: no source, nullptr), its DACL
// read through that handle. One that cannot be read (a handle without READ_CONTROL, a file
// system that refuses the request) gives a file for the user alone, which a file system without
// ACLs ignores.
bool ReaderBoundAttributes(HANDLE source, SECURITY_ATTRIBUTES** attributes);
