// The replacements pending on a POSIX host and their removal.
#include "platform/posix/replace_slots.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/file_replace.h"

ReplaceSlotsState ReplaceSlots;

void ReplaceSlotUnlink(ReplaceSlot& slot) {
  if (slot.named != 0) unlinkat(slot.directory, slot.temporary, 0);
  slot.named = 0;
}

void ReplaceSlotRelease(ReplaceSlot& slot) {
  if (slot.descriptor >= 0) close(slot.descriptor);
  if (slot.old >= 0) close(slot.old);
  if (slot.directory >= 0) close(slot.directory);
  slot = ReplaceSlot{};
}

void FileReplaceAbandon(int index) {
  if (index < 0 || index >= ReplaceSlotCount) return;
  ReplaceSlot& slot = ReplaceSlots.slots[index];
  ReplaceSlotUnlink(slot);
  ReplaceSlotRelease(slot);
}

void FileReplaceAbandonAll() {
  for (ReplaceSlot& slot : ReplaceSlots.slots) {
    if (slot.named != 0) unlinkat(slot.directory, slot.temporary, 0);
    slot.named = 0;
  }
}
