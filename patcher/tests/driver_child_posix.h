#pragma once
// Starting the driver's child on POSIX: the shared child runner, its directory and standard
// output set, and a file-size limit when one is asked for.
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>

#include "patcher/tests/driver_child.h"
#include "platform/simd_level.h"
#include "tests/support/child.h"

namespace rztest {

// Runs the driver in dir, the final screen into dir/screen.txt when keepScreen is set; a
// file-size limit above 0 makes the writes of VBBS.QV fail past it. Returns the child's exit
// code, -1 when it did not exit.
inline int RunDriverChild(const std::filesystem::path& dir, bool keepScreen,
                          SimdLevel level = SimdLevelAvailable(), size_t sizeLimit = 0) {
  ChildSetup setup;
  setup.dir = dir.string();
  setup.out = keepScreen ? ChildStream::File("screen.txt") : ChildStream::DevNull();
  setup.inChild = [level, sizeLimit] {
    if (sizeLimit > 0) {
      const rlimit limit{sizeLimit, sizeLimit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(96);
    }
    DriverChildRun(level);
  };
  return RunChild(setup).ExitCode();
}

}  // namespace rztest
