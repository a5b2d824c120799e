#pragma once
// Where a Windows symbolic link points, from its reparse data (what FSCTL_GET_REPARSE_POINT
// returns for it). Windows follows a link whose target exists by itself; one whose target is
// missing has to be followed by hand for the write to create that target, as on POSIX.
#include <windows.h>

#include <cstddef>

// The target of the link whose full path is link, as a path to open: a relative target is
// taken from the link's folder; an absolute one loses the NT prefix "\??\" where Win32 names
// need none. Returns the length written to out (terminated), or 0 when data is no symbolic
// link's or the path does not fit capacity.
DWORD LinkTargetPath(const WCHAR* link, const unsigned char* data, size_t size, WCHAR* out,
                     DWORD capacity);

// Whether a link owned by owner may be followed by a process of user: only the user's own links,
// and those of the Administrators or of SYSTEM. Another user's link could point a privileged
// run at any file.
bool LinkOwnerTrusted(PSID owner, PSID user);
