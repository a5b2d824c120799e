// The run of rzpatch. Lines are streamed from VBBS.BAS to VBBS.QV: each line goes over in the
// pieces the input's fixed buffer holds, written as it comes and fed to both text tests, whose
// match state carries over from piece to piece, so a line of any length is copied and tested
// whole without ever being held whole. Lines that cannot change the outcome go over in runs.
#include "patcher/patch_driver.h"

#include "door/pipe_writer.h"
#include "patcher/block_in_place.h"
#include "patcher/command_block.h"
#include "patcher/line_runs.h"
#include "platform/console.h"
#include "platform/dos_error_numbers.h"
#include "platform/dos_error_words.h"
#include "platform/process.h"
#include "platform/text_file.h"
#include "scan/scan_contains_text.h"

namespace {

struct PatchDriverState {
  TextFile InputFile;
  TextFile OutputFile;
  bool RcSeen = false;
  int16_t SpinnerIndex = 1;  // 1..4
  unsigned Insertions = 0;
  unsigned BlocksKept = 0;  // triggers whose block stood in place already
};

PatchDriverState PatchDriver;

constexpr unsigned char SpinnerChars[4] = {0x2F, 0xC4, 0x5C, 0xB3};  // / ─ \ │

constexpr const char* InputName = "VBBS.BAS";
constexpr const char* OutputName = "VBBS.QV";

constexpr uint8_t SpinnerColumn = 31;
constexpr uint8_t SpinnerRow = 9;
constexpr uint8_t NoticeColumn = 34;  // where the "Found! Now Inserting Code" notice goes
constexpr uint16_t InsertionPause = 1500;

constexpr TextPattern RcPattern = TextPatternOf(ShortFrom("CASE \"RC\""));
constexpr TextPattern TriggerPattern = TextPatternOf(ShortFrom("rpr$ = \"\""));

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
    TextWrite(output, piece.Data, piece.Length);
    // A failed read or write stops the run here rather than after the rest of a long line.
    RuntimeErrorCheck();
    if (rc != nullptr) {
      ContainsTextFeed(*rc, RcPattern, piece.Data, piece.Length, piece.LineComplete);
    }
    if (trigger != nullptr) {
      ContainsTextFeed(*trigger, TriggerPattern, piece.Data, piece.Length, piece.LineComplete);
    }
    if (piece.LineComplete) break;
  }
  TextWriteLineEnd(output);
}

// The block's lines stand next in the input, as a source patched before has them. Decided on
// the bytes ahead without reading a line; a read that fails here counts as no block, and fails
// again where the copy reads on.
bool BlockStandsNext() {
  const size_t span = BlockLookSpan();
  TextFile& input = PatchDriver.InputFile;
  const TextAhead buffered = TextLookAhead(input, 0);
  BlockLook look = LookForBlock(buffered.Data, buffered.Length, buffered.ToTheEnd);
  if (look.Answer == BlockAnswer::Undecided) {
    const TextAhead ahead = TextLookAhead(input, span);
    look = LookForBlock(ahead.Data, ahead.Length, ahead.ToTheEnd);
  }
  if (look.Answer != BlockAnswer::Stands) return false;
  // Copied untested: they are the block's own bytes, so the block is written for them.
  TextSkip(input, look.Length);
  WriteCommandBlock(PatchDriver.OutputFile);
  return true;
}

// Nothing was inserted: the notice goes and the spinner stands again, in white, as before it.
void KeepStandingBlock() {
  ++PatchDriver.BlocksKept;
  ConsoleGotoXY(NoticeColumn, SpinnerRow);
  PipeWrite("                             |W");
  ConsoleGotoXY(SpinnerColumn, SpinnerRow);
  ConsoleWriteChar(SpinnerChars[(PatchDriver.SpinnerIndex + 2) % 4]);
}

