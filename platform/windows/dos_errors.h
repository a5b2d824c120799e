#pragma once
#include <cstdint>

// The DOS error number for a Win32 error code (GetLastError), as the README's table has it.
uint16_t DosErrorFromWin32(unsigned long win32Error);
