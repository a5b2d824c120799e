#pragma once
// Starting rzpatch.exe on Windows: CreateProcessW in the scratch directory, its standard output
// into a file, a closed handle or a pipe whose reader is gone, and its exit code.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "patcher/tests/rzpatch_run.h"

namespace rztest {

struct RunResult {
  int status = -1;     // the exit code
  std::string screen;  // what rzpatch wrote to stdout
  std::string errors;  // and to stderr
  bool Exited(int code) const { return status == code; }
};

#ifdef RZPATCH_BIN
// whileRunning, when given, is called with the child's process handle before it is waited for.
inline RunResult RunRzpatch(const fs::path& dir, Stdout mode = Stdout::File,
                            const std::function<void(HANDLE)>& whileRunning = nullptr) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  // A name of its own for each run: wine may close the last run's handles a moment after its
  // end is signalled.
  static unsigned runs = 0;
  const fs::path outName =
      dir.parent_path() / (dir.filename().wstring() + L"." + std::to_wstring(runs++) + L".stdout");
  HANDLE out = CreateFileW(outName.c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  const DWORD outError = GetLastError();
  const fs::path errName = outName.wstring() + L".stderr";
  HANDLE err = CreateFileW(errName.c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                          OPEN_EXISTING, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE || in == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "cannot open the standard streams of rzpatch: %lu %lu\n", outError,
                 GetLastError());
    std::abort();
  }
  HANDLE pipeRead = nullptr;
  HANDLE pipeWrite = nullptr;
  if (mode == Stdout::BrokenPipe) {
    if (CreatePipe(&pipeRead, &pipeWrite, &inherit, 0) == 0) std::abort();
    CloseHandle(pipeRead);  // the reader is gone before the first byte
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
  std::wstring commandLine = L"\"" + program + L"\" ignored-argument";
  PROCESS_INFORMATION process{};
  // No console of its own: rzpatch sees its standard output as the file or pipe given here.
  if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                     nullptr, dir.c_str(), &startup, &process) == 0) {
    std::abort();
  }
  CloseHandle(process.hThread);
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  if (pipeWrite != nullptr) CloseHandle(pipeWrite);
  if (whileRunning) whileRunning(process.hProcess);
  RunResult result;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  result.status = static_cast<int>(code);
  result.screen = ReadBytes(outName);
  result.errors = ReadBytes(errName);
  for (const fs::path& name : {outName, errName}) {
    for (int tries = 0; tries < 500 && DeleteFileW(name.c_str()) == 0; ++tries) Sleep(10);
  }
  return result;
}
#endif

}  // namespace rztest
