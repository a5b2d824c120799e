// A file created in a directory with a default ACL takes that ACL, its owner, group (or mask)
// and other entries narrowed to the create mode's bits, and no umask; elsewhere it takes the
// mode less the umask. The directory's default ACL is read through /proc/self/fd, as libacl
// reads a default ACL only by path.
#include "platform/posix/created_mode.h"

#include <acl/libacl.h>
#include <sys/acl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/posix/proc_fd_path.h"

namespace {

// The entry's permissions narrowed to bits (read 4, write 2, execute 1).
void Narrow(acl_entry_t entry, unsigned bits) {
  acl_permset_t permissions;
  if (acl_get_permset(entry, &permissions) != 0) return;
  static constexpr acl_perm_t Perms[] = {ACL_READ, ACL_WRITE, ACL_EXECUTE};
  for (const acl_perm_t perm : Perms) {
    if ((bits & perm) == 0) acl_delete_perm(permissions, perm);
  }
  acl_set_permset(entry, permissions);
}

bool HasMask(acl_t acl) {
  acl_entry_t entry;
  for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1;
       which = ACL_NEXT_ENTRY) {
    acl_tag_t tag;
    if (acl_get_tag_type(entry, &tag) == 0 && tag == ACL_MASK) return true;
  }
  return false;
}

}  // namespace

int CreatedModeApply(int directory, int file, mode_t mode) {
  acl_t inherited = acl_get_file(ProcFdPathOf(directory).Text, ACL_TYPE_DEFAULT);
  if (inherited == nullptr || acl_entries(inherited) <= 0) {
    if (inherited != nullptr) acl_free(inherited);
    const mode_t mask = umask(0);
    umask(mask);
    return fchmod(file, mode & ~mask & 07777) != 0 ? errno : 0;
  }
  const bool masked = HasMask(inherited);
  acl_entry_t entry;
  for (int which = ACL_FIRST_ENTRY; acl_get_entry(inherited, which, &entry) == 1;
       which = ACL_NEXT_ENTRY) {
    acl_tag_t tag;
    if (acl_get_tag_type(entry, &tag) != 0) continue;
    if (tag == ACL_USER_OBJ) Narrow(entry, (mode >> 6) & 7);
    if (tag == ACL_MASK || (tag == ACL_GROUP_OBJ && !masked)) Narrow(entry, (mode >> 3) & 7);
    if (tag == ACL_OTHER) Narrow(entry, mode & 7);
  }
  const int result = acl_set_fd(file, inherited);
  const int failure = errno;
  acl_free(inherited);
  return result != 0 ? failure : 0;
}
