// The presenter on a terminal: the test child runs on a pty and libvterm, fed with everything
// the child sent, stands in for the user's terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/pc_colors.h"
#include "platform/tests/child_scene.h"
#include "platform/tests/platform_scenarios.h"
#include "tests/support/tool.h"

namespace rztest {
namespace {

// The terminal's colour index (ANSI order) of PC colour 0-7.
int TerminalColour(int pc) {
  return PcToAnsiColor[pc] - 30;
}

struct Terminal {
  VTerm* Vt = nullptr;
  VTermScreen* Screen = nullptr;
  int Rows, Columns;
  int Bells = 0;
  int ScrolledLines = 0;
  std::vector<std::u32string> ScrolledOff;  // the characters of each line scrolled off the top
  bool CursorVisible = true;

  Terminal(int rowCount, int columnCount) : Rows(rowCount), Columns(columnCount) {
    Vt = vterm_new(Rows, Columns);
    vterm_set_utf8(Vt, 1);
    Screen = vterm_obtain_screen(Vt);
    static const VTermScreenCallbacks Callbacks = {
        nullptr,
        nullptr,
        nullptr,
        [](VTermProp prop, VTermValue* value, void* user) {
          if (prop == VTERM_PROP_CURSORVISIBLE) {
            static_cast<Terminal*>(user)->CursorVisible = value->boolean != 0;
          }
          return 1;
        },
        [](void* user) {
          ++static_cast<Terminal*>(user)->Bells;
          return 1;
        },
        nullptr,
        [](int width, const VTermScreenCell* cells, void* user) {
          auto* terminal = static_cast<Terminal*>(user);
          ++terminal->ScrolledLines;
          std::u32string line;
          for (int i = 0; i < width; ++i) line += cells[i].chars[0] == 0 ? U' ' : cells[i].chars[0];
          terminal->ScrolledOff.push_back(line);
          return 1;
        },
        nullptr,
    };
    vterm_screen_set_callbacks(Screen, &Callbacks, this);
    vterm_screen_reset(Screen, 1);
  }
  ~Terminal() { vterm_free(Vt); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void Feed(const std::string& bytes) { vterm_input_write(Vt, bytes.data(), bytes.size()); }
  void Resize(int rowCount, int columnCount) {
    Rows = rowCount;
    Columns = columnCount;
    vterm_set_size(Vt, Rows, Columns);
  }
  VTermScreenCell Cell(int column, int row) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(Screen, VTermPos{row - 1, column - 1}, &cell);
    return cell;
  }
  uint32_t Char(int column, int row) const {
    uint32_t ch = Cell(column, row).chars[0];
    return ch == 0 ? ' ' : ch;
  }
  // Every line the terminal ever showed: those scrolled off, then the screen, trailing blanks
  // removed.
  std::vector<std::u32string> AllLines() const {
    std::vector<std::u32string> lines = ScrolledOff;
    for (int row = 1; row <= Rows; ++row) {
      std::u32string line;
      for (int column = 1; column <= Columns; ++column)
        line += static_cast<char32_t>(Char(column, row));
      lines.push_back(line);
    }
    for (std::u32string& line : lines) line.erase(line.find_last_not_of(U' ') + 1);
    return lines;
  }
  std::pair<int, int> Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(Vt), &pos);
    return {pos.col + 1, pos.row + 1};
  }
  bool PenIsPlain() const {
    VTermState* state = vterm_obtain_state(Vt);
    VTermValue blink{}, fg{}, bg{};
    vterm_state_get_penattr(state, VTERM_ATTR_BLINK, &blink);
    vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &fg);
    vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &bg);
    return blink.boolean == 0 && VTERM_COLOR_IS_DEFAULT_FG(&fg.color) &&
           VTERM_COLOR_IS_DEFAULT_BG(&bg.color);
  }
};

// The child on a pty of its own, as the session leader with the pty as its terminal.
struct PtyChild {
  int Master = -1;
  int Slave = -1;
  pid_t Pid = -1;
  std::string Out;
  int Status = -1;

  PtyChild(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    openpty(&Master, &Slave, nullptr, nullptr, &size);
  }
  ~PtyChild() {
    if (Pid > 0 && Status == -1) {
      kill(Pid, SIGKILL);
      waitpid(Pid, &Status, 0);
    }
    close(Master);
    close(Slave);
  }
  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;

