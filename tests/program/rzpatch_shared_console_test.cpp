// rzpatch.exe in a console it shares with the program that started it, as with cmd: at every
// end the console's input mode, cursor shape and attribute are the ones it found, whatever they
// were. The test makes a console of its own, sets them, starts rzpatch.exe in it, and reads
// them back after the end. Wine makes a console for a program only on an X display, so this
// runs on a virtual X display (tests/support/with_x_display.sh).
#include <gtest/gtest.h>
#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// Wine starts slowly on a loaded machine.
constexpr DWORD StartLimitMs = 60000;

// What rzpatch.exe changes while it runs, and must put back.
struct ConsoleState {
  DWORD InputMode = 0;
  CONSOLE_CURSOR_INFO Cursor{};
  WORD Attributes = 0;
};

void PrintTo(const ConsoleState& s, std::ostream* os) {
  *os << "input mode " << std::hex << s.InputMode << ", cursor " << std::dec << s.Cursor.dwSize
      << (s.Cursor.bVisible ? " shown" : " hidden") << ", attribute " << std::hex << s.Attributes;
}

bool operator==(const ConsoleState& a, const ConsoleState& b) {
  return a.InputMode == b.InputMode && a.Cursor.dwSize == b.Cursor.dwSize &&
         (a.Cursor.bVisible != FALSE) == (b.Cursor.bVisible != FALSE) &&
         a.Attributes == b.Attributes;
}

// Ctrl-C is not among them: wine makes no control event of a key written into the console, nor
// of GenerateConsoleCtrlEvent; its end is checked on a terminal (rzpatch_wine_console_test).
enum class End { Complete, NotFound, RuntimeError };

struct RestoreCase {
  const char* Name;
  End End;
  DWORD ExitCode;
  ConsoleState Found;
};

void PrintTo(const RestoreCase& c, std::ostream* os) {
  *os << c.Name;
}

// A console's usual input mode (cmd's: line input with echo, Ctrl-C processed, insert and
// quick edit), and one with neither echo nor line input nor Ctrl-C processing.
constexpr DWORD UsualMode = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                            ENABLE_INSERT_MODE | ENABLE_QUICK_EDIT_MODE | ENABLE_EXTENDED_FLAGS;
constexpr DWORD RawMode = ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT;

class SharedConsole : public testing::Test {
 protected:
  void SetUp() override {
    if (GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) == 0) {
      GTEST_SKIP() << "wine makes a console for a program only on an X display: run it on Xvfb "
                      "(package xvfb)";
    }
    // One console for every case, made once: wine may hand a child a console freed before.
    static const bool made = (FreeConsole(), AllocConsole() != 0);
    ASSERT_TRUE(made) << "AllocConsole: error " << GetLastError();
    Input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
    Output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(Input, INVALID_HANDLE_VALUE);
    ASSERT_NE(Output, INVALID_HANDLE_VALUE);
    // What rzpatch.exe takes as its standard streams: this console.
    SetStdHandle(STD_INPUT_HANDLE, Input);
    SetStdHandle(STD_OUTPUT_HANDLE, Output);
    SetStdHandle(STD_ERROR_HANDLE, Output);
    SetConsoleCtrlHandler(nullptr, FALSE);
    // An empty screen, so that what the run shows is seen to be its own.
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(Output, &info);
    DWORD cells = 0;
    FillConsoleOutputCharacterW(Output, L' ', static_cast<DWORD>(info.dwSize.X * info.dwSize.Y),
                                COORD{0, 0}, &cells);
    SetConsoleCursorPosition(Output, COORD{0, 0});
    Sample = rztest::ReadBytes(RZ_SOURCE_DIR "/examples/VBBS.BAS");
  }

  void TearDown() override {
    if (Input != INVALID_HANDLE_VALUE) CloseHandle(Input);
    if (Output != INVALID_HANDLE_VALUE) CloseHandle(Output);
  }

  void Set(const ConsoleState& state) {
    ASSERT_NE(SetConsoleMode(Input, state.InputMode), 0) << GetLastError();
    ASSERT_NE(SetConsoleCursorInfo(Output, &state.Cursor), 0) << GetLastError();
    ASSERT_NE(SetConsoleTextAttribute(Output, state.Attributes), 0) << GetLastError();
    ASSERT_EQ(Read(), state) << "the console does not keep what was set";
  }

  ConsoleState Read() {
    ConsoleState state;
    GetConsoleMode(Input, &state.InputMode);
    GetConsoleCursorInfo(Output, &state.Cursor);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(Output, &info);
    state.Attributes = info.wAttributes;
    return state;
  }

  // rzpatch.exe started in this console; *process gets its handle.
  void Start(HANDLE* process) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::wstring line = L"\"" + fs::path(RZPATCH_BIN).wstring() + L"\"";
    PROCESS_INFORMATION started{};
    ASSERT_NE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             Dir.path().wstring().c_str(), &startup, &started),
              0)
        << "CreateProcessW: error " << GetLastError();
    CloseHandle(started.hThread);
    *process = started.hProcess;
  }

  // rzpatch.exe in this console, to its end.
  void Run() {
    HANDLE process = nullptr;
    ASSERT_NO_FATAL_FAILURE(Start(&process));
    EXPECT_EQ(WaitForSingleObject(process, 2 * StartLimitMs), WAIT_OBJECT_0);
    CloseHandle(process);
  }

  // The console's text, one line per row.
  std::wstring Text() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    std::wstring text;
    if (GetConsoleScreenBufferInfo(Output, &info) == 0) return text;
    std::wstring row(static_cast<size_t>(info.dwSize.X), L' ');
    for (SHORT y = 0; y < info.dwSize.Y; ++y) {
      DWORD read = 0;
      ReadConsoleOutputCharacterW(Output, row.data(), static_cast<DWORD>(row.size()), COORD{0, y},
                                  &read);
      text += row.substr(0, read) + L"\n";
    }
    return text;
  }

  rztest::ScratchDir Dir;
  std::string Sample;
  HANDLE Input = INVALID_HANDLE_VALUE;
  HANDLE Output = INVALID_HANDLE_VALUE;
};

