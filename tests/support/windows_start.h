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

// How a child run by RunSelfInChild ended.
struct SelfChildEnd {
  bool Started = false;
  DWORD StartError = 0;  // when not started
  bool Ended = false;    // false: still running after the time limit, then terminated
  DWORD ExitCode = 0;
};

// Runs this test program once more in directory, detached (no console, and so no console host
// that would outlive it), standard input none, standard output the handle given, standard error
// this program's; arguments (quoted already) follow its path on the command line and, with the
// environment, tell it what to run. Waits up to timeoutMs.
inline SelfChildEnd RunSelfInChild(const wchar_t* directory, HANDLE standardOutput,
                                   const std::wstring& arguments, DWORD timeoutMs = 120000) {
  SelfChildEnd end;
  wchar_t self[MAX_PATH + 1] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = standardOutput;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  const std::wstring commandLine = std::wstring(L"\"") + self + L"\" " + arguments;
  PROCESS_INFORMATION process{};
  end.Started = StartWindowsChild(self, commandLine, directory, startup, process, end.StartError);
  if (!end.Started) return end;
  CloseHandle(process.hThread);
  if (WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &end.ExitCode);
    end.Ended = true;
  } else {
    TerminateProcess(process.hProcess, 255);
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  CloseHandle(process.hProcess);
  return end;
}

}  // namespace rztest
