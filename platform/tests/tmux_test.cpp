// The presenter in a real terminal: the test child runs in a tmux pane, which is read back
// with capture-pane; after the child the pane's shell goes on where the model's cursor was.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/tests/child_process.h"
#include "platform/tests/child_scene.h"

namespace {

constexpr int AnsiColours[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char ch : text) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return quoted + "'";
}

// Runs a shell command and returns its standard output.
std::string Shell(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
  int result = pclose(pipe);
  if (status != nullptr) *status = result;
  return out;
}

bool TmuxInstalled() {
  return system("command -v tmux >/dev/null 2>&1") == 0;
}

struct TmuxCell {
  uint32_t ch = ' ';
  int fg = -1;  // -1: default
  int bg = -1;
  bool blink = false;
};

using TmuxRow = std::vector<TmuxCell>;

// capture-pane -e text: characters with SGR sequences between them; the state runs on
// across lines.
std::vector<TmuxRow> ParseCapture(const std::string& text) {
  std::vector<TmuxRow> rows(1);
  TmuxCell pen;
  for (size_t at = 0; at < text.size();) {
    unsigned char byte = static_cast<unsigned char>(text[at]);
    if (byte == '\n') {
      rows.emplace_back();
      ++at;
      continue;
    }
    if (byte == 0x1B && at + 1 < text.size() && text[at + 1] == '[') {
      size_t end = text.find_first_not_of("0123456789;:", at + 2);
      if (end == std::string::npos) break;
      if (text[end] == 'm') {
        std::vector<int> params;
        std::stringstream list(text.substr(at + 2, end - at - 2));
        for (std::string item; std::getline(list, item, ';');) {
          params.push_back(item.empty() ? 0 : std::stoi(item));
        }
        if (params.empty()) params.push_back(0);
        for (size_t i = 0; i < params.size(); ++i) {
          int p = params[i];
          if (p == 0) pen = TmuxCell{};
          if (p == 5) pen.blink = true;
          if (p == 25) pen.blink = false;
          if (p >= 30 && p <= 37) pen.fg = p - 30;
          if (p >= 90 && p <= 97) pen.fg = p - 90 + 8;
          if (p == 39) pen.fg = -1;
          if (p >= 40 && p <= 47) pen.bg = p - 40;
          if (p >= 100 && p <= 107) pen.bg = p - 100 + 8;
          if (p == 49) pen.bg = -1;
          if ((p == 38 || p == 48) && i + 2 < params.size() && params[i + 1] == 5) {
            (p == 38 ? pen.fg : pen.bg) = params[i + 2];
            i += 2;
          }
        }
      }
      at = end + 1;
      continue;
    }
    int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    uint32_t code = length == 1 ? byte : byte & (0xFF >> (length + 1));
    for (int i = 1; i < length && at + i < text.size(); ++i) {
      code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    }
    TmuxCell cell = pen;
    cell.ch = code;
    rows.back().push_back(cell);
    at += static_cast<size_t>(length);
  }
  if (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

class TmuxPane {
 public:
  TmuxPane(int columns, int rows, const std::string& command) {
    static int counter = 0;
    socket_ = "rzplatform-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    Tmux("new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " " +
         Quote(command) + " \\; set-option -g status off");
  }
  ~TmuxPane() { Tmux("kill-server"); }
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  std::string Tmux(const std::string& arguments) const {
    return Shell("env -u TMUX tmux -f /dev/null -L " + socket_ + " " + arguments + " 2>/dev/null");
  }
  std::string Display(const std::string& format) const {
    std::string out = Tmux("display-message -p -t 0 " + Quote(format));
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  std::vector<TmuxRow> Capture() const { return ParseCapture(Tmux("capture-pane -p -e -t 0")); }
  std::string Stty() const { return Shell("stty -a -F " + Display("#{pane_tty}")); }

 private:
  std::string socket_;
};

bool HasFlag(const std::string& stty, const std::string& flag) {
  return (" " + stty + " ").find(" " + flag + " ") != std::string::npos ||
         stty.find(" " + flag + "\n") != std::string::npos ||
         stty.find("\n" + flag + " ") != std::string::npos;
}

struct ScenePlace {
  unsigned char glyph = ' ';
  int attr = -1;
};

std::array<std::array<ScenePlace, 80>, 25> SceneModel() {
  std::array<std::array<ScenePlace, 80>, 25> cells{};
  for (const SceneText& item : SceneTexts) {
    int column = item.column;
    for (const char* p = item.text; *p != '\0'; ++p, ++column) {
      cells[item.row - 1][column - 1] = ScenePlace{static_cast<unsigned char>(*p), item.attr};
    }
  }
  return cells;
}

void ExpectPaneShowsScene(const std::vector<TmuxRow>& rows, int columns, int height) {
  auto model = SceneModel();
  ASSERT_LE(static_cast<int>(rows.size()), height);
  for (int row = 1; row <= height; ++row) {
    const TmuxRow empty;
    const TmuxRow& shown = row <= static_cast<int>(rows.size()) ? rows[row - 1] : empty;
    ASSERT_LE(static_cast<int>(shown.size()), columns) << "row " << row;
    for (int column = 1; column <= columns; ++column) {
      ScenePlace expected = row <= 25 && column <= 80 ? model[row - 1][column - 1] : ScenePlace{};
      TmuxCell cell = column <= static_cast<int>(shown.size()) ? shown[column - 1] : TmuxCell{};
      ASSERT_EQ(cell.ch, Cp437CodePoint(expected.glyph)) << "column " << column << " row " << row;
      if (expected.attr < 0 || expected.glyph == ' ') continue;
      int foreground = expected.attr & 0x0F;
      int background = (expected.attr >> 4) & 0x07;
      EXPECT_EQ(cell.fg, AnsiColours[foreground & 7] + (foreground & 8)) << column << "," << row;
      // Black is the host's default background or an explicit 40.
      if (background == 0) {
        EXPECT_TRUE(cell.bg == 0 || cell.bg == -1) << column << "," << row;
      } else {
        EXPECT_EQ(cell.bg, AnsiColours[background]) << column << "," << row;
      }
      EXPECT_EQ(cell.blink, (expected.attr & 0x80) != 0) << column << "," << row;
    }
  }
}

struct PaneSize {
  int columns, rows;
};

class TmuxTest : public ::testing::TestWithParam<PaneSize> {};

TEST_P(TmuxTest, SceneInThePaneAndThePromptAtTheModelCursor) {
  if (!TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  const PaneSize size = GetParam();
  TempFolder folder;
  std::string command = "env -u NO_COLOR " + Quote(ChildProgram()) + " draw " +
                        Quote(folder.File("ready")) + " " + Quote(folder.File("go")) +
                        " 0; echo $? > " + Quote(folder.File("rc")) + "; exec sleep 600";
  TmuxPane pane(size.columns, size.rows, command);
  ASSERT_EQ(pane.Display("#{pane_width}x#{pane_height}"),
            std::to_string(size.columns) + "x" + std::to_string(size.rows));
  ASSERT_TRUE(WaitForFile(folder.File("ready")));

  ExpectPaneShowsScene(pane.Capture(), size.columns, size.rows);
  EXPECT_TRUE(HasFlag(pane.Stty(), "-echo")) << pane.Stty();

  TouchFile(folder.File("go"));
  ASSERT_TRUE(WaitForFile(folder.File("rc")));
  EXPECT_EQ(ReadWholeFile(folder.File("rc")), "0\n");
  // The final screen stays; the shell goes on at the model's cursor (10,15), clamped.
  ExpectPaneShowsScene(pane.Capture(), size.columns, size.rows);
  int column = std::min(10, size.columns) - 1;
  int row = std::min(15, size.rows) - 1;
  EXPECT_EQ(pane.Display("#{cursor_x} #{cursor_y}"),
            std::to_string(column) + " " + std::to_string(row));
  EXPECT_EQ(pane.Display("#{cursor_flag}"), "1") << "cursor left hidden";
  std::string stty = pane.Stty();
  EXPECT_TRUE(HasFlag(stty, "echo")) << stty;
  EXPECT_TRUE(HasFlag(stty, "icanon")) << stty;
}

INSTANTIATE_TEST_SUITE_P(Panes, TmuxTest, ::testing::Values(PaneSize{80, 25}, PaneSize{60, 20}),
                         [](const ::testing::TestParamInfo<PaneSize>& param) {
                           return std::to_string(param.param.columns) + "x" +
                                  std::to_string(param.param.rows);
                         });

}  // namespace
