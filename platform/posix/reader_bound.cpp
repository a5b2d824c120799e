// The read bits of the new file against the source's owner, group and mode. Group membership
// is not looked up: a user is known to read the source as its owner, as root, as the user we
// run as, or because every user may.
#include "platform/posix/reader_bound.h"

#include <acl/libacl.h>
#include <sys/stat.h>

#include <cerrno>

bool ReaderBound(const ReaderBoundSource& source, uid_t owner, gid_t group, bool extendedAcl,
                 uid_t user, mode_t* mode) {
  // With an ACL that names users or groups, some of them may be denied what the bits show.
  const bool everyone = !source.ExtendedAcl && (source.Mode & 0444) == 0444;
  // The source's owner may make it readable at will.
  const bool ownerReads = owner == 0 || owner == user || owner == source.Owner || everyone;
  if (!ownerReads) return false;
  // The group bits of a new file with an ACL of names are the mask over all those names.
  const bool groupReads = everyone || (!extendedAcl && !source.ExtendedAcl &&
                                       group == source.Group && (source.Mode & S_IRGRP) != 0);
  if (!groupReads) *mode &= ~static_cast<mode_t>(S_IRGRP);
  if (!everyone) *mode &= ~static_cast<mode_t>(S_IROTH);
  return true;
}

bool ReaderBoundExtendedAcl(int descriptor) {
  const int extended = acl_extended_fd(descriptor);
  if (extended >= 0) return extended != 0;
  return errno != EOPNOTSUPP && errno != ENOSYS;
}

ReaderBoundSource ReaderBoundOf(int descriptor, const struct stat& status) {
  return ReaderBoundSource{status.st_uid, status.st_gid, status.st_mode & 07777,
                           ReaderBoundExtendedAcl(descriptor)};
}
