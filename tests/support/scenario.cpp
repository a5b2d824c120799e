#include "tests/support/scenario.h"

#include <cstring>

namespace rztest {

namespace {

struct Entry {
  const char* name;
  ScenarioFunction run;
};

// Filled at static initialisation, before any test or scenario runs. A function's static
// keeps it ready whatever the order in which the test's files are initialised.
std::vector<Entry>& Registry() {
  static std::vector<Entry> entries;
  return entries;
}

}  // namespace

bool ScenarioRegister(const char* name, ScenarioFunction run) {
  Registry().push_back({name, run});
  return true;
}

ScenarioFunction ScenarioFind(const std::string& name) {
  for (const Entry& entry : Registry()) {
    if (name == entry.name) return entry.run;
  }
  return nullptr;
}

}  // namespace rztest
