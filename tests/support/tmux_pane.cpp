/*
 * Drives a tmux server of its own through ShellOutput and turns captured text into cells with
 * colours. The constructor picks the socket name that later calls need to reach the same server,
 * and the destructor kills it. Captures with colours go to ParseCapture, which keeps one pen, lets
 * ApplySgr change it and copies it into each cell.
 */
#include "tests/support/tmux_pane.h"

#include <unistd.h>

#include <sstream>

#include "tests/support/shell.h"

namespace rztest {

namespace {

void ApplySgr(const std::vector<int>& params, PaneCell& pen) {
  for (size_t i = 0; i < params.size(); ++i) {
    const int p = params[i];
    if (p == 0) pen = PaneCell{};
    if (p == 5) pen.Blink = true;
    if (p == 25) pen.Blink = false;
    if (p >= 30 && p <= 37) pen.Foreground = p - 30;
    if (p >= 90 && p <= 97) pen.Foreground = p - 90 + 8;
    if (p == 39) pen.Foreground = -1;
    if (p >= 40 && p <= 47) pen.Background = p - 40;
    if (p >= 100 && p <= 107) pen.Background = p - 100 + 8;
    if (p == 49) pen.Background = -1;
    // For 38;5;196 Foreground becomes 196 and i passes over the 5 and the 196; otherwise that 5
    // would switch on Blink.
    if ((p == 38 || p == 48) && i + 2 < params.size() && params[i + 1] == 5) {
      (p == 38 ? pen.Foreground : pen.Background) = params[i + 2];
      i += 2;
    }
  }
}

}  // namespace

std::vector<PaneRow> ParseCapture(const std::string& text) {
  std::vector<PaneRow> rows(1);
  PaneCell pen;
  for (size_t at = 0; at < text.size();) {
    const unsigned char byte = static_cast<unsigned char>(text[at]);
    if (byte == '\n') {
      rows.emplace_back();
      ++at;
      continue;
    }
    if (byte == 0x1B && at + 1 < text.size() && text[at + 1] == '[') {
      const size_t end = text.find_first_not_of("0123456789;:", at + 2);
      // A sequence cut off by the end of the text ends the parse.
      if (end == std::string::npos) break;
      if (text[end] == 'm') {
        std::vector<int> params;
        std::stringstream list(text.substr(at + 2, end - at - 2));
        for (std::string item; std::getline(list, item, ';');) {
          // An empty parameter counts as 0, so ;31 resets the pen, then sets colour 1.
          params.push_back(item.empty() ? 0 : std::stoi(item));
        }
        if (params.empty()) params.push_back(0);
        ApplySgr(params, pen);
      }
      at = end + 1;
      continue;
    }
    const size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    // The mask keeps the lead byte's payload: 0xE2 gives 2, and 0x82 0xAC then make it 0x20AC.
    uint32_t code = length == 1 ? byte : byte & (0xFFu >> (length + 1));
    for (size_t i = 1; i < length && at + i < text.size(); ++i) {
      code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3Fu);
    }
    PaneCell cell = pen;
    cell.CodePoint = code;
    cell.Glyph = text.substr(at, length);
    rows.back().push_back(cell);
    at += length;
  }
  // A final newline has opened a row that holds nothing; empty text gives no rows at all.
  if (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

std::string RowText(const PaneRow& row) {
  std::string text;
  for (const PaneCell& cell : row) text += cell.Glyph;
  return text;
}

std::vector<std::string> PaneLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
    const std::string line = text.substr(from, end - from);
    // On a blank line the search gives npos, and npos + 1 is 0, so the line becomes empty.
    lines.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
  }
  return lines;
}

TmuxPane::TmuxPane(int columns, int rows, const std::string& command) {
  static int counter = 0;
  Socket = "rztest-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
  // The escaped semicolon reaches tmux as its own separator, so one call starts the session and
  // turns the status line off.
  Tmux("new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " " +
       ShellQuote(command) + " \\; set-option -g status off");
}

TmuxPane::~TmuxPane() {
  Tmux("kill-server");
}

std::string TmuxPane::Tmux(const std::string& arguments) const {
  // Neither an enclosing tmux session nor the user's configuration affects the server.
  return ShellOutput("env -u TMUX tmux -f /dev/null -L " + Socket + " " + arguments +
                     " 2>/dev/null");
}

std::string TmuxPane::Display(const std::string& format) const {
  std::string out = Tmux("display-message -p -t 0 " + ShellQuote(format));
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::vector<PaneRow> TmuxPane::Capture() const {
  return ParseCapture(Tmux("capture-pane -p -e -t 0"));
}

std::vector<PaneRow> TmuxPane::CaptureWithBlanks() const {
  return ParseCapture(Tmux("capture-pane -p -e -N -t 0"));
}

std::string TmuxPane::Plain() const {
  return Tmux("capture-pane -p -t 0");
}

std::string TmuxPane::History() const {
  return Tmux("capture-pane -p -J -S - -t 0");
}

bool TmuxPane::WaitForText(const std::string& text, int timeoutMs) const {
  // Only the sleeps count towards timeoutMs; the captures' own time comes on top.
  for (int waited = 0; waited < timeoutMs; waited += 10) {
    if (Plain().find(text) != std::string::npos) return true;
    usleep(10000);
  }
  return false;
}

std::string TmuxPane::Stty() const {
  return ShellOutput("stty -a -F " + Display("#{pane_tty}"));
}

bool SttyHasFlag(const std::string& stty, const std::string& flag) {
  std::string words = stty;
  for (char& ch : words) {
    if (ch == '\n' || ch == ';') ch = ' ';
  }
  // The outer spaces let the first and last words match too.
  return (" " + words + " ").find(" " + flag + " ") != std::string::npos;
}

}  // namespace rztest
