// Mirrors the console model onto the host terminal. A shadow copy holds what the terminal
// shows, so a frame sends only the cells that changed. All output goes through one static
// buffer and write(2); write errors are ignored so a closed stdout never stops the run.
#include "platform/presenter.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/terminal_restore.h"

namespace {

// Integer division gives 16,666,666 ns, so frames prompted by changes or ticks stay at about sixty
// a second at most.
constexpr int64_t FrameIntervalNs = 1000000000LL / 60;
constexpr int ChangesPerClockCheck = 256;
// The size is read again at this count even without SIGWINCH, so a resize whose signal never came
// is still noticed.
constexpr int FramesPerSizeCheck = 30;
constexpr uint32_t MaxBellsPerFrame = 3;
constexpr int OutputBufferSize = 8192;
// Room for the fullest screen: a CP437 glyph takes at most three bytes in UTF-8, and each row ends
// with one newline.
constexpr int SnapshotSize = ConsoleRowCount * (ConsoleMaxColumns * 3 + 1);
// Outside the model's columns (40-column mode) the host shows plain blanks.
constexpr ConsoleCell OutsideCell{' ', ConsoleDefaultAttr};

// What we believe about the host terminal, plus the pending output. Host columns and rows count
// from 1 as in the escape sequences, while shadow is indexed from 0. The host fields are right
// only if every byte sent goes through the Emit functions, which update them.
struct PresenterState {
  bool started = false;
  bool terminal = false;
  bool colour = true;
  bool finished = false;
  bool shadowValid = false;  // false: the next frame clears the host screen first
  ConsoleCell shadow[ConsoleRowCount][ConsoleMaxColumns];
  bool hostCursorKnown = false;
  int hostColumn = 1;
  int hostRow = 1;
  int hostAttr = -1;  // -1: not known, send the next one
  bool hostCursorVisible = true;
  bool hostCursorStateKnown = false;
  uint32_t bellsRung = 0;
  // Changes left until PresenterNoteChange reads the clock again; 1 means the very next change
  // does.
  int untilClockCheck = 1;
  bool changesWaiting = false;  // the model changed since the last frame
  int64_t lastFrameNs = 0;
  int hostWidth = ConsoleMaxColumns;
  int hostHeight = ConsoleRowCount;
  int framesSinceSizeCheck = 0;
  bool termiosSaved = false;
  termios savedTermios{};
  int outUsed = 0;
  char out[OutputBufferSize] = {};
  char snapshot[SnapshotSize] = {};
};

PresenterState Presenter;
// Set by the handler and cleared in DrawFrame before the size is read, so a resize arriving during
// the read is kept for the next frame.
volatile sig_atomic_t WindowResized = 0;

// Used by the signal-time restore: set once at start, read-only afterwards.
volatile sig_atomic_t RestoreOnSignal = 0;

void OnWindowChange(int) {
  WindowResized = 1;
}

// A short write goes on from where it stopped and EINTR tries again; any other failure drops the
// rest. The signal-time restore calls this too, so it must touch no shared state and call nothing
// but write.
void WriteAll(const char* data, size_t length) {
  while (length > 0) {
    ssize_t written = write(STDOUT_FILENO, data, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    data += written;
    length -= static_cast<size_t>(written);
  }
}

void FlushOutput() {
  if (Presenter.outUsed > 0) WriteAll(Presenter.out, static_cast<size_t>(Presenter.outUsed));
  // Emptied even when the write failed: lost bytes are not sent again.
  Presenter.outUsed = 0;
}

// Flushes first when the piece would not fit, so a sequence is never split between two buffers.
// One piece must not be longer than OutputBufferSize.
void Emit(const char* data, int length) {
  if (Presenter.outUsed + length > OutputBufferSize) FlushOutput();
  memcpy(Presenter.out + Presenter.outUsed, data, static_cast<size_t>(length));
  Presenter.outUsed += length;
}

void EmitText(const char* text) {
  Emit(text, static_cast<int>(strlen(text)));
}

// Decimal digits of a small non-negative number; returns their count.
int FormatNumber(int value, char* out) {
  // Twelve places hold the ten digits of the largest 32-bit int. The digits come out last first,
  // so 80 is stored as '0', '8' and then turned round; the do loop gives 0 its one digit.
  char reversed[12];
  int count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  for (int i = 0; i < count; ++i) out[i] = reversed[count - 1 - i];
  return count;
}

// ESC [ row ; column H into out; returns its length.
int FormatCursorMove(int column, int row, char* out) {
  // Column 5, row 12 gives ESC[12;5H, seven bytes and no terminating zero. Built by hand because
  // the signal-time restore needs it, where printf is not allowed.
  int used = 0;
  out[used++] = '\x1b';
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
  Presenter.hostCursorKnown = true;
  Presenter.hostColumn = column;
  Presenter.hostRow = row;
}

// Attribute 0x1E has foreground 14 and background 1: 90 + 3 and 40 + 4, sent as ESC[0;93;44m. The
// leading 0 clears a blink left by the attribute before, since nothing else here would switch it
// off.
void EmitAttr(uint8_t attr) {
  if (!Presenter.colour || Presenter.hostAttr == attr) return;
  // PC colour order (blue first) to ANSI order (red first).
  static constexpr int AnsiColours[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  int foreground = attr & 0x0F;
  int background = (attr >> 4) & 0x07;
  char sequence[24];
  int used = 0;
  sequence[used++] = '\x1b';
  sequence[used++] = '[';
  sequence[used++] = '0';
  sequence[used++] = ';';
  used += FormatNumber((foreground >= 8 ? 90 : 30) + AnsiColours[foreground & 7], sequence + used);
  sequence[used++] = ';';
  used += FormatNumber(40 + AnsiColours[background], sequence + used);
  // Bit 7 is blink, not a bright background, which is why the background above keeps only three
  // bits.
  if ((attr & 0x80) != 0) {
    sequence[used++] = ';';
    sequence[used++] = '5';
  }
  sequence[used++] = 'm';
  Emit(sequence, used);
  Presenter.hostAttr = attr;
}

void EmitCursorVisible(bool visible) {
  if (Presenter.hostCursorStateKnown && Presenter.hostCursorVisible == visible) return;
  EmitText(visible ? "\x1b[?25h" : "\x1b[?25l");
  Presenter.hostCursorVisible = visible;
  Presenter.hostCursorStateKnown = true;
}

// Both codes look empty in CP437. Turning them into a space here keeps a NUL byte off the terminal
// and lets them compare equal to a blank.
unsigned char ShownGlyph(unsigned char glyph) {
  return glyph == 0x00 || glyph == 0xFF ? ' ' : glyph;
}

bool IsBlank(unsigned char glyph) {
  return ShownGlyph(glyph) == ' ';
}

// The cell as the terminal would show it, so that DrawFrame compares like with like. Without
// colour the attribute is constant, and a change of attribute alone sends nothing.
ConsoleCell ModelCell(int rowIndex, int columnIndex) {
  if (columnIndex >= Console.columns) return OutsideCell;
  ConsoleCell cell = Console.cells[rowIndex][columnIndex];
  cell.glyph = ShownGlyph(cell.glyph);
  if (!Presenter.colour) cell.attr = ConsoleDefaultAttr;
  return cell;
}

int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Falls back to the model's full size when the host reports none or zero. A new size invalidates
// the shadow, because the terminal may have moved or cut what it showed.
void ReadHostSize() {
  winsize size{};
  int width = ConsoleMaxColumns;
  int height = ConsoleRowCount;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    width = size.ws_col;
    height = size.ws_row;
  }
  if (width != Presenter.hostWidth || height != Presenter.hostHeight) {
    Presenter.hostWidth = width;
    Presenter.hostHeight = height;
    Presenter.shadowValid = false;
  }
}

// Brings the host up to date in one pass: size, clearing if needed, changed cells, bells, then the
// cursor. The cursor comes last because drawing cells moves it.
void DrawFrame() {
  if (WindowResized != 0 || ++Presenter.framesSinceSizeCheck >= FramesPerSizeCheck) {
    WindowResized = 0;
    Presenter.framesSinceSizeCheck = 0;
    ReadHostSize();
  }
  if (!Presenter.shadowValid) {
    // No autowrap: a glyph in the last column never moves the host cursor or scrolls.
    EmitText("\x1b[0m\x1b[?7l\x1b[H\x1b[2J");
    // Matches the screen just cleared, so blank cells in the default attribute are not sent.
    for (auto& row : Presenter.shadow) {
      for (ConsoleCell& cell : row) cell = ConsoleCell{' ', ConsoleDefaultAttr};
    }
    Presenter.hostAttr = Presenter.colour ? -1 : ConsoleDefaultAttr;
    Presenter.hostCursorKnown = true;
    Presenter.hostColumn = 1;
    Presenter.hostRow = 1;
    Presenter.shadowValid = true;
  }

  // Cells beyond a small host window are not sent. When the window grows, ReadHostSize drops the
  // shadow and they are drawn then.
  int rows = Presenter.hostHeight < ConsoleRowCount ? Presenter.hostHeight : ConsoleRowCount;
  int columns = Presenter.hostWidth < ConsoleMaxColumns ? Presenter.hostWidth : ConsoleMaxColumns;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      ConsoleCell cell = ModelCell(row, column);
      ConsoleCell& shown = Presenter.shadow[row][column];
      if (cell.glyph == shown.glyph && cell.attr == shown.attr) continue;
      // Neighbouring changes share one move: for columns 5 to 7 only the first needs it, as each
      // glyph advances the host cursor by one.
      if (!Presenter.hostCursorKnown || Presenter.hostRow != row + 1 ||
          Presenter.hostColumn != column + 1) {
        EmitCursorMove(column + 1, row + 1);
      }
      EmitAttr(cell.attr);
      char utf8[4];
      Emit(utf8, Cp437ToUtf8(cell.glyph, utf8));
      shown = cell;
      // In the last column the host cursor stays put (no autowrap) or waits to wrap.
      if (column + 1 >= Presenter.hostWidth) {
        Presenter.hostCursorKnown = false;
      } else {
        ++Presenter.hostColumn;
      }
    }
  }

