// The replacements pending on Windows and their removal.
#include "platform/windows/replace_slots.h"

#include "platform/file_replace.h"

ReplaceSlotsState ReplaceSlots;

void ReplaceSlotRelease(ReplaceSlot& slot) {
  if (slot.Handle != INVALID_HANDLE_VALUE) CloseHandle(slot.Handle);
  slot.Handle = INVALID_HANDLE_VALUE;
  // Marked for deletion, it went with the handle; a name left (the mark could not be set or
  // was cleared) goes now.
  if (InterlockedExchange(&slot.Pending, 0) != 0) DeleteFileW(slot.Temporary);
  slot.Used = false;
}

void FileReplaceAbandon(int index) {
  if (index < 0 || index >= ReplaceSlotCount || !ReplaceSlots.Slots[index].Used) return;
  ReplaceSlotRelease(ReplaceSlots.Slots[index]);
}

void FileReplaceAbandonAll() {
  for (ReplaceSlot& slot : ReplaceSlots.Slots) {
    if (InterlockedExchange(&slot.Pending, 0) != 0) DeleteFileW(slot.Temporary);
  }
}