  void Start(ChildSetup options) {
    options.In = ChildStream::Descriptor(Slave);
    options.Out = ChildStream::Descriptor(Slave);
    options.OwnSession = true;
    bool termSet = false;
    for (const auto& set : options.SetEnv) termSet = termSet || set.first == "TERM";
    if (!termSet) options.SetEnv.emplace_back("TERM", "xterm");
    options.UnsetEnv.push_back("NO_COLOR");
    Pid = ChildStart(options).Pid;
  }
  // Reads what the child sent within timeoutMs.
  void Pump(int timeoutMs) {
    pollfd p{Master, POLLIN, 0};
    char buffer[65536];
    while (poll(&p, 1, timeoutMs) > 0) {
      ssize_t got = read(Master, buffer, sizeof buffer);
      if (got <= 0) return;
      Out.append(buffer, static_cast<size_t>(got));
      timeoutMs = 0;
    }
  }
  bool PumpUntilFile(const std::string& path) {
    for (int i = 0; i < 20000; ++i) {
      Pump(1);
      if (access(path.c_str(), F_OK) == 0) {
        Pump(0);
        return true;
      }
    }
    return false;
  }
  // Reads until the child has ended; false on timeout.
  bool Finish() {
    for (int i = 0; i < 60000; ++i) {
      Pump(1);
      if (waitpid(Pid, &Status, WNOHANG) == Pid) {
        Pump(0);
        return true;
      }
    }
    return false;
  }
  termios Settings() const {
    termios settings{};
    tcgetattr(Slave, &settings);
    return settings;
  }
};

int ExitCode(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool EchoAndLinesOn(const termios& settings) {
  return (settings.c_lflag & ECHO) != 0 && (settings.c_lflag & ICANON) != 0;
}

// Bytes below 20h other than ESC: a cell's control byte or a host line end would show here.
std::string ControlBytes(const std::string& out, bool bellsAllowed = false) {
  std::string found;
  for (char c : out) {
    const auto ch = static_cast<unsigned char>(c);
    if ((ch < 0x20 && ch != 0x1B && !(bellsAllowed && ch == 0x07)) || ch == 0x7F) {
      found += std::to_string(ch) + " ";
    }
  }
  return found;
}

// Each SGR sequence's parameter text.
std::vector<std::string> SgrParameters(const std::string& out) {
  std::vector<std::string> found;
  for (size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
    size_t end = at + 2;
    while (end < out.size() &&
           ((out[end] >= '0' && out[end] <= '9') || out[end] == ';' || out[end] == '?')) {
      ++end;
    }
    if (end < out.size() && out[end] == 'm') found.push_back(out.substr(at + 2, end - at - 2));
  }
  return found;
}

struct SceneCell {
  unsigned char Glyph = ' ';
  int Attr = -1;  // -1: never written
};

// The scene as the PC screen holds it: cells[row - 1][column - 1].
struct SceneScreen {
  SceneCell Cells[25][80];
};

SceneScreen SceneModel() {
  SceneScreen screen;
  for (const SceneText& item : SceneTexts) {
    int column = item.Column;
    for (const char* p = item.Text; *p != '\0'; ++p, ++column) {
      screen.Cells[item.Row - 1][column - 1] = SceneCell{static_cast<unsigned char>(*p), item.Attr};
    }
  }
  return screen;
}

// Every cell of the host: the scene where it fits, blank elsewhere, colours as PC attributes;
// the blanks of the PC screen in attribute 07 like the rest of it. Scrolled: the host has
// moved up that many lines since.
void ExpectScene(const Terminal& terminal, bool colour, int scrolled = 0) {
  const SceneScreen model = SceneModel();
  for (int row = 1; row <= terminal.Rows; ++row) {
    const int modelRow = row + scrolled;
    for (int column = 1; column <= terminal.Columns; ++column) {
      SceneCell expected;
      if (modelRow <= 25 && column <= 80) {
        expected = model.Cells[modelRow - 1][column - 1];
        if (expected.Attr < 0) expected.Attr = 0x07;
      }
      VTermScreenCell cell = terminal.Cell(column, row);
      ASSERT_EQ(terminal.Char(column, row), Cp437CodePoint(expected.Glyph))
          << "column " << column << " row " << row;
      if (expected.Attr < 0) continue;
      if (!colour) {
        ASSERT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) << column << "," << row;
        ASSERT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) << column << "," << row;
        ASSERT_EQ(cell.attrs.blink, 0u);
        continue;
      }
      int foreground = expected.Attr & 0x0F;
      int background = (expected.Attr >> 4) & 0x07;
      ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.fg)) << column << "," << row;
      ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.bg)) << column << "," << row;
      EXPECT_EQ(cell.fg.indexed.idx, TerminalColour(foreground & 7) + (foreground & 8))
          << column << "," << row;
      EXPECT_EQ(cell.bg.indexed.idx, TerminalColour(background)) << column << "," << row;
      EXPECT_EQ(cell.attrs.blink != 0, (expected.Attr & 0x80) != 0) << column << "," << row;
    }
  }
}

