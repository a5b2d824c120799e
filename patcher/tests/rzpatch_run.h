#pragma once
// Runs the built rzpatch in a scratch directory and collects what it leaves behind. The
// scratch directory and the expected bytes are the same on every host; starting rzpatch is the
// host's (rzpatch_run_posix.h, rzpatch_run_windows.h).
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "patcher/command_block.h"

namespace rztest {

namespace fs = std::filesystem;

class ScratchDir {
 public:
  // A new folder of the temporary directory: the clock and a counter make the name, and
  // create_directory refuses one that exists.
  ScratchDir() {
    static std::atomic<unsigned> serial{0};
    const fs::path base = fs::temp_directory_path();
    for (int tries = 0; tries < 1000; ++tries) {
      const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
      path_ = base / ("rzpatch-test-" + std::to_string(stamp) + "-" + std::to_string(serial++));
      std::error_code failure;
      if (fs::create_directory(path_, failure)) return;
    }
    std::abort();
  }
  ~ScratchDir() {
    std::error_code ignored;
    fs::permissions(path_ / "VBBS.BAS", fs::perms::owner_all, ignored);
    fs::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const char* name) const { return path_ / name; }

 private:
  fs::path path_;
};

inline std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();  // a missing or empty file gives ""
  return bytes.str();
}

inline void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string BlockBytes() {
  std::string block;
  for (const CommandBlockLine& line : CommandBlockLines) {
    block.append(line.text, line.length);
    block += "\r\n";
  }
  return block;
}

// Marks where the command block is expected among the lines of VBBS.QV.
inline const std::string Block = "\x01<command block>";

inline std::string QvBytes(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line == Block ? BlockBytes() : line + "\r\n";
  return bytes;
}

enum class Stdout { File, Closed, BrokenPipe };

inline void PrintTo(Stdout mode, std::ostream* os) {
  *os << (mode == Stdout::File ? "file" : mode == Stdout::Closed ? "closed" : "broken pipe");
}

}  // namespace rztest

#ifdef _WIN32
#include "patcher/tests/rzpatch_run_windows.h"
#else
#include "patcher/tests/rzpatch_run_posix.h"
#endif
