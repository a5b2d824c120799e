#pragma once
// The replacements pending on a POSIX host, apart from the steps that make them: the process
// end and the ending signals remove their new files, and nothing here calls back into the run.
#include <signal.h>
#include <sys/types.h>

#include <cstddef>

#include "platform/posix/path_walk.h"
#include "platform/posix/reader_bound.h"

constexpr int ReplaceSlotCount = 4;
constexpr size_t ReplaceTemporaryCapacity = 256;

struct ReplaceSlot {
  // Set while the temporary has a name, before it can have one, and cleared once it is gone or
  // renamed, so that a signal at any moment removes exactly what may exist. The name is random:
  // removing one that is already gone harms nothing.
  volatile sig_atomic_t Named = 0;
  bool Used = false;
  int Directory = -1;    // the target's directory, opened for reading: its sync and every call
  int Descriptor = -1;   // the new file
  int Old = -1;          // the file it replaces, open for reading its ACL and attributes
  bool Unnamed = false;  // O_TMPFILE: a name is given only at the commit
  bool KeepOwner = false;
  bool Bounded = false;    // source holds the reader bound
  mode_t CreatedMode = 0;  // a new file made private under its name gets it at the end
  ReaderBoundSource Source;
  uid_t Owner = 0;
  gid_t Group = 0;
  mode_t Mode = 0;
  unsigned long long Written = 0;
  unsigned long long WrittenBack = 0;
  char Temporary[ReplaceTemporaryCapacity] = {};
  char Target[PathWalkEntryCapacity] = {};
};

struct ReplaceSlotsState {
  ReplaceSlot Slots[ReplaceSlotCount];
};

extern ReplaceSlotsState ReplaceSlots;

// Removes the slot's new file if it has a name.
void ReplaceSlotUnlink(ReplaceSlot& slot);

// Closes the slot's descriptors and frees it.
void ReplaceSlotRelease(ReplaceSlot& slot);
