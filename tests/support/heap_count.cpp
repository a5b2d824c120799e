// The counting heap. dlsym may itself need memory before the C library's functions are known;
// that comes from a small static arena and is never given back.
#include "tests/support/heap_count.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with this macro, Clang through __has_feature; either one selects
// the versions at the end that count nothing.
#define RZ_HEAP_COUNT_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RZ_HEAP_COUNT_OFF 1
#endif
#endif

#ifndef RZ_HEAP_COUNT_OFF
#include <dlfcn.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// Kept as pointers because the wrappers below take over the names; one that dlsym does not find
// stays null.
struct CLibraryHeap {
  void* (*Malloc)(size_t) = nullptr;
  void* (*Calloc)(size_t, size_t) = nullptr;
  void* (*Realloc)(void*, size_t) = nullptr;
  void (*Free)(void*) = nullptr;
  int (*PosixMemalign)(void**, size_t, size_t) = nullptr;
  void* (*AlignedAlloc)(size_t, size_t) = nullptr;
  void* (*Memalign)(size_t, size_t) = nullptr;
  void* (*Valloc)(size_t) = nullptr;
  void* (*Pvalloc)(size_t) = nullptr;
};

struct HeapCountState {
  CLibraryHeap Heap;
  bool Found = false;
  bool Finding = false;
  // Atomic, as any thread may allocate while another starts, reads or stops the count.
  std::atomic<bool> Counting{false};
  std::atomic<long> Allocations{0};
  std::atomic<long> Releases{0};
  // Each arena block starts with its size, for realloc.
  alignas(std::max_align_t) unsigned char Arena[64 * 1024] = {};
  // The offset of the next free byte; it only grows.
  size_t ArenaUsed = 0;
};

// constinit rules out a run-time constructor: malloc may be called before static initialisation
// reaches this file, and a constructor running later would wipe the pointers already found.
constinit HeapCountState HeapCount;

template <typename Function>
void Find(Function& function, const char* name) {
  // RTLD_NEXT searches the objects after this one, so it skips the wrapper of the same name, which
  // would otherwise call itself.
  function = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void FindCLibraryHeap() {
  // Set before the first dlsym, so that a malloc made by dlsym itself is served from the arena
  // instead of starting the search again.
  HeapCount.Finding = true;
  CLibraryHeap& heap = HeapCount.Heap;
  Find(heap.Malloc, "malloc");
  Find(heap.Calloc, "calloc");
  Find(heap.Realloc, "realloc");
  Find(heap.Free, "free");
  Find(heap.PosixMemalign, "posix_memalign");
  Find(heap.AlignedAlloc, "aligned_alloc");
  Find(heap.Memalign, "memalign");
  Find(heap.Valloc, "valloc");
  Find(heap.Pvalloc, "pvalloc");
  HeapCount.Finding = false;
  // Nothing can run without these four. The aligned functions may be absent: their wrappers then
  // report failure.
  if (heap.Malloc == nullptr || heap.Calloc == nullptr || heap.Realloc == nullptr ||
      heap.Free == nullptr) {
    abort();
  }
  HeapCount.Found = true;
}

// True while the C library's functions are being found: the caller takes arena memory then.
bool StillFinding() {
  if (HeapCount.Found) return false;
  if (HeapCount.Finding) return true;
  // The first heap call of the process does the search, then goes on with the C library's function
  // like any later one.
  FindCLibraryHeap();
  return false;
}

// As wide as the strictest alignment, so the bytes after the header are aligned for any ordinary
// type.
constexpr size_t ArenaHeader = alignof(std::max_align_t);

void* ArenaBlock(size_t size) {
  // Rounding keeps the next block aligned. With a header of 16, a request for 20 bytes is rounded
  // to 32 and takes 48 from the arena.
  const size_t rounded = (size + ArenaHeader - 1) / ArenaHeader * ArenaHeader;
  if (rounded + ArenaHeader > sizeof HeapCount.Arena - HeapCount.ArenaUsed) return nullptr;
  unsigned char* block = HeapCount.Arena + HeapCount.ArenaUsed;
  HeapCount.ArenaUsed += rounded + ArenaHeader;
  // The size asked for is stored, not the rounded one, so realloc copies just the caller's bytes.
  memcpy(block, &size, sizeof size);
  return block + ArenaHeader;  // zeroed, as the arena is never reused
}

// Tells by address alone, so arena blocks are still recognised long after the search has ended;
// null is not one of them.
bool InArena(const void* block) {
  const auto* at = static_cast<const unsigned char*>(block);
  return at >= HeapCount.Arena && at < HeapCount.Arena + sizeof HeapCount.Arena;
}

void Allocated() {
  // Relaxed order is enough: the counters order no other memory between threads.
  if (HeapCount.Counting.load(std::memory_order_relaxed)) {
    HeapCount.Allocations.fetch_add(1, std::memory_order_relaxed);
  }
}

void Released() {
  if (HeapCount.Counting.load(std::memory_order_relaxed)) {
    HeapCount.Releases.fetch_add(1, std::memory_order_relaxed);
  }
}

}  // namespace

