#pragma once
// What the registry and each host's way of starting a scenario share.
#include <string>
#include <vector>

namespace rztest {

// The first word after the program's path in a scenario's command, the name right after it.
inline constexpr char ScenarioFlag[] = "--rz-scenario=";

// The path of this test program, for its own command.
std::string ScenarioProgram();

// Runs the scenario name with args in this process, which it ends: ScenarioUnknown for a name
// never registered, ChildReturned if the scenario returns.
[[noreturn]] void ScenarioRun(const std::string& name, std::vector<std::string> args);

}  // namespace rztest