  // Unsigned subtraction stays right when the counter wraps. Of ten new bells three ring and the
  // rest are dropped, since bellsRung then catches up with the full count.
  uint32_t bells = Console.bellCount - Presenter.bellsRung;
  if (bells > MaxBellsPerFrame) bells = MaxBellsPerFrame;
  for (uint32_t i = 0; i < bells; ++i) EmitText("\a");
  Presenter.bellsRung = Console.bellCount;

  // A cursor outside the window is hidden; moving to it would make the terminal show it at the
  // edge, in the wrong place.
  bool cursorShown = Console.cursorVisible && Console.cursorColumn <= Presenter.hostWidth &&
                     Console.cursorRow <= Presenter.hostHeight;
  if (cursorShown && (!Presenter.hostCursorKnown || Presenter.hostColumn != Console.cursorColumn ||
                      Presenter.hostRow != Console.cursorRow)) {
    EmitCursorMove(Console.cursorColumn, Console.cursorRow);
  }
  EmitCursorVisible(cursorShown);
  FlushOutput();
  // Taken after the flush, so the interval counts from the end of the output and a slow terminal
  // is not flooded.
  Presenter.lastFrameNs = MonotonicNs();
  Presenter.changesWaiting = false;
}

void SaveAndQuietInput() {
  if (isatty(STDIN_FILENO) == 0) return;
  // Started in the background (rzpatch &): changing the modes would stop us with SIGTTOU.
  if (tcgetpgrp(STDIN_FILENO) != getpgrp()) return;
  termios settings{};
  if (tcgetattr(STDIN_FILENO, &settings) != 0) return;
  Presenter.savedTermios = settings;
  Presenter.termiosSaved = true;
  // Typed keys must not be echoed into the drawn screen, and must arrive without waiting for
  // Enter. ISIG is left alone, so Ctrl-C still raises its signal where it did before.
  settings.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON));
  // Ctrl-C must not throw away frame bytes still queued in the tty: the shadow would lie.
  settings.c_lflag |= NOFLSH;
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &settings);
}

