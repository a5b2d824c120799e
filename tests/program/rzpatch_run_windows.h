#pragma once
// Starting rzpatch.exe on Windows: CreateProcessW in the scratch directory, its standard output
// into a file, a closed handle or a pipe whose reader is gone, and its exit code. A step that
// fails is a test failure with its Windows error, never a silent end of the test program.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>

#include "tests/program/rzpatch_run.h"
#include "tests/support/windows_start.h"

namespace rztest {

struct RunResult {
  int Status = -1;     // the exit code
  std::string Screen;  // what rzpatch wrote to stdout
  std::string Errors;  // and to stderr
  bool Exited(int code) const { return Status == code; }
};

// A run that hangs (a regression that waits forever) is ended and shows as a failure.
constexpr DWORD RunTimeoutMs = 120000;

// Closes the handles given, skipping the ones never opened.
inline void CloseAll(std::initializer_list<HANDLE> handles) {
  for (HANDLE handle : handles) {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
}

#ifdef RZPATCH_BIN
// whileRunning, when given, is called with the child's process handle before it is waited for.
inline RunResult RunRzpatch(const fs::path& dir, Stdout mode = Stdout::File,
                            const std::function<void(HANDLE)>& whileRunning = nullptr,
                            const std::wstring& arguments = L"ignored-argument") {
  RunResult result;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  static unsigned runs = 0;
  const fs::path outName =
      dir.parent_path() / (dir.filename().wstring() + L"." + std::to_wstring(runs++) + L".stdout");
  const fs::path errName = outName.wstring() + L".stderr";
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE out = CreateFileW(outName.c_str(), GENERIC_WRITE, share, &inherit, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  const DWORD outError = GetLastError();
  HANDLE err = CreateFileW(errName.c_str(), GENERIC_WRITE, share, &inherit, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  const DWORD errError = GetLastError();
  HANDLE in = CreateFileW(L"NUL", GENERIC_READ, share, &inherit, OPEN_EXISTING, 0, nullptr);
  const DWORD inError = GetLastError();
  HANDLE pipeRead = nullptr;
  HANDLE pipeWrite = nullptr;
  const bool piped = mode != Stdout::BrokenPipe || CreatePipe(&pipeRead, &pipeWrite, &inherit, 0);
  const DWORD pipeError = GetLastError();
  CloseAll({pipeRead});  // the reader is gone before the first byte
  if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE || in == INVALID_HANDLE_VALUE ||
      !piped) {
    ADD_FAILURE() << "the standard streams of rzpatch: stdout " << outError << ", stderr "
                  << errError << ", stdin " << inError << ", pipe " << pipeError;
    CloseAll({out, err, in, pipeWrite});
    DeleteFileW(outName.c_str());
    DeleteFileW(errName.c_str());
    return result;
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = mode == Stdout::File         ? out
                       : mode == Stdout::BrokenPipe ? pipeWrite
                                                    : nullptr;
  startup.hStdError = err;
  const std::wstring program = fs::path(RZPATCH_BIN).wstring();
  std::wstring commandLine = L"\"" + program + L"\" " + arguments;
  PROCESS_INFORMATION process{};
  // No console: rzpatch sees its standard output as the file or pipe given here. (A console of
  // its own, made invisible, would be served by a console host process that inherits the
  // streams and the scratch directory and outlives rzpatch, keeping the directory in use.)
  DWORD startError = 0;
  const bool started =
      StartWindowsChild(program, commandLine, dir.c_str(), startup, process, startError);
  CloseAll({in, out, err, pipeWrite});
  if (!started) {
    ADD_FAILURE() << "CreateProcessW of " << fs::path(program).string() << ": error " << startError;
  } else {
    CloseHandle(process.hThread);
    if (whileRunning) whileRunning(process.hProcess);
    if (WaitForSingleObject(process.hProcess, RunTimeoutMs) != WAIT_OBJECT_0) {
      ADD_FAILURE() << "rzpatch.exe did not end within " << RunTimeoutMs / 1000 << " s";
      TerminateProcess(process.hProcess, 255);
      WaitForSingleObject(process.hProcess, INFINITE);
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    result.Status = static_cast<int>(code);
  }
  result.Screen = ReadBytes(outName);
  result.Errors = ReadBytes(errName);
  if (DeleteFileW(outName.c_str()) == 0 || DeleteFileW(errName.c_str()) == 0) {
    ADD_FAILURE() << "rzpatch's standard streams are still in use: error " << GetLastError();
  }
  return result;
}

// With these arguments instead of the one ignored argument (plain ASCII words, no quotes).
inline RunResult RunRzpatchWith(const fs::path& dir, const std::vector<std::string>& arguments) {
  std::wstring line;
  for (const std::string& word : arguments) {
    if (!line.empty()) line += L" ";
    line += std::wstring(word.begin(), word.end());
  }
  return RunRzpatch(dir, Stdout::File, nullptr, line);
}
#endif

}  // namespace rztest
