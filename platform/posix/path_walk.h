#pragma once
// Finding the entry a name reaches, one component at a time from the board directory's
// descriptor, so that nothing is re-resolved later and no link is followed unseen. A symbolic
// link is followed only when it belongs to the user we run as or to root: another user's link
// could point a privileged run at any file of the system. The last component of the name as
// given is found regardless of the case of a-z, as on DOS.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

constexpr size_t PathWalkEntryCapacity = 256;

struct PathWalkEnd {
  int directory = -1;  // O_PATH descriptor of the directory that holds (or would hold) the entry
  char entry[PathWalkEntryCapacity] = {};
  bool exists = false;
  bool throughLink = false;  // a symbolic link was followed on the way
  struct stat status = {};   // of the entry itself, when it exists
};

// Walks name to its entry; the caller closes end.directory (also on failure, when set).
// Returns 0 or the errno of the failure: EACCES for a link of another user, ELOOP after 40
// links, ENOENT for a missing directory on the way, the directory search's own failure.
int PathWalk(const char* name, PathWalkEnd& end);

// Closes end.directory when it is open.
void PathWalkClose(PathWalkEnd& end);