// Where the end's restore begins: what comes before it is the last frame.
size_t RestoreStart(const std::string& out) {
  return out.rfind("\x1b[0m\x1b[?7h");
}

// The scene's rows as the non-terminal snapshot has them, cut into lines of the host's width
// as autowrap shows them, trailing blanks removed.
std::vector<std::u32string> SceneTextLines(int width) {
  std::vector<std::u32string> lines;
  for (const auto& row : SceneModel().Cells) {
    std::u32string text;
    for (const SceneCell& cell : row) text += static_cast<char32_t>(Cp437CodePoint(cell.Glyph));
    text.erase(text.find_last_not_of(U' ') + 1);
    size_t at = 0;
    do {
      std::u32string line = text.substr(at, static_cast<size_t>(width));
      line.erase(line.find_last_not_of(U' ') + 1);
      lines.push_back(line);
      at += static_cast<size_t>(width);
    } while (at < text.size());
  }
  return lines;
}

std::string Utf8(const std::u32string& text) {
  std::string out;
  for (char32_t ch : text) {
    if (ch < 0x80) {
      out += static_cast<char>(ch);
    } else if (ch < 0x800) {
      out += static_cast<char>(0xC0 | (ch >> 6));
      out += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (ch >> 12));
      out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (ch & 0x3F));
    }
  }
  return out;
}

struct Size {
  int Columns, Rows;
  // After the end: where the prompt or the final text starts, and how many lines the host
  // scrolled to get there; text: the scene did not fit, so its rows follow as text.
  int PromptRow, Scrolled;
  bool Text;
};

class SceneTest : public ::testing::TestWithParam<Size> {};

TEST_P(SceneTest, ShowsWhatFitsQuietsInputAndRestoresTheTerminal) {
  const Size size = GetParam();
  ScratchDir folder;
  PtyChild child(size.Rows, size.Columns);
  child.Start(ScenarioChild("Draw", {folder / "ready", folder / "go", "0"}));
  ASSERT_TRUE(child.PumpUntilFile(folder / "ready"));

  termios during = child.Settings();
  EXPECT_EQ(during.c_lflag & ECHO, 0u) << "typed keys would be echoed";
  EXPECT_EQ(during.c_lflag & ICANON, 0u);
  EXPECT_NE(during.c_lflag & ISIG, 0u) << "Ctrl-C must still interrupt";
  bool fits = size.Columns >= 10 && size.Rows >= 15;
  {
    Terminal live(size.Rows, size.Columns);
    live.Feed(child.Out);
    ExpectScene(live, true);
    EXPECT_EQ(live.CursorVisible, fits) << "a cursor off the host is hidden";
    if (fits) {
      EXPECT_EQ(live.Cursor(), std::make_pair(10, 15));
    }
  }

  TouchFile(folder / "go");
  ASSERT_TRUE(child.Finish());
  EXPECT_EQ(ExitCode(child.Status), 0);
  Terminal terminal(size.Rows, size.Columns);
  const size_t restore = RestoreStart(child.Out);
  ASSERT_NE(restore, std::string::npos) << "autowrap left off";
  terminal.Feed(child.Out.substr(0, restore));
  ExpectScene(terminal, true);
  EXPECT_EQ(terminal.ScrolledLines, 0);
  if (fits) {
    EXPECT_EQ(terminal.Cursor(), std::make_pair(10, 15));
  }
  terminal.Feed(child.Out.substr(restore));
  EXPECT_EQ(ControlBytes(child.Out), "");

  // The prompt goes below everything the run left: nothing shown is overwritten.
  const std::vector<std::u32string> lines = terminal.AllLines();
  const auto promptLine =
      static_cast<size_t>(terminal.Cursor().second + terminal.ScrolledLines);  // in lines
  EXPECT_EQ(terminal.Cursor().first, 1);
  ASSERT_LE(promptLine, lines.size());
  EXPECT_EQ(Utf8(lines[promptLine - 1]), "");
  if (!size.Text) {
    ExpectScene(terminal, true, size.Scrolled);
    EXPECT_EQ(terminal.ScrolledLines, size.Scrolled);
    EXPECT_EQ(terminal.Cursor().second, size.PromptRow);
  } else {
    // The live rows above stay; every row of the screen follows as text, then the prompt.
    Terminal liveView(size.Rows, size.Columns);
    liveView.Feed(child.Out.substr(0, restore));
    const std::vector<std::u32string> shown = liveView.AllLines();
    const size_t firstTextLine =
        static_cast<size_t>(size.PromptRow) + static_cast<size_t>(size.Scrolled);
    for (size_t line = 1; line < firstTextLine; ++line) {
      EXPECT_EQ(Utf8(lines[line - 1]), Utf8(shown[line - 1])) << "line " << line;
    }
    const std::vector<std::u32string> text = SceneTextLines(size.Columns);
    ASSERT_EQ(promptLine, firstTextLine + text.size());
    for (size_t i = 0; i < text.size(); ++i) {
      EXPECT_EQ(Utf8(lines[firstTextLine - 1 + i]), Utf8(text[i])) << "text line " << i + 1;
    }
    // In colour: the last row, "Bottom" in 4Fh, right above the prompt.
    VTermScreenCell bottom = terminal.Cell(1, terminal.Cursor().second - 1);
    ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&bottom.fg));
    ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&bottom.bg));
    EXPECT_EQ(bottom.fg.indexed.idx, 15);
    EXPECT_EQ(bottom.bg.indexed.idx, TerminalColour(4));
  }
  EXPECT_TRUE(terminal.CursorVisible);
  EXPECT_TRUE(terminal.PenIsPlain());
  EXPECT_TRUE(EchoAndLinesOn(child.Settings()));
}

