#pragma once
// A node of the full device (as /dev/full: every write fails with ENOSPC) where a test needs
// VBBS.QV to be a full disk. It has to be the node itself: a device is never written through a
// link.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace rztest {

constexpr const char* FullDeviceSkipReason =
    "making a device node needs root (CAP_MKNOD) and a file system mounted without nodev";

// False where this user may not make device nodes there, or they cannot be opened.
inline bool MakeFullDevice(const std::filesystem::path& path) {
  struct stat full;
  if (stat("/dev/full", &full) != 0 || !S_ISCHR(full.st_mode)) return false;
  if (mknod(path.c_str(), S_IFCHR | 0666, full.st_rdev) != 0) return false;
  const int descriptor = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (descriptor < 0) {
    unlink(path.c_str());
    return false;
  }
  close(descriptor);
  return true;
}

}  // namespace rztest
