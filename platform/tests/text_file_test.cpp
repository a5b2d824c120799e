// DOS text files on real files in a fresh directory per test: line rules, case-insensitive names,
// the DOS error numbers of real faults, the pending error, and no heap use while copying.
#include "platform/text_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/ctrl_break.h"
#include "platform/line_scan.h"
#include "platform/process.h"
#include "platform/runtime_error.h"
#include "tests/support/heap_count.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Exercises the text file layer on real files: the fixture gives each of its tests a fresh
// temporary directory, where raw bytes are written, read, peeked, skipped or copied and then
// compared with the expected lines, file bytes and pending error. These two files are global and
// shared by the tests, so the fixture resets them before and after each one. Cases that end the
// process run in a forked child, whose exit code and captured output carry the result back. A
// pending error stops further file operations, so a test clears it before it goes on.
TextFile InFile;
TextFile OutFile;

std::string Bytes(const TextPiece& piece) {
  return std::string(reinterpret_cast<const char*>(piece.data), piece.length);
}

std::string Bytes(const TextBuffered& buffered) {
  return std::string(reinterpret_cast<const char*>(buffered.data), buffered.length);
}

// The pointer refers to the argument's own bytes and is valid only while that string lives. For a
// literal, as in Data("line"), the temporary lasts to the end of the full expression, which covers
// the call it is passed to.
const unsigned char* Data(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// Returns void because a failing ASSERT leaves the function with a plain return. The stream is
// closed on the way out, so the bytes are in the file before the caller opens it.
void WriteFileBytes(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << name;
}

// A missing file reads as an empty string, the same as an empty one; where absence matters the
// tests ask FileSize instead.
std::string ReadFileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives -1 when the name leads to no file and 0 for an empty one. It counts only bytes already
// handed to the host, which is how the tests tell written output from output still in the buffer.
off_t FileSize(const std::string& name) {
  struct stat status {};
  return stat(name.c_str(), &status) == 0 ? status.st_size : -1;
}

std::vector<std::string> DirectoryNames() {
  std::vector<std::string> names;
  DIR* directory = opendir(".");
  while (dirent* entry = readdir(directory)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(directory);
  // readdir promises no order. Sorting by bytes puts capitals first, so "VBBS.QV" comes before
  // "vbbs.qv", and the expected lists must be written in that order.
  std::sort(names.begin(), names.end());
  return names;
}

// One whole line, and how many pieces it came in.
std::string ReadLine(TextFile& file, int* pieces = nullptr) {
  std::string line;
  int count = 0;
  for (;;) {
    TextPiece piece = TextReadPiece(file);
    ++count;
    EXPECT_LE(piece.length, TextFileBufferSize);
    // The bytes are copied before the next read, because a piece points into the file's own buffer
    // and a refill overwrites it.
    line += Bytes(piece);
    if (piece.lineComplete) break;
  }
  if (pieces != nullptr) *pieces = count;
  return line;
}

// Lines the way the patch driver reads them: the end-of-file test after each line.
std::vector<std::string> ReadAllLines(TextFile& file) {
  std::vector<std::string> lines;
  // The end is tested after the read, so an empty file still gives one empty line, as the first
  // row of LineCases expects.
  do {
    lines.push_back(ReadLine(file));
  } while (!TextEof(file));
  return lines;
}

// Copies the way the patch driver does, piece by piece.
void CopyLines(TextFile& from, TextFile& to) {
  do {
    for (;;) {
      TextPiece piece = TextReadPiece(from);
      TextWrite(to, piece.data, piece.length);
      if (piece.lineComplete) break;
    }
    // Each complete line gets a line end, even a last line that had none in the input:
    // "one\r\ntwo" is copied as "one\r\ntwo\r\n".
    TextWriteLineEnd(to);
  } while (!TextEof(from));
}

// Closes the host descriptor directly and puts the fields back to those of a closed file.
// TextClose cannot do this job: it does nothing while an error is pending, and otherwise it would
// first write out what is buffered. The buffer's bytes may stay, since start and end at 0 mark it
// as empty.
void ForgetFile(TextFile& file) {
  if (file.descriptor >= 0) close(file.descriptor);
  file.descriptor = -1;
  file.writing = false;
  file.skipLineFeed = false;
  file.atPhysicalEnd = false;
  file.name = "";
  file.start = 0;
  file.end = 0;
}

// Installed as ClockWait by the fixture, so a wait through it returns at once; nothing is counted.
void CountWait(uint16_t) {}

// Runs body in a child process with stdout in the file "child.out"; returns the wait status.
int RunChild(const std::function<void()>& body) {
  // Empties the stdio buffers before the fork; otherwise the child would inherit unwritten output
  // and could print it a second time.
  fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    int out = open("child.out", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(out, STDOUT_FILENO);
    close(out);
    body();
    // Reached only if body returns instead of ending the process itself, so an exit code of 100
    // tells a test that the expected end did not come. _exit also keeps the child from running the
    // parent's exit handlers.
    _exit(100);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

// Runs body in a child on the real platform, then the pending-error check and the normal end.
struct Outcome {
  // Stays -1 when the child was killed by a signal; an exit code from WEXITSTATUS lies between 0
  // and 255 and cannot be mistaken for it.
  int exitCode = -1;
  std::string output;
};

// Turns the ways a child can end into one result: an error left pending by body is reported by
// RuntimeErrorCheck and becomes the exit code, a body without error ends with 0, and a body that
// calls _exit chooses its own code. The output is read only after the child has been waited for.
Outcome RunReported(const std::function<void()>& body) {
  int status = RunChild([&] {
    setenv("TERM", "dumb", 1);
    PlatformStartup();
    body();
    RuntimeErrorCheck();
    ProcessEnd(0);
  });
  Outcome outcome;
  if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
  outcome.output = ReadFileBytes("child.out");
  return outcome;
}

std::string ReportLine(int code, const char* place) {
  // Three digits and the final null: code 5 is printed as "005", which gives "Runtime error 005 at
  // creating VBBS.QV." for the place "creating VBBS.QV".
  char digits[4];
  snprintf(digits, sizeof digits, "%03d", code);
  return std::string("Runtime error ") + digits + " at " + place + ".";
}

class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/text_file_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
    ASSERT_EQ(getcwd(previous_, sizeof previous_), previous_);
    ASSERT_EQ(chdir(directory_.c_str()), 0);
    // An error left pending would stop every file operation of the test about to run.
    RuntimeErrorClear();
    ClockWait = CountWait;
    ForgetFile(InFile);
    ForgetFile(OutFile);
  }

  void TearDown() override {
    RuntimeErrorClear();
    ForgetFile(InFile);
    ForgetFile(OutFile);
    // Leaves the directory before it is deleted; in a deleted working directory the getcwd of the
    // next SetUp would fail.
    ASSERT_EQ(chdir(previous_), 0);
    std::string remove = "rm -rf '" + directory_ + "'";
    ASSERT_EQ(system(remove.c_str()), 0);
  }

  // Leaves VBBS.BAS in place after closing it, which lets a test read the same bytes a second time
  // in another way. The checks here are EXPECTs because ASSERT cannot be used in a function that
  // returns a value.
  std::vector<std::string> LinesOf(const std::string& bytes) {
    WriteFileBytes("VBBS.BAS", bytes);
    EXPECT_TRUE(TextOpenRead(InFile, "VBBS.BAS"));
    std::vector<std::string> lines = ReadAllLines(InFile);
    TextClose(InFile);
    return lines;
  }

  std::string CopyOf(const std::string& bytes) {
    WriteFileBytes("VBBS.BAS", bytes);
    EXPECT_TRUE(TextOpenRead(InFile, "VBBS.BAS"));
    TextCreate(OutFile, "VBBS.QV");
    CopyLines(InFile, OutFile);
    TextClose(InFile);
    // The copy is complete on disk only after this close, which sends out the last buffered bytes,
    // so the file is read back afterwards.
    TextClose(OutFile);
    EXPECT_FALSE(RuntimeErrorPending());
    return ReadFileBytes("VBBS.QV");
  }

  std::string directory_;
  char previous_[4096] = {};
};

struct LineCase {
  const char* title;
  // A std::string and not a C string, because a row may hold a zero byte inside its text.
  std::string input;
  std::vector<std::string> lines;
};

// Y fills the buffer exactly, so whatever follows it starts the next fill; X leaves room for one
// more byte. Both must stand above LineCases, whose rows use them, since the globals of one source
// file are initialized in the order of their definitions.
const std::string X = std::string(TextFileBufferSize - 1, 'x');
const std::string Y = std::string(TextFileBufferSize, 'y');

// Only a line feed directly after a carriage return belongs to it. In "one\n\rtwo" the line feed
// ends "one" and the carriage return then ends an empty line, so three lines come out. A line end
// at the very end of the file starts no further line: "\r\n" is one empty line, not two. A Ctrl-Z
// ends the text wherever it stands, and the bytes after it are not read.
const LineCase LineCases[] = {
    {"empty file", "", {""}},
    {"carriage returns", "one\rtwo\r", {"one", "two"}},
    {"carriage return line feed", "one\r\ntwo\r\n", {"one", "two"}},
    {"bare line feeds", "one\ntwo\n", {"one", "two"}},
    {"line feed then carriage return is two ends", "one\n\rtwo", {"one", "", "two"}},
    {"only one line feed belongs to a carriage return", "one\r\n\ntwo", {"one", "", "two"}},
    {"two carriage returns", "one\r\r\ntwo", {"one", "", "two"}},
    {"mixed ends", "a\rb\nc\r\nd\n\re", {"a", "b", "c", "d", "", "e"}},
    {"no final line end", "one\r\ntwo", {"one", "two"}},
    {"final carriage return alone", "one\r", {"one"}},
    {"one empty line", "\r\n", {""}},
    {"two empty lines", "\r\n\r\n", {"", ""}},
    {"bare line feed only", "\n", {""}},
    {"control bytes are text",
     std::string("a\tb\0c\x1B[m\x07\r\n", 10),
     {std::string("a\tb\0c\x1B[m\x07", 9)}},
    {"Ctrl-Z mid-line ends the text", "one\r\ntw\x1Ao\r\nthree\r\n", {"one", "tw"}},
    {"Ctrl-Z between lines", "one\r\ntwo\r\n\x1Athree\r\n", {"one", "two"}},
    {"Ctrl-Z after a carriage return's line feed", "one\r\n\x1A", {"one"}},
    {"Ctrl-Z at the start",
     "\x1A"
     "one\r\n",
     {""}},
    {"a line longer than 255 is whole",
     std::string(300, 'L') + "\r\nnext",
     {std::string(300, 'L'), "next"}},
    // The carriage return is the last byte of the first buffer fill, its line feed the first of
    // the next one.
    {"carriage return ends a fill", X + "\r\nnext\r\n", {X, "next"}},
    {"carriage return ends a fill, file ends with its line feed", X + "\r\n", {X}},
    {"carriage return ends a fill, another follows", X + "\r\rnext", {X, "", "next"}},
    {"carriage return ends a fill, Ctrl-Z follows its line feed", X + "\r\n\x1Anext", {X}},
    {"line fills the buffer exactly", Y + "\r\nnext", {Y, "next"}},
    {"line fills the buffer exactly, no line end", Y, {Y}},
};

TEST_F(TextFileTest, ReadsLinesByTheLineRules) {
  for (const LineCase& c : LineCases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(LinesOf(c.input), c.lines);
    EXPECT_FALSE(RuntimeErrorPending());
  }
}

TEST_F(TextFileTest, CopyWritesEveryLineWithCarriageReturnLineFeed) {
  for (const LineCase& c : LineCases) {
    SCOPED_TRACE(c.title);
    std::string expected;
    // Whatever ended a line in the input, the copy ends it with CR LF: "one\n\rtwo" becomes
    // "one\r\n\r\ntwo\r\n". Neither a Ctrl-Z nor the bytes behind it reach the output.
    for (const std::string& line : c.lines) expected += line + "\r\n";
    EXPECT_EQ(CopyOf(c.input), expected);
  }
}

TEST_F(TextFileTest, OneMebibyteLineIsReadAndWrittenWhole) {
  std::string line(1 << 20, ' ');
  // A fixed seed and unsigned arithmetic, which wraps by definition, give the same bytes on every
  // run.
  unsigned state = 12345;
  for (char& ch : line) {
    state = state * 1103515245u + 12345u;
    unsigned char byte = static_cast<unsigned char>(state >> 16);
    // CR, LF and Ctrl-Z would end the line or the text early, so they are replaced and the whole
    // mebibyte stays one line.
    if (byte == 0x0D || byte == 0x0A || byte == 0x1A) byte = '#';
    ch = static_cast<char>(byte);
  }
  WriteFileBytes("VBBS.BAS", line + "\r\nend");
  ASSERT_TRUE(TextOpenRead(InFile, "VBBS.BAS"));
  int pieces = 0;
  EXPECT_EQ(ReadLine(InFile, &pieces), line);
  // This holds while the buffer is no larger than 131072 bytes, since 1048576 / 131072 = 8; a much
  // larger buffer would need a longer line here.
  EXPECT_GE(pieces, 8);  // streamed through the buffer, not held whole
  EXPECT_EQ(ReadLine(InFile), "end");
  EXPECT_TRUE(TextEof(InFile));
  TextClose(InFile);

  EXPECT_EQ(CopyOf(line + "\r\nend"), line + "\r\nend\r\n");
}

TEST_F(TextFileTest, EndOfFileTestAndReadingPastTheEnd) {
  WriteFileBytes("VBBS.BAS", "one\r\n");
  ASSERT_TRUE(TextOpenRead(InFile, "VBBS.BAS"));
  EXPECT_FALSE(TextEof(InFile));
  EXPECT_EQ(ReadLine(InFile), "one");
  EXPECT_TRUE(TextEof(InFile));
  // Reading past the end is no error. It gives an empty piece that counts as complete each time,
  // so a loop waiting for lineComplete still ends.
  for (int i = 0; i < 3; ++i) {
    TextPiece piece = TextReadPiece(InFile);
    EXPECT_EQ(piece.length, 0u);
    EXPECT_TRUE(piece.lineComplete);
    EXPECT_TRUE(TextEof(InFile));
  }
  EXPECT_FALSE(RuntimeErrorPending());
}

TEST_F(TextFileTest, CtrlZIsNeverConsumed) {
  // The literal is split because a hex escape takes in every hex digit that follows: written in
  // one piece, "\x1Acd" would be a single escape too large for a char.
  WriteFileBytes("VBBS.BAS",
                 "ab\x1A"
                 "cd\r\n");
  ASSERT_TRUE(TextOpenRead(InFile, "VBBS.BAS"));
  EXPECT_FALSE(TextEof(InFile));
  EXPECT_EQ(ReadLine(InFile), "ab");
  // Each read stops in front of the Ctrl-Z without stepping over it, so "cd" is not reached
  // however often the file is read.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(TextEof(InFile));
    EXPECT_EQ(ReadLine(InFile), "");
  }
  EXPECT_FALSE(RuntimeErrorPending());
}

TEST_F(TextFileTest, EmptyFileIsAtItsEndAtOnce) {
  WriteFileBytes("VBBS.BAS", "");
  ASSERT_TRUE(TextOpenRead(InFile, "VBBS.BAS"));
  // Nothing has been read yet, so TextEof has to look into the file itself to find the end.
  EXPECT_TRUE(TextEof(InFile));
  EXPECT_EQ(ReadLine(InFile), "");
  EXPECT_TRUE(TextEof(InFile));
}

TEST_F(TextFileTest, PiecesPointIntoTheBufferAndEndAtItsEnd) {
  WriteFileBytes("VBBS.BAS", Y + "z\r\n");
  ASSERT_TRUE(TextOpenRead(InFile, "VBBS.BAS"));
  TextPiece first = TextReadPiece(InFile);
  EXPECT_EQ(first.data, InFile.buffer);
  EXPECT_EQ(first.length, TextFileBufferSize);
  // The buffer was full before a line end came into view, so the piece is incomplete although it
  // holds all of Y. The rest, "z" and its line end, comes with the next fill.
  EXPECT_FALSE(first.lineComplete);
  TextPiece last = TextReadPiece(InFile);
  EXPECT_EQ(Bytes(last), "z");
  EXPECT_TRUE(last.lineComplete);
}

TEST_F(TextFileTest, WritesLinesWithCarriageReturnLineFeed) {
  TextCreate(OutFile, "VBBS.QV");
  TextWriteLine(OutFile, Data("first"), 5);
  TextWrite(OutFile, Data("sec"), 3);
  TextWrite(OutFile, Data("ond"), 3);
  TextWriteLineEnd(OutFile);
  // Length 0 makes a null pointer acceptable: only CR LF is written, which is the empty last line
  // in the bytes expected below.
  TextWriteLine(OutFile, nullptr, 0);
  TextClose(OutFile);
  EXPECT_FALSE(RuntimeErrorPending());
  EXPECT_EQ(ReadFileBytes("VBBS.QV"), "first\r\nsecond\r\n\r\n");
  TextClose(OutFile);  // closing a closed file does nothing
  EXPECT_FALSE(RuntimeErrorPending());
}

TEST_F(TextFileTest, CreateEmptiesAnExistingFile) {
  WriteFileBytes("VBBS.QV", std::string(5000, 'o') + "\r\n");
  TextCreate(OutFile, "VBBS.QV");
  // The old 5002 bytes are gone at the create, before a single write or the close.
  EXPECT_EQ(FileSize("VBBS.QV"), 0);
  TextWriteLine(OutFile, Data("new"), 3);
  TextClose(OutFile);
  EXPECT_EQ(ReadFileBytes("VBBS.QV"), "new\r\n");
}

TEST_F(TextFileTest, CreateMakesANewFileWithMode0666UnderTheUmask) {
  // The umask belongs to the whole process, so the old one is put back right after the create.
  // Taking the bits of 022 from 0666 leaves 0644.
  mode_t previous = umask(022);
  TextCreate(OutFile, "VBBS.QV");
  umask(previous);
  TextClose(OutFile);
  struct stat status {};
  ASSERT_EQ(stat("VBBS.QV", &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0644u);
}

TEST_F(TextFileTest, InputIsOpenedReadOnlyAndOutputWriteOnly) {
  WriteFileBytes("VBBS.BAS", "x\r\n");
  ASSERT_TRUE(TextOpenRead(InFile, "VBBS.BAS"));
  TextCreate(OutFile, "VBBS.QV");
  // F_GETFL reports status flags along with the access mode, so O_ACCMODE picks out the latter.
  // Close-on-exec is a flag of the descriptor and comes from F_GETFD; it keeps a program started
  // later from inheriting the file.
  EXPECT_EQ(fcntl(InFile.descriptor, F_GETFL) & O_ACCMODE, O_RDONLY);
  EXPECT_EQ(fcntl(OutFile.descriptor, F_GETFL) & O_ACCMODE, O_WRONLY);
  EXPECT_EQ(fcntl(InFile.descriptor, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  EXPECT_EQ(fcntl(OutFile.descriptor, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
}

struct CaseOpen {
  const char* title;
  std::vector<std::string> files;  // each holds its own name as text
  const char* open;
  const char* expected;  // whose content is read; nullptr: the open fails
};

// Byte order puts capitals first, V being 0x56 and v 0x76, so "Vbbs.bas" wins over "vBBS.BAS" and
// "vbbs.bas" although it is written last. An exact match goes before any variant. The bytes 0x84
// and 0x8E lie outside a-z and therefore count as different.
const CaseOpen CaseOpens[] = {
    {"exact name", {"VBBS.BAS"}, "VBBS.BAS", "VBBS.BAS"},
    {"lower-case file", {"vbbs.bas"}, "VBBS.BAS", "vbbs.bas"},
    {"exact name preferred", {"vbbs.bas", "VBBS.BAS", "Vbbs.Bas"}, "VBBS.BAS", "VBBS.BAS"},
    {"several variants: first in byte order",
     {"vbbs.bas", "vBBS.BAS", "Vbbs.bas"},
     "VBBS.BAS",
     "Vbbs.bas"},
    {"other bytes must match", {"VBBS_BAS", "VBBS.BAX", "VBBS.BAS.OLD"}, "VBBS.BAS", nullptr},
    {"only a-z fold", {"VBBS.B\x84S"}, "VBBS.B\x8eS", nullptr},
    {"last component in a directory", {"sub/vbbs.bas"}, "sub/VBBS.BAS", "sub/vbbs.bas"},
    {"directory names are not folded", {"sub/vbbs.bas"}, "SUB/VBBS.BAS", nullptr},
    {"missing", {}, "VBBS.BAS", nullptr},
};

TEST_F(TextFileTest, OpenFindsTheNameRegardlessOfCase) {
  for (const CaseOpen& c : CaseOpens) {
    SCOPED_TRACE(c.title);
    // The pattern is relative and relies on SetUp having entered the temporary directory; if an
    // ASSERT fails there, the test body does not run. With -f, a directory that is already empty
    // is no failure. "sub" must exist beforehand because WriteFileBytes makes no directories.
    ASSERT_EQ(system("rm -rf ./* && mkdir sub"), 0);
    for (const std::string& name : c.files) WriteFileBytes(name, name + "\r\n");
    bool opened = TextOpenRead(InFile, c.open);
    EXPECT_EQ(opened, c.expected != nullptr);
    if (opened) {
      EXPECT_EQ(ReadLine(InFile), c.expected);
    }
    // After a failed open this closes a file that is already closed, which does nothing and raises
    // no error.
    TextClose(InFile);
    EXPECT_FALSE(RuntimeErrorPending());
  }
}

TEST_F(TextFileTest, OpenOfAnAbsoluteNameFoldsTheLastComponent) {
  WriteFileBytes("vbbs.bas", "abs\r\n");
  // The directory part is given exactly as it exists; only "VBBS.BAS" differs in case from the
  // file written above.
  std::string name = directory_ + "/VBBS.BAS";
  ASSERT_TRUE(TextOpenRead(InFile, name.c_str()));
  EXPECT_EQ(ReadLine(InFile), "abs");
}

struct CaseCreate {
  const char* title;
  std::vector<std::string> files;
  // Written in byte order, as DirectoryNames returns it. The entry equal to rewritten must hold
  // the new text, the others their old text.
  std::vector<std::string> after;  // the directory afterwards
  const char* rewritten;
};

const CaseCreate CaseCreates[] = {
    {"new file as written", {}, {"VBBS.QV"}, "VBBS.QV"},
    {"rewrites a case variant", {"Vbbs.Qv"}, {"Vbbs.Qv"}, "Vbbs.Qv"},
    {"exact name preferred", {"vbbs.qv", "VBBS.QV"}, {"VBBS.QV", "vbbs.qv"}, "VBBS.QV"},
    {"first variant in byte order", {"vbbs.qv", "Vbbs.qv"}, {"Vbbs.qv", "vbbs.qv"}, "Vbbs.qv"},
};

TEST_F(TextFileTest, CreateReusesAFileOfAnotherCase) {
  for (const CaseCreate& c : CaseCreates) {
    SCOPED_TRACE(c.title);
    ASSERT_EQ(system("rm -rf ./*"), 0);
    for (const std::string& name : c.files) WriteFileBytes(name, "old " + name + "\r\n");
    TextCreate(OutFile, "VBBS.QV");
    TextWriteLine(OutFile, Data("new"), 3);
    TextClose(OutFile);
    EXPECT_FALSE(RuntimeErrorPending());
    EXPECT_EQ(DirectoryNames(), c.after);
    for (const std::string& name : c.after) {
      EXPECT_EQ(ReadFileBytes(name), name == c.rewritten ? "new\r\n" : "old " + name + "\r\n")
          << name;
    }
  }
}

TEST_F(TextFileTest, OpeningADirectoryOrNothingFailsWithoutAnError) {
  ASSERT_EQ(mkdir("VBBS.BAS", 0777), 0);
  ASSERT_EQ(mkdir("dir", 0777), 0);
  ASSERT_EQ(symlink("dir", "link"), 0);
  // The host lets a directory be opened for reading, so a successful open call alone does not
  // prove a text file; the link shows that its target counts, not the link itself.
  for (const char* name : {"VBBS.BAS", "link", "missing", "nodir/VBBS.BAS", "", "."}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(TextOpenRead(InFile, name));
    EXPECT_EQ(InFile.descriptor, -1);
    EXPECT_FALSE(RuntimeErrorPending());
  }
}

struct Fault {
  const char* title;
  std::function<void()> prepare;
  const char* name;
  int code;
  const char* place;  // nullptr: too long to find on the screen
};

TEST_F(TextFileTest, CreateFailuresGiveTheirDosErrors) {
  // 300 bytes are more than the 255 that common Linux file systems allow in one name, which gives
  // the host error ENAMETOOLONG, number 3 in the table of DosErrors below.
  static const std::string longName(300, 'N');
  const Fault faults[] = {
      {"directory in the way", [] { mkdir("VBBS.QV", 0777); }, "VBBS.QV", 5, "creating VBBS.QV"},
      {"missing directory", [] {}, "nodir/x", 3, "creating nodir/x"},
      {"file used as directory", [] { WriteFileBytes("file", ""); }, "file/x", 3,
       "creating file/x"},
      {"name too long", [] {}, longName.c_str(), 3, nullptr},
      {"symlink loop", [] { symlink("loop", "loop"); }, "loop", 3, "creating loop"},
      {"dangling link into nowhere", [] { symlink("nodir/x", "VBBS.QV"); }, "VBBS.QV", 3,
       "creating VBBS.QV"},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.title);
    ASSERT_EQ(system("rm -rf ./*"), 0);
    // Runs in the parent, before the fork, so the child finds the obstacle already in its working
    // directory.
    f.prepare();
    Outcome outcome = RunReported([&] {
      TextCreate(OutFile, f.name);
      // A failed create must leave the file closed. Code 101 differs from the 3 and 5 the rows
      // expect, so an open descriptor shows up as a wrong exit code.
      if (OutFile.descriptor != -1) _exit(101);
    });
    EXPECT_EQ(outcome.exitCode, f.code);
    if (f.place != nullptr) {
      EXPECT_THAT(outcome.output, HasSubstr(ReportLine(f.code, f.place)));
    }
  }
}

TEST_F(TextFileTest, CreatingARunningProgramIsAccessDenied) {
  // A copy of a program, running: if the host ever allowed the write, only the copy suffers.
  ASSERT_EQ(system("cp /bin/sleep ./VBBS.QV"), 0);
  pid_t child = fork();
  if (child == 0) {
    execl("./VBBS.QV", "VBBS.QV", "1000", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Go on once the child runs the copy, no longer this test binary.
  std::string exe = "/proc/" + std::to_string(child) + "/exe";
  char target[4096];
  for (;;) {
    // readlink writes no final null, so the string is built from the returned length. Until execl
    // has taken effect the link names the test binary, and a create made that early could succeed.
    ssize_t got = readlink(exe.c_str(), target, sizeof target - 1);
    if (got > 0 && std::string(target, got).find("VBBS.QV") != std::string::npos) break;
    sched_yield();
  }
  // Linux refuses to open the file of a running program for writing with ETXTBSY, which maps to 5.
  Outcome outcome = RunReported([] { TextCreate(OutFile, "VBBS.QV"); });
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(outcome.exitCode, 5);
  EXPECT_THAT(outcome.output, HasSubstr("Runtime error 005 at creating VBBS.QV."));
}

TEST_F(TextFileTest, TooManyOpenFilesIs4) {
  Outcome outcome = RunReported([] {
    // Every descriptor in use: neither the directory scan nor the create can open one.
    struct rlimit limit {
      // The limit is one above the highest descriptor allowed, so 3 leaves only 0, 1 and 2. It is
      // set in the child after its startup and does not touch the parent.
      3, 3
    };
    setrlimit(RLIMIT_NOFILE, &limit);
    TextCreate(OutFile, "VBBS.QV");
  });
  EXPECT_EQ(outcome.exitCode, 4);
  EXPECT_THAT(outcome.output, HasSubstr("Runtime error 004 at creating VBBS.QV."));
  EXPECT_EQ(FileSize("VBBS.QV"), -1);
}

TEST_F(TextFileTest, DiskFullIs101AtWriting) {
  // Writes to /dev/full fail with ENOSPC, which maps to 101, while opening it works; the failure
  // thus shows up only when buffered bytes are sent out.
  ASSERT_EQ(symlink("/dev/full", "VBBS.QV"), 0);
  TextCreate(OutFile, "VBBS.QV");
  ASSERT_FALSE(RuntimeErrorPending());
  TextWriteLine(OutFile, Data("line"), 4);
  EXPECT_FALSE(RuntimeErrorPending());  // still in the buffer
  TextClose(OutFile);
  EXPECT_EQ(RuntimeErrorCode(), 101);
  RuntimeErrorClear();

  // A full buffer goes out during the write itself.
  Outcome outcome = RunReported([] {
    TextCreate(OutFile, "VBBS.QV");
    TextWrite(OutFile, Data(Y), Y.size());
    // Y fills the buffer exactly and stays there; it takes the "z" after it to force the buffer
    // out. Exit code 1 would mean that the error came one write too early.
    if (RuntimeErrorPending()) _exit(1);
    TextWrite(OutFile, Data("z"), 1);
  });
  EXPECT_EQ(outcome.exitCode, 101);
  EXPECT_THAT(outcome.output, HasSubstr("Runtime error 101 at writing VBBS.QV."));
}

TEST_F(TextFileTest, ReadFailureIsADataError) {
  // Reading address 0 of the process's own memory fails with an I/O error.
  ASSERT_EQ(symlink("/proc/self/mem", "VBBS.BAS"), 0);
  ASSERT_TRUE(TextOpenRead(InFile, "VBBS.BAS"));
  TextPiece piece = TextReadPiece(InFile);
  EXPECT_EQ(piece.length, 0u);
  EXPECT_TRUE(piece.lineComplete);
  EXPECT_EQ(RuntimeErrorCode(), 154);
  TextClose(InFile);
  EXPECT_NE(InFile.descriptor, -1);  // the pending error keeps even close from acting
  // TextClose has left the descriptor open, so it is closed here by hand before the error is
  // cleared.
  ForgetFile(InFile);
  RuntimeErrorClear();

  // The end-of-file test reads too.
  Outcome outcome = RunReported([] {
    if (!TextOpenRead(InFile, "VBBS.BAS")) _exit(1);
    // A failed read makes TextEof answer true, so the body returns and the pending 154 is reported
    // by RunReported. Codes 1 and 2 tell a failed open from a wrong answer here.
    if (!TextEof(InFile)) _exit(2);
  });
  EXPECT_EQ(outcome.exitCode, 154);
  EXPECT_THAT(outcome.output, HasSubstr("Runtime error 154 at reading VBBS.BAS."));
}

TEST_F(TextFileTest, LostHandleIs6) {
  Outcome atClose = RunReported([] {
    TextCreate(OutFile, "VBBS.QV");
    // Closing the descriptor behind the file's back makes the next host call on it fail with
    // EBADF, which is 6. Nothing is buffered, so that call is the close itself.
    close(OutFile.descriptor);
    TextClose(OutFile);
  });
  EXPECT_EQ(atClose.exitCode, 6);
  EXPECT_THAT(atClose.output, HasSubstr("Runtime error 006 at closing VBBS.QV."));

  Outcome atFlush = RunReported([] {
    TextCreate(OutFile, "VBBS.QV");
    // With a line in the buffer TextClose has to write first, so the same fault is reported at
    // writing and not at closing.
    TextWriteLine(OutFile, Data("x"), 1);
    close(OutFile.descriptor);
    TextClose(OutFile);
  });
  EXPECT_EQ(atFlush.exitCode, 6);
  EXPECT_THAT(atFlush.output, HasSubstr("Runtime error 006 at writing VBBS.QV."));
}

TEST_F(TextFileTest, WrongUseOfAFileIsARuntimeError) {
  // The codes tell the kinds of wrong use apart: 103 for a file that is not open, 104 for reading
  // one open for writing, 105 for writing one open for reading. The failed read still gives a
  // complete piece and TextEof still answers true, so a loop over lines ends.
  TextPiece piece = TextReadPiece(InFile);
  EXPECT_TRUE(piece.lineComplete);
  EXPECT_EQ(RuntimeErrorCode(), 103);
  RuntimeErrorClear();

  TextCreate(OutFile, "VBBS.QV");
  EXPECT_TRUE(TextEof(OutFile));
  EXPECT_EQ(RuntimeErrorCode(), 104);
  RuntimeErrorClear();

  WriteFileBytes("VBBS.BAS", "x\r\n");
  ASSERT_TRUE(TextOpenRead(InFile, "VBBS.BAS"));
  TextWriteLine(InFile, Data("y"), 1);
  EXPECT_EQ(RuntimeErrorCode(), 105);
  EXPECT_EQ(ReadFileBytes("VBBS.BAS"), "x\r\n");
}

TEST_F(TextFileTest, NothingHappensWhileAnErrorIsPending) {
  WriteFileBytes("VBBS.BAS", "one\r\ntwo\r\n");
  ASSERT_TRUE(TextOpenRead(InFile, "VBBS.BAS"));
  TextCreate(OutFile, "VBBS.QV");
  TextWrite(OutFile, Data(Y), Y.size());
  TextWriteLine(OutFile, Data("tail"), 4);  // the full buffer has gone out
  ASSERT_EQ(FileSize("VBBS.QV"), static_cast<off_t>(Y.size()));

  RuntimeErrorRaise(5, "somewhere else");
  TextWriteLine(OutFile, Data("more"), 4);
  // "tail" and its line end are still buffered, so without the pending error this write would push
  // the buffer out and the file would grow. The unchanged size below shows that it took nothing.
  TextWrite(OutFile, Data(Y), Y.size());
  TextClose(OutFile);
  EXPECT_EQ(FileSize("VBBS.QV"), static_cast<off_t>(Y.size()));
  EXPECT_NE(OutFile.descriptor, -1);  // close did nothing either
  TextPiece piece = TextReadPiece(InFile);
  EXPECT_EQ(piece.length, 0u);
  EXPECT_TRUE(piece.lineComplete);
  EXPECT_TRUE(TextEof(InFile));
  EXPECT_FALSE(TextOpenRead(InFile, "VBBS.BAS"));
  TextCreate(OutFile, "OTHER.QV");
  EXPECT_EQ(FileSize("OTHER.QV"), -1);
  EXPECT_EQ(RuntimeErrorCode(), 5);

  // Nothing was consumed from the input either.
  RuntimeErrorClear();
  EXPECT_EQ(ReadLine(InFile), "one");
}

TEST(DosErrors, HostErrorsMapToDosNumbers) {
  // The DOS number is what the report prints and what the process exits with, so a changed row
  // changes both. Several host errors share one number, and 0, which is no host error, gives 162
  // like EINVAL.
  const std::pair<int, uint16_t> rows[] = {
      {ENOENT, 2},     {ENOTDIR, 3},  {ENAMETOOLONG, 3}, {ELOOP, 3},    {EMFILE, 4},
      {ENFILE, 4},     {EACCES, 5},   {EPERM, 5},        {EISDIR, 5},   {ETXTBSY, 5},
      {EEXIST, 5},     {EBADF, 6},    {ENOMEM, 8},       {ENOSPC, 101}, {EDQUOT, 101},
      {EFBIG, 101},    {EROFS, 150},  {ENXIO, 152},      {ENODEV, 152}, {ENOMEDIUM, 152},
      {ENOTCONN, 152}, {ESTALE, 152}, {EIO, 154},        {EINVAL, 162}, {EOVERFLOW, 162},
      {0, 162},
  };
  for (const auto& [host, dos] : rows) EXPECT_EQ(DosErrorFromErrno(host), dos) << host;
}

// The report and the exit come at the next console operation, with the real platform.
TEST_F(TextFileTest, PendingErrorEndsTheRunAtTheNextConsoleOperation) {
  ASSERT_EQ(mkdir("VBBS.QV", 0777), 0);
  int status = RunChild([] {
    setenv("TERM", "dumb", 1);
    PlatformStartup();
    TextCreate(OutFile, "VBBS.QV");
    // The create only records the error; this call reports it and ends the process with 5. If it
    // returned, RunChild would exit with 100.
    ConsoleWriteLineEnd();
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 5);
  EXPECT_THAT(ReadFileBytes("child.out"), HasSubstr("Runtime error 005 at creating VBBS.QV."));
}

TEST_F(TextFileTest, CtrlBreakDuringAFileOperationEnds255) {
  WriteFileBytes("VBBS.BAS", "one\r\n");
  int status = RunChild([] {
    setenv("TERM", "dumb", 1);
    PlatformStartup();
    // raise returns only after a handler has run, so the break has already arrived when the open
    // starts. The WIFEXITED check below rules out death by the signal itself, and 100 would mean
    // that the open went through.
    raise(SIGINT);
    TextOpenRead(InFile, "VBBS.BAS");
    _exit(100);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
}

TEST_F(TextFileTest, DataWrittenBeforeTheEndStaysAndNothingMore) {
  int status = RunChild([] {
    setenv("TERM", "dumb", 1);
    PlatformStartup();
    TextCreate(OutFile, "VBBS.QV");
    TextWrite(OutFile, Data(Y), Y.size());
    // This write pushes the full Y to disk, while "buffered" and its line end stay in memory.
    // ProcessEnd does not write them out, so a program must close its output to have all of it on
    // disk.
    TextWriteLine(OutFile, Data("buffered"), 8);
    ProcessEnd(0);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFileBytes("VBBS.QV"), Y);
}

// A line end or a Ctrl-Z at every place of the first blocks of sixteen bytes, and after a
// line read before it.
TEST_F(TextFileTest, LineStopsAreFoundAtEveryOffset) {
  for (const std::string& head : {std::string(), std::string("first\r\n")}) {
    // Offsets 0 to 49 cover three whole blocks of sixteen, 0 to 47, and the start of a fourth. The
    // seven bytes of "first\r\n" then move every stop to another place within its block.
    for (size_t offset = 0; offset < 50; ++offset) {
      SCOPED_TRACE(offset);
      const std::string text(offset, 't');
      const std::string middle(30, 'm');
      std::vector<std::string> before;
      if (!head.empty()) before.push_back("first");
      before.push_back(text);
      std::vector<std::string> lines = before;
      lines.push_back("rest");
      std::vector<std::string> three = before;
      three.push_back(middle);
      three.push_back("rest");
      EXPECT_EQ(LinesOf(head + text + "\r" + middle + "\rrest"), three);
      EXPECT_EQ(LinesOf(head + text + "\n" + middle + "\nrest"), three);
      EXPECT_EQ(LinesOf(head + text + "\r\nrest"), lines);
      // The end-of-file test sees a Ctrl-Z at the start of a line: no empty line after "first".
      if (text.empty() && !head.empty()) before.pop_back();
      // Without a head, a Ctrl-Z at offset 0 still gives one empty line, because ReadAllLines
      // reads a line before it tests for the end.
      EXPECT_EQ(LinesOf(head + text + "\x1A" + middle + "\r\n"), before);
    }
  }
}

TEST_F(TextFileTest, PeekShowsTheBufferedBytesAndConsumesNothing) {
  WriteFileBytes("VBBS.BAS", "one\r\ntwo\r\nthree");
  ASSERT_TRUE(TextOpenRead(InFile, "VBBS.BAS"));
  EXPECT_EQ(Bytes(TextPeek(InFile)), "one\r\ntwo\r\nthree");
  EXPECT_EQ(Bytes(TextPeek(InFile)), "one\r\ntwo\r\nthree");
  EXPECT_EQ(ReadLine(InFile), "one");
  // The LF of the CR just read is not shown.
  EXPECT_EQ(Bytes(TextPeek(InFile)), "two\r\nthree");
  TextSkip(InFile, 5);
  EXPECT_EQ(Bytes(TextPeek(InFile)), "three");
  TextSkip(InFile, 100);  // at most what is shown
  EXPECT_EQ(TextPeek(InFile).length, 0u);
  EXPECT_TRUE(TextEof(InFile));
  EXPECT_EQ(ReadLine(InFile), "");
  EXPECT_FALSE(RuntimeErrorPending());
}

TEST_F(TextFileTest, SkipThroughACarriageReturnDropsItsLineFeed) {
  WriteFileBytes("VBBS.BAS", "ab\r\ncd\r\r\nef\r\n");
  ASSERT_TRUE(TextOpenRead(InFile, "VBBS.BAS"));
  TextSkip(InFile, 3);  // "ab" and its CR
  EXPECT_EQ(ReadLine(InFile), "cd");
  // The byte after the CR of "cd" is another CR, not a line feed, so nothing is dropped and that
  // second CR stands for an empty line.
  EXPECT_EQ(Bytes(TextPeek(InFile)), "\r\nef\r\n");
  TextSkip(InFile, 1);  // a CR alone: an empty line, with its LF
  EXPECT_EQ(Bytes(TextPeek(InFile)), "ef\r\n");
  TextSkip(InFile, 1);  // not through a CR: the rest of the line is read as usual
  EXPECT_EQ(ReadLine(InFile), "f");
  EXPECT_TRUE(TextEof(InFile));
  TextClose(InFile);

  // The CR as the last byte of a fill, its LF the first of the next.
  WriteFileBytes("VBBS.BAS", X + "\r\nnext\r\n");
  ASSERT_TRUE(TextOpenRead(InFile, "VBBS.BAS"));
  const TextBuffered first = TextPeek(InFile);
  ASSERT_EQ(first.length, TextFileBufferSize);
  // The skip ends on the CR, so the note to drop a line feed must outlast the refill; otherwise
  // the next peek would start with the LF and the reads would give an extra empty line.
  TextSkip(InFile, first.length);
  EXPECT_EQ(Bytes(TextPeek(InFile)), "next\r\n");
  EXPECT_EQ(ReadAllLines(InFile), std::vector<std::string>{"next"});
}

TEST_F(TextFileTest, PeekReadsOnlyWhenNothingIsBuffered) {
  WriteFileBytes("VBBS.BAS", Y + "tail\r\n");
  ASSERT_TRUE(TextOpenRead(InFile, "VBBS.BAS"));
  const TextBuffered first = TextPeek(InFile);
  EXPECT_EQ(first.data, InFile.buffer);
  EXPECT_EQ(first.length, TextFileBufferSize);
  // Two bytes are left, and peek shows just these although the file holds more; a refill comes
  // only once they are skipped too.
  TextSkip(InFile, first.length - 2);
  EXPECT_EQ(Bytes(TextPeek(InFile)), "yy");
  TextSkip(InFile, 2);
  EXPECT_EQ(Bytes(TextPeek(InFile)), "tail\r\n");
  EXPECT_EQ(ReadAllLines(InFile), std::vector<std::string>{"tail"});
}

// Runs of whole lines taken by peek and skip, mixed with line reads, give the lines the reads
// alone give, across buffer fills and whatever the line ends.
TEST_F(TextFileTest, PeekAndSkipOfWholeLinesKeepTheLineRules) {
  unsigned state = 4242;
  auto next = [&state](unsigned range) {
    state = state * 1103515245u + 12345u;
    // Takes the higher bits, since the low bits of such a generator repeat in very short cycles.
    return (state >> 8) % range;
  };
  const char* ends[] = {"\r\n", "\n", "\r", "\n\r"};
  for (int round = 0; round < 12; ++round) {
    std::string input;
    // At least three buffers of input, so that lines, line ends and runs meet the border between
    // two fills.
    while (input.size() < 3 * TextFileBufferSize) {
      input.append(next(8) == 0 ? next(5000) : next(60), static_cast<char>('a' + next(26)));
      // Only CR LF, only LF, only CR, or any.
      input += ends[round % 4 == 3 ? next(4) : round % 4];
    }
    if (round % 4 == 3) input.insert(next(static_cast<unsigned>(input.size())), "\x1A");
    // The lines from plain reads are the reference; the same file is then read again with peek and
    // skip mixed in.
    const std::vector<std::string> expected = LinesOf(input);

    ASSERT_TRUE(TextOpenRead(InFile, "VBBS.BAS"));
    std::vector<std::string> lines;
    do {
      lines.push_back(ReadLine(InFile));
      if (TextEof(InFile)) break;
      const TextBuffered buffered = TextPeek(InFile);
      // Half the time only a part of the buffered bytes is offered, so a run also has to stop
      // where the offered bytes break off within a line.
      const size_t shown = next(2) ? buffered.length : std::min<size_t>(next(300), buffered.length);
      const TextLineEnd kinds[] = {TextLineEnd::CrLf, TextLineEnd::Lf, TextLineEnd::Cr};
      const char* const endings[] = {"\r\n", "\n", "\r"};
      // Chosen without regard to the ends the input really has, so an empty run is normal; the
      // loop then goes on with the next ReadLine.
      const unsigned kind = next(3);
      const TextLineRun run = TextWholeLines(buffered.data, shown, kinds[kind]);
      const std::string bytes = Bytes(buffered).substr(0, run.length);
      const std::string ending = endings[kind];
      for (size_t at = 0; at < run.length;) {
        const size_t end = bytes.find(ending, at);
        // Every line of a run must end inside it, and a missing ending fails too, since npos is
        // not below the length. For "ab\r\ncd\r\ne" a CR LF run of 8 bytes gives "ab" and "cd" and
        // leaves "e" to the next line read.
        ASSERT_LT(end, run.length);
        lines.push_back(bytes.substr(at, end - at));
        at = end + ending.size();
      }
      TextSkip(InFile, run.length);
    } while (!TextEof(InFile));
    TextClose(InFile);
    EXPECT_FALSE(RuntimeErrorPending());
    ASSERT_EQ(lines, expected) << "round " << round;
  }
}

TEST_F(TextFileTest, PeekAndSkipDoNothingWhileAnErrorIsPendingOrOnTheWrongFile) {
  WriteFileBytes("VBBS.BAS", "one\r\n");
  ASSERT_TRUE(TextOpenRead(InFile, "VBBS.BAS"));
  RuntimeErrorRaise(5, "somewhere else");
  EXPECT_EQ(TextPeek(InFile).length, 0u);
  // Two bytes would be gone if the skip acted; the full "one\r\n" in the peek below shows that it
  // did not.
  TextSkip(InFile, 2);
  EXPECT_EQ(RuntimeErrorCode(), 5);
  RuntimeErrorClear();
  EXPECT_EQ(Bytes(TextPeek(InFile)), "one\r\n");

  TextCreate(OutFile, "VBBS.QV");
  EXPECT_EQ(TextPeek(OutFile).length, 0u);
  EXPECT_EQ(RuntimeErrorCode(), 104);
  RuntimeErrorClear();
  TextFile closed;
  TextSkip(closed, 1);
  EXPECT_EQ(RuntimeErrorCode(), 103);
}

TEST_F(TextFileTest, WriteRoomIsWhatFitsBeforeTheDisk) {
  TextCreate(OutFile, "VBBS.QV");
  EXPECT_EQ(TextWriteRoom(OutFile), TextFileBufferSize);
  TextWriteLine(OutFile, Data("line"), 4);
  // Four bytes of text and two of line end are buffered, which takes 6 from the room.
  EXPECT_EQ(TextWriteRoom(OutFile), TextFileBufferSize - 6);
  TextWrite(OutFile, Data(Y), TextWriteRoom(OutFile));
  EXPECT_EQ(TextWriteRoom(OutFile), 0u);
  EXPECT_EQ(FileSize("VBBS.QV"), 0);  // a full buffer waits for more
  TextWrite(OutFile, Data("z"), 1);
  EXPECT_EQ(FileSize("VBBS.QV"), static_cast<off_t>(TextFileBufferSize));
  // The full buffer has gone out and "z" alone lies in the emptied one.
  EXPECT_EQ(TextWriteRoom(OutFile), TextFileBufferSize - 1);

  WriteFileBytes("VBBS.BAS", "x\r\n");
  ASSERT_TRUE(TextOpenRead(InFile, "VBBS.BAS"));
  // No room is the answer for a file that is not open for writing, and below also for one blocked
  // by a pending error, so a caller that writes only as much as fits writes nothing.
  EXPECT_EQ(TextWriteRoom(InFile), 0u);
  RuntimeErrorRaise(5, "somewhere else");
  EXPECT_EQ(TextWriteRoom(OutFile), 0u);
}

TEST_F(TextFileTest, CopyAndConsoleOutputUseNoHeap) {
  if (!rztest::HeapCountingWorks())
    GTEST_SKIP() << "the heap is not counted under AddressSanitizer";
  std::string input;
  unsigned state = 7;
  const char* ends[] = {"\r\n", "\r", "\n", "\n\r"};
  for (int line = 0; line < 20000; ++line) {
    state = state * 1103515245u + 12345u;
    // Every 97th line, beginning with the first, may reach 19999 bytes, the others 299; a length
    // of 0 gives an empty line.
    size_t length = (state >> 8) % (line % 97 == 0 ? 20000 : 300);
    input.append(length, static_cast<char>('A' + line % 26));
    input += ends[(state >> 4) % 4];
  }
  input += std::string(300000, 'W') + "\r\nlast";
  WriteFileBytes("VBBS.BAS", input);

  // The counter does see the heap: malloc, operator new, and the C library's own use.
  rztest::HeapCountStart();
  // The pointers are volatile so that the compiler cannot remove the pairs of allocation and
  // release, which would leave the counter nothing to see.
  void* volatile probe = malloc(100);
  free(probe);
  int* volatile object = new int(5);
  delete object;
  const rztest::HeapCalls probed = rztest::HeapCountStop();
  ASSERT_EQ(probed.allocations, 2);
  ASSERT_EQ(probed.releases, 2);
  rztest::HeapCountStart();
  closedir(opendir("."));
  const rztest::HeapCalls probedLibrary = rztest::HeapCountStop();
  ASSERT_GE(probedLibrary.allocations, 1);
  ASSERT_EQ(probedLibrary.releases, probedLibrary.allocations);

  rztest::HeapCountStart();
  bool opened = TextOpenRead(InFile, "vbbs.bas");  // found by its case variant
  TextCreate(OutFile, "vbbs.qv");
  // The counts are read while counting goes on, and the differences between readings assign each
  // call to the open, the copy or the console. The test's own checks wait until counting has
  // stopped, because they may use the heap themselves.
  const rztest::HeapCalls atOpen = rztest::HeapCallsSoFar();
  CopyLines(InFile, OutFile);
  TextClose(InFile);
  TextClose(OutFile);
  const rztest::HeapCalls atCopy = rztest::HeapCallsSoFar();
  ConsoleReset();
  for (int i = 0; i < 5000; ++i) {
    // Mixes CR at every multiple of 7, LF at the other multiples of 11 and bytes from 32 to 231
    // elsewhere, so line ends and text alternate: 7 gives CR, 11 gives LF, and 77 gives CR.
    ConsoleWriteChar(
        static_cast<unsigned char>(i % 7 == 0 ? 13 : (i % 11 == 0 ? 10 : 32 + i % 200)));
  }
  ConsoleWriteLineEnd();
  const rztest::HeapCalls atConsole = rztest::HeapCountStop();

  ASSERT_TRUE(opened);
  EXPECT_FALSE(RuntimeErrorPending());
  // An open by a case variant may read the directory through a stream, given back at once.
  EXPECT_LE(atOpen.allocations, 4);
  EXPECT_EQ(atOpen.releases, atOpen.allocations);
  EXPECT_EQ(atCopy.allocations - atOpen.allocations, 0);
  EXPECT_EQ(atCopy.releases - atOpen.releases, 0);
  EXPECT_EQ(atConsole.allocations - atCopy.allocations, 0);
  EXPECT_EQ(atConsole.releases - atCopy.releases, 0);
  // The line of W's alone accounts for 300000 bytes, so a copy that did little or nothing cannot
  // pass the heap checks unnoticed.
  EXPECT_GT(FileSize("vbbs.qv"), 300000);
}

}  // namespace