// 80x25: the scene's last row is the host's last, so one line scrolls up for the prompt.
// 60x20: rows 5, 24 and 25 do not fit; the text starts below the cursor's row 15. 20x4: the
// host's bottom row is blank and the text starts there.
INSTANTIATE_TEST_SUITE_P(Sizes, SceneTest,
                         ::testing::Values(Size{80, 25, 25, 1, false}, Size{60, 20, 15, 0, true},
                                           Size{100, 30, 26, 0, false}, Size{20, 4, 4, 0, true}),
                         [](const ::testing::TestParamInfo<Size>& param) {
                           return std::to_string(param.param.Columns) + "x" +
                                  std::to_string(param.param.Rows);
                         });

TEST(TerminalTest, NoColorSendsNoColourSequences) {
  ScratchDir folder;
  TouchFile(folder / "go");
  PtyChild plain(25, 80);
  plain.Start(
      WithEnv(ScenarioChild("Draw", {folder / "ready", folder / "go", "0"}), "NO_COLOR", "1"));
  ASSERT_TRUE(plain.Finish());
  Terminal terminal(25, 80);
  const size_t restore = RestoreStart(plain.Out);
  ASSERT_NE(restore, std::string::npos);
  terminal.Feed(plain.Out.substr(0, restore));
  ExpectScene(terminal, false);
  terminal.Feed(plain.Out.substr(restore));
  ExpectScene(terminal, false, 1);  // up one line for the prompt below row 25
  for (const std::string& parameters : SgrParameters(plain.Out)) {
    EXPECT_TRUE(parameters == "0" || parameters.empty()) << parameters;
  }
}

TEST(TerminalTest, EveryGlyphAsUnicodeAndNoControlByte) {
  PtyChild child(25, 80);
  child.Start(ScenarioChild("Glyphs", {}));
  ASSERT_TRUE(child.Finish());
  EXPECT_EQ(ExitCode(child.Status), 0);
  Terminal terminal(25, 80);
  terminal.Feed(child.Out);
  for (int code = 0; code < 256; ++code) {
    uint32_t expected =
        (code == 0 || code == 0xFF) ? ' ' : Cp437CodePoint(static_cast<unsigned char>(code));
    EXPECT_EQ(terminal.Char(code % 64 + 1, code / 64 + 1), expected) << "byte " << code;
  }
  EXPECT_EQ(ControlBytes(child.Out), "");
  EXPECT_TRUE(terminal.CursorVisible) << "the end shows the cursor again";
  EXPECT_NE(child.Out.find("\x1b[?25l"), std::string::npos) << "hidden while running";
}

TEST(TerminalTest, BellsRingOnTheHost) {
  PtyChild child(25, 80);
  child.Start(ScenarioChild("Bell", {"2"}));
  ASSERT_TRUE(child.Finish());
  Terminal terminal(25, 80);
  terminal.Feed(child.Out);
  EXPECT_EQ(terminal.Bells, 2);
  EXPECT_EQ(terminal.Char(1, 1), 'R');
  EXPECT_EQ(ControlBytes(child.Out, true), "");
}

