#pragma once
// What the text-file tests share: a fresh directory per test, files read and written whole,
// the copy the way the patch driver does it, and a child process for what ends the run.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/process.h"
#include "platform/runtime_error.h"
#include "platform/text_file.h"
#include "tests/support/child.h"
#include "tests/support/scratch_dir.h"

namespace rztest {

inline TextFile InFile;
inline TextFile OutFile;

inline std::string Bytes(const TextPiece& piece) {
  return std::string(reinterpret_cast<const char*>(piece.data), piece.length);
}

inline std::string Bytes(const TextBuffered& buffered) {
  return std::string(reinterpret_cast<const char*>(buffered.data), buffered.length);
}

inline const unsigned char* Data(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

inline void WriteFileBytes(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << name;
}

inline std::string ReadFileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline off_t FileSize(const std::string& name) {
  struct stat status {};
  return stat(name.c_str(), &status) == 0 ? status.st_size : -1;
}

// The POSIX descriptor a text file's handle holds.
inline int Descriptor(const TextFile& file) {
  return static_cast<int>(file.descriptor);
}

// What has reached the disk of a file open for writing (a new file is written beside its name
// until it is closed).
inline off_t WrittenSize(const TextFile& file) {
  struct stat status {};
  return fstat(Descriptor(file), &status) == 0 ? status.st_size : -1;
}

inline std::vector<std::string> DirectoryNames() {
  std::vector<std::string> names;
  DIR* directory = opendir(".");
  while (dirent* entry = readdir(directory)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(directory);
  std::sort(names.begin(), names.end());
  return names;
}

// One whole line, and how many pieces it came in.
inline std::string ReadLine(TextFile& file, int* pieces = nullptr) {
  std::string line;
  int count = 0;
  for (;;) {
    TextPiece piece = TextReadPiece(file);
    ++count;
    EXPECT_LE(piece.length, TextFileBufferSize);
    line += Bytes(piece);
    if (piece.lineComplete) break;
  }
  if (pieces != nullptr) *pieces = count;
  return line;
}

// Lines the way the patch driver reads them: the end-of-file test after each line.
inline std::vector<std::string> ReadAllLines(TextFile& file) {
  std::vector<std::string> lines;
  do {
    lines.push_back(ReadLine(file));
  } while (!TextEof(file));
  return lines;
}

// Copies the way the patch driver does, piece by piece.
inline void CopyLines(TextFile& from, TextFile& to) {
  do {
    for (;;) {
      TextPiece piece = TextReadPiece(from);
      TextWrite(to, piece.data, piece.length);
      if (piece.lineComplete) break;
    }
    TextWriteLineEnd(to);
  } while (!TextEof(from));
}

inline void ForgetFile(TextFile& file) {
  if (file.descriptor >= 0) close(Descriptor(file));
  file.descriptor = -1;
  file.writing = false;
  file.skipLineFeed = false;
  file.atPhysicalEnd = false;
  file.name = "";
  file.start = 0;
  file.end = 0;
}

inline void CountWait(uint16_t) {}

// Runs body in a child process with stdout in the file "child.out"; returns the wait status.
inline int RunInChild(const std::function<void()>& body) {
  ChildSetup setup;
  setup.out = ChildStream::File("child.out");
  setup.inChild = body;
  return RunChild(setup).status;
}

// Runs body in a child on the real platform, then the pending-error check and the normal end.
struct Outcome {
  int exitCode = -1;
  std::string output;
};

inline Outcome RunReported(const std::function<void()>& body) {
  int status = RunInChild([&] {
    setenv("TERM", "dumb", 1);
    PlatformStartup();
    body();
    RuntimeErrorCheck();
    ProcessEnd(0);
  });
  Outcome outcome;
  if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
  outcome.output = ReadFileBytes("child.out");
  return outcome;
}

inline std::string ReportLine(int code, const char* place) {
  char digits[4];
  snprintf(digits, sizeof digits, "%03d", code);
  return std::string("Runtime error ") + digits + " at " + place + ".";
}

class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(getcwd(previous_, sizeof previous_), previous_);
    ASSERT_EQ(chdir(directory_.path().c_str()), 0);
    RuntimeErrorClear();
    ClockWait = CountWait;
    ForgetFile(InFile);
    ForgetFile(OutFile);
  }

  void TearDown() override {
    RuntimeErrorClear();
    ForgetFile(InFile);
    ForgetFile(OutFile);
    ASSERT_EQ(chdir(previous_), 0);
  }

  std::vector<std::string> LinesOf(const std::string& bytes) {
    WriteFileBytes("VBBS.BAS", bytes);
    EXPECT_TRUE(TextOpenRead(InFile, "VBBS.BAS"));
    std::vector<std::string> lines = ReadAllLines(InFile);
    TextClose(InFile);
    return lines;
  }

  std::string CopyOf(const std::string& bytes) {
    WriteFileBytes("VBBS.BAS", bytes);
    EXPECT_TRUE(TextOpenRead(InFile, "VBBS.BAS"));
    TextCreate(OutFile, "VBBS.QV");
    CopyLines(InFile, OutFile);
    TextClose(InFile);
    TextClose(OutFile);
    EXPECT_FALSE(RuntimeErrorPending());
    return ReadFileBytes("VBBS.QV");
  }

  ScratchDir directory_;
  char previous_[4096] = {};
};

inline const std::string X = std::string(TextFileBufferSize - 1, 'x');
inline const std::string Y = std::string(TextFileBufferSize, 'y');

}  // namespace rztest
