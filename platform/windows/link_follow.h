#pragma once
// Whether a symbolic link, open as a handle without following it, may be followed: only where
// nobody but the user we run as, the Administrators and SYSTEM could have put it.
#include <windows.h>

// The link's owner is the user, the Administrators or SYSTEM, and nobody else may write it
// (point it elsewhere); it has no second name (a hard link of a link could have been made by
// anyone); and the folder that holds it, found from path
// (the link's full path) and checked through its own handle, lets nobody else add or remove a
// file there: else someone's link made for elsewhere could have been moved in under this name.
bool LinkMayBeFollowed(HANDLE link, const WCHAR* path);