class RzpatchSharedConsole : public SharedConsole,
                             public testing::WithParamInterface<RestoreCase> {};

TEST_P(RzpatchSharedConsole, PutsBackWhatItFound) {
  const RestoreCase& c = GetParam();
  if (c.End != End::NotFound) rztest::WriteBytes(Dir / "VBBS.BAS", Sample);
  if (c.End == End::RuntimeError) fs::create_directory(Dir / "VBBS.QV");
  Set(c.Found);

  HANDLE process = nullptr;
  ASSERT_NO_FATAL_FAILURE(Start(&process));
  if (c.End == End::Complete) {
    // In the pause after the insertion: keys are neither echoed nor gathered into lines, and
    // Ctrl-C stays a control event.
    bool inserting = false;
    for (DWORD waited = 0; waited < StartLimitMs && !inserting; waited += 20) {
      inserting = Text().find(L"Now Inserting Code") != std::wstring::npos;
      if (!inserting) Sleep(20);
    }
    EXPECT_TRUE(inserting) << "the insertion was not seen";
    DWORD mode = 0;
    GetConsoleMode(Input, &mode);
    EXPECT_EQ(mode & (ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT), 0u) << std::hex << mode;
    EXPECT_NE(mode & ENABLE_PROCESSED_INPUT, 0u) << std::hex << mode;
  }
  const bool ended = WaitForSingleObject(process, 2 * StartLimitMs) == WAIT_OBJECT_0;
  if (!ended) TerminateProcess(process, 1000);
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  ASSERT_TRUE(ended) << "rzpatch.exe still ran";
  EXPECT_EQ(code, c.ExitCode);
  EXPECT_NE(Text().find(L"Patching VBBS.BAS"), std::wstring::npos)
      << "rzpatch.exe did not draw in this console";
  EXPECT_EQ(Read(), c.Found);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, RzpatchSharedConsole,
    testing::Values(RestoreCase{"Complete", End::Complete, 0, {UsualMode, {25, TRUE}, 0x07}},
                    RestoreCase{
                        "CompleteRawHiddenCursor", End::Complete, 0, {RawMode, {100, FALSE}, 0x1E}},
                    RestoreCase{"NotFound", End::NotFound, 1, {UsualMode, {50, TRUE}, 0x2F}},
                    RestoreCase{"RuntimeError", End::RuntimeError, 5, {RawMode, {25, TRUE}, 0x4E}}),
    [](const testing::TestParamInfo<RestoreCase>& param) { return std::string(param.param.Name); });

