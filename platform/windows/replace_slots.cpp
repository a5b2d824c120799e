// The replacements pending on Windows and their removal.
#include "platform/windows/replace_slots.h"

#include "platform/file_replace.h"

ReplaceSlotsState ReplaceSlots;

void ReplaceSlotRelease(ReplaceSlot& slot) {
  if (slot.handle != INVALID_HANDLE_VALUE) CloseHandle(slot.handle);
  slot.handle = INVALID_HANDLE_VALUE;
  // Marked for deletion, it went with the handle; a name left (the mark could not be set or
  // was cleared) goes now.
  if (InterlockedExchange(&slot.pending, 0) != 0) DeleteFileW(slot.temporary);
  slot.used = false;
}

void FileReplaceAbandon(int index) {
  if (index < 0 || index >= ReplaceSlotCount || !ReplaceSlots.slots[index].used) return;
  ReplaceSlotRelease(ReplaceSlots.slots[index]);
}

void FileReplaceAbandonAll() {
  for (ReplaceSlot& slot : ReplaceSlots.slots) {
    if (InterlockedExchange(&slot.pending, 0) != 0) DeleteFileW(slot.temporary);
  }
}
