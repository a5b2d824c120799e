// The standard streams of Windows, for the stream writes and the report on stderr.
#include <windows.h>

#include <cstring>

#include "platform/process_host.h"
#include "platform/windows/same_file.h"

namespace {

struct ProgramName {
  char Path[MAX_PATH + 1] = {};
  HostText Name{"rzpatch", 7};
};

// HostProgramName hands out a pointer into Path, so the buffer must outlive the call.
ProgramName Program;

}  // namespace

HostWriteResult HostWriteSome(HostStream stream, const char* data, size_t length) {
  HostWriteResult result;
  const HANDLE handle = reinterpret_cast<HANDLE>(stream);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return result;
  // WriteFile takes a DWORD length, so one call offers at most 0x40000000 bytes (1 GiB); Count
  // tells how much of a longer buffer went out.
  const DWORD chunk = length > 0x40000000u ? 0x40000000u : static_cast<DWORD>(length);
  DWORD written = 0;
  if (WriteFile(handle, data, chunk, &written, nullptr) != 0) result.Count = written;
  return result;
}

HostStream HostStandardOutput() {
  return reinterpret_cast<HostStream>(GetStdHandle(STD_OUTPUT_HANDLE));
}

HostStream HostStandardError() {
  return reinterpret_cast<HostStream>(GetStdHandle(STD_ERROR_HANDLE));
}

// Compares the files behind the handles, not the handle values, so a stream redirected to the same
// file through another handle still matches.
bool HostStreamIsFile(HostStream stream, intptr_t fileHandle) {
  const HANDLE streamHandle = reinterpret_cast<HANDLE>(stream);
  if (streamHandle == INVALID_HANDLE_VALUE || streamHandle == nullptr) return false;
  if (GetFileType(streamHandle) != FILE_TYPE_DISK) return false;
  return SameFile(streamHandle, reinterpret_cast<HANDLE>(fileHandle));
}

// The executable's name without ".exe", as "rzpatch: Runtime error ..." shows it.
HostText HostProgramName() {
  const DWORD length = GetModuleFileNameA(nullptr, Program.Path, MAX_PATH);
  // A result of MAX_PATH means that the path was cut off, so the built-in name serves instead.
  if (length == 0 || length >= MAX_PATH) return Program.Name;
  DWORD start = length;
  while (start > 0 && Program.Path[start - 1] != '\\' && Program.Path[start - 1] != '/') --start;
  DWORD end = length;
  // For C:\bin\tool.EXE start is 7 and end drops from 15 to 11, leaving tool; a file named just
  // .exe keeps its name.
  if (end - start > 4 && _stricmp(Program.Path + end - 4, ".exe") == 0) end -= 4;
  return HostText{Program.Path + start, end - start};
}

HostText HostLineEnd() {
  return HostText{"\r\n", 2};
}
