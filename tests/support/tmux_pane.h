#pragma once
// A detached tmux session on a private server, for tests that need a real terminal.
#include <cstdint>
#include <string>
#include <vector>

namespace rztest {

// One cell of `capture-pane -e`: its character and the SGR state in force (-1: default).
struct PaneCell {
  uint32_t CodePoint = ' ';
  std::string Glyph = " ";  // the same character as UTF-8
  int Foreground = -1;      // terminal colour 0-15 (or 0-255 from 38;5;n)
  int Background = -1;
  bool Blink = false;
};
using PaneRow = std::vector<PaneCell>;

// capture-pane -e text: characters with SGR sequences between them; the state runs on across
// lines.
std::vector<PaneRow> ParseCapture(const std::string& text);

// The characters of a row as UTF-8.
std::string RowText(const PaneRow& row);

// The lines of a pane's plain text or history, trailing blanks removed.
std::vector<std::string> PaneLines(const std::string& text);

class TmuxPane {
 public:
  // Starts command (run by sh) in a pane of the given size; the server dies with the object.
  TmuxPane(int columns, int rows, const std::string& command);
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  std::string Tmux(const std::string& arguments) const;
  std::string Display(const std::string& format) const;  // display-message, one line
  std::vector<PaneRow> Capture() const;                  // with colours
  std::vector<PaneRow> CaptureWithBlanks() const;        // with colours and trailing blanks
  std::string Plain() const;                             // characters only
  // Every line, scrolled-off ones first, wrapped lines joined: characters only.
  std::string History() const;
  bool WaitForText(const std::string& text, int timeoutMs = 30000) const;
  std::string Stty() const;  // stty -a of the pane's terminal

 private:
  std::string Socket;
};

// stty -a output holds the flag as a word ("echo" and "-echo" are different words).
bool SttyHasFlag(const std::string& stty, const std::string& flag);

}  // namespace rztest
