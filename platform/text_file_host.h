#pragma once
// The host's side of the DOS text files (platform/text_file.cpp keeps the line rules and the
// buffers): finding and opening the file, moving bytes, closing. Every failure comes back as
// its DOS error number; the host keeps its own handle in the file's descriptor.
#include <cstddef>
#include <cstdint>

struct TextFile;  // platform/text_file.h: the host is told of the file, not above it

// Opens an existing disk file for reading, its name found regardless of the case of a-z. Returns
// 0 or the DOS error number of why it cannot be opened (anything but a disk file: access
// denied, as DOS has it for a directory). Sets only the descriptor and the host slot.
uint16_t TextHostOpenRead(TextFile& file, const char* name);
// Creates name for writing, or empties it when it exists; sets only the descriptor and the host
// slot. Returns 0 or the DOS error number.
uint16_t TextHostCreate(TextFile& file, const char* name);

struct TextHostTransfer {
  size_t Count = 0;
  uint16_t Error = 0;  // DOS error number; 0 with count 0: end of the file, or the disk is full
};
TextHostTransfer TextHostRead(TextFile& file, unsigned char* into, size_t size);
TextHostTransfer TextHostWrite(TextFile& file, const unsigned char* from, size_t size);

struct TextHostClosed {
  uint16_t Error = 0;    // DOS error number of the close
  bool InPlace = false;  // the error came after the new file had replaced the old one
};
// Closes the file. complete: every byte written reached the file without error. The descriptor
// and the host slot are left to the caller.
TextHostClosed TextHostClose(TextFile& file, bool complete);
