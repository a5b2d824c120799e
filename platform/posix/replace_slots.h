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
  volatile sig_atomic_t named = 0;
  bool used = false;
  int directory = -1;    // the target's directory, opened for reading: its sync and every call
  int descriptor = -1;   // the new file
  int old = -1;          // the file it replaces, open for reading its ACL and attributes
  bool unnamed = false;  // O_TMPFILE: a name is given only at the commit
  bool keepOwner = false;
  bool bounded = false;  // source holds the reader bound
  bool created = false;  // a new file made private under its name: createdMode comes at the end
  mode_t createdMode = 0;
  ReaderBoundSource source;
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;
  unsigned long long written = 0;
  unsigned long long writtenBack = 0;
  char temporary[ReplaceTemporaryCapacity] = {};
  char target[PathWalkEntryCapacity] = {};
};

struct ReplaceSlotsState {
  ReplaceSlot slots[ReplaceSlotCount];
};

extern ReplaceSlotsState ReplaceSlots;

// Removes the slot's new file if it has a name.
void ReplaceSlotUnlink(ReplaceSlot& slot);

// Closes the slot's descriptors and frees it.
void ReplaceSlotRelease(ReplaceSlot& slot);
