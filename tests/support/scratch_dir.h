#pragma once
// A fresh directory of the temporary directory for one test, removed with all it holds; with
// it the file helpers. Only the standard library and GoogleTest: it serves every host.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "tests/support/file_bytes.h"

namespace rztest {

namespace fs = std::filesystem;

class ScratchDir {
 public:
  // The clock and a counter make the name; create_directory refuses one that exists, so two
  // test processes never share a directory.
  ScratchDir() {
    static std::atomic<unsigned> serial{0};
    const fs::path base = fs::temp_directory_path();
    std::error_code failure;
    for (int tries = 0; tries < 1000; ++tries) {
      const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
      Path = base / ("rztest-" + std::to_string(stamp) + "-" + std::to_string(serial++));
      if (fs::create_directory(Path, failure)) return;
    }
    // Under wine an abort ends the test program without a word: say why first.
    std::fprintf(stderr, "no scratch directory in %s: %s\n", base.string().c_str(),
                 failure.message().c_str());
    std::abort();
  }
  // A test may leave directories without write or search permission: they get it back first.
  ~ScratchDir() {
    std::error_code ignored;
    fs::permissions(Path, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (fs::recursive_directory_iterator entry(Path, ignored), end; entry != end;
         entry.increment(ignored)) {
      if (entry->symlink_status(ignored).type() == fs::file_type::directory) {
        fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
      }
    }
    fs::remove_all(Path, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const fs::path& path() const { return Path; }
  fs::path operator/(const fs::path& name) const { return Path / name; }

 private:
  fs::path Path;
};

}  // namespace rztest
