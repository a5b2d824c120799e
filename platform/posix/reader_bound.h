#pragma once
// Who may read a file made from another file's bytes: never anyone who could not read that
// other file. Only read permission counts; write and execute bits are the new file's own.
#include <sys/stat.h>
#include <sys/types.h>

struct ReaderBoundSource {
  uid_t Owner = 0;
  gid_t Group = 0;
  mode_t Mode = 0;
  bool ExtendedAcl = false;  // its ACL names users or groups: its group bits are only a mask
};

// The new file's owner and owning group, whether its ACL names users or groups, and the user we
// run as (who could read the source). Returns false when the new file's owner could not read
// the source (an owner may always give itself read permission); otherwise clears from *mode
// the read bits of every class that might hold a user who could not.
bool ReaderBound(const ReaderBoundSource& source, uid_t owner, gid_t group, bool extendedAcl,
                 uid_t user, mode_t* mode);

// Whether the file open as descriptor has an ACL that names users or groups; one that cannot be
// read counts as having one, a file system without ACLs as having none.
bool ReaderBoundExtendedAcl(int descriptor);

// The bound of the file open as descriptor, whose status is status.
ReaderBoundSource ReaderBoundOf(int descriptor, const struct stat& status);