// 40 lines of history in a console whose buffer holds more than its window: as on a terminal,
// the screen starts below them and they stay in the buffer, in order, none drawn over.
TEST_F(SharedConsole, HistoryStaysInTheBuffer) {
  rztest::WriteBytes(Dir / "VBBS.BAS", Sample);
  ASSERT_NE(SetConsoleScreenBufferSize(Output, COORD{80, 300}), 0) << GetLastError();
  const SMALL_RECT window{0, 0, 79, 24};
  ASSERT_NE(SetConsoleWindowInfo(Output, TRUE, &window), 0) << GetLastError();
  std::string history;
  for (int n = 1; n <= 40; ++n) history += std::to_string(n) + "\r\n";
  DWORD written = 0;
  WriteConsoleA(Output, history.data(), static_cast<DWORD>(history.size()), &written, nullptr);
  Run();
  std::vector<std::wstring> rows;
  const std::wstring text = Text();
  for (size_t from = 0, end; (end = text.find(L'\n', from)) != std::wstring::npos; from = end + 1) {
    std::wstring row = text.substr(from, end - from);
    row.erase(row.find_last_not_of(L' ') + 1);
    rows.push_back(row);
  }
  ASSERT_GE(rows.size(), 55u);
  for (size_t n = 1; n <= 40; ++n) {
    EXPECT_EQ(rows[n - 1], std::to_wstring(n)) << "history line " << n;
  }
  // Then the screen: its row 1 empty, the banner on row 2, the last instruction on row 14.
  EXPECT_EQ(rows[40], L"");
  EXPECT_EQ(rows[41], L"The Quendarivolth Crew - Automated Source Editor! v1.o");
  EXPECT_EQ(rows[53], L"\u00B7\u00B7 Copy VBBS.QV to Source Directory as VBBS.BAS and Compile!");
}

// Output redirected to a file, from a console: the final screen in the console's output code
// page, as type and find in that console read it; without a console in the OEM code page.
struct CodePageCase {
  const char* Name;
  UINT CodePage;     // 0: no console
  std::string Row4;  // empty: not checked
  std::string Row6;  // the row's start
};

void PrintTo(const CodePageCase& c, std::ostream* os) {
  *os << c.Name;
}

class RzpatchRedirected : public SharedConsole, public testing::WithParamInterface<CodePageCase> {};

TEST_P(RzpatchRedirected, ScreenInTheCodePage) {
  const CodePageCase& c = GetParam();
  if (c.CodePage == 0 && GetOEMCP() != 437) {
    GTEST_SKIP() << "wine's OEM code page here is " << GetOEMCP() << ", not 437";
  }
  rztest::WriteBytes(Dir / "VBBS.BAS", Sample);
  const UINT before = GetConsoleOutputCP();
  if (c.CodePage != 0) {
    ASSERT_NE(SetConsoleOutputCP(c.CodePage), 0) << GetLastError();
  }
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const fs::path logName = Dir / "log.txt";
  HANDLE log = CreateFileW(logName.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(log, INVALID_HANDLE_VALUE);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = Input;
  startup.hStdOutput = log;
  startup.hStdError = log;
  std::wstring line = L"\"" + fs::path(RZPATCH_BIN).wstring() + L"\"";
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                                      c.CodePage == 0 ? DETACHED_PROCESS : 0, nullptr,
                                      Dir.path().wstring().c_str(), &startup, &process);
  CloseHandle(log);
  ASSERT_NE(started, 0) << "CreateProcessW: error " << GetLastError();
  CloseHandle(process.hThread);
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 2 * StartLimitMs), WAIT_OBJECT_0);
  CloseHandle(process.hProcess);
  SetConsoleOutputCP(before);
  const std::string text = rztest::ReadBytes(logName);
  if (!c.Row4.empty()) {
    EXPECT_NE(text.find("\r\n" + c.Row4 + "\r\n"), std::string::npos) << text;
  }
  EXPECT_NE(text.find("\r\n" + c.Row6), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    CodePages, RzpatchRedirected,
    testing::Values(CodePageCase{"UnitedStates437", 437, " \xFE Patching VBBS.BAS",
                                 "\xFA\xFA Searching   \xFE VBBS.BAS - Found!\r\n"},
                    // The box has no place in 1252: Windows' best fit, not checked here.
                    CodePageCase{"Windows1252", 1252, "", "\xB7\xB7 Searching   "},
                    CodePageCase{"Utf8", 65001, " \xE2\x96\xA0 Patching VBBS.BAS",
                                 "\xC2\xB7\xC2\xB7 Searching   \xE2\x96\xA0 VBBS.BAS - Found!\r\n"},
                    CodePageCase{"NoConsoleOem437", 0, " \xFE Patching VBBS.BAS",
                                 "\xFA\xFA Searching   \xFE VBBS.BAS - Found!\r\n"}),
    [](const testing::TestParamInfo<CodePageCase>& param) {
      return std::string(param.param.Name);
    });

}  // namespace
