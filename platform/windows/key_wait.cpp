// The key-wait at the end of a run in a console of rzpatch's own.
#include "platform/windows/key_wait.h"

#include <windows.h>

namespace {

constexpr wchar_t KeyWaitPrompt[] = L"Press any key to close this window.";

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode) != 0;
}

// Only rzpatch on its console: no shell is waiting to show a prompt in it. A shell, or a
// program that started rzpatch in its console, is a second process on the list.
bool AloneOnConsole() {
  DWORD processes[2] = {};
  return GetConsoleProcessList(processes, 2) == 1;
}

// Wine draws the console of a program started from a Unix shell on that shell's terminal: a
// console of the program's own, whose window is never shown, and the shell's prompt follows.
bool WineTerminalConsole() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr || GetProcAddress(ntdll, "wine_get_version") == nullptr) return false;
  return IsWindowVisible(GetConsoleWindow()) == 0;
}

void WaitForKeyDown(HANDLE input) {
  for (;;) {
    INPUT_RECORD record{};
    DWORD read = 0;
    if (ReadConsoleInputW(input, &record, 1, &read) == 0 || read == 0) return;
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
  }
}

}  // namespace

void KeyWaitIfOwnConsole() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!IsConsole(input) || !IsConsole(output) || !AloneOnConsole() || WineTerminalConsole()) {
    return;
  }
  DWORD written = 0;
  WriteConsoleW(output, KeyWaitPrompt,
                static_cast<DWORD>(sizeof KeyWaitPrompt / sizeof(wchar_t) - 1), &written, nullptr);
  // Keys typed during the run do not count, and Ctrl-C is a key like any other now.
  DWORD mode = 0;
  GetConsoleMode(input, &mode);
  FlushConsoleInputBuffer(input);
  SetConsoleMode(input, 0);
  WaitForKeyDown(input);
  SetConsoleMode(input, mode);
}
