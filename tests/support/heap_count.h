#pragma once
// Counts this process's heap calls. Linking rz_heap_count replaces malloc and the rest of its
// family (which also serve operator new and the C library's own allocations) with wrappers that
// count, then call the C library's functions, found with dlsym(RTLD_NEXT). Under
// AddressSanitizer, which replaces the heap itself, nothing is replaced and nothing counted.

namespace rztest {

struct HeapCalls {
  long Allocations = 0;  // malloc, calloc, realloc, the aligned ones
  long Releases = 0;     // free of a block, and realloc, which gives one back too
};

// False where the heap cannot be counted (under AddressSanitizer).
bool HeapCountingWorks();
// Starts counting from zero.
void HeapCountStart();
// The calls since the start, counting on.
HeapCalls HeapCallsSoFar();
// The calls since the start; counting stops.
HeapCalls HeapCountStop();

}  // namespace rztest
