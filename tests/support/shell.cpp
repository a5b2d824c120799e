/*
 * Makes single words for sh and runs command lines through /bin/sh, its standard input inherited
 * from the test.
 */
#include "tests/support/shell.h"

#include "tests/support/child.h"

namespace rztest {

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  // The text it's becomes 'it'\''s': close, escaped quote, reopen.
  for (char ch : text) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return quoted + "'";
}

std::string ShellOutput(const std::string& command, int* status) {
  ChildSetup setup;
  setup.Command = {"/bin/sh", "-c", command};
  setup.In = ChildStream::Inherited();
  const ChildResult run = RunChild(setup);
  if (status != nullptr) *status = run.Status;
  return run.Out;
}

}  // namespace rztest
