// libFuzzer target for AnsiFeed (clang builds only): any byte stream must leave the parser's
// invariants intact after every character. The first byte picks the settings.
#include <cstddef>
#include <cstdint>

#include "ansi/ansi_commands.h"
#include "ansi/ansi_parser.h"
#include "ansi/tests/ansi_invariants.h"
#include "platform/console.h"
#include "platform/short_string.h"

namespace {
void NoHook() {}
void NoOutput(ShortText) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ConsoleReset();
  AnsiParser = AnsiParserState{};
  AnsiCommand = AnsiCommandState{};
  if (size == 0) return 0;
  const uint8_t settings = data[0];
  AnsiCommand.AnsiModeLock = (settings & 1) == 0;
  AnsiCommand.AnsiEraseDefaultZero = (settings & 2) != 0;
  AnsiCommand.AnsiReverseNoBlink = (settings & 4) == 0;
  if (settings & 8)
    AnsiParser.AnsiHooks.AnsiBellHook = AnsiParser.AnsiHooks.AnsiFormFeedHook = NoHook;
  if (settings & 16) AnsiParser.AnsiHooks.AnsiOutputHook = NoOutput;
  for (size_t i = 1; i < size; ++i) {
    AnsiFeed(data[i]);
    if (rztest::AnsiInvariantBroken() != nullptr) __builtin_trap();
  }
  return 0;
}
