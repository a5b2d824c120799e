#pragma once
// The replacements pending on DOS, apart from the steps that make them: the process end closes
// and deletes their temporaries, and nothing here calls back into the run.
#include <cstddef>
#include <cstdint>

#include "platform/dos/write_sum.h"

constexpr int ReplaceSlotCount = 2;
constexpr size_t ReplaceNameCapacity = 128;

struct PendingReplace {
  bool used = false;
  int handle = 0;        // DOS handle + 1; 0 once closed, so that the state starts all zero
  uint32_t written = 0;  // bytes the temporary took, and their sums
  WriteSum sum;
  char temporary[ReplaceNameCapacity] = {};
  char target[ReplaceNameCapacity] = {};
  unsigned char* scratch = nullptr;  // where the commit reads the temporary back
  uint16_t scratchSize = 0;
};

struct ReplaceSlotsState {
  PendingReplace pending[ReplaceSlotCount];
};

extern ReplaceSlotsState ReplaceSlots;