void RestoreInput() {
  if (Presenter.termiosSaved) tcsetattr(STDIN_FILENO, TCSANOW, &Presenter.savedTermios);
}

// Writes the final screen of the non-terminal mode into out.
unsigned long BuildSnapshot(char* out, unsigned long size) {
  // Blank rows below the last text are left out, those between are kept as empty lines. An
  // entirely blank screen leaves -1, and nothing is written.
  int lastRow = -1;
  for (int row = 0; row < ConsoleRowCount; ++row) {
    for (int column = 0; column < Console.columns; ++column) {
      if (!IsBlank(Console.cells[row][column].glyph)) {
        lastRow = row;
        break;
      }
    }
  }
  unsigned long used = 0;
  // Stops silently at size; the result has no terminating zero, so callers must use the returned
  // length.
  auto put = [&](const char* bytes, int count) {
    for (int i = 0; i < count && used < size; ++i) out[used++] = bytes[i];
  };
  for (int row = 0; row <= lastRow; ++row) {
    int end = Console.columns;
    while (end > 0 && IsBlank(Console.cells[row][end - 1].glyph)) --end;
    for (int column = 0; column < end; ++column) {
      char utf8[4];
      put(utf8, Cp437ToUtf8(Console.cells[row][column].glyph, utf8));
    }
    put("\n", 1);
  }
  return used;
}

}  // namespace

