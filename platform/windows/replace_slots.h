#pragma once
// The replacements pending on Windows, apart from the steps that make them: the process end and
// the console's control thread remove their new files, and nothing here calls back into the run.
#include <windows.h>

#include "platform/windows/path_capacity.h"

constexpr int ReplaceSlotCount = 4;

struct ReplaceSlot {
  // Set while the new file may exist under its name, so that any end removes exactly what is
  // there. Read by the console's control thread when the window closes.
  volatile LONG Pending = 0;
  bool Used = false;
  HANDLE Handle = INVALID_HANDLE_VALUE;
  DWORD Attributes = INVALID_FILE_ATTRIBUTES;
  WCHAR Temporary[PathCapacity] = {};
  WCHAR Target[PathCapacity] = {};
};

struct ReplaceSlotsState {
  ReplaceSlot Slots[ReplaceSlotCount];
};

extern ReplaceSlotsState ReplaceSlots;

// Closes the slot's handle, removes a name left, and frees it.
void ReplaceSlotRelease(ReplaceSlot& slot);
