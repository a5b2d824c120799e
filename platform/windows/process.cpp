// Start-up and the one way out of the process on Windows.
#include "platform/process.h"

#include <windows.h>

#include <cstring>

#include "platform/console.h"
#include "platform/ctrl_break.h"
#include "platform/presenter.h"
#include "platform/runtime_error.h"
#include "platform/windows/file_replace.h"
#include "platform/windows/key_wait.h"

namespace {

volatile LONG OutputCommitted = 0;

void WriteToStandardError(const char* data, DWORD length) {
  HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
  if (errors == INVALID_HANDLE_VALUE || errors == nullptr) return;
  while (length > 0) {
    DWORD written = 0;
    if (WriteFile(errors, data, length, &written, nullptr) == 0 || written == 0) return;
    data += written;
    length -= written;
  }
}

// The report once more on stderr, after the console is restored, as "rzpatch: Runtime error
// ...": the program's name is that of the executable, without ".exe".
void RepeatReportOnStandardError() {
  const char* report = RuntimeErrorReport();
  if (report[0] == '\0') return;
  char path[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  const char* program = "rzpatch";
  DWORD programLength = 7;
  if (length > 0 && length < MAX_PATH) {
    DWORD start = length;
    while (start > 0 && path[start - 1] != '\\' && path[start - 1] != '/') --start;
    DWORD end = length;
    if (end - start > 4 && _stricmp(path + end - 4, ".exe") == 0) end -= 4;
    program = path + start;
    programLength = end - start;
  }
  WriteToStandardError(program, programLength);
  WriteToStandardError(": ", 2);
  WriteToStandardError(report, static_cast<DWORD>(strlen(report)));
  WriteToStandardError("\r\n", 2);
}

}  // namespace

void PlatformStartup() {
  // A disk fault is a runtime error of the run, never a dialog box asking the user.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  CtrlBreakInstall();
  ConsoleReset();
  PresenterStart();
}

void ProcessNoteOutputCommitted() {
  InterlockedExchange(&OutputCommitted, 1);
}

void ProcessEnd(int exitCode) {
  RuntimeErrorCheck();
  if (OutputCommitted != 0) exitCode = 0;
  // Files still open are not flushed; a replacement not yet complete leaves the old file.
  FileReplaceAbandonAll();
  PresenterFinish();
  RepeatReportOnStandardError();
  KeyWaitIfOwnConsole();
  ExitProcess(static_cast<UINT>(exitCode & 0xFF));
}
