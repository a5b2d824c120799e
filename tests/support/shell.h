#pragma once
#include <string>

namespace rztest {

// One word for sh, whatever quotes the text holds.
std::string ShellQuote(const std::string& text);

// Runs a command with sh in a child and returns its standard output; status gets the wait
// status.
std::string ShellOutput(const std::string& command, int* status = nullptr);

}  // namespace rztest
