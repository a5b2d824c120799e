#pragma once
// What the text-file tests share on every host: a fresh directory per test, files read and
// written whole, the copy the way the patch driver does it. The size of a file behind a host's
// handle comes from text_file_fixture_posix.cpp or text_file_fixture_windows.cpp; a child
// process for what ends the run is POSIX's, in text_file_child.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "platform/clock.h"
#include "platform/runtime_error.h"
#include "platform/text_file.h"
#include "platform/text_file_host.h"
#include "tests/support/scratch_dir.h"

namespace rztest {

inline TextFile InFile;
inline TextFile OutFile;

inline std::string Bytes(const TextPiece& piece) {
  return std::string(reinterpret_cast<const char*>(piece.Data), piece.Length);
}

inline std::string Bytes(const TextBuffered& buffered) {
  return std::string(reinterpret_cast<const char*>(buffered.Data), buffered.Length);
}

inline const unsigned char* Data(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// The size of the file behind a host's handle, -1 when it has none.
long long HostFileSize(intptr_t descriptor);

// What has reached the disk of a file open for writing (a new file is written beside its name
// until it is closed).
inline long long WrittenSize(const TextFile& file) {
  return HostFileSize(file.Descriptor);
}

inline std::vector<std::string> DirectoryNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Removes everything in the current directory.
inline void EmptyDirectory() {
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    std::error_code ignored;
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

// One whole line, and how many pieces it came in.
inline std::string ReadLine(TextFile& file, int* pieces = nullptr) {
  std::string line;
  int count = 0;
  for (;;) {
    TextPiece piece = TextReadPiece(file);
    ++count;
    EXPECT_LE(piece.Length, TextFileBufferSize);
    line += Bytes(piece);
    if (piece.LineComplete) break;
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
      TextWrite(to, piece.Data, piece.Length);
      if (piece.LineComplete) break;
    }
    TextWriteLineEnd(to);
  } while (!TextEof(from));
}

// Closes a file whatever is pending, as an unfinished one: the host forgets it too (a file it
// still counted as open for reading would refuse a later create of a file on the same disk
// place).
inline void ForgetFile(TextFile& file) {
  if (file.Descriptor != -1) TextHostClose(file, false);
  file.Descriptor = -1;
  file.Writing = false;
  file.SkipLineFeed = false;
  file.AtPhysicalEnd = false;
  file.Name = "";
  file.Start = 0;
  file.End = 0;
}

inline void CountWait(uint16_t) {}

class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Previous = std::filesystem::current_path();
    std::filesystem::current_path(Directory.path());
    RuntimeErrorClear();
    ClockWait = CountWait;
    ForgetFile(InFile);
    ForgetFile(OutFile);
  }

  void TearDown() override {
    RuntimeErrorClear();
    ForgetFile(InFile);
    ForgetFile(OutFile);
    std::filesystem::current_path(Previous);
  }

  std::vector<std::string> LinesOf(const std::string& bytes) {
    WriteBytes("VBBS.BAS", bytes);
    EXPECT_TRUE(TextOpenRead(InFile, "VBBS.BAS"));
    std::vector<std::string> lines = ReadAllLines(InFile);
    TextClose(InFile);
    return lines;
  }

  std::string CopyOf(const std::string& bytes) {
    WriteBytes("VBBS.BAS", bytes);
    EXPECT_TRUE(TextOpenRead(InFile, "VBBS.BAS"));
    TextCreate(OutFile, "VBBS.QV");
    CopyLines(InFile, OutFile);
    TextClose(InFile);
    TextClose(OutFile);
    EXPECT_FALSE(RuntimeErrorPending());
    return ReadBytes("VBBS.QV");
  }

  ScratchDir Directory;
  std::filesystem::path Previous;
};

inline const std::string X = std::string(TextFileBufferSize - 1, 'x');
inline const std::string Y = std::string(TextFileBufferSize, 'y');

}  // namespace rztest
