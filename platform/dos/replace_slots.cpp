// The replacements pending on DOS and their removal.
#include "platform/dos/replace_slots.h"

#include "platform/dos/dos_file.h"
#include "platform/file_replace.h"

ReplaceSlotsState ReplaceSlots;

void FileReplaceAbandon(int slot) {
  if (slot < 0 || slot >= ReplaceSlotCount) return;
  PendingReplace& entry = ReplaceSlots.pending[slot];
  if (!entry.used) return;
  if (entry.handle != 0) DosClose(static_cast<uint16_t>(entry.handle - 1));
  DosDelete(entry.temporary);
  entry = PendingReplace{};
}

void FileReplaceAbandonAll() {
  for (int slot = 0; slot < ReplaceSlotCount; ++slot) FileReplaceAbandon(slot);
}