extern "C" {

void* malloc(size_t size) {
  if (StillFinding()) return ArenaBlock(size);
  // Counted before the call, so an allocation that then fails is counted too.
  Allocated();
  return HeapCount.Heap.Malloc(size);
}

void* calloc(size_t count, size_t size) {
  if (StillFinding()) {
    // The division catches a product that would wrap: with a 64-bit size_t, 2^33 items of 2^31
    // bytes would come out as 0. A size of 0 is tested first, as it cannot divide.
    return size != 0 && count > static_cast<size_t>(-1) / size ? nullptr : ArenaBlock(count * size);
  }
  Allocated();
  return HeapCount.Heap.Calloc(count, size);
}

void* realloc(void* block, size_t size) {
  // The C library does not know arena blocks, so the contents move to a new block from malloc,
  // which does the counting; no release is counted for the old one.
  if (InArena(block)) {
    size_t old = 0;
    memcpy(&old, static_cast<unsigned char*>(block) - ArenaHeader, sizeof old);
    void* moved = malloc(size);
    if (moved != nullptr) memcpy(moved, block, old < size ? old : size);
    return moved;
  }
  if (StillFinding()) return nullptr;
  Allocated();
  // realloc of null only allocates, so it counts no release.
  if (block != nullptr) Released();
  return HeapCount.Heap.Realloc(block, size);
}

void free(void* block) {
  // Tested before StillFinding, so neither case starts the search, reaches the C library or is
  // counted.
  if (block == nullptr || InArena(block)) return;
  if (StillFinding()) return;
  Released();
  HeapCount.Heap.Free(block);
}

int posix_memalign(void** block, size_t alignment, size_t size) {
  // posix_memalign gives its error as the return value, unlike the others, which return null.
  if (StillFinding() || HeapCount.Heap.PosixMemalign == nullptr) return ENOMEM;
  Allocated();
  return HeapCount.Heap.PosixMemalign(block, alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
  if (StillFinding() || HeapCount.Heap.AlignedAlloc == nullptr) return nullptr;
  Allocated();
  return HeapCount.Heap.AlignedAlloc(alignment, size);
}

// NOLINTNEXTLINE(readability-identifier-naming): the C library's name, taken over
void* memalign(size_t alignment, size_t size) {
  if (StillFinding() || HeapCount.Heap.Memalign == nullptr) return nullptr;
  Allocated();
  return HeapCount.Heap.Memalign(alignment, size);
}

void* valloc(size_t size) {
  if (StillFinding() || HeapCount.Heap.Valloc == nullptr) return nullptr;
  Allocated();
  return HeapCount.Heap.Valloc(size);
}

// NOLINTNEXTLINE(readability-identifier-naming): the C library's name, taken over
void* pvalloc(size_t size) {
  if (StillFinding() || HeapCount.Heap.Pvalloc == nullptr) return nullptr;
  Allocated();
  return HeapCount.Heap.Pvalloc(size);
}

}  // extern "C"

namespace rztest {

bool HeapCountingWorks() {
  return true;
}

void HeapCountStart() {
  // Zeroed while counting is still off; the other way round, calls counted by another thread in
  // between would be lost.
  HeapCount.Allocations = 0;
  HeapCount.Releases = 0;
  HeapCount.Counting = true;
}

HeapCalls HeapCallsSoFar() {
  HeapCalls calls;
  calls.Allocations = HeapCount.Allocations.load();
  calls.Releases = HeapCount.Releases.load();
  return calls;
}

HeapCalls HeapCountStop() {
  // Switched off before the counters are read, so that later calls do not add to them.
  HeapCount.Counting = false;
  return HeapCallsSoFar();
}

}  // namespace rztest

#else

namespace rztest {

bool HeapCountingWorks() {
  return false;
}
void HeapCountStart() {}
// Zeros here do not mean that nothing was allocated; HeapCountingWorks tells the two apart.
HeapCalls HeapCallsSoFar() {
  return {};
}
HeapCalls HeapCountStop() {
  return {};
}

}  // namespace rztest

#endif
