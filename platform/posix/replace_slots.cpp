// The replacements pending on a POSIX host and their removal.
#include "platform/posix/replace_slots.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/file_replace.h"

// Pending replacements share this fixed table; a temporary is removed through its slot's directory
// descriptor, so unlinking must precede release.
ReplaceSlotsState ReplaceSlots;

void ReplaceSlotUnlink(ReplaceSlot& slot) {
  if (slot.Named != 0) unlinkat(slot.Directory, slot.Temporary, 0);
  // Cleared only after the unlink, so a signal in between merely repeats it.
  slot.Named = 0;
}

void ReplaceSlotRelease(ReplaceSlot& slot) {
  if (slot.Descriptor >= 0) close(slot.Descriptor);
  if (slot.Old >= 0) close(slot.Old);
  if (slot.Directory >= 0) close(slot.Directory);
  slot = ReplaceSlot{};
}

void FileReplaceAbandon(int index) {
  if (index < 0 || index >= ReplaceSlotCount) return;
  ReplaceSlot& slot = ReplaceSlots.Slots[index];
  ReplaceSlotUnlink(slot);
  ReplaceSlotRelease(slot);
}

void FileReplaceAbandonAll() {
  // Descriptors stay open here; the kernel closes them when the process ends.
  for (ReplaceSlot& slot : ReplaceSlots.Slots) ReplaceSlotUnlink(slot);
}
