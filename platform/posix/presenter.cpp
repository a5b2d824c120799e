// The presenter's host on a POSIX terminal: the core's frames as UTF-8 and escape sequences,
// the terminal's size, its modes, and job control. All output goes through one static buffer
// and StreamWriteAll; write errors are ignored so a closed stdout never stops the run.
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/console_model.h"
#include "platform/control_bytes.h"
#include "platform/cp437.h"
#include "platform/decimal.h"
#include "platform/pc_colors.h"
#include "platform/posix/signals.h"
#include "platform/posix/terminal_modes.h"
#include "platform/posix/terminal_restore.h"
#include "platform/presenter_core.h"
#include "platform/presenter_host.h"
#include "platform/screen_text.h"
#include "platform/stream_write.h"

namespace {

constexpr int FramesPerSizeCheck = 30;
// A frame goes to the terminal in one write: the buffer holds the largest, every cell in a
// colour of its own (ESC[0;97;47;5m, 12 bytes, and a glyph of up to 3) and a cursor move for
// each row, with room to spare for the cursor's own sequences.
constexpr int LargestFrameBytes =
    ConsoleMaxColumns * ConsoleRowCount * (12 + 3) + ConsoleRowCount * 8 + 64;
constexpr int OutputBufferSize = 32768;
static_assert(LargestFrameBytes <= OutputBufferSize);

// What the terminal is known to hold besides its cells (those are the core's shadow).
struct PresenterState {
  bool HostCursorKnown = false;
  int HostColumn = 1;
  int HostRow = 1;
  int HostAttr = -1;  // -1: not known, send the next one
  int FramesSinceSizeCheck = 0;
  PresenterHostSize Size{ConsoleMaxColumns, ConsoleRowCount};  // as last read
  SignalSet StopsBeforeEnd = 0;  // the signal mask before the last frame blocked SIGTSTP
  bool TermiosSaved = false;
  termios SavedTermios{};
  termios QuietTermios{};  // the run's modes, set again after a stop
  int OutUsed = 0;
  char Out[OutputBufferSize] = {};
};

PresenterState Presenter;
volatile sig_atomic_t WindowResized = 0;

// Used by the signal-time restore: set once at start, read-only afterwards.
volatile sig_atomic_t RestoreOnSignal = 0;

// Where the shell's prompt goes if the run ends now, kept up to date by every frame for the
// signal handlers: column 1 of PromptRow (0: no frame yet, the cursor stays), after one line
// of scrolling when PromptScroll is set.
volatile sig_atomic_t PromptRow = 0;
volatile sig_atomic_t PromptScroll = 0;

// Job control. A stop that comes while frame bytes are being written waits for the write, so
// the restore never lands inside an escape sequence.
volatile sig_atomic_t JobControl = 0;      // the run's handlers are in charge
volatile sig_atomic_t Writing = 0;         // frame bytes are going out
volatile sig_atomic_t StopDeferred = 0;    // a stop came during the write
volatile sig_atomic_t ShellHasScreen = 0;  // restored for a stop; nothing drawn since
// Continued: the next frame draws the whole screen.
volatile sig_atomic_t& RedrawWanted = PresenterRedrawWanted;

void OnWindowChange(int) {
  WindowResized = 1;
}

// Async-signal-safe: the restore of a signal handler writes through it too.
void WriteAll(const char* data, size_t length) {
  StreamWriteAll(STDOUT_FILENO, data, length);
}

void StopForShell();

void FlushOutput() {
  if (Presenter.OutUsed > 0) {
    Writing = 1;
    WriteAll(Presenter.Out, static_cast<size_t>(Presenter.OutUsed));
    Writing = 0;
  }
  Presenter.OutUsed = 0;
  if (StopDeferred != 0) {
    StopDeferred = 0;
    StopForShell();
  }
}

void Emit(const char* data, int length) {
  if (Presenter.OutUsed + length > OutputBufferSize) FlushOutput();
  memcpy(Presenter.Out + Presenter.OutUsed, data, static_cast<size_t>(length));
  Presenter.OutUsed += length;
}

void EmitText(const char* text) {
  Emit(text, static_cast<int>(strlen(text)));
}

// Decimal digits of a number; returns their count. Async-signal-safe.
int FormatNumber(int value, char* out) {
  const DecimalDigits digits = FormatDecimal(value);
  memcpy(out, digits.Chars, digits.Length);
  return digits.Length;
}

// ESC [ row ; column H into out; returns its length.
int FormatCursorMove(int column, int row, char* out) {
  int used = 0;
  out[used++] = static_cast<char>(Escape);
  out[used++] = '[';
  used += FormatNumber(row, out + used);
  out[used++] = ';';
  used += FormatNumber(column, out + used);
  out[used++] = 'H';
  return used;
}

void EmitCursorMove(int column, int row) {
  char sequence[32];
  Emit(sequence, FormatCursorMove(column, row, sequence));
  Presenter.HostCursorKnown = true;
  Presenter.HostColumn = column;
  Presenter.HostRow = row;
}

void EmitAttr(uint8_t attr) {
  if (!PresenterCore.Colour || Presenter.HostAttr == attr) return;
  int foreground = attr & 0x0F;
  int background = (attr >> 4) & 0x07;
  char sequence[24];
  int used = 0;
  sequence[used++] = static_cast<char>(Escape);
  sequence[used++] = '[';
  sequence[used++] = '0';
  sequence[used++] = ';';
  // Bright foregrounds are the 90s.
  used += FormatNumber(PcToAnsiColor[foreground & 7] + (foreground >= 8 ? 60 : 0), sequence + used);
  sequence[used++] = ';';
  used += FormatNumber(PcToAnsiColor[background] + 10, sequence + used);
  if ((attr & 0x80) != 0) {
    sequence[used++] = ';';
    sequence[used++] = '5';
  }
  sequence[used++] = 'm';
  Emit(sequence, used);
  Presenter.HostAttr = attr;
}

void EmitGlyph(unsigned char glyph) {
  char utf8[4];
  Emit(utf8, Cp437ToUtf8(glyph, utf8));
}

void ReadHostSize() {
  winsize size{};
  int width = ConsoleMaxColumns;
  int height = ConsoleRowCount;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    width = size.ws_col;
    height = size.ws_row;
  }
  if (width != Presenter.Size.Columns || height != Presenter.Size.Rows) {
    Presenter.Size = PresenterHostSize{width, height};
    PresenterCore.ShadowValid = false;
  }
}

