#pragma once
// The target of a replacement on a POSIX host.
#include "platform/posix/path_walk.h"
#include "platform/posix/reader_bound.h"

// end: the entry the walk reached (a regular file or nothing there); the new file takes over
// its descriptors. source: the file whose bytes it will hold, when there is one; nobody who
// could not read that may read the new file (else the begin fails with access denied).
struct FileReplaceTarget {
  PathWalkEnd* End = nullptr;
  const ReaderBoundSource* Source = nullptr;
};
