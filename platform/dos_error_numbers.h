#pragma once
// The DOS error numbers that the system raises by name; the host tables map everything else.
#include <cstdint>

constexpr uint16_t DosPathNotFound = 3;
constexpr uint16_t DosTooManyOpenFiles = 4;
constexpr uint16_t DosAccessDenied = 5;
constexpr uint16_t DosDiskFull = 101;  // a write did not complete
// For a file that the program itself uses the wrong way round.
constexpr uint16_t DosFileNotOpen = 103;
constexpr uint16_t DosFileNotOpenForInput = 104;
constexpr uint16_t DosFileNotOpenForOutput = 105;
constexpr uint16_t DosHardwareFailure = 162;  // any other failure
