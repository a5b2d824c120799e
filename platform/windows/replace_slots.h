#pragma once
// The replacements pending on Windows, apart from the steps that make them: the process end and
// the console's control thread remove their new files, and nothing here calls back into the run.
#include <windows.h>

constexpr DWORD ReplacePathCapacity = 2048;
constexpr int ReplaceSlotCount = 4;

struct ReplaceSlot {
  // Set while the new file may exist under its name, so that any end removes exactly what is
  // there. Read by the console's control thread when the window closes.
  volatile LONG pending = 0;
  bool used = false;
  HANDLE handle = INVALID_HANDLE_VALUE;
  DWORD attributes = INVALID_FILE_ATTRIBUTES;
  WCHAR temporary[ReplacePathCapacity] = {};
  WCHAR target[ReplacePathCapacity] = {};
};

struct ReplaceSlotsState {
  ReplaceSlot slots[ReplaceSlotCount];
};

extern ReplaceSlotsState ReplaceSlots;

// Closes the slot's handle, removes a name left, and frees it.
void ReplaceSlotRelease(ReplaceSlot& slot);