// Where the prompt goes after what the host shows, for the signal handlers.
void NotePromptPlace() {
  const ScreenEndPlace place = PresenterEndPlace();
  PromptRow = place.Row;
  PromptScroll = place.Scroll ? 1 : 0;
}

void SaveAndQuietInput() {
  if (isatty(STDIN_FILENO) == 0) return;
  // Started in the background (rzpatch &): changing the modes would stop us with SIGTTOU.
  if (tcgetpgrp(STDIN_FILENO) != getpgrp()) return;
  termios settings{};
  if (tcgetattr(STDIN_FILENO, &settings) != 0) return;
  Presenter.SavedTermios = settings;
  Presenter.TermiosSaved = true;
  settings.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON));
  // Ctrl-C must not throw away frame bytes still queued in the tty: the shadow would lie.
  settings.c_lflag |= NOFLSH;
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  Presenter.QuietTermios = settings;
  tcsetattr(STDIN_FILENO, TCSANOW, &settings);
}

// From here to the handlers: only async-signal-safe calls.

// Only the foreground takes the run's modes; the background leaves the terminal to the shell.
bool InForeground() {
  return TerminalInForeground();
}

// The modes found at the start. From the background only while the terminal still has the run's
// modes: a shell that took it back after a stop from outside (dash) left them so, while one that
// set its own (bash) is not overruled.
void RestoreInput() {
  if (!Presenter.TermiosSaved) return;
  if (InForeground() || TerminalHasModes(Presenter.QuietTermios)) {
    TerminalSetModes(Presenter.SavedTermios);
  }
}