// Call after the console model is set up, as its bell count is taken as already rung.
// RestoreOnSignal is raised last, once the size and the saved modes that the restore reads are in
// place.
void PresenterStart() {
  Presenter.started = true;
  Presenter.finished = false;
  const char* term = getenv("TERM");
  const char* noColour = getenv("NO_COLOR");
  Presenter.terminal =
      isatty(STDOUT_FILENO) != 0 && !(term != nullptr && strcmp(term, "dumb") == 0);
  // An empty NO_COLOR counts as not set.
  Presenter.colour = !(noColour != nullptr && noColour[0] != '\0');
  Presenter.shadowValid = false;
  Presenter.untilClockCheck = 1;
  Presenter.lastFrameNs = 0;
  Presenter.bellsRung = Console.bellCount;
  if (!Presenter.terminal) return;

  struct sigaction action {};
  action.sa_handler = OnWindowChange;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, nullptr);
  ReadHostSize();
  Presenter.shadowValid = false;
  SaveAndQuietInput();
  RestoreOnSignal = 1;
}

// Keeps the clock out of most calls: if a change comes too soon after a frame, the next 255 return
// at once and the 256th looks again.
void PresenterNoteChange() {
  if (!Presenter.terminal) return;
  Presenter.changesWaiting = true;
  if (--Presenter.untilClockCheck > 0) return;
  if (MonotonicNs() - Presenter.lastFrameNs >= FrameIntervalNs) {
    DrawFrame();
    // The first change after a frame may come after a quiet spell: look at the clock again.
    Presenter.untilClockCheck = 1;
  } else {
    Presenter.untilClockCheck = ChangesPerClockCheck;
  }
}

// Draws changes that PresenterNoteChange left waiting, which would otherwise stay unseen until
// more followed.
void PresenterTick() {
  if (!Presenter.terminal || !Presenter.changesWaiting) return;
  if (MonotonicNs() - Presenter.lastFrameNs < FrameIntervalNs) return;
  DrawFrame();
  Presenter.untilClockCheck = 1;
}

// Draws at once, whatever the frame interval and even with no change noted.
void PresenterFlush() {
  if (!Presenter.terminal) return;
  DrawFrame();
  Presenter.untilClockCheck = 1;
}

void PresenterFinish() {
  // A second call does nothing, so the snapshot is not printed twice.
  if (!Presenter.started || Presenter.finished) return;
  Presenter.finished = true;
  if (!Presenter.terminal) {
    unsigned long length = BuildSnapshot(Presenter.snapshot, sizeof Presenter.snapshot);
    WriteAll(Presenter.snapshot, length);
    return;
  }
  DrawFrame();
  RestoreOnSignal = 0;
  EmitText("\x1b[0m\x1b[?7h");
  int column =
      Console.cursorColumn <= Presenter.hostWidth ? Console.cursorColumn : Presenter.hostWidth;
  int row = Console.cursorRow <= Presenter.hostHeight ? Console.cursorRow : Presenter.hostHeight;
  EmitCursorMove(column, row);
  // Forgetting the state forces the show sequence out even if the cursor is believed visible.
  Presenter.hostCursorStateKnown = false;
  EmitCursorVisible(true);
  FlushOutput();
  RestoreInput();
  // From here on change, tick and flush calls return at once and leave the restored terminal
  // alone.
  Presenter.terminal = false;
}

bool PresenterIsTerminal() {
  return Presenter.terminal;
}

unsigned long PresenterSnapshot(char* out, unsigned long size) {
  return BuildSnapshot(out, size);
}

void PresenterRestoreFromSignal() {
  if (RestoreOnSignal == 0) return;
  // Cleared first, so that a second call does not repeat the work.
  RestoreOnSignal = 0;
  static const char Reset[] = "\x1b[0m\x1b[?7h\x1b[?25h";
  // Goes round the output buffer, which the interrupted code may have been filling; frame bytes
  // still waiting there are dropped.
  WriteAll(Reset, sizeof Reset - 1);
  char move[32];
  int column = Console.cursorColumn;
  int row = Console.cursorRow;
  if (column > Presenter.hostWidth) column = Presenter.hostWidth;
  if (row > Presenter.hostHeight) row = Presenter.hostHeight;
  WriteAll(move, static_cast<size_t>(FormatCursorMove(column, row, move)));
  if (Presenter.termiosSaved) tcsetattr(STDIN_FILENO, TCSANOW, &Presenter.savedTermios);
}
