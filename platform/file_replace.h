#pragma once
// Writing a file without ever overwriting it in place: the new text goes to a file of its own
// beside the target and takes the target's name only once it is complete and on the disk, so
// that the target is either whole and new or exactly as it was. Every host folder implements
// it: its file_replace.cpp the steps, its replace_slots.cpp the replacements pending (which the
// process end abandons), its file_replace_target.h what names the target there. Every error is
// a DOS error number, 0 for none.
#include <cstddef>
#include <cstdint>

// The target as the host knows it (a walked path, a wide path, a DOS name) and what the new
// file needs from it.
struct FileReplaceTarget;

// Creates the new file for target. Returns 0 with *handle (the host's, as a text file holds it)
// and *slot set, *slot naming the replacement below; or the DOS error number.
uint16_t FileReplaceBegin(const FileReplaceTarget& target, intptr_t* handle, int* slot);

// count more bytes, those at bytes, went into the slot's file.
void FileReplaceWritten(int slot, const unsigned char* bytes, size_t count);

struct FileReplaceResult {
  uint16_t Error = 0;    // 0 when the new file is in place and on the disk
  bool InPlace = false;  // the error came after the new file had replaced the target
};

// Every byte reached the file: the slot's handle is closed, the new file brought to the disk
// and given the target's name. The slot is free again either way; the target is as it was
// unless InPlace.
FileReplaceResult FileReplaceCommit(int slot);

// Closes the slot's handle if still open and removes its new file, leaving the target as it was.
void FileReplaceAbandon(int slot);

// Removes the new file of every replacement still pending, leaving each target as it was. Safe
// where the process ends in a hurry (a POSIX ending signal, Windows' console control thread).
void FileReplaceAbandonAll();
