// rzpatch on real files: the exact bytes of VBBS.QV for a table of sources.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/program/rzpatch_run.h"
#ifdef _WIN32
#include <windows.h>

#include "tests/support/windows_start.h"
#endif

namespace {

using rztest::Block;

// Rc arms the search and Trigger sets it off: in the table the block goes in after the line that
// follows a trigger, and a trigger with no arming line above it changes nothing. Arming lasts,
// since the TwoTriggers case has one Rc and gets two blocks.
const std::string Rc = "  CASE \"RC\"";
const std::string Trigger = "    rpr$ = \"\"";

// Ends the last line with CR LF too. A case that needs a file without a final line end, or with
// other line ends, adds its raw bytes after the call.
std::string Crlf(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

struct Fixture {
  // Also the test's name, through the generator given to INSTANTIATE_TEST_SUITE_P, so it must be
  // unique and hold only letters, digits and underscores, or googletest refuses it.
  std::string Name;
  std::string Input;
  // QvBytes turns these into the bytes to compare. An input that ends right after a trigger is
  // expected to get an empty line before the block, and an empty input one empty line.
  std::vector<std::string> Expected;  // lines of VBBS.QV, Block where the block goes
  std::string OldQv;                  // VBBS.QV before the run, when not empty
};

// googletest finds this by the argument's type. Without it a failure would dump the struct's raw
// bytes, which say nothing about the case.
void PrintTo(const Fixture& f, std::ostream* os) {
  *os << f.Name;
}

std::vector<std::string> SampleLines() {
  const std::string bytes = rztest::ReadBytes(RZ_SOURCE_DIR "/examples/VBBS.BAS");
  std::vector<std::string> lines;
  size_t from = 0;
  // Cuts at CR LF alone and drops whatever stands after the last one: "a\r\n\r\nb" gives "a" and
  // "", but not "b".
  for (size_t end; (end = bytes.find("\r\n", from)) != std::string::npos; from = end + 2) {
    lines.push_back(bytes.substr(from, end - from));
  }
  return lines;
}

// The example board: its one trigger is the rpr$ = "" of the CASE "RC" branch.
Fixture SampleBoard() {
  const std::string input = rztest::ReadBytes(RZ_SOURCE_DIR "/examples/VBBS.BAS");
  std::vector<std::string> lines = SampleLines();
  // Whole lines are compared here, and the trigger is looked for only from the Rc line on, because
  // the same text higher up would not be armed.
  size_t rc = 0;
  while (rc < lines.size() && lines[rc] != Rc) ++rc;
  size_t trigger = rc;
  while (trigger < lines.size() && lines[trigger] != Trigger) ++trigger;
  // Also true when either search ran off the end. The insertion below needs a line after the
  // trigger, so without one the message stands as the only expected line.
  if (trigger + 1 >= lines.size()) return {"SampleBoard", input, {"sample has no trigger"}, ""};
  // Two past the trigger leaves the following line in front of the block: with the trigger at
  // index 5 and its next line at 6, Block becomes element 7. When that next line is the last, this
  // is end(), which insert accepts.
  lines.insert(lines.begin() + static_cast<long>(trigger) + 2, Block);
  return {"SampleBoard", input, lines, ""};
}

// A line far past 255 characters, both patterns in it after the DOS limit.
Fixture LongLine() {
  // CASE "RC" takes characters 0 to 8, the 300 x follow, and rpr$ starts at 313, behind the four
  // blanks of Trigger. A program that looked at only the first 255 characters would arm but miss
  // the trigger. The line after this one still comes before the block.
  const std::string longLine = "CASE \"RC\"" + std::string(300, 'x') + Trigger;
  return {"LongLineTestedWhole",
          Crlf({"first", longLine, "next", "last"}),
          {"first", longLine, "next", Block, "last"},
          ""};
}

// 1 MiB in one line, the trigger across the 128 KiB mark of the file.
Fixture MegabyteLine() {
  const std::string head = Crlf({Rc});
  // head is 13 bytes (11 of Rc and CR LF), so there are 131055 a's and rpr$ starts at file offset
  // 131068. Its four characters end exactly at the 131072 mark and the rest of the pattern comes
  // after it, so a search that forgot its state between two buffers would miss it.
  std::string big(131072 - head.size() - 4, 'a');
  big += "rpr$ = \"\"";
  // Fills the line up to exactly 1 MiB, not counting head or the line end.
  big += std::string((1u << 20) - big.size(), 'b');
  return {
      "MegabyteLineKeptWhole", head + big + "\r\nnext\r\nend", {Rc, big, "next", Block, "end"}, ""};
}

// A source patched before holds the block where it goes; the block's own lines, the rpr$ = ""
// among them, are copied untested.
std::string Patched(const std::vector<std::string>& before, const std::vector<std::string>& after) {
  // To be recognised, the block must come right after the line that follows the trigger, so before
  // has to end with that line. BlockOneLineLaterIsInserted passes one line more on purpose.
  return Crlf(before) + rztest::BlockBytes() + Crlf(after);
}

// The block's lines with line end and last line changed as given.
std::string BlockWith(const std::string& lineEnd, const std::string& lastLine) {
  std::string bytes;
  for (int i = 0; i < CommandBlockLineCount; ++i) {
    const CommandBlockLine& line = CommandBlockLines[i];
    // lastLine takes the place of the final line only, while lineEnd goes after every line, the
    // final one included. BlockWith("\r\n", "REM changed") thus differs from the real block in one
    // line.
    bytes += i + 1 < CommandBlockLineCount ? std::string(line.Text, line.Length) : lastLine;
    bytes += lineEnd;
  }
  return bytes;
}

// Given to BlockWith, this keeps the text of the block as it is, so that only the line ends
// differ.
std::string LastBlockLine() {
  const CommandBlockLine& last = CommandBlockLines[CommandBlockLineCount - 1];
  return std::string(last.Text, last.Length);
}

// The block's lines from .. to, as lines of VBBS.QV.
std::vector<std::string> BlockLines(int from, int to) {
  // Indexes count from 0 and to is left out; neither is checked against CommandBlockLineCount. The
  // table splits the block at 33 because its own rpr$ = "" has index 31 and the line after it 32,
  // so a second block is expected after the first 33 lines.
  std::vector<std::string> lines;
  for (int i = from; i < to; ++i)
    lines.emplace_back(CommandBlockLines[i].Text, CommandBlockLines[i].Length);
  return lines;
}

// Joins literal lines and the vectors from BlockLines, which cannot stand side by side in one
// braced list of strings.
std::vector<std::string> Lines(const std::vector<std::vector<std::string>>& parts) {
  std::vector<std::string> lines;
  for (const std::vector<std::string>& part : parts)
    lines.insert(lines.end(), part.begin(), part.end());
  return lines;
}

// The example board patched once: a second run copies it unchanged.
Fixture SamplePatchedBefore() {
  const Fixture first = SampleBoard();
  // The expected output of the first run is the input of the second. The expected lines are cut
  // from these same bytes, so a block inserted again would show as a difference.
  const std::string patched = rztest::QvBytes(first.Expected);
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t end; (end = patched.find("\r\n", from)) != std::string::npos; from = end + 2) {
    lines.push_back(patched.substr(from, end - from));
  }
  return {"SamplePatchedBeforeIsCopied", patched, lines, ""};
}

// The block across the 128 KiB mark of the file: it is looked for past the buffer's end.
Fixture PatchedAcrossTheBuffer() {
  const std::string head = Crlf({Rc, Trigger, "next"});
  // head is 34 bytes, so head and filler end at 130072. The line end and the second trigger with
  // its next line add 23, and the block starts at 130095, 977 bytes before the 131072 mark. The
  // first trigger has no block behind it and must get one, so a single run both inserts and
  // copies.
  const std::string filler(131072 - head.size() - 1000, 'f');
  return {"PatchedAcrossTheBufferIsCopied",
          head + filler + "\r\n" + Crlf({Trigger, "next"}) + rztest::BlockBytes() + "end\r\n",
          {Rc, Trigger, "next", Block, filler, Trigger, "next", Block, "end"},
          ""};
}

// The quirk cases fix how a pattern is matched: a character that breaks a partial match is not
// tried as a new beginning. In rrpr$ the second r breaks the match begun by the first, and the p
// after it starts nothing, so the trigger is missed; in xrpr$ the x breaks nothing and the r
// starts the match. CR, LF and CR LF each end one line, while LF CR ends two. Ctrl-Z ends the
// input, and what follows it is neither copied nor tested.
std::vector<Fixture> Fixtures() {
  return {
      SamplePatchedBefore(),
      PatchedAcrossTheBuffer(),
      {"PatchedTwoTriggersAreCopied",
       Patched({Rc, Trigger, "after one"}, {"x", Trigger, "after two"}) + rztest::BlockBytes(),
       {Rc, Trigger, "after one", Block, "x", Trigger, "after two", Block},
       ""},
      {"PatchedWithLineFeedsGetsCrLf",
       Crlf({Rc, Trigger, "next"}) + BlockWith("\n", LastBlockLine()) + "end",
       {Rc, Trigger, "next", Block, "end"},
       ""},
      {"PatchedBlockEndingTheFileWithoutLineEnd",
       Crlf({Rc, Trigger, "next"}) +
           rztest::BlockBytes().substr(0, rztest::BlockBytes().size() - 2),
       {Rc, Trigger, "next", Block},
       ""},
      {"PatchedBlockEndingAtCtrlZ",
       Crlf({Rc, Trigger, "next"}) +
           rztest::BlockBytes().substr(0, rztest::BlockBytes().size() - 2) + "\x1A" +
           Crlf({Trigger, "x"}),
       {Rc, Trigger, "next", Block},
       ""},
      // Anything but the block right there is a source without it: the block goes in, and the
      // lines that stand there are copied and tested as before (the block's rpr$ = "" included).
      {"BlockWithOtherLastLineIsInserted",
       Crlf({Rc, Trigger, "next"}) + BlockWith("\r\n", "REM changed"),
       Lines({{Rc, Trigger, "next", Block},
              BlockLines(0, 33),
              {Block},
              BlockLines(33, 39),
              {"REM changed"}}),
       ""},
      {"BlockOneLineLaterIsInserted", Patched({Rc, Trigger, "next", "one more"}, {"end"}),
       Lines({{Rc, Trigger, "next", Block, "one more"},
              BlockLines(0, 33),
              {Block},
              BlockLines(33, 40),
              {"end"}}),
       ""},
      {"BlockCutShortIsInserted", Crlf({Rc, Trigger, "next"}) + Crlf(BlockLines(0, 10)),
       Lines({{Rc, Trigger, "next", Block}, BlockLines(0, 10)}), ""},
      SampleBoard(),
      {"TwoTriggers",
       Crlf({Rc, Trigger, "after one", "x", Trigger, "after two", "end"}),
       {Rc, Trigger, "after one", Block, "x", Trigger, "after two", Block, "end"},
       ""},
      {"TriggerOnLastLine", Crlf({Rc, "x", Trigger}), {Rc, "x", Trigger, "", Block}, ""},
      {"TriggerOnLastLineWithoutLineEnd", Rc + "\r\n" + Trigger, {Rc, Trigger, "", Block}, ""},
      {"BothPatternsOnOneLine",
       Crlf({"CASE \"RC\": rpr$ = \"\"", "next", "end"}),
       {"CASE \"RC\": rpr$ = \"\"", "next", Block, "end"},
       ""},
      {"LineAfterTriggerIsNotTested",
       Crlf({Rc, Trigger, Trigger, "end"}),
       {Rc, Trigger, Trigger, Block, "end"},
       ""},
      {"NoArmingNoInsertion",
       Crlf({Trigger, "  CASE  \"RC\"", "  CASE \"RCX\"", Trigger, "next", "end"}),
       {Trigger, "  CASE  \"RC\"", "  CASE \"RCX\"", Trigger, "next", "end"},
       ""},
      {"LowerCasePatterns",
       Crlf({"  case \"rc\"", "    RPR$ = \"\"", "next", "end"}),
       {"  case \"rc\"", "    RPR$ = \"\"", "next", Block, "end"},
       ""},
      {"TriggerWithoutBlanksIsNoTrigger",
       Crlf({Rc, "    rpr$=\"\"", "end"}),
       {Rc, "    rpr$=\"\"", "end"},
       ""},
      {"RestartQuirksMissOccurrences",
       Crlf({"  CCASE \"RC\"", Trigger, Rc, "    rrpr$ = \"\"", "end"}),
       {"  CCASE \"RC\"", Trigger, Rc, "    rrpr$ = \"\"", "end"},
       ""},
      {"RestartQuirkAfterX",
       Crlf({Rc, "    xrpr$ = \"\"", "next", "end"}),
       {Rc, "    xrpr$ = \"\"", "next", Block, "end"},
       ""},
      {"CarriageReturnsOnly",
       Rc + "\r" + Trigger + "\rnext\rend",
       {Rc, Trigger, "next", Block, "end"},
       ""},
      {"LineFeedsOnly",
       Rc + "\n" + Trigger + "\nnext\n\nend\n",
       {Rc, Trigger, "next", Block, "", "end"},
       ""},
      {"MixedLineEnds", "a\r\n\nb\r\rc\n\rd", {"a", "", "b", "", "c", "", "d"}, ""},
      {"CtrlZInTheMiddle",
       Crlf({"one", "two"}) + "three\x1A" + Crlf({Rc, Trigger, "x", "y"}),
       {"one", "two", "three"},
       ""},
      {"CtrlZRightAfterTrigger",
       Crlf({Rc, Trigger}) + "\x1A" + Crlf({"x", "y"}),
       {Rc, Trigger, "", Block},
       ""},
      {"CtrlZAtTheStart", "\x1A" + Crlf({Rc, Trigger, "x"}), {""}, ""},
      {"EmptyFile", "", {""}, ""},
      {"ControlBytesCopied",
       Crlf({std::string("a\0b\tc\x1B[0m\x7F\xFF", 11)}),
       {std::string("a\0b\tc\x1B[0m\x7F\xFF", 11)},
       ""},
      {"ExistingQvIsRewritten",
       Crlf({"short", "lines"}),
       {"short", "lines"},
       std::string(50000, 'q') + "\r\n"},
      LongLine(),
      MegabyteLine(),
  };
}

class RzpatchFiles : public testing::TestWithParam<Fixture> {};

TEST_P(RzpatchFiles, WritesExactlyTheExpectedVbbsQv) {
  const Fixture& f = GetParam();
  rztest::ScratchDir dir;
  rztest::WriteBytes(dir / "VBBS.BAS", f.Input);
  // An empty OldQv means that no VBBS.QV exists before the run, not that an empty one does. The
  // 50000 byte one is longer than its new contents, so a tail left from it would show.
  if (!f.OldQv.empty()) rztest::WriteBytes(dir / "VBBS.QV", f.OldQv);

  const rztest::RunResult run = rztest::RunRzpatch(dir.path());

  EXPECT_TRUE(run.Exited(0)) << "status " << run.Status << "\n" << run.Screen;
  const std::string written = rztest::ReadBytes(dir / "VBBS.QV");
  const std::string expected = rztest::QvBytes(f.Expected);
  EXPECT_EQ(written.size(), expected.size());
  // A failed EXPECT_EQ prints both strings, which is of no use for a file of 1 MiB; from 20000
  // bytes on only the fact is reported, beside the two sizes above.
  if (expected.size() < 20000) {
    EXPECT_EQ(written, expected);
  } else {
    EXPECT_TRUE(written == expected) << "large VBBS.QV differs";
  }
  EXPECT_TRUE(rztest::ReadBytes(dir / "VBBS.BAS") == f.Input) << "VBBS.BAS changed";
}

// Fixtures() runs while the tests are being registered, before a test body starts, so the
// functions that build it cannot report a problem with an assertion.
INSTANTIATE_TEST_SUITE_P(Sources, RzpatchFiles, testing::ValuesIn(Fixtures()),
                         [](const testing::TestParamInfo<Fixture>& param) {
                           return param.param.Name;
                         });

// A question on the command line is answered on stdout, and no file of the board is touched:
// not the user's own VBBS.QV, not VBBS.BAS, no temporary. Every other word is ignored.
struct Request {
  // An unknown word before a request does not hide it, and --version followed by --help is
  // expected to give the version alone.
  std::vector<std::string> Arguments;
  std::string FirstLine;  // of stdout; "" for a run
};

// This suite has no name generator, so its tests are only numbered; the words printed here tell
// which request failed.
void PrintTo(const Request& r, std::ostream* os) {
  for (const std::string& word : r.Arguments) *os << word << ' ';
}

#ifdef _WIN32
// Answers are compared byte for byte, so the host's line end is part of the expected text.
const std::string LineEnd = "\r\n";
#else
const std::string LineEnd = "\n";
#endif
const std::string Usage = "Usage: rzpatch [--help | --version]";
const std::string Version = "rzpatch " RZ_VERSION;

std::vector<Request> Requests() {
  // The near misses (other case, one dash, an extra letter, no dash) must each lead to an ordinary
  // run, so a request counts only as a whole word in its exact case.
  std::vector<Request> requests = {
      {{"--help"}, Usage},
      {{"-h"}, Usage},
      {{"--version"}, Version},
      {{"batch-word", "--version"}, Version},
      {{"--version", "--help"}, Version},
      {{"--HELP"}, ""},
      {{"-help"}, ""},
      {{"--versions"}, ""},
      {{"help"}, ""},
      {{"-H"}, ""},
  };
#ifdef _WIN32
  requests.push_back({{"/?"}, Usage});
#else
  // A path on Linux, not a request.
  requests.push_back({{"/?"}, ""});
#endif
  return requests;
}

class RzpatchRequests : public testing::TestWithParam<Request> {};

TEST_P(RzpatchRequests, AnswerTouchesNoFileOtherWordsAreIgnored) {
  const Request& r = GetParam();
  rztest::ScratchDir dir;
  const Fixture sample = SampleBoard();
  // Differs from what a run writes, so the file itself shows whether a run took place.
  const std::string edited = "the user's own VBBS.QV, edited by hand\r\n";
  rztest::WriteBytes(dir / "VBBS.BAS", sample.Input);
  rztest::WriteBytes(dir / "VBBS.QV", edited);

  const rztest::RunResult run = rztest::RunRzpatchWith(dir.path(), r.Arguments);

  EXPECT_TRUE(run.Exited(0)) << "status " << run.Status;
  EXPECT_TRUE(rztest::ReadBytes(dir / "VBBS.BAS") == sample.Input) << "VBBS.BAS changed";
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
    ++entries;
  // The two are VBBS.BAS and VBBS.QV, which were there before; the count holds for answers and for
  // ordinary runs alike.
  EXPECT_EQ(entries, 2u) << "a file left or taken away";
  // The word was ignored, so an ordinary run must have patched the board; the checks of the answer
  // below do not apply to it.
  if (r.FirstLine.empty()) {
    EXPECT_TRUE(rztest::ReadBytes(dir / "VBBS.QV") == rztest::QvBytes(sample.Expected))
        << "the run did not replace VBBS.QV";
    return;
  }
  EXPECT_EQ(rztest::ReadBytes(dir / "VBBS.QV"), edited);
  EXPECT_EQ(run.Errors, "");
  // substr stops at the end of a shorter output, so a missing answer fails the comparison instead
  // of throwing.
  EXPECT_EQ(run.Screen.substr(0, r.FirstLine.size() + LineEnd.size()), r.FirstLine + LineEnd);
  if (r.FirstLine == Version) {
    EXPECT_EQ(run.Screen, Version + LineEnd);
  } else {
    // Every request of the host is named, each line in the host's line end, none past 79.
    for (const char* word : {"--help", "-h", "--version", "/?"}) {
#ifndef _WIN32
      if (std::string(word) == "/?") continue;
#endif
      EXPECT_NE(run.Screen.find(word), std::string::npos) << word << " not in " << run.Screen;
    }
    size_t from = 0;
    for (size_t end; (end = run.Screen.find(LineEnd, from)) != std::string::npos;
         from = end + LineEnd.size()) {
      EXPECT_LT(end - from, 80u) << run.Screen.substr(from, end - from);
      // On Linux this finds a CR before the LF; on Windows it finds a doubled one, since in
      // "\r\r\n" the line end starts at the second CR and the first stays in the line.
      EXPECT_EQ(run.Screen.substr(from, end - from).find('\r'), std::string::npos);
    }
    // from stands just behind the last line end found. For "ab\ncd" it is 3 while the size is 5,
    // so an unfinished last line fails here.
    EXPECT_EQ(from, run.Screen.size()) << "the last line has no line end";
  }
}

INSTANTIATE_TEST_SUITE_P(Words, RzpatchRequests, testing::ValuesIn(Requests()));

#ifdef _WIN32
// Standard output or error that is VBBS.BAS itself, opened for appending as cmd's >> VBBS.BAS
// opens it (the same volume and file index): it gets nothing, the other stream says so, and the
// run ends with 005 before VBBS.QV is touched.
TEST(RzpatchOutputIntoTheSource, GetsNothingAndVbbsQvStays) {
  const std::string sample = rztest::ReadBytes(RZ_SOURCE_DIR "/examples/VBBS.BAS");
  const std::string oldQv = "an earlier, good VBBS.QV\r\n";
  for (const bool intoErrors : {false, true}) {
    SCOPED_TRACE(intoErrors ? "stderr" : "stdout");
    const rztest::ScratchDir dir;
    const rztest::ScratchDir elsewhere;
    rztest::WriteBytes(dir / "VBBS.BAS", sample);
    rztest::WriteBytes(dir / "VBBS.QV", oldQv);
    // TRUE makes the handles inheritable; without it the child could not use them as its standard
    // streams.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // Everything is shared because these handles stay open in the child while it opens the same
    // VBBS.BAS; a narrower mode could make that open fail with a sharing violation and hide the
    // case under test.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // FILE_APPEND_DATA without the right to write elsewhere sends each write to the end of the
    // file, so a stray message would lengthen VBBS.BAS and the comparison below would see it.
    HANDLE source = CreateFileW((dir / "VBBS.BAS").c_str(), FILE_APPEND_DATA, share, &inherit,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE other = CreateFileW((elsewhere / "other").c_str(), GENERIC_WRITE, share, &inherit,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE in = CreateFileW(L"NUL", GENERIC_READ, share, &inherit, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(source, INVALID_HANDLE_VALUE) << GetLastError();
    ASSERT_NE(other, INVALID_HANDLE_VALUE) << GetLastError();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    // The loop swaps the two streams, so that each is once the source file and once the one that
    // must carry the report.
    startup.hStdOutput = intoErrors ? other : source;
    startup.hStdError = intoErrors ? source : other;
    const std::wstring program = std::filesystem::path(RZPATCH_BIN).wstring();
    PROCESS_INFORMATION process{};
    DWORD startError = 0;
    const bool started = rztest::StartWindowsChild(
        program, L"\"" + program + L"\"", dir.path().c_str(), startup, process, startError);
    // Closed before the assertion, which leaves the test when it fails. The child has inherited
    // handles of its own and does not need these.
    rztest::CloseAll({source, other, in});
    ASSERT_TRUE(started) << startError;
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, rztest::RunTimeoutMs);
    DWORD code = 0;
    // If the wait timed out, the process is still running and this gives STILL_ACTIVE (259), so a
    // hung run fails the check for 5.
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    EXPECT_EQ(code, 5u);
    EXPECT_TRUE(rztest::ReadBytes(dir / "VBBS.BAS") == sample) << "VBBS.BAS changed";
    EXPECT_EQ(rztest::ReadBytes(dir / "VBBS.QV"), oldQv);
    const std::string told = rztest::ReadBytes(elsewhere / "other");
    // The screen says it as ever; stderr, when it is the other stream, in words.
    EXPECT_NE(told.find(intoErrors ? "Runtime error 005 at writing stderr to VBBS.BAS.\r\n"
                                   : "Runtime error 005 at writing stdout to VBBS.BAS: access is "
                                     "denied; no file was changed;"),
              std::string::npos)
        << told;
  }
}
#endif

}  // namespace
