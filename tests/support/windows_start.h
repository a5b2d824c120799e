#pragma once
// Starting a child process on Windows for a test. Under wine on a loaded machine the start of
// a new process now and then fails before any of the program runs: CreateProcessW returns
// ERROR_INTERNAL_ERROR (wine's new process ended in its own start-up). Nothing of the test has
// happened in the child then, so it is started again, each time with a note on stderr; any
// other failure, or that one five times, is the caller's to report.
#include <windows.h>

#include <cstdio>
#include <string>

namespace rztest {

inline bool StartWindowsChild(const std::wstring& program, const std::wstring& commandLine,
                              const wchar_t* directory, STARTUPINFOW& startup,
                              PROCESS_INFORMATION& process, DWORD& error) {
  constexpr int Tries = 5;
  for (int attempt = 1;; ++attempt) {
    std::wstring line = commandLine;  // CreateProcessW may write into it
    if (CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS,
                       nullptr, directory, &startup, &process) != 0) {
      return true;
    }
    error = GetLastError();
    if (error != ERROR_INTERNAL_ERROR || attempt == Tries) return false;
    std::fprintf(stderr, "[ note     ] the new process ended in its start-up (error %lu): try %d\n",
                 error, attempt + 1);
    Sleep(static_cast<DWORD>(100 * attempt));
  }
}

}  // namespace rztest
