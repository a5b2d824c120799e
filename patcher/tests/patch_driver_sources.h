#pragma once
// Sources for the patch driver's tests and what a run must leave for each, worked out line by
// line in the plainest way.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/text_file.h"
#include "scan/tests/scan_reference.h"
#include "tests/program/rzpatch_run.h"
#include "tests/support/stream_text.h"

namespace rztest {

// What a run must leave, worked out line by line from the source in the plainest way: the
// lines as the text files read them, the naive scan, the spinner stepped per line.
struct Expected {
  std::string Qv;
  std::string Waits;
  std::string SpinnerCell;  // what column 31 of row 9 shows at the end, as UTF-8
  // What it shows when the first write to the disk fails, if that comes while the spinner is
  // shown (during an insertion the report goes elsewhere): "" if not.
  std::string FullDiskCell;
  // Each change of the cell with the size of VBBS.QV then; "" for the insertion's "!", after
  // which a report goes elsewhere. And the size of VBBS.QV after each inserted block.
  std::vector<std::pair<size_t, std::string>> Cells;
  std::vector<size_t> BlockEnds;

  // Where a run stops whose writes fail from byte limit of VBBS.QV on: the buffer that holds
  // that byte fails when the byte after it comes to be written, or at the close. The report
  // follows the spinner character shown then, or the insertion's notice when the failure comes
  // within an insertion, or the last line of the screen when it comes at the close after one.
  std::string FailureCell(size_t limit) const {
    const size_t flushedAt = (limit / TextFileBufferSize + 1) * TextFileBufferSize;
    std::string cell;
    size_t insertions = 0;  // the insertions begun up to the failure
    for (const auto& [size, shown] : Cells) {
      if (size > flushedAt) break;
      cell = shown;
      if (shown.empty()) ++insertions;
    }
    if (!cell.empty()) return cell;
    return BlockEnds[insertions - 1] > flushedAt ? InInsertion : AfterInsertion;
  }
  std::string WaitsBeforeFailure(size_t limit) const {
    const size_t flushedAt = (limit / TextFileBufferSize + 1) * TextFileBufferSize;
    std::string before;
    for (size_t end : BlockEnds) {
      if (end <= flushedAt) before += "1500\n";
    }
    return before;
  }
  static inline const std::string InInsertion = "<in an insertion>";
  static inline const std::string AfterInsertion = "<after an insertion>";
};

inline Expected LineByLine(const std::string& source) {
  size_t at = 0;
  auto atEnd = [&] { return at >= source.size() || source[at] == '\x1A'; };
  auto readLine = [&] {
    const size_t from = at;
    while (at < source.size() && source[at] != '\r' && source[at] != '\n' && source[at] != '\x1A') {
      ++at;
    }
    std::string line = source.substr(from, at - from);
    if (at < source.size() && source[at] == '\r') {
      ++at;
      if (at < source.size() && source[at] == '\n') ++at;
    } else if (at < source.size() && source[at] == '\n') {
      ++at;
    }
    return line;
  };
  const char* const spinnerChars[4] = {"/", "\u2500", "\\", "\u2502"};
  Expected expected;
  // The cell changes before the bytes that follow are written. The disk sees the first write
  // when the byte after a full buffer comes, or at the close.
  auto show = [&](const std::string& cell, bool spinner) {
    expected.SpinnerCell = cell;
    if (expected.Qv.size() <= TextFileBufferSize) expected.FullDiskCell = spinner ? cell : "";
    expected.Cells.emplace_back(expected.Qv.size(), spinner ? cell : "");
  };
  bool rcSeen = false;
  int index = 0;
  do {
    show(spinnerChars[index], true);
    index = (index + 1) % 4;
    const std::string line = readLine();
    expected.Qv += line + "\r\n";
    if (ReferenceContains(line, "CASE \"RC\"")) rcSeen = true;
    if (rcSeen && ReferenceContains(line, "rpr$ = \"\"")) {
      show("!", false);
      expected.Qv += readLine() + "\r\n" + BlockBytes();
      expected.Waits += "1500\n";
      expected.BlockEnds.push_back(expected.Qv.size());
    }
  } while (!atEnd());
  return expected;
}

// Sources of every kind: the patterns rare or dense, near misses of them, lines ended in one
// way or in several, Ctrl-Z, lines far longer than the file buffer, and line ends and
// occurrences right at the edge of the buffer.
inline const std::string Filler = [] {
  std::string text;
  while (text.size() < 128) text += "  PRINT a$; x = x + 1 : GOSUB 9000 ";
  return text;
}();

// The same with the patterns' letters dense: runs of their first letters, their first and last
// characters never at the patterns' distance, near misses in their middle.
inline const std::string DenseFiller = [] {
  std::string text;
  while (text.size() < 128) text += "cccccccc rrrrrrrr \"crcrcrc\"CRcrCRc CASE \"XC\" rpr$_= \"\" ";
  return text;
}();

inline std::string RandomSource(std::mt19937& rng, size_t size) {
  const char* const words[] = {"CASE \"RC\"",  "case \"rc\"",  "CCASE \"RC\"", "rpr$ = \"\"",
                               "RPR$ = \"\"",  "rrpr$ = \"\"", "xrpr$ = \"\"", "rpr$ = \"A\"",
                               "CASE \"RD\"",  "rpr$=\"\"",    "CASE \"R",     "rpr$ = \"",
                               "rpr$ = \"x\"", "cccccccc",     "CASE \"XC\""};
  const std::string& filler = rng() % 3 == 0 ? DenseFiller : Filler;
  // CR LF, LF or CR only, or any of them.
  const char* const allEnds[] = {"\r\n", "\n", "\r", "\n\r"};
  const size_t endKind = std::min<size_t>(rng() % 10 / 3, 3);
  const size_t gap = 1 + rng() % 20000;  // bytes of filler between words, on average
  std::string source;
  while (source.size() < size) {
    const auto shape = rng() % 3000;
    const size_t length =
        shape == 0 ? 100000 + rng() % 200000 : (shape < 900 ? rng() % 5 : rng() % 90);
    const size_t edge = (source.size() / TextFileBufferSize + 1) * TextFileBufferSize;
    if (rng() % 20 == 0 && edge - source.size() < 300) {
      // Up to a few bytes either side of the buffer's edge.
      source.append(edge - source.size() - rng() % 12, 'e');
      if (rng() % 2) source += words[rng() % 6];
    }
    std::string line;
    while (line.size() < length) {
      if (rng() % gap < 8) line += words[rng() % std::size(words)];
      line.append(filler, rng() % 64, std::min<size_t>(rng() % 16, length - line.size()));
    }
    source += line;
    source += allEnds[endKind == 3 ? rng() % 4 : endKind];
  }
  if (rng() % 10 == 0) source.insert(rng() % (source.size() + 1), "\x1A");
  if (rng() % 3 == 0 && !source.empty()) source.pop_back();  // no final line end, or half of one
  return source;
}

inline std::string SpinnerCell(const std::string& screen) {
  const std::string row9 = StreamText("\u00B7\u00B7 Searching Insert Position [");
  const size_t at = screen.find(row9);
  if (at == std::string::npos) return "row 9 not found";
  const size_t cell = at + row9.size();
  const size_t end = screen.find(']', cell);
  return end == std::string::npos ? "no ]" : screen.substr(cell, end - cell);
}

inline const std::string Row9 = "\u00B7\u00B7 Searching Insert Position [";
inline const std::string DiskFullReport = "Runtime error 101 at writing VBBS.QV.";

}  // namespace rztest
