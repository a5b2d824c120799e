// Scenarios on Windows: the child is this test program once more, started with the scenario's
// command; its environment tells which inherited file mapping is the shared memory.
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/scenario.h"
#include "tests/support/scenario_host.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/windows_start.h"

namespace rztest {

namespace {

const wchar_t* const SharedVariable = L"RZ_SCENARIO_SHARED";

// Set in the test by ScenarioSharedMemory and in a child by ScenarioChildMain; the view stays
// mapped until the process ends.
HANDLE SharedMapping = nullptr;
void* SharedView = nullptr;

// A length of -1 makes the count include the closing null, which the resize drops: "abc" gets a
// buffer of 4, a length of 4 and ends with 3 characters. UTF-16 never needs more units than UTF-8
// has bytes, so the buffer is large enough. A failed conversion gives an empty string.
std::wstring Wide(const std::string& text) {
  std::wstring wide(text.size() + 1, L'\0');
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
  wide.resize(length > 0 ? static_cast<size_t>(length - 1) : 0);
  return wide;
}

std::string Narrow(const wchar_t* wide) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string text(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr);
  text.resize(static_cast<size_t>(size - 1));
  return text;
}

// One word of a command line as the C runtime and CommandLineToArgvW read it back: in quotes,
// a backslash doubled only where a quote follows it.
std::wstring Quoted(const std::wstring& word) {
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (const wchar_t ch : word) {
    if (ch == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(ch == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += ch;
  }
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\"";
}

// A variable of this process as it was before the child's was set.
struct SavedVariable {
  std::wstring Name;
  bool Had = false;
  std::wstring Value;
};

// Returns what the caller needs to put the variable back. A null value removes the variable.
SavedVariable SetVariable(const std::wstring& name, const wchar_t* value) {
  SavedVariable saved{name, false, {}};
  // 32768 characters hold the longest value Windows allows, its closing null included.
  std::wstring old(32768, L'\0');
  const DWORD length = GetEnvironmentVariableW(name.c_str(), old.data(), 32768);
  if (length > 0 && length < 32768) saved = {name, true, old.substr(0, length)};
  SetEnvironmentVariableW(name.c_str(), value);
  return saved;
}

HANDLE OutputHandle(const ScenarioSetup& setup, const std::filesystem::path& captured) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  std::filesystem::path name = "NUL";
  DWORD disposition = OPEN_EXISTING;
  if (setup.Out == ScenarioOutput::Captured) {
    name = captured;
    disposition = CREATE_ALWAYS;
  } else if (setup.Out == ScenarioOutput::File) {
    name = setup.Dir.empty() ? std::filesystem::path(setup.OutFile)
                             : std::filesystem::path(setup.Dir) / setup.OutFile;
    disposition = CREATE_ALWAYS;
  }
  return CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

void* ScenarioSharedMemory(size_t size) {
  // Later calls get the first view, whatever size they ask for; a child gets the one
  // ScenarioChildMain mapped.
  if (SharedView != nullptr) return SharedView;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  // INVALID_HANDLE_VALUE asks for memory backed by the paging file, which starts as zeros. The
  // handle is inheritable so that its number also holds in the child.
  SharedMapping = CreateFileMappingW(INVALID_HANDLE_VALUE, &inherit, PAGE_READWRITE, 0,
                                     static_cast<DWORD>(size), nullptr);
  if (SharedMapping == nullptr) return nullptr;
  SharedView = MapViewOfFile(SharedMapping, FILE_MAP_ALL_ACCESS, 0, 0, size);
  return SharedView;
}

std::string ScenarioProgram() {
  wchar_t self[MAX_PATH + 1] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  return Narrow(self);
}

// Runs before any test would; the platform's state has constant start values, ready before
// any constructor runs, and the registry is filled. The words come from the wide command line,
// so that an argument outside the ANSI code page arrives whole.
void ScenarioChildMain(int, char**) {
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (words == nullptr) return;
  const std::wstring flag = Wide(ScenarioFlag);
  if (count < 2 || std::wcsncmp(words[1], flag.c_str(), flag.size()) != 0) {
    LocalFree(words);
    return;
  }
  const std::string name = Narrow(words[1] + flag.size());
  std::vector<std::string> args;
  for (int i = 2; i < count; ++i) args.push_back(Narrow(words[i]));
  LocalFree(words);
  wchar_t mapping[32] = {};
  if (GetEnvironmentVariableW(SharedVariable, mapping, 32) != 0) {
    const auto handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(_wtoi64(mapping)));
    SharedView = MapViewOfFile(handle, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    if (SharedView == nullptr) std::_Exit(ScenarioNoSharedMemory);
    SharedMapping = handle;
  }
  ScenarioRun(name, std::move(args));
}

ScenarioResult RunScenario(const std::string& name, const ScenarioSetup& setup) {
  ScenarioResult result;
  const ScratchDir scratch;
  const std::filesystem::path captured = scratch / "out.txt";
  HANDLE out = OutputHandle(setup, captured);
  if (out == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "rztest: the scenario's output file: error %lu\n", GetLastError());
    return result;
  }
  const std::vector<std::string> command = ScenarioCommand(name, setup.Args);
  std::wstring arguments;
  for (size_t i = 1; i < command.size(); ++i) {
    arguments += (i > 1 ? L" " : L"") + Quoted(Wide(command[i]));
  }
  const std::wstring mapping =
      SharedMapping == nullptr ? L"" : std::to_wstring(reinterpret_cast<uintptr_t>(SharedMapping));
  std::vector<std::wstring> values;
  for (const auto& entry : setup.SetEnv) values.push_back(Wide(entry.second));
  std::vector<SavedVariable> saved;
  saved.push_back(SetVariable(SharedVariable, mapping.empty() ? nullptr : mapping.c_str()));
  for (size_t i = 0; i < setup.SetEnv.size(); ++i) {
    saved.push_back(SetVariable(Wide(setup.SetEnv[i].first), values[i].c_str()));
  }
  const std::wstring dir = Wide(setup.Dir);
  const SelfChildEnd child = RunSelfInChild(setup.Dir.empty() ? nullptr : dir.c_str(), out,
                                            arguments, static_cast<DWORD>(setup.TimeLimitMs));
  // Put back in the reverse order, so that a variable set twice ends as it was.
  for (auto at = saved.rbegin(); at != saved.rend(); ++at) {
    SetEnvironmentVariableW(at->Name.c_str(), at->Had ? at->Value.c_str() : nullptr);
  }
  CloseHandle(out);
  if (!child.Started) {
    std::fprintf(stderr, "rztest: CreateProcessW of the scenario's child: error %lu\n",
                 child.StartError);
    return result;
  }
  result.Started = true;
  result.Exited = child.Ended;
  result.TimedOut = !child.Ended;
  if (child.Ended) result.ExitCode = static_cast<int>(child.ExitCode);
  if (setup.Out == ScenarioOutput::Captured) result.Out = ReadBytes(captured);
  return result;
}

}  // namespace rztest