// The terminal as a shell expects it: plain colours, autowrap, the cursor shown and at the
// prompt's place, the modes found at the start. With screen false only the modes.
void RestoreForShell(bool screen) {
  // From the background too: a terminal with tostop would stop the write.
  const SignalSet previous = TerminalStopsHold();
  if (screen) {
    static const char Reset[] = "\x1b[0m\x1b[?7h\x1b[?25h";
    char bytes[64];
    int used = static_cast<int>(sizeof Reset - 1);
    memcpy(bytes, Reset, sizeof Reset - 1);
    if (PromptRow > 0) {
      used += FormatCursorMove(1, PromptRow, bytes + used);
      // Index: down one line, scrolling at the bottom (no control byte, whatever the modes).
      if (PromptScroll != 0) {
        bytes[used++] = '\x1b';
        bytes[used++] = 'D';
      }
    }
    WriteAll(bytes, static_cast<size_t>(used));
  }
  RestoreInput();
  TerminalStopsRelease(previous);
}

// Continued, or the stop did not happen: the run's modes again, and the whole screen.
void ResumeRun() {
  if (JobControl == 0) return;
  if (Presenter.TermiosSaved && InForeground()) TerminalSetModes(Presenter.QuietTermios);
  RedrawWanted = 1;
}

void OnContinue(int) {
  int savedErrno = errno;
  ResumeRun();
  errno = savedErrno;
}

void OnStop(int);

void CatchStops() {
  SignalCatch(SIGTSTP, OnStop, SignalMode::Noting);
}

// Hands the terminal to the shell and stops as SIGTSTP's own action does; on the way back
// sets the run up again.
void StopForShell() {
  int savedErrno = errno;
  if (JobControl != 0) {
    RestoreForShell(ShellHasScreen == 0);
    ShellHasScreen = 1;
  }
  SignalDefault(SIGTSTP);
  // Blocked while its handler runs; the stop happens once it is let through.
  SignalUnblock(SignalSetOf(SIGTSTP));
  raise(SIGTSTP);
  // An orphaned process group discards the stop, so this is not left to SIGCONT alone.
  if (JobControl != 0) CatchStops();
  ResumeRun();
  errno = savedErrno;
}

void OnStop(int) {
  if (Writing != 0) {
    StopDeferred = 1;
    return;
  }
  StopForShell();
}

void CatchJobControl() {
  // A stop the shell told us to ignore stays ignored.
  if (SignalCurrent(SIGTSTP) != SIG_IGN) CatchStops();
  SignalCatch(SIGCONT, OnContinue, SignalMode::Noting);
  JobControl = 1;
}

void ReleaseJobControl() {
  JobControl = 0;
  if (SignalCurrent(SIGTSTP) == OnStop) SignalDefault(SIGTSTP);
  SignalDefault(SIGCONT);
}

// The snapshot's rows again, in their colours, with autowrap on: on a host too small for the
// live view every row can still be read. Each row ends with a colour reset and a next-line,
// so lines scrolled in stay in the host's own colours.
void EmitFinalText() {
  const int lastRow = ScreenTextLastRow(ConsoleMaxColumns, ConsoleRowCount);
  for (int row = 1; row <= lastRow; ++row) {
    const int end = ScreenTextRowEnd(row);
    for (int column = 0; column < end; ++column) {
      const ConsoleCell& cell = Console.Cells[row - 1][column];
      EmitAttr(cell.Attr);
      EmitGlyph(cell.Glyph);
    }
    if (PresenterCore.Colour) {
      EmitText("\x1b[0m");
      Presenter.HostAttr = -1;
    }
    EmitText(
        "\x1b"
        "E");
  }
}

}  // namespace

bool PresenterHostStart() {
  const char* term = getenv("TERM");
  const bool terminal =
      isatty(STDOUT_FILENO) != 0 && !(term != nullptr && strcmp(term, "dumb") == 0);
  PromptRow = 0;
  PromptScroll = 0;
  ShellHasScreen = 0;
  StopDeferred = 0;
  if (!terminal) return false;

  SignalCatch(SIGWINCH, OnWindowChange, SignalMode::Noting);
  ReadHostSize();
  PresenterCore.ShadowValid = false;
  SaveAndQuietInput();
  RestoreOnSignal = 1;
  CatchJobControl();
  return true;
}

