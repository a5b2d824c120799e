// The walk of a name: openat of each component with O_PATH|O_NOFOLLOW, fstat of that descriptor,
// and readlinkat(descriptor, "") for the links that may be followed.
#include "platform/posix/path_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/ctrl_break.h"
#include "platform/dos_names.h"
#include "platform/posix/proc_fd_path.h"

namespace {

constexpr size_t PathCapacity = 4096;
constexpr int MaxLinkHops = 40;  // as the kernel's own limit, then ELOOP

struct PathWalkState {
  char Rest[PathCapacity] = {};  // what is left to walk
  char Link[PathCapacity] = {};
  char Joined[PathCapacity] = {};
  char Best[PathWalkEntryCapacity] = {};
};

PathWalkState Walk;

bool HasLetter(const char* text) {
  for (; *text != '\0'; ++text) {
    if ((*text >= 'a' && *text <= 'z') || (*text >= 'A' && *text <= 'Z')) return true;
  }
  return false;
}

int OpenDirectory(int at, const char* path, int flags) {
  for (;;) {
    const int descriptor = openat(at, path, flags | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    CtrlBreakCheck();
    if (descriptor >= 0 || errno != EINTR) return descriptor;
  }
}

// Replaces entry by the directory's entry that differs from it only in the case of a-z (of
// several, the first in byte order). Returns 0 (also when there is none) or the errno of a
// failed search: a search that fails must not pass for "there is no such name".
int FindCaseVariant(int directory, char* entry) {
  if (!HasLetter(entry)) return 0;
  const int descriptor = OpenDirectory(directory, ".", O_RDONLY);
  if (descriptor < 0) return errno;
  // The directory stream is the one allocation of an open; closedir gives it back.
  DIR* stream = fdopendir(descriptor);
  if (stream == nullptr) {
    const int failure = errno;
    close(descriptor);
    return failure;
  }
  bool found = false;
  int failure = 0;
  for (;;) {
    errno = 0;
    const dirent* record = readdir(stream);
    CtrlBreakCheck();
    if (record == nullptr) {
      if (errno == EINTR) continue;
      failure = errno;
      break;
    }
    const char* name = record->d_name;
    if (!DosSameName(name, entry)) continue;
    if (found && strcmp(name, Walk.Best) >= 0) continue;
    // Same length as entry, which fits.
    memcpy(Walk.Best, name, strlen(name) + 1);
    found = true;
  }
  closedir(stream);
  if (failure != 0) return failure;
  if (found) memcpy(entry, Walk.Best, strlen(Walk.Best) + 1);
  return 0;
}

// The next component of Walk.rest into entry, removing it from rest. Returns false at the end.
// last: nothing but slashes follows it; afterSlash: a slash follows it.
bool NextComponent(char* entry, bool& last, bool& afterSlash, int& failure) {
  const char* at = Walk.Rest;
  while (*at == '/') ++at;
  if (*at == '\0') return false;
  const char* stop = at;
  while (*stop != '\0' && *stop != '/') ++stop;
  const size_t length = static_cast<size_t>(stop - at);
  if (length >= PathWalkEntryCapacity) {
    failure = ENAMETOOLONG;
    return false;
  }
  memcpy(entry, at, length);
  entry[length] = '\0';
  afterSlash = *stop == '/';
  const char* next = stop;
  while (*next == '/') ++next;
  last = *next == '\0';
  memmove(Walk.Rest, stop, strlen(stop) + 1);
  return true;
}

// The text of the link open as link, with what was left after it, as the new rest of the walk.
int FollowLink(int link) {
  const ssize_t length = readlinkat(link, "", Walk.Link, sizeof Walk.Link);
  if (length < 0) return errno;
  const size_t linkLength = static_cast<size_t>(length);
  const size_t restLength = strlen(Walk.Rest);
  if (length == 0) return ENOENT;
  if (linkLength + 1 + restLength >= PathCapacity) return ENAMETOOLONG;
  memcpy(Walk.Joined, Walk.Link, linkLength);
  Walk.Joined[linkLength] = '/';
  memcpy(Walk.Joined + linkLength + 1, Walk.Rest, restLength + 1);
  if (restLength == 0) Walk.Joined[linkLength] = '\0';
  memcpy(Walk.Rest, Walk.Joined, strlen(Walk.Joined) + 1);
  return 0;
}

// A component opened as it is, never followed: a link is then the link itself.
int OpenComponent(int directory, const char* entry) {
  for (;;) {
    const int descriptor = openat(directory, entry, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    CtrlBreakCheck();
    if (descriptor >= 0 || errno != EINTR) return descriptor;
  }
}

void CloseFound(PathWalkEnd& end) {
  if (end.Found >= 0) close(end.Found);
  end.Found = -1;
}

int StartAt(PathWalkEnd& end, bool fromRoot) {
  PathWalkClose(end);
  end.Directory = OpenDirectory(AT_FDCWD, fromRoot ? "/" : ".", O_PATH);
  return end.Directory < 0 ? errno : 0;
}

// An entry that is not there, right after its lookup failed: a missing last entry is one to
// create; a name ending in a slash names a directory.
int MissingEntry(bool last, bool afterSlash) {
  const int failure = errno;
  if (failure == ENOENT && last) return afterSlash ? EISDIR : 0;
  return failure;
}

// A link on the way (open as end.found), followed when nobody else could have laid it there and
// the hops allow it.
int FollowLinkOnTheWay(PathWalkEnd& end, int& hops) {
  struct stat directory;
  if (fstat(end.Directory, &directory) != 0) return errno;
  if (!PathWalkMayFollow(end.Status, directory, geteuid())) return EACCES;
  if (++hops > MaxLinkHops) return ELOOP;
  end.ThroughLink = true;
  int failure = FollowLink(end.Found);
  CloseFound(end);
  // An absolute link is read from the root, a relative one from the link's directory.
  if (failure == 0 && Walk.Rest[0] == '/') failure = StartAt(end, true);
  return failure;
}

// The last entry, there: a name ending in a slash must be a directory.
int LastEntryReached(PathWalkEnd& end, bool afterSlash) {
  end.Exists = true;
  return afterSlash && !S_ISDIR(end.Status.st_mode) ? ENOTDIR : 0;
}

// On into the directory the entry names: its own descriptor becomes the walk's directory.
int EnterDirectory(PathWalkEnd& end) {
  if (!S_ISDIR(end.Status.st_mode)) return ENOTDIR;
  close(end.Directory);
  end.Directory = end.Found;
  end.Found = -1;
  return 0;
}

}  // namespace

int PathWalk(const char* name, PathWalkEnd& end) {
  PathWalkClose(end);
  end = PathWalkEnd{};
  const size_t nameLength = strlen(name);
  if (nameLength == 0) return ENOENT;
  if (nameLength >= PathCapacity) return ENAMETOOLONG;
  memcpy(Walk.Rest, name, nameLength + 1);
  int failure = StartAt(end, name[0] == '/');
  int hops = 0;
  while (failure == 0) {
    bool last = false;
    bool afterSlash = false;
    if (!NextComponent(end.Entry, last, afterSlash, failure)) {
      if (failure != 0) break;
      // Nothing after the directory reached: the name is that directory itself.
      memcpy(end.Entry, ".", 2);
      last = true;
    }
    end.Found = OpenComponent(end.Directory, end.Entry);
    if (end.Found < 0 && errno == ENOENT && last && hops == 0) {
      failure = FindCaseVariant(end.Directory, end.Entry);
      if (failure != 0) break;
      end.Found = OpenComponent(end.Directory, end.Entry);
    }
    if (end.Found < 0) {
      failure = MissingEntry(last, afterSlash);
      break;
    }
    if (fstat(end.Found, &end.Status) != 0) {
      failure = errno;
      break;
    }
    if (S_ISLNK(end.Status.st_mode)) {
      failure = FollowLinkOnTheWay(end, hops);
      continue;
    }
    if (last) {
      failure = LastEntryReached(end, afterSlash);
      break;
    }
    failure = EnterDirectory(end);
  }
  return failure;
}

bool PathWalkMayFollow(const struct stat& link, const struct stat& directory, uid_t user) {
  const auto trusted = [user](uid_t owner) { return owner == user || owner == 0; };
  // A hard link of a link could have been made by anyone who may write its directory; a group
  // or other write bit lets someone else swap or move links there, the sticky bit too (it keeps
  // others from removing a link, not from adding one).
  return trusted(link.st_uid) && link.st_nlink == 1 && trusted(directory.st_uid) &&
         (directory.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

int PathWalkOpenFound(const PathWalkEnd& end, int flags) {
  const ProcFdPath path = ProcFdPathOf(end.Found);
  for (;;) {
    int descriptor = open(path.Text, flags | O_CLOEXEC);
    const int failure = errno;
    CtrlBreakCheck();
    if (descriptor < 0 && failure == EINTR) continue;
    if (descriptor >= 0 || failure != ENOENT || access("/proc/self/fd", F_OK) == 0) {
      errno = failure;
      return descriptor;
    }
    // Without /proc: by name, and only when that name still is the file that was looked at.
    descriptor = openat(end.Directory, end.Entry, flags | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) return -1;
    struct stat status;
    if (fstat(descriptor, &status) != 0 || status.st_dev != end.Status.st_dev ||
        status.st_ino != end.Status.st_ino) {
      close(descriptor);
      errno = EACCES;
      return -1;
    }
    return descriptor;
  }
}

void PathWalkClose(PathWalkEnd& end) {
  CloseFound(end);
  if (end.Directory >= 0) close(end.Directory);
  end.Directory = -1;
}
