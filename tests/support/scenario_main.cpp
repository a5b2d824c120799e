// The main of a test program with scenarios: a child started for one runs it, the test
// program itself runs its tests.
#include <gtest/gtest.h>

#include "tests/support/scenario.h"

int main(int argc, char** argv) {
  rztest::ScenarioChildMain();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