TEST(TerminalTest, ResizeWhileRunningRedrawsForTheNewSize) {
  ScratchDir folder;
  PtyChild child(25, 80);
  child.Start(ScenarioChild("Draw", {folder / "ready", folder / "go", "0"}));
  ASSERT_TRUE(child.PumpUntilFile(folder / "ready"));
  Terminal terminal(25, 80);
  terminal.Feed(child.Out);
  child.Out.clear();
  winsize size{};
  size.ws_row = 20;
  size.ws_col = 60;
  ioctl(child.Master, TIOCSWINSZ, &size);
  terminal.Resize(20, 60);
  TouchFile(folder / "go");
  ASSERT_TRUE(child.Finish());
  const size_t restore = RestoreStart(child.Out);
  ASSERT_NE(restore, std::string::npos);
  terminal.Feed(child.Out.substr(0, restore));
  ExpectScene(terminal, true);
  EXPECT_EQ(terminal.Cursor(), std::make_pair(10, 15));
}

// A change that comes just after a frame shows while long file work runs, not only at the end:
// here writes into a FIFO that the test drains slowly, so each one waits for the reader; the
// draining starts at once or only after a quiet spell of several frames.
TEST(TerminalTest, ChangesShowDuringLongFileWork) {
  for (const int quietMs : {0, 60}) {
    SCOPED_TRACE("drained after " + std::to_string(quietMs) + " ms");
    ScratchDir folder;
    const std::string fifo = folder / "output";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Never blocks, and lets the child's open for writing go through at once.
    const int reader = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    PtyChild child(25, 80);
    child.Start(ScenarioChild("LongWrite", {fifo}));
    if (quietMs > 0) {
      // "Copying" is on the host: the child is at its writes.
      for (int i = 0; i < 20000; ++i) {
        child.Pump(1);
        Terminal shown(25, 80);
        shown.Feed(child.Out);
        if (shown.Char(7, 1) == 'g') break;
      }
      const auto quietEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(quietMs);
      while (std::chrono::steady_clock::now() < quietEnd) child.Pump(5);
      EXPECT_EQ(child.Out.find('!'), std::string::npos) << "drawn before the next frame was due";
    }
    bool shown = false;
    char drained[8192];
    for (int i = 0; i < 250 && !shown; ++i) {
      [[maybe_unused]] ssize_t got = read(reader, drained, sizeof drained);
      child.Pump(20);
      shown = child.Out.find('!') != std::string::npos;
    }
    // Let the rest through.
    while (waitpid(child.Pid, &child.Status, WNOHANG) == 0) {
      while (read(reader, drained, sizeof drained) > 0) {
      }
      child.Pump(1);
    }
    close(reader);
    child.Pump(0);
    EXPECT_TRUE(shown) << "the change waited for the end of the file work";
    EXPECT_EQ(ExitCode(child.Status), 0);
  }
}

// The cursor comes back mid-run once it was hidden: when the host grows to hold it, and when
// the run shows it again.
TEST(TerminalTest, CursorShownAgainWhileRunning) {
  ScratchDir folder;
  PtyChild child(4, 20);
  child.Start(ScenarioChild("Cursor", {folder.path()}));
  Terminal terminal(4, 20);
  auto step = [&](int number) {
    if (number > 1) TouchFile(folder / ("go" + std::to_string(number - 1)));
    EXPECT_TRUE(child.PumpUntilFile(folder / ("ready" + std::to_string(number))));
    terminal.Feed(child.Out);
    child.Out.clear();
  };
  step(1);
  EXPECT_FALSE(terminal.CursorVisible) << "(10,15) is off a 20x4 host";
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  ioctl(child.Master, TIOCSWINSZ, &size);
  terminal.Resize(25, 80);
  step(2);
  EXPECT_TRUE(terminal.CursorVisible) << "the host grew to hold the cursor";
  EXPECT_EQ(terminal.Cursor(), std::make_pair(10, 15));
  step(3);
  EXPECT_FALSE(terminal.CursorVisible);
  step(4);
  EXPECT_TRUE(terminal.CursorVisible) << "shown again by the run";
  TouchFile(folder / "go4");
  ASSERT_TRUE(child.Finish());
  EXPECT_EQ(ExitCode(child.Status), 0);
}

