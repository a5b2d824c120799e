#pragma once
// One file is one volume and file index, whatever name, link or handle it came by.
#include <windows.h>

inline bool SameFileInfo(const BY_HANDLE_FILE_INFORMATION& one,
                         const BY_HANDLE_FILE_INFORMATION& other) {
  return one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
         one.nFileIndexHigh == other.nFileIndexHigh && one.nFileIndexLow == other.nFileIndexLow;
}

// False when either cannot be asked.
inline bool SameFile(HANDLE one, HANDLE other) {
  BY_HANDLE_FILE_INFORMATION first;
  BY_HANDLE_FILE_INFORMATION second;
  return GetFileInformationByHandle(one, &first) != 0 &&
         GetFileInformationByHandle(other, &second) != 0 && SameFileInfo(first, second);
}
