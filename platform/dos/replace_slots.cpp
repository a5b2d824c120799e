// The replacements pending on DOS and their removal.
#include "platform/dos/replace_slots.h"

#include "platform/dos/dos_file.h"
#include "platform/file_replace.h"

ReplaceSlotsState ReplaceSlots;

void FileReplaceAbandon(int slot) {
  if (slot < 0 || slot >= ReplaceSlotCount) return;
  PendingReplace& entry = ReplaceSlots.Pending[slot];
  if (!entry.Used) return;
  if (entry.Handle != 0) DosClose(static_cast<uint16_t>(entry.Handle - 1));
  DosDelete(entry.Temporary);
  entry = PendingReplace{};
}

void FileReplaceAbandonAll() {
  for (int slot = 0; slot < ReplaceSlotCount; ++slot) FileReplaceAbandon(slot);
}
