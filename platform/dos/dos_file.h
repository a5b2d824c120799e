#pragma once
// The DOS file calls (int 21h) that the text files and the safe replace share. Each returns the
// DOS error number of a failure, or 0; a disk fault that the int 24h handler failed counts as
// 150 and up (150 write-protected, 152 drive not ready, ...).
#include <cstdint>

struct DosFileResult {
  uint16_t Value = 0;  // the handle, the attributes or the byte count
  uint16_t Error = 0;
};

constexpr uint16_t DosAttributeReadOnly = 0x01;
constexpr uint16_t DosAttributeVolume = 0x08;
constexpr uint16_t DosAttributeDirectory = 0x10;
constexpr uint16_t DosErrorFileExists = 80;

DosFileResult DosOpen(const char* name, uint8_t mode);  // 3Dh
DosFileResult DosCreateNew(const char* name);           // 5Bh, fails when the name exists
DosFileResult DosRead(uint16_t handle, void* into, uint16_t count);         // 3Fh
DosFileResult DosWrite(uint16_t handle, const void* from, uint16_t count);  // 40h
uint16_t DosCommit(uint16_t handle);                                        // 68h
uint16_t DosClose(uint16_t handle);                                         // 3Eh
uint16_t DosDelete(const char* name);                                       // 41h
uint16_t DosRename(const char* from, const char* to);                       // 56h
DosFileResult DosGetAttributes(const char* name);                           // 4300h
bool DosIsDevice(uint16_t handle);                                          // 4400h
