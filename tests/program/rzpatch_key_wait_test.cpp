// rzpatch.exe in a console window of its own, as Explorer starts it: the window says "Press
// any key to close this window." and stays until a key comes; shared with a shell, or with its
// output redirected, it ends at once. The test attaches to the child's console to read its
// cells and to type the key. Wine shows a console window of a program's own only on an X
// display, so this runs on a virtual X display (tests/support/with_x_display.sh).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr wchar_t KeyWaitPrompt[] = L"Press any key to close this window.";
constexpr wchar_t LastInstruction[] = L"Copy VBBS.QV to Source Directory as VBBS.BAS and Compile!";
// Wine starts slowly on a loaded machine.
constexpr DWORD StartLimitMs = 60000;

// The text of a console's screen buffer, one line per row, trailing blanks dropped; empty when
// the console cannot be reached (the process has ended).
std::wstring ConsoleText(DWORD processId) {
  FreeConsole();
  if (AttachConsole(processId) == 0) return L"";
  std::wstring text;
  HANDLE output =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (output != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(output, &info) != 0) {
    std::wstring row(static_cast<size_t>(info.dwSize.X), L' ');
    for (SHORT y = 0; y < info.dwSize.Y; ++y) {
      DWORD read = 0;
      ReadConsoleOutputCharacterW(output, row.data(), static_cast<DWORD>(row.size()), COORD{0, y},
                                  &read);
      std::wstring line = row.substr(0, read);
      line.erase(line.find_last_not_of(L' ') + 1);
      text += line + L"\n";
    }
  }
  if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
  FreeConsole();
  return text;
}

// A key pressed and let go in the console of processId; with down false only let go.
bool PressKey(DWORD processId, bool down = true) {
  FreeConsole();
  if (AttachConsole(processId) == 0) return false;
  HANDLE input =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  INPUT_RECORD keys[2]{};
  const int first = down ? 0 : 1;
  for (int i = first; i < 2; ++i) {
    keys[i].EventType = KEY_EVENT;
    keys[i].Event.KeyEvent.bKeyDown = i == 0 ? TRUE : FALSE;
    keys[i].Event.KeyEvent.wRepeatCount = 1;
    keys[i].Event.KeyEvent.wVirtualKeyCode = VK_SPACE;
    keys[i].Event.KeyEvent.uChar.UnicodeChar = L' ';
  }
  DWORD written = 0;
  const auto count = static_cast<DWORD>(2 - first);
  const bool typed = input != INVALID_HANDLE_VALUE &&
                     WriteConsoleInputW(input, keys + first, count, &written) != 0;
  if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
  FreeConsole();
  return typed && written == count;
}

class RzpatchKeyWait : public testing::Test {
 protected:
  void SetUp() override {
    if (GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) == 0) {
      GTEST_SKIP() << "wine opens a console window of a program's own only on an X display: "
                      "run it on Xvfb (package xvfb)";
    }
    Sample = rztest::ReadBytes(RZ_SOURCE_DIR "/examples/VBBS.BAS");
    rztest::WriteBytes(Dir / "VBBS.BAS", Sample);
  }

  void TearDown() override {
    if (Process.hProcess == nullptr) return;
    if (WaitForSingleObject(Process.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(Process.hProcess, 255);
    }
    CloseHandle(Process.hProcess);
    CloseHandle(Process.hThread);
  }

  // commandLine in a new console in the scratch directory; its standard output the file
  // given, or the new console.
  void Start(const std::wstring& commandLine, HANDLE output = nullptr) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (output != nullptr) {
      startup.dwFlags = STARTF_USESTDHANDLES;
      startup.hStdOutput = output;
      startup.hStdError = output;
    }
    std::wstring line = commandLine;
    ASSERT_NE(CreateProcessW(nullptr, line.data(), nullptr, nullptr,
                             output != nullptr ? TRUE : FALSE, CREATE_NEW_CONSOLE, nullptr,
                             Dir.path().wstring().c_str(), &startup, &Process),
              0)
        << "CreateProcessW: error " << GetLastError();
  }

  std::wstring Rzpatch() const { return L"\"" + fs::path(RZPATCH_BIN).wstring() + L"\""; }

  bool Running() const { return WaitForSingleObject(Process.hProcess, 0) == WAIT_TIMEOUT; }

  // Waits until the console shows text; false when the process ended first or time ran out.
  bool WaitForText(const std::wstring& text) {
    for (DWORD waited = 0; waited < StartLimitMs; waited += 100) {
      if (ConsoleText(Process.dwProcessId).find(text) != std::wstring::npos) return true;
      if (!Running()) return false;
      Sleep(100);
    }
    return false;
  }

  DWORD ExitCodeWithin(DWORD milliseconds) {
    EXPECT_EQ(WaitForSingleObject(Process.hProcess, milliseconds), WAIT_OBJECT_0)
        << "rzpatch.exe still runs";
    DWORD code = 1000;
    GetExitCodeProcess(Process.hProcess, &code);
    return code;
  }

  rztest::ScratchDir Dir;
  std::string Sample;
  PROCESS_INFORMATION Process{};
};

