#pragma once
// The DOS error numbers that the system raises by name; the host tables map everything else.
#include <cstdint>

constexpr uint16_t DosFileNotFound = 2;
constexpr uint16_t DosPathNotFound = 3;
constexpr uint16_t DosTooManyOpenFiles = 4;
constexpr uint16_t DosAccessDenied = 5;
// A file the program itself uses the wrong way round (not open, or read while open for writing
// and the like): DOS refuses the handle.
constexpr uint16_t DosInvalidHandle = 6;
constexpr uint16_t DosDiskFull = 101;         // a write did not complete
constexpr uint16_t DosDiskFaultBase = 150;    // plus the number of the fault int 24h saw
constexpr uint16_t DosHardwareFailure = 162;  // any other failure
