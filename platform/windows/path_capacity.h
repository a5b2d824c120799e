#pragma once
// The longest path, in WCHARs with its terminator, that the Windows host takes: one bound for
// every buffer a path is copied between.
#include <windows.h>

constexpr DWORD PathCapacity = 2048;