TEST_F(RzpatchKeyWait, OwnConsoleWaitsForAKeyBelowTheScreen) {
  Start(Rzpatch());
  // Attached, this test would be a second process on the console: it waits until the run is
  // complete (VBBS.QV is there once both files are closed) and rzpatch has had time to look.
  for (DWORD waited = 0; waited < StartLimitMs && !fs::exists(Dir / "VBBS.QV"); waited += 100) {
    Sleep(100);
  }
  ASSERT_TRUE(fs::exists(Dir / "VBBS.QV")) << "the run did not complete";
  Sleep(2000);
  ASSERT_TRUE(Running()) << "rzpatch.exe ended without a key";
  ASSERT_TRUE(WaitForText(KeyWaitPrompt)) << "no key-wait in the console of its own";
  const std::wstring text = ConsoleText(Process.dwProcessId);
  EXPECT_NE(text.find(std::wstring(LastInstruction) + L"\n" + KeyWaitPrompt), std::wstring::npos)
      << "the key-wait is not on the row below the last instruction:\n"
      << fs::path(text).string();
  EXPECT_GT(rztest::ReadBytes(Dir / "VBBS.QV").size(), Sample.size());

  // The release of a key pressed before the wait (the Enter that started a run) is no key.
  ASSERT_TRUE(PressKey(Process.dwProcessId, false));
  Sleep(1000);
  ASSERT_TRUE(Running()) << "a key's release ended the wait";
  ASSERT_TRUE(PressKey(Process.dwProcessId));
  EXPECT_EQ(ExitCodeWithin(20000), 0u);
}

// A key typed while the run goes on does not close the window at its end: only a key pressed
// once the last rows can be read does. The key goes in while the new VBBS.QV is still being
// written (its temporary is there, the pause after the insertion is to come), a moment's
// attach long before rzpatch looks at who shares its console.
TEST_F(RzpatchKeyWait, KeyTypedDuringTheRunDoesNotCloseTheWindow) {
  Start(Rzpatch());
  auto temporary = [this] {
    for (const auto& entry : fs::directory_iterator(Dir.path())) {
      if (entry.path().extension() == ".tmp") return true;
    }
    return false;
  };
  bool writing = false;
  for (DWORD waited = 0; waited < StartLimitMs && !writing; waited += 10) {
    writing = temporary();
    if (!writing) Sleep(10);
  }
  ASSERT_TRUE(writing) << "the new VBBS.QV was not seen being written";
  ASSERT_TRUE(PressKey(Process.dwProcessId));
  for (DWORD waited = 0; waited < StartLimitMs && !fs::exists(Dir / "VBBS.QV"); waited += 100) {
    Sleep(100);
  }
  ASSERT_TRUE(fs::exists(Dir / "VBBS.QV")) << "the run did not complete";
  Sleep(2000);
  ASSERT_TRUE(Running()) << "a key typed during the run closed the window";
  ASSERT_TRUE(PressKey(Process.dwProcessId));
  EXPECT_EQ(ExitCodeWithin(20000), 0u);
}

TEST_F(RzpatchKeyWait, ConsoleSharedWithAShellDoesNotWait) {
  // cmd stays, at its pause, until the test has read the console and ends it.
  Start(L"cmd.exe /c " + Rzpatch() + L" & echo SHELL%ERRORLEVEL% & pause >NUL");
  ASSERT_TRUE(WaitForText(L"SHELL0")) << "cmd did not go on after rzpatch.exe";
  const std::wstring text = ConsoleText(Process.dwProcessId);
  EXPECT_NE(text.find(LastInstruction), std::wstring::npos);
  EXPECT_EQ(text.find(KeyWaitPrompt), std::wstring::npos);
}

TEST_F(RzpatchKeyWait, RedirectedOutputDoesNotWait) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const fs::path logName = Dir.path().wstring() + L".log";
  HANDLE log = CreateFileW(logName.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(log, INVALID_HANDLE_VALUE);
  Start(Rzpatch(), log);
  CloseHandle(log);
  EXPECT_EQ(ExitCodeWithin(StartLimitMs), 0u);
  const std::string screen = rztest::ReadBytes(logName);
  EXPECT_NE(screen.find("Finished!"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Press any key"), std::string::npos) << screen;
  DeleteFileW(logName.c_str());
}

}  // namespace