void Insert() {
  ConsoleGotoXY(SpinnerColumn, SpinnerRow);
  PipeWriteLn("|W!");
  ConsoleGotoXY(NoticeColumn, SpinnerRow);
  PipeWriteLn(" |WF|Go|gund! |WN|Go|gw |WI|Gn|gserting |WC|Go|gde");
  // The line after the trigger line goes over untested; the block follows it.
  CopyLine(nullptr, nullptr);
  if (BlockStandsNext()) {
    KeepStandingBlock();
    return;
  }
  ++PatchDriver.Insertions;
  WriteCommandBlock(PatchDriver.OutputFile);
  // A write that failed in the block is reported now, not after the pause.
  RuntimeErrorCheck();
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
  if (rc.Found) PatchDriver.RcSeen = true;
  if (trigger.Found && PatchDriver.RcSeen) Insert();
}

void CopyLoop() {
  TextFile& input = PatchDriver.InputFile;
  // The loop's body runs at least once; the end-of-file test comes after each line. Between
  // tested lines, the buffered lines that can neither arm nor trigger go over as a run, with one
  // spinner step drawn for all of them: the spinner always draws into the same cell and a
  // terminal shows at most about 60 frames a second, so the screen is the same; Ctrl-C is still
  // seen at the next console write or file operation. A run only starts after the end-of-file
  // test found more to come, so its bytes are buffered already.
  for (;;) {
    CopyTestedLine();
    if (TextEof(input)) return;
    const TextPattern& lookedFor = PatchDriver.RcSeen ? TriggerPattern : RcPattern;
    const size_t run = CopyLinesBeforePattern(input, PatchDriver.OutputFile, lookedFor);
    if (run == 0) continue;
    StepSpinner(run);
    if (TextEof(input)) return;
  }
}

// Where the screen alone would leave a user guessing, a line on standard error says why. DOS has
// no such stream apart from the screen, and carries none of these texts.
void NoteNotFound(uint16_t failure) {
  if constexpr (ProcessHasErrorStream) {
    ProcessNoteAdd("VBBS.BAS - Not Found! in ");
    const char* directory = ProcessCurrentDirectory();
    ProcessNoteAdd(directory[0] != '\0' ? directory : "the current directory");
    ProcessNoteAdd(": ");
    const DosErrorWords words = DosErrorInWords(failure);
    ProcessNoteAdd(words.Happened);
    ProcessNoteAdd("; ");
    ProcessNoteAdd(failure == DosFileNotFound || words.Remedy[0] == '\0'
                       ? "start rzpatch in the directory that holds VBBS.BAS"
                       : words.Remedy);
    ProcessNoteAdd(".");
  }
}

void NoteInsertions() {
  if constexpr (ProcessHasErrorStream) {
    if (PatchDriver.Insertions > 0 && PatchDriver.BlocksKept == 0) return;
    if (PatchDriver.BlocksKept == 0) {
      ProcessNoteAdd(
          "no trigger line was found, so nothing was inserted: VBBS.QV is a plain copy of "
          "VBBS.BAS.");
    } else if (PatchDriver.Insertions == 0) {
      ProcessNoteAdd(
          "VBBS.BAS is patched already: the block stands where it goes, so nothing was "
          "inserted and VBBS.QV is a plain copy of VBBS.BAS.");
    } else {
      ProcessNoteAdd(
          "the block stood already after some trigger lines of VBBS.BAS and was inserted only "
          "where it was missing.");
    }
  }
}

}  // namespace

void PatchDriverRun() {
  PatchDriver.SpinnerIndex = 1;
  ConsoleClearScreen();
  ShowHeader();

  if (!TextOpenRead(PatchDriver.InputFile, InputName)) {
    PipeWriteLn("|WN|Ro|rt |WF|Ro|rund!");
    NoteNotFound(PatchDriver.InputFile.OpenFailure);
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
  NoteInsertions();
  ConsoleGotoXY(1, 15);
  ProcessEnd(0);
}