int64_t PresenterHostNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000000000LL + now.tv_nsec;
}

int64_t PresenterHostTicksPerSecond() {
  return 1000000000LL;
}

PresenterHostSize PresenterHostBeginFrame() {
  if (RedrawWanted != 0) {
    // Continued after a stop: the host shows the shell's screen and may have a new size.
    RedrawWanted = 0;
    ShellHasScreen = 0;
    WindowResized = 1;
    PresenterCore.ShadowValid = false;
    PresenterCore.CursorVisibilityKnown = false;
  }
  if (WindowResized != 0 || ++Presenter.FramesSinceSizeCheck >= FramesPerSizeCheck) {
    WindowResized = 0;
    Presenter.FramesSinceSizeCheck = 0;
    ReadHostSize();
  }
  return Presenter.Size;
}

ConsoleCell PresenterHostRedrawAll() {
  // No autowrap: a glyph in the last column never moves the host cursor or scrolls.
  EmitText("\x1b[0m\x1b[?7l\x1b[H\x1b[2J");
  Presenter.HostAttr = PresenterCore.Colour ? -1 : ConsoleDefaultAttr;
  Presenter.HostCursorKnown = true;
  Presenter.HostColumn = 1;
  Presenter.HostRow = 1;
  // The cleared host shows its own background. In colour every cell is sent once so that
  // blanks get their attribute's background too; glyph 0 never comes from the model.
  return PresenterCore.Colour ? ConsoleCell{0, ConsoleDefaultAttr}
                              : ConsoleCell{' ', ConsoleDefaultAttr};
}

void PresenterHostDrawCell(int columnIndex, int rowIndex, ConsoleCell cell) {
  if (!Presenter.HostCursorKnown || Presenter.HostRow != rowIndex + 1 ||
      Presenter.HostColumn != columnIndex + 1) {
    EmitCursorMove(columnIndex + 1, rowIndex + 1);
  }
  EmitAttr(cell.Attr);
  EmitGlyph(cell.Glyph);
  // In the last column the host cursor stays put (no autowrap) or waits to wrap.
  if (columnIndex + 1 >= PresenterCore.HostColumns) {
    Presenter.HostCursorKnown = false;
  } else {
    ++Presenter.HostColumn;
  }
}

void PresenterHostCellsDone() {}

void PresenterHostRing(uint32_t bells) {
  for (uint32_t i = 0; i < bells; ++i) EmitText("\a");
}

void PresenterHostPlaceCursor(int column, int row) {
  if (Presenter.HostCursorKnown && Presenter.HostColumn == column && Presenter.HostRow == row) {
    return;
  }
  EmitCursorMove(column, row);
}

void PresenterHostSetCursorVisible(bool visible) {
  EmitText(visible ? "\x1b[?25h" : "\x1b[?25l");
}

void PresenterHostEndFrame() {
  FlushOutput();
  NotePromptPlace();
}

// A Ctrl-Z now waits until the terminal is the shell's again.
void PresenterHostLastFrameComing() {
  Presenter.StopsBeforeEnd = SignalBlock(SignalSetOf(SIGTSTP));
}

void PresenterHostEnd(ScreenEndPlace place) {
  RestoreOnSignal = 0;
  ReleaseJobControl();
  EmitText("\x1b[0m\x1b[?7h");
  Presenter.HostAttr = PresenterCore.Colour ? -1 : ConsoleDefaultAttr;
  EmitCursorMove(1, place.Row);
  if (place.Scroll)
    EmitText(
        "\x1b"
        "D");
  if (!ScreenTextFits(PresenterCore.HostColumns, PresenterCore.HostRows)) EmitFinalText();
  PresenterHostSetCursorVisible(true);
  FlushOutput();
  RestoreInput();
  SignalSetMask(Presenter.StopsBeforeEnd);
}

void PresenterHostWrite(const char* bytes, unsigned long length) {
  WriteAll(bytes, length);
}

void PresenterRestoreFromSignal() {
  if (RestoreOnSignal == 0) return;
  RestoreOnSignal = 0;
  JobControl = 0;
  RestoreForShell(ShellHasScreen == 0);
}
