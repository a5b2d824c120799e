#pragma once
// The fatal error scenarios' child on Windows: this test program once more, told by the
// environment which scenario to run and which inherited file mapping holds the records.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "door/tests/fatal_child.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/windows_start.h"

namespace rztest {

inline const wchar_t* const ScenarioVariable = L"RZ_FATAL_SCENARIO";
inline const wchar_t* const SharedVariable = L"RZ_FATAL_SHARED";
inline HANDLE SharedMapping = nullptr;

// In a child, runs the scenario the environment names before any test would (the platform's
// state has constant start values, ready before any constructor runs), with the records in the
// mapping it names; the scenario ends the process. In the test, does nothing.
inline bool ScenarioChildStart(const Scenario* table, size_t count) {
  char name[64] = {};
  wchar_t wideName[64] = {};
  wchar_t mapping[32] = {};
  if (GetEnvironmentVariableW(ScenarioVariable, wideName, 64) == 0) return false;
  if (GetEnvironmentVariableW(SharedVariable, mapping, 32) == 0) std::_Exit(97);
  WideCharToMultiByte(CP_UTF8, 0, wideName, -1, name, sizeof name, nullptr, nullptr);
  const auto handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(_wtoi64(mapping)));
  void* memory = MapViewOfFile(handle, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(SharedRecords));
  if (memory == nullptr) std::_Exit(96);
  Shared = static_cast<SharedRecords*>(memory);
  for (size_t i = 0; i < count; ++i) {
    if (std::strcmp(table[i].name, name) == 0) ScenarioChildRun(table[i]);
  }
  std::_Exit(95);
}

inline SharedRecords* MapSharedRecords() {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  SharedMapping = CreateFileMappingW(INVALID_HANDLE_VALUE, &inherit, PAGE_READWRITE, 0,
                                     sizeof(SharedRecords), nullptr);
  if (SharedMapping == nullptr) return nullptr;
  void* memory = MapViewOfFile(SharedMapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(SharedRecords));
  return memory == nullptr ? nullptr : new (memory) SharedRecords;
}

inline void UnmapSharedRecords(SharedRecords* records) {
  UnmapViewOfFile(records);
  CloseHandle(SharedMapping);
  SharedMapping = nullptr;
}

// Runs the scenario in a child with stdout in a file (so the platform is not on a console and
// prints its final screen as text) and returns how the child ended.
inline ScenarioEnd RunScenario(const Scenario& scenario) {
  ScenarioEnd end;
  const ScratchDir dir;
  const fs::path outName = dir / "out.txt";
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out = CreateFileW(outName.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "the scenario's output file: error " << GetLastError();
    return end;
  }
  const std::wstring name(scenario.name, scenario.name + std::strlen(scenario.name));
  const std::wstring mapping = std::to_wstring(reinterpret_cast<uintptr_t>(SharedMapping));
  SetEnvironmentVariableW(ScenarioVariable, name.c_str());
  SetEnvironmentVariableW(SharedVariable, mapping.c_str());
  const SelfChildEnd child = RunSelfInChild(dir.path().c_str(), out);
  SetEnvironmentVariableW(ScenarioVariable, nullptr);
  SetEnvironmentVariableW(SharedVariable, nullptr);
  CloseHandle(out);
  if (!child.started) {
    ADD_FAILURE() << "CreateProcessW of the scenario's child: error " << child.startError;
    return end;
  }
  if (child.ended) {
    end.exited = true;
    end.exitCode = static_cast<int>(child.exitCode);
  } else {
    ADD_FAILURE() << "the scenario's child did not end within 120 s";
  }
  end.output = ReadBytes(outName);
  return end;
}

}  // namespace rztest
