// The run of rzpatch. Lines are streamed from VBBS.BAS to VBBS.QV piece by piece, so a line of
// any length is copied and tested whole in the files' fixed buffers, so no variable holds the
// current line as one short string.
#include "patcher/patch_driver.h"

#include <cstring>
#include <initializer_list>

#include "door/pipe_writer.h"
#include "patcher/command_block.h"
#include "patcher/contains_text.h"
#include "platform/console.h"
#include "platform/line_scan.h"
#include "platform/process.h"
#include "platform/runtime_error.h"

PatchDriverState PatchDriver;

const unsigned char SpinnerChars[4] = {0x2F, 0xC4, 0x5C, 0xB3};  // / ─ \ │

namespace {

constexpr const char* InputName = "VBBS.BAS";
constexpr const char* OutputName = "VBBS.QV";

constexpr uint8_t SpinnerColumn = 31;
constexpr uint8_t SpinnerRow = 9;
constexpr uint8_t NoticeColumn = 34;  // where the "Found! Now Inserting Code" notice goes
constexpr uint16_t InsertionPause = 1500;

constexpr TextPattern RcPattern = TextPatternOf(ShortFrom("CASE \"RC\""));
constexpr TextPattern TriggerPattern = TextPatternOf(ShortFrom("rpr$ = \"\""));

// A run of whole lines is looked at in windows that double from this size, so that a stop
// near the start of the buffered bytes costs little however many are buffered.
constexpr size_t FirstRunWindow = 256;

void ShowHeader() {
  PipeWriteLn("");
  PipeWriteLn(
      "|WT|Che |WQ|Cu|cendarivolth |WC|Cr|cew |D- |WA|Ru|rtomated |WS|Ro|rurce |WE|Rd|ritor! "
      "|Wv1.o ");
  PipeWriteLn("");
  PipeWriteLn(" |w\xFE |WPatching |wVBBS.BAS");
  PipeWriteLn("");
  PipeWrite("|m\xFA|M\xFA |WS|Cearching   |c\xFE |YVBBS.BAS |D- ");
}

// Steps the spinner once for each of lines copied lines (at least one). Every step draws into
// the same cell, so drawing only the last of them leaves the same screen.
void StepSpinner(size_t lines) {
  const size_t last = (static_cast<size_t>(PatchDriver.SpinnerIndex) - 1 + lines - 1) % 4;
  ConsoleGotoXY(SpinnerColumn, SpinnerRow);
  ConsoleWriteChar(SpinnerChars[last]);
  PatchDriver.SpinnerIndex = static_cast<int16_t>((last + 1) % 4 + 1);
}

// Copies one line of the input, whole, and tests it on the way when the matches are given.
void CopyLine(TextMatch* rc, TextMatch* trigger) {
  TextFile& input = PatchDriver.InputFile;
  TextFile& output = PatchDriver.OutputFile;
  for (;;) {
    const TextPiece piece = TextReadPiece(input);
    TextWrite(output, piece.data, piece.length);
    // A failed read or write stops the run here rather than after the rest of a long line.
    RuntimeErrorCheck();
    if (rc != nullptr) {
      ContainsTextFeed(*rc, RcPattern, piece.data, piece.length, piece.lineComplete);
    }
    if (trigger != nullptr) {
      ContainsTextFeed(*trigger, TriggerPattern, piece.data, piece.length, piece.lineComplete);
    }
    if (piece.lineComplete) break;
  }
  TextWriteLineEnd(output);
}

void Insert() {
  ConsoleGotoXY(SpinnerColumn, SpinnerRow);
  PipeWriteLn("|W!");
  ConsoleGotoXY(NoticeColumn, SpinnerRow);
  PipeWriteLn(" |WF|Go|gund! |WN|Go|gw |WI|Gn|gserting |WC|Go|gde");
  // The line after the trigger line goes over untested; the block follows it.
  CopyLine(nullptr, nullptr);
  WriteCommandBlock(PatchDriver.OutputFile);
  ConsoleDelay(InsertionPause);
  ConsoleGotoXY(NoticeColumn, SpinnerRow);
  PipeWrite("                             ");
  ConsoleGotoXY(1, 11);
  PipeWriteLn(
      "|m\xFA|M\xFA |WF|Cinished |WI|Cnserting |w\xFA|WQuendarivolth Crews|w\xFA |WC|Code!");
  ConsoleGotoXY(1, 12);
  PipeWriteLn("|m\xFA|M\xFA |WF|cinished! ");
  ConsoleGotoXY(1, 14);
  PipeWriteLn(
      "|m\xFA|M\xFA |WC|Ro|rp|Dy VBBS.QV to Source Directory as VBBS.BAS and Comp|ri|Rl|We!");
}

// One pass of the copy loop: the spinner, the line, its tests and maybe an insertion.
void CopyTestedLine() {
  StepSpinner(1);
  // Once armed, only the trigger pattern can change what happens.
  TextMatch rc;
  TextMatch trigger;
  CopyLine(PatchDriver.RcSeen ? nullptr : &rc, &trigger);
  if (rc.found) PatchDriver.RcSeen = true;
  if (trigger.found && PatchDriver.RcSeen) Insert();
}

// The whole lines at the start of data that end in the given way, up to the first line in
// which the pattern occurs as plain text; the line test can only find it in such a line.
TextLineRun QuietLines(const TextPattern& pattern, const unsigned char* data, size_t length,
                       TextLineEnd end) {
  TextLineRun quiet;
  for (size_t window = FirstRunWindow;; window *= 2) {
    const unsigned char* from = data + quiet.length;
    const size_t rest = length - quiet.length;
    const size_t limit = window < rest ? window : rest;
    const TextLineRun more = TextWholeLines(from, limit, end);
    const size_t hit = FindText(pattern, from, more.length);
    if (hit < more.length) {
      // The lines that end before the hit; the one that holds it is left out.
      const TextLineRun before = TextWholeLines(from, hit, end);
      quiet.length += before.length;
      quiet.lines += before.lines;
      return quiet;
    }
    quiet.length += more.length;
    quiet.lines += more.lines;
    if (more.stoppedBy == TextRunStop::ForeignStop || limit == rest) return quiet;
  }
}

// Writes whole lines that end in a single LF or CR each, with CR LF instead.
void WriteLinesWithCrLf(const unsigned char* data, size_t length, unsigned char lineEnd) {
  const unsigned char* line = data;
  const unsigned char* const end = data + length;
  while (line < end) {
    const auto* stop =
        static_cast<const unsigned char*>(memchr(line, lineEnd, static_cast<size_t>(end - line)));
    TextWriteLine(PatchDriver.OutputFile, line, static_cast<size_t>(stop - line));
    line = stop + 1;
  }
}

// Most lines can neither arm nor trigger, and for them the copy loop only copies and steps the
// spinner. So the whole lines already buffered, up to the first one that could hold the
// pattern still looked for, go over at once, with one spinner step drawn for all of them: the
// spinner always draws into the same cell and a terminal shows at most about 60 frames a
// second, so the screen is the same; Ctrl-C is still seen at the next console write or file
// operation. The lines of a run all end in the same way: CR LF lines go out as they are in one
// write, LF or CR lines one by one with CR LF. Mixed line ends, a partial line and a Ctrl-Z are
// left to CopyTestedLine. The run also stops short of the output buffer's end, so that a
// failing write comes at the same line, with the same spinner character, as line by line.
// Returns whether it copied any line.
bool CopyQuietLines() {
  TextFile& input = PatchDriver.InputFile;
  const TextPattern& pattern = PatchDriver.RcSeen ? TriggerPattern : RcPattern;
  const TextBuffered buffered = TextPeek(input);
  const size_t room = TextWriteRoom(PatchDriver.OutputFile);
  // A line that ends in one byte grows by one when written: at most twice its size.
  const size_t asIs = buffered.length < room ? buffered.length : room;
  const size_t growing = buffered.length < room / 2 ? buffered.length : room / 2;
  for (const TextLineEnd end : {TextLineEnd::CrLf, TextLineEnd::Lf, TextLineEnd::Cr}) {
    const bool crLf = end == TextLineEnd::CrLf;
    const TextLineRun run = QuietLines(pattern, buffered.data, crLf ? asIs : growing, end);
    if (run.lines == 0) continue;
    StepSpinner(run.lines);
    if (crLf) {
      TextWrite(PatchDriver.OutputFile, buffered.data, run.length);
    } else {
      WriteLinesWithCrLf(buffered.data, run.length, end == TextLineEnd::Lf ? '\n' : '\r');
    }
    TextSkip(input, run.length);
    return true;
  }
  return false;
}

void CopyLoop() {
  TextFile& input = PatchDriver.InputFile;
  // The loop's body runs at least once; the end-of-file test comes after each line. A run of
  // lines only starts after that test found more to come, so its bytes are buffered already:
  // the run itself never reads, and a failed read shows where it shows line by line.
  for (;;) {
    CopyTestedLine();
    if (TextEof(input)) return;
    if (CopyQuietLines() && TextEof(input)) return;
  }
}

}  // namespace

void PatchDriverRun() {
  PatchDriver.SpinnerIndex = 1;
  ConsoleClearScreen();
  ShowHeader();

  if (!TextOpenRead(PatchDriver.InputFile, InputName)) {
    PipeWriteLn("|WN|Ro|rt |WF|Ro|rund!");
    ProcessEnd(1);
  }
  PipeWriteLn("|WF|Go|gu|Dnd!");

  PipeWriteLn(
      "|m\xFA|M\xFA |WC|Creating    |c\xFE |YVBBS.QV  |D- |CM|Bo|bdified |CV|Be|brsion |Co|Bf "
      "|WVBBS.BAS");
  TextCreate(PatchDriver.OutputFile, OutputName);

  PipeWriteLn("");
  PipeWrite("|m\xFA|M\xFA |WS|Cearching |WI|Cnsert |WP|cosition |w[ ");
  PipeWriteLn("]|W");

  CopyLoop();

  TextClose(PatchDriver.InputFile);
  TextClose(PatchDriver.OutputFile);
  ConsoleGotoXY(1, 15);
  ProcessEnd(0);
}
