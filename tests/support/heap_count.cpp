// The counting heap. dlsym may itself need memory before the C library's functions are known;
// that comes from a small static arena and is never given back.
#include "tests/support/heap_count.h"

#if defined(__SANITIZE_ADDRESS__)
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

struct CLibraryHeap {
  void* (*malloc)(size_t) = nullptr;
  void* (*calloc)(size_t, size_t) = nullptr;
  void* (*realloc)(void*, size_t) = nullptr;
  void (*free)(void*) = nullptr;
  int (*posixMemalign)(void**, size_t, size_t) = nullptr;
  void* (*alignedAlloc)(size_t, size_t) = nullptr;
  void* (*memalign)(size_t, size_t) = nullptr;
  void* (*valloc)(size_t) = nullptr;
  void* (*pvalloc)(size_t) = nullptr;
};

struct HeapCountState {
  CLibraryHeap heap;
  bool found = false;
  bool finding = false;
  std::atomic<bool> counting{false};
  std::atomic<long> allocations{0};
  std::atomic<long> releases{0};
  // Each arena block starts with its size, for realloc.
  alignas(std::max_align_t) unsigned char arena[64 * 1024] = {};
  size_t arenaUsed = 0;
};

constinit HeapCountState HeapCount;

template <typename Function>
void Find(Function& function, const char* name) {
  function = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void FindCLibraryHeap() {
  HeapCount.finding = true;
  CLibraryHeap& heap = HeapCount.heap;
  Find(heap.malloc, "malloc");
  Find(heap.calloc, "calloc");
  Find(heap.realloc, "realloc");
  Find(heap.free, "free");
  Find(heap.posixMemalign, "posix_memalign");
  Find(heap.alignedAlloc, "aligned_alloc");
  Find(heap.memalign, "memalign");
  Find(heap.valloc, "valloc");
  Find(heap.pvalloc, "pvalloc");
  HeapCount.finding = false;
  if (heap.malloc == nullptr || heap.calloc == nullptr || heap.realloc == nullptr ||
      heap.free == nullptr) {
    abort();
  }
  HeapCount.found = true;
}

// True while the C library's functions are being found: the caller takes arena memory then.
bool StillFinding() {
  if (HeapCount.found) return false;
  if (HeapCount.finding) return true;
  FindCLibraryHeap();
  return false;
}

constexpr size_t ArenaHeader = alignof(std::max_align_t);

void* ArenaBlock(size_t size) {
  const size_t rounded = (size + ArenaHeader - 1) / ArenaHeader * ArenaHeader;
  if (rounded + ArenaHeader > sizeof HeapCount.arena - HeapCount.arenaUsed) return nullptr;
  unsigned char* block = HeapCount.arena + HeapCount.arenaUsed;
  HeapCount.arenaUsed += rounded + ArenaHeader;
  memcpy(block, &size, sizeof size);
  return block + ArenaHeader;  // zeroed, as the arena is never reused
}

bool InArena(const void* block) {
  const auto* at = static_cast<const unsigned char*>(block);
  return at >= HeapCount.arena && at < HeapCount.arena + sizeof HeapCount.arena;
}

void Allocated() {
  if (HeapCount.counting.load(std::memory_order_relaxed)) {
    HeapCount.allocations.fetch_add(1, std::memory_order_relaxed);
  }
}

void Released() {
  if (HeapCount.counting.load(std::memory_order_relaxed)) {
    HeapCount.releases.fetch_add(1, std::memory_order_relaxed);
  }
}

}  // namespace

extern "C" {

void* malloc(size_t size) {
  if (StillFinding()) return ArenaBlock(size);
  Allocated();
  return HeapCount.heap.malloc(size);
}

void* calloc(size_t count, size_t size) {
  if (StillFinding()) {
    return size != 0 && count > static_cast<size_t>(-1) / size ? nullptr : ArenaBlock(count * size);
  }
  Allocated();
  return HeapCount.heap.calloc(count, size);
}

void* realloc(void* block, size_t size) {
  if (InArena(block)) {
    size_t old = 0;
    memcpy(&old, static_cast<unsigned char*>(block) - ArenaHeader, sizeof old);
    void* moved = malloc(size);
    if (moved != nullptr) memcpy(moved, block, old < size ? old : size);
    return moved;
  }
  if (StillFinding()) return nullptr;
  Allocated();
  if (block != nullptr) Released();
  return HeapCount.heap.realloc(block, size);
}

void free(void* block) {
  if (block == nullptr || InArena(block)) return;
  if (StillFinding()) return;
  Released();
  HeapCount.heap.free(block);
}

int posix_memalign(void** block, size_t alignment, size_t size) {
  if (StillFinding() || HeapCount.heap.posixMemalign == nullptr) return ENOMEM;
  Allocated();
  return HeapCount.heap.posixMemalign(block, alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
  if (StillFinding() || HeapCount.heap.alignedAlloc == nullptr) return nullptr;
  Allocated();
  return HeapCount.heap.alignedAlloc(alignment, size);
}

// NOLINTNEXTLINE(readability-identifier-naming): the C library's name, taken over
void* memalign(size_t alignment, size_t size) {
  if (StillFinding() || HeapCount.heap.memalign == nullptr) return nullptr;
  Allocated();
  return HeapCount.heap.memalign(alignment, size);
}

void* valloc(size_t size) {
  if (StillFinding() || HeapCount.heap.valloc == nullptr) return nullptr;
  Allocated();
  return HeapCount.heap.valloc(size);
}

// NOLINTNEXTLINE(readability-identifier-naming): the C library's name, taken over
void* pvalloc(size_t size) {
  if (StillFinding() || HeapCount.heap.pvalloc == nullptr) return nullptr;
  Allocated();
  return HeapCount.heap.pvalloc(size);
}

}  // extern "C"

namespace rztest {

bool HeapCountingWorks() {
  return true;
}

void HeapCountStart() {
  HeapCount.allocations = 0;
  HeapCount.releases = 0;
  HeapCount.counting = true;
}

HeapCalls HeapCallsSoFar() {
  HeapCalls calls;
  calls.allocations = HeapCount.allocations.load();
  calls.releases = HeapCount.releases.load();
  return calls;
}

HeapCalls HeapCountStop() {
  HeapCount.counting = false;
  return HeapCallsSoFar();
}

}  // namespace rztest

#else

namespace rztest {

bool HeapCountingWorks() {
  return false;
}
void HeapCountStart() {}
HeapCalls HeapCallsSoFar() {
  return {};
}
HeapCalls HeapCountStop() {
  return {};
}

}  // namespace rztest

#endif
