#pragma once
// Writing a file without ever overwriting it in place, as DOS allows it: DOS cannot rename over
// an existing file, so the new text goes to a temporary file with an 8.3 name in the target's
// directory; when it is complete and committed to the disk, the old file is deleted and the
// temporary renamed to its name. Until then the target stays exactly as it was.
#include <cstdint>

// Creates the temporary for the target name. Returns its handle and sets *slot, or returns -1
// with *failure set to the DOS error number.
int FileReplaceBegin(const char* target, int* slot, uint16_t* failure);

// count bytes went into the slot's temporary: their number and sums are kept for the read-back.
void FileReplaceWrote(int slot, const unsigned char* bytes, uint16_t count);

// The temporary's handle is already closed without error: it is read back into scratch, and
// only when it holds exactly the bytes written does the old file go and the temporary take its
// name. Returns 0 or the DOS error number (101 when the read-back differs); on failure before
// the old file was deleted the temporary is gone and the target as it was.
uint16_t FileReplaceCommit(int slot, unsigned char* scratch, uint16_t scratchSize);

// Forgets that the slot's handle is open (it was closed).
void FileReplaceClosed(int slot);

// Closes (if still open) and deletes the slot's temporary, leaving the target as it was.
void FileReplaceAbandon(int slot);
void FileReplaceAbandonAll();