// Stopped in a wait and continued after the shell had the terminal: the run's modes come back
// and the whole screen is drawn again at once, not when the wait ends; the wait keeps its
// full length. SIGSTOP here, as the stop of a signal no handler sees.
TEST(TerminalTest, ContinuedInAWaitGetsItsModesAndScreenBack) {
  ScratchDir folder;
  PtyChild child(25, 80);
  child.Start(ScenarioChild("Wait", {folder / "ready", folder / "waited", "4000"}));
  ASSERT_TRUE(child.PumpUntilFile(folder / "ready"));
  Terminal terminal(25, 80);
  terminal.Feed(child.Out);
  child.Out.clear();
  ASSERT_EQ(kill(child.Pid, SIGSTOP), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child.Pid, &status, WUNTRACED), child.Pid);
  ASSERT_TRUE(WIFSTOPPED(status));
  // Meanwhile the shell: its modes and its screen.
  termios shell = child.Settings();
  shell.c_lflag |= ECHO | ICANON;
  tcsetattr(child.Slave, TCSANOW, &shell);
  const std::string shellScreen = "\x1b[0m\x1b[H\x1b[2J\x1b[3;1H$ fg";
  terminal.Feed(shellScreen);
  ASSERT_EQ(kill(child.Pid, SIGCONT), 0);

  bool redrawn = false;
  for (int i = 0; i < 3000 && !redrawn; ++i) {
    child.Pump(1);
    Terminal now(25, 80);
    now.Feed(shellScreen + child.Out);
    redrawn = now.Char(1, 1) == 'H' && now.Char(2, 1) == 'e' && now.Char(3, 1) == 'l';
  }
  ASSERT_TRUE(redrawn) << "no redraw";
  EXPECT_NE(access((folder / "waited").c_str(), F_OK), 0) << "redrawn only after the wait";
  EXPECT_FALSE(EchoAndLinesOn(child.Settings())) << "the run's modes were not set again";
  terminal.Feed(child.Out);
  EXPECT_EQ(terminal.Char(1, 1), 'H');
  EXPECT_EQ(terminal.Char(1, 3), ' ') << "the shell's text is still shown";

  ASSERT_TRUE(child.Finish());
  EXPECT_EQ(ExitCode(child.Status), 0);
  EXPECT_GE(std::stol(ReadBytes(folder / "waited")), 4000);
  EXPECT_TRUE(EchoAndLinesOn(child.Settings()));
}

// Ctrl-Z where no shell can take the terminal (an orphaned process group, as here): the stop
// is discarded, but the terminal was handed back first, so the run sets its modes again and
// draws its whole screen.
TEST(TerminalTest, StopThatDoesNotHappenLeavesTheRunAsItWas) {
  ScratchDir folder;
  PtyChild child(25, 80);
  child.Start(ScenarioChild("Wait", {folder / "ready", folder / "waited", "1500"}));
  ASSERT_TRUE(child.PumpUntilFile(folder / "ready"));
  const size_t before = child.Out.size();
  ASSERT_EQ(kill(child.Pid, SIGTSTP), 0);
  ASSERT_TRUE(child.Finish());
  EXPECT_EQ(ExitCode(child.Status), 0);
  EXPECT_GE(std::stol(ReadBytes(folder / "waited")), 1500);
  // The restore as at an end, the prompt's place below "Hello", then a full redraw.
  const std::string after = child.Out.substr(before);
  const size_t restore = after.find("\x1b[0m\x1b[?7h\x1b[?25h\x1b[2;1H");
  ASSERT_NE(restore, std::string::npos) << after;
  EXPECT_NE(after.find("\x1b[2J", restore), std::string::npos) << "not drawn again";
  Terminal terminal(25, 80);
  terminal.Feed(child.Out);
  EXPECT_EQ(terminal.Char(1, 1), 'H');
  EXPECT_EQ(terminal.Char(6, 1), 'A');  // "After"
  EXPECT_TRUE(EchoAndLinesOn(child.Settings()));
}

TEST(TerminalTest, DumbTerminalGetsOnlyTheFinalText) {
  PtyChild child(25, 80);
  ChildSetup options = ScenarioChild("Exit", {"0"});
  options.SetEnv.emplace_back("TERM", "dumb");
  child.Start(options);
  ASSERT_TRUE(child.Finish());
  EXPECT_EQ(child.Out, "Bye\r\n");  // the pty turns the line end into CR LF
}

