// The run of rzpatch. Lines are streamed from VBBS.BAS to VBBS.QV piece by piece, so a line of
// any length is copied and tested whole in the files' fixed buffers; the line as one short
// string (the DOS tool's CurrentLine) is therefore not kept.
#include "patcher/patch_driver.h"

#include "door/pipe_writer.h"
#include "patcher/command_block.h"
#include "patcher/contains_text.h"
#include "platform/console.h"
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

constexpr ShortText ShortConstant(const char* literal) {
  ShortText text;
  while (*literal != '\0' && text.length < 255) {
    text.chars[text.length++] = static_cast<unsigned char>(*literal++);
  }
  return text;
}

constexpr ShortText RcPattern = ShortConstant("CASE \"RC\"");
constexpr ShortText TriggerPattern = ShortConstant("rpr$ = \"\"");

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

// Copies one line of the input, whole, and tests it on the way when the matches are given.
void CopyLine(TextMatch* rc, TextMatch* trigger) {
  TextFile& input = PatchDriver.InputFile;
  TextFile& output = PatchDriver.OutputFile;
  for (;;) {
    const TextPiece piece = TextReadPiece(input);
    TextWrite(output, piece.data, piece.length);
    // A failed read or write stops the run here rather than after the rest of a long line.
    RuntimeErrorCheck();
    if (rc != nullptr) ContainsTextFeed(*rc, RcPattern, piece.data, piece.length);
    if (trigger != nullptr) ContainsTextFeed(*trigger, TriggerPattern, piece.data, piece.length);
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

void CopyLoop() {
  do {
    ConsoleGotoXY(SpinnerColumn, SpinnerRow);
    ConsoleWriteChar(SpinnerChars[PatchDriver.SpinnerIndex - 1]);
    PatchDriver.SpinnerIndex = static_cast<int16_t>(PatchDriver.SpinnerIndex + 1);
    if (PatchDriver.SpinnerIndex > 4) PatchDriver.SpinnerIndex = 1;

    // Once armed, only the trigger pattern can change what happens.
    TextMatch rc;
    TextMatch trigger;
    CopyLine(PatchDriver.RcSeen ? nullptr : &rc, &trigger);
    if (rc.found) PatchDriver.RcSeen = true;
    if (trigger.found && PatchDriver.RcSeen) Insert();
  } while (!TextEof(PatchDriver.InputFile));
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
