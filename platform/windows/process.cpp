// The host's steps of the start and the end on Windows.
#include "platform/process.h"

#include <windows.h>

#include "platform/process_host.h"
#include "platform/windows/key_wait.h"
#include "platform/windows/text_code_page.h"

namespace {

struct CurrentDirectoryState {
  WCHAR Wide[32768] = {};
  char Path[4 * 32768] = {};
};

CurrentDirectoryState CurrentDirectory;

}  // namespace

void HostStartupFirst() {
  // A disk fault is a runtime error of the run, never a dialog box asking the user.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

// Ctrl-C, Ctrl-Break and a closed console window all come through the Ctrl-Break handler.
void HostStartupLast() {}

void HostExit(int exitCode) {
  KeyWaitIfOwnConsole();
  ExitProcess(static_cast<UINT>(exitCode));
}

// In the code page of the console that shows standard error, or the OEM one without a console,
// as a Command Prompt's type shows a log.
const char* ProcessCurrentDirectory() {
  const DWORD capacity = sizeof CurrentDirectory.Wide / sizeof CurrentDirectory.Wide[0];
  const DWORD length = GetCurrentDirectoryW(capacity, CurrentDirectory.Wide);
  if (length == 0 || length >= capacity) return "";
  const int converted =
      WideCharToMultiByte(TextCodePage(), 0, CurrentDirectory.Wide, -1, CurrentDirectory.Path,
                          static_cast<int>(sizeof CurrentDirectory.Path), nullptr, nullptr);
  return converted > 0 ? CurrentDirectory.Path : "";
}