// However the run ends, the terminal is usable afterwards and the prompt comes below both the
// model's cursor and the last row with text, so nothing the run showed is overwritten.
struct EndCase {
  const char* Name;
  const char* Scenario;
  std::vector<std::string> Args;  // READY and GO stand for the hand-shake files
  int SignalToSend;               // sent once READY appears; 0: GO is created instead
  int ExitCode;                   // -1: killed by SignalToSend
  int HostRows;
  int Column, Row;
  int SceneScrolled;  // the scene is left moved up by this many lines; -1: no scene drawn
};

class EndTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(EndTest, LeavesTheTerminalUsable) {
  const EndCase& c = GetParam();
  ScratchDir folder;
  std::vector<std::string> args;
  for (const std::string& arg : c.Args) {
    args.push_back(arg == "READY" ? (folder / "ready").string()
                   : arg == "GO"  ? (folder / "go").string()
                                  : arg);
  }
  PtyChild child(c.HostRows, 80);
  child.Start(ScenarioChild(c.Scenario, args));
  ASSERT_TRUE(child.PumpUntilFile(folder / "ready"));
  EXPECT_FALSE(EchoAndLinesOn(child.Settings()));
  if (c.SignalToSend != 0) {
    kill(child.Pid, c.SignalToSend);
  } else {
    TouchFile(folder / "go");
  }
  ASSERT_TRUE(child.Finish());
  if (c.ExitCode >= 0) {
    EXPECT_EQ(ExitCode(child.Status), c.ExitCode);
  } else {
    ASSERT_TRUE(WIFSIGNALED(child.Status));
    EXPECT_EQ(WTERMSIG(child.Status), c.SignalToSend);
  }
  Terminal terminal(c.HostRows, 80);
  terminal.Feed(child.Out);
  EXPECT_TRUE(EchoAndLinesOn(child.Settings()));
  EXPECT_TRUE(terminal.CursorVisible);
  EXPECT_TRUE(terminal.PenIsPlain());
  EXPECT_EQ(terminal.Cursor(), std::make_pair(c.Column, c.Row));
  if (c.SceneScrolled >= 0) {
    ExpectScene(terminal, true, c.SceneScrolled);
    EXPECT_EQ(terminal.ScrolledLines, c.SceneScrolled);
  }
}

// The scene ends with the cursor at (10,15) and text down to row 25; "Wait" leaves "Hello"
// on row 1 with the cursor after it, or "^C" and a line end.
INSTANTIATE_TEST_SUITE_P(
    Ways, EndTest,
    ::testing::Values(
        EndCase{"Exit5", "Draw", {"READY", "GO", "5"}, 0, 5, 25, 1, 25, 1},
        EndCase{"Exit5Tall", "Draw", {"READY", "GO", "5"}, 0, 5, 30, 1, 26, 0},
        EndCase{"CtrlBreak", "Wait", {"READY", "GO", "300"}, SIGINT, 255, 25, 1, 2, -1},
        EndCase{"Terminated", "Draw", {"READY", "GO", "0"}, SIGTERM, -1, 25, 1, 25, 1},
        EndCase{"TerminatedTall", "Draw", {"READY", "GO", "0"}, SIGTERM, -1, 30, 1, 26, 0},
        EndCase{"TerminatedInAWait", "Wait", {"READY", "GO", "20000"}, SIGTERM, -1, 25, 1, 2, -1},
        EndCase{"HungUp", "Draw", {"READY", "GO", "0"}, SIGHUP, -1, 25, 1, 25, 1}),
    [](const ::testing::TestParamInfo<EndCase>& param) { return std::string(param.param.Name); });

TEST(TerminalTest, RuntimeErrorReportShowsAndTheTerminalIsRestored) {
  PtyChild child(25, 80);
  child.Start(ScenarioChild("Error", {"char", "101", "writing X"}));
  ASSERT_TRUE(child.Finish());
  EXPECT_EQ(ExitCode(child.Status), 101);
  Terminal terminal(25, 80);
  terminal.Feed(child.Out);
  std::string row4;
  for (int column = 1; column <= 31; ++column) row4 += static_cast<char>(terminal.Char(column, 4));
  EXPECT_EQ(row4, "Runtime error 101 at writing X.");
  EXPECT_EQ(terminal.Cursor(), std::make_pair(1, 5));
  EXPECT_TRUE(EchoAndLinesOn(child.Settings()));
}

