/*
 * Supplies RZ_PLATFORM_CHILD as the program that WithArgs puts first in a command.
 */
#include "platform/tests/child_process.h"

namespace rztest {

std::string ChildProgram() {
  return RZ_PLATFORM_CHILD;
}

}  // namespace rztest
