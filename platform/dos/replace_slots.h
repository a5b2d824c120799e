#pragma once
// The replacements pending on DOS, apart from the steps that make them: the process end closes
// and deletes their temporaries, and nothing here calls back into the run.
#include <cstddef>
#include <cstdint>

#include "platform/dos/write_sum.h"

constexpr int ReplaceSlotCount = 2;
constexpr size_t ReplaceNameCapacity = 128;

struct PendingReplace {
  bool Used = false;
  int Handle = 0;        // DOS handle + 1; 0 once closed, so that the state starts all zero
  uint32_t Written = 0;  // bytes the temporary took, and their sums
  WriteSum Sum;
  char Temporary[ReplaceNameCapacity] = {};
  char Target[ReplaceNameCapacity] = {};
  unsigned char* Scratch = nullptr;  // where the commit reads the temporary back
  uint16_t ScratchSize = 0;
};

struct ReplaceSlotsState {
  PendingReplace Pending[ReplaceSlotCount];
};

extern ReplaceSlotsState ReplaceSlots;
