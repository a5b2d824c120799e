#pragma once
// Finding the entry a name reaches, one component at a time from the board directory's
// descriptor, so that nothing is re-resolved later and no link is followed unseen. Each
// component is opened once without following it; its type, owner and a link's text all come
// from that one descriptor, so what is checked is what is used. A symbolic link is followed
// only when nobody but root and the user we run as could have put it where it is: one of them
// owns it, it has no second name, and no other user may write the directory that holds it.
// Anything else could point a privileged run at any file of the system. The last component of
// the name as given is found regardless of the case of a-z, as on DOS.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

constexpr size_t PathWalkEntryCapacity = 256;

struct PathWalkEnd {
  int Directory = -1;  // O_PATH descriptor of the directory that holds (or would hold) the entry
  int Found = -1;      // O_PATH descriptor of the entry itself, when it exists
  char Entry[PathWalkEntryCapacity] = {};
  bool Exists = false;
  bool ThroughLink = false;  // a symbolic link was followed on the way
  struct stat Status = {};   // of the entry itself (from found), when it exists
};

// Walks name to its entry; the caller closes both descriptors (also on failure, when set).
// Returns 0 or the errno of the failure: EACCES for a link that may not be followed, ELOOP
// after 40 links, ENOENT for a missing directory on the way, the directory search's own failure.
int PathWalk(const char* name, PathWalkEnd& end);

// Opens the entry the walk found, the very file it looked at, with flags (O_RDONLY, O_WRONLY,
// O_NONBLOCK...); never by its name. Returns the descriptor, or -1 with errno set.
int PathWalkOpenFound(const PathWalkEnd& end, int flags);

// Whether a symbolic link whose status is link, in the directory whose status is directory,
// may be followed by a process of user.
bool PathWalkMayFollow(const struct stat& link, const struct stat& directory, uid_t user);

// Closes the descriptors of end that are open.
void PathWalkClose(PathWalkEnd& end);
