#pragma once
// The folder that holds an entry already open, opened as a handle of its own: the entry is
// looked up once more in that very folder, by its name relative to the folder's handle, and has
// to be the same file. What is checked on the folder is then true of the folder the entry is in,
// whatever its path names by now.
#include <windows.h>

// The folder of the full path path (up to its last separator), for reading its security, when
// the last part of path, opened through that folder's handle without following a link, is the
// file entry is open on (same volume and file index). INVALID_HANDLE_VALUE otherwise: a path
// with no last part, a folder that cannot be opened, or another file by that name now.
HANDLE OpenHoldingFolder(const WCHAR* path, HANDLE entry);
