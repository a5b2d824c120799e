// Whether the run's output is in place: read by every end of the process, signal handlers
// included.
#include <atomic>

#include "platform/process.h"

namespace {

// Lock-free, so a signal handler or the console's control thread may read it.
std::atomic<int> OutputCommitted{0};
// A 386 has no lock-free read-modify-write, but the loads and stores made here are single moves
// there too, and no DOS interrupt handler reads the flag.
#ifndef RZ_HOST_DOS
static_assert(std::atomic<int>::is_always_lock_free);
#endif

}  // namespace

void ProcessNoteOutputCommitted() {
  OutputCommitted.store(1);
}

bool ProcessOutputCommitted() {
  return OutputCommitted.load() != 0;
}
