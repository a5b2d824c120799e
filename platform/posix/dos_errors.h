#pragma once
#include <cstdint>

// The DOS error number for a host errno (the one table of the system).
uint16_t DosErrorFromErrno(int hostErrno);
