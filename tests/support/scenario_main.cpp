// The main of a test program with scenarios: started with a scenario's command it runs that
// scenario, otherwise its tests.
#include <gtest/gtest.h>

#include "tests/support/scenario.h"

int main(int argc, char** argv) {
  rztest::ScenarioChildMain(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