// The spinner loop writes two changes per step. The presenter draws at most about 60 frames a
// second of a few bytes each, so the bytes follow the run's length, not the number of writes.
TEST(TerminalTest, SpinnerOutputIsBoundedByFramesNotWrites) {
  ScratchDir folder;
  constexpr long Steps = 1000000;
  PtyChild child(25, 80);
  child.Start(ScenarioChild("Spin", {std::to_string(Steps), folder / "elapsed"}));
  ASSERT_TRUE(child.Finish());
  EXPECT_EQ(ExitCode(child.Status), 0);
  long elapsedMs = std::stol(ReadBytes(folder / "elapsed"));
  long frames = elapsedMs * 60 / 1000 + 4;
  // The first frame paints every cell once, with a cursor move per row.
  constexpr long FirstFrame = 25 * (80 + 8);
  EXPECT_LE(static_cast<long>(child.Out.size()), 512 + FirstFrame + frames * 48)
      << "over " << elapsedMs << " ms";
  RecordProperty("bytes", std::to_string(child.Out.size()));
  RecordProperty("milliseconds", std::to_string(elapsedMs));
  Terminal terminal(25, 80);
  terminal.Feed(child.Out);
  EXPECT_EQ(terminal.Char(31, 9), Cp437CodePoint(0xB3));  // the last of / - \ |
  EXPECT_EQ(terminal.Cursor(), std::make_pair(1, 15));
}

// What the traced child wrote to its standard output, one entry per write call, from a trace
// made with -e trace=write -xx -s of a size beyond any write.
std::vector<std::string> StdoutWrites(const std::string& trace) {
  std::vector<std::string> writes;
  size_t at = 0;
  while ((at = trace.find("write(1, \"", at)) != std::string::npos) {
    at += 10;
    std::string bytes;
    while (at + 3 < trace.size() && trace.compare(at, 2, "\\x") == 0) {
      bytes += static_cast<char>(std::stoi(trace.substr(at + 2, 2), nullptr, 16));
      at += 4;
    }
    writes.push_back(bytes);
  }
  return writes;
}

std::string AttrSgr(uint8_t attr) {
  const int foreground = PcToAnsiColor[attr & 7] + ((attr & 8) != 0 ? 60 : 0);
  return "\x1b[0;" + std::to_string(foreground) + ";" +
         std::to_string(PcToAnsiColor[(attr >> 4) & 7] + 10) + ((attr & 0x80) != 0 ? ";5" : "") +
         "m";
}

// Every frame goes out in one write, so the terminal never shows half a frame between two
// writes, also the longest (every cell in a colour of its own), and the first one is the whole
// screen: the clear, then each row from column 1, each cell in its colour, the cursor last.
TEST(TerminalTest, EachFrameIsOneWriteAndTheFirstPaintsEveryCell) {
  RZTEST_REQUIRE_TOOL("strace", "strace");
  ScratchDir folder;
  constexpr int Rounds = 6;
  ChildSetup setup = ScenarioChild("Frames", {std::to_string(Rounds)});
  const std::string trace = (folder / "trace").string();
  setup.Command.insert(setup.Command.begin(),
                       {"strace", "-f", "-qq", "-o", trace, "-e", "trace=write", "-e",
                        "signal=none", "-xx", "-s", "1000000"});
  PtyChild child(25, 80);
  child.Start(setup);
  ASSERT_TRUE(child.Finish());
  ASSERT_EQ(ExitCode(child.Status), 0);
  const std::vector<std::string> writes = StdoutWrites(ReadBytes(trace));
  std::string written;
  for (const std::string& bytes : writes) written += bytes;
  ASSERT_EQ(written, child.Out) << "the trace lost a write";

  // One write per screen, then the restore at the end.
  ASSERT_EQ(writes.size(), static_cast<size_t>(Rounds + 1));
  EXPECT_EQ(writes[Rounds].rfind("\x1b[0m\x1b[?7h", 0), 0u);

  std::string first = "\x1b[0m\x1b[?7l\x1b[H\x1b[2J";
  for (int row = 1; row <= 25; ++row) {
    if (row > 1) first += "\x1b[" + std::to_string(row) + ";1H";
    for (int column = 1; column <= 80; ++column) {
      first += AttrSgr(FrameAttr(0, row, column));
      first += static_cast<char>(FrameGlyph(0, row, column));
    }
  }
  first += "\x1b[1;1H\x1b[?25h";
  EXPECT_EQ(writes[0], first);

  Terminal terminal(25, 80);
  for (int round = 0; round < Rounds; ++round) {
    terminal.Feed(writes[static_cast<size_t>(round)]);
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        ASSERT_EQ(terminal.Char(column, row), FrameGlyph(round, row, column))
            << "after write " << round + 1 << ": column " << column << " row " << row;
      }
    }
  }
}

}  // namespace
}  // namespace rztest
