#pragma once
// Writing a file without ever overwriting it in place, as DOS allows it: DOS cannot rename over
// an existing file, so the new text goes to a temporary file with an 8.3 name in the target's
// directory; when it is complete and committed to the disk, the old file is deleted and the
// temporary renamed to its name. Until then the target stays exactly as it was.
#include <cstdint>

// Creates the temporary for the target name. Returns its handle and sets *slot, or returns -1
// with *failure set to the DOS error number.
int FileReplaceBegin(const char* target, int* slot, uint16_t* failure);

// The temporary's handle is already closed without error: the old file goes, the temporary
// takes its name. Returns 0 or the DOS error number; on failure before the old file was deleted
// the temporary is gone and the target as it was.
uint16_t FileReplaceCommit(int slot);

// Forgets that the slot's handle is open (it was closed).
void FileReplaceClosed(int slot);

// Closes (if still open) and deletes the slot's temporary, leaving the target as it was.
void FileReplaceAbandon(int slot);
void FileReplaceAbandonAll();
