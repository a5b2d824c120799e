#include "ansi/ansi_sequence.h"

#include "platform/control_bytes.h"

// Out of line: the per-character path of ordinary text stays small.
bool AnsiHandToHost(unsigned char ch, const AnsiHostHooks& hooks) {
  AnsiHook hook = nullptr;
  if (ch == FormFeed) {
    hook = hooks.AnsiFormFeedHook;
  } else if (ch == Bell) {
    hook = hooks.AnsiBellHook;
  } else {
    return false;
  }
  if (hook != nullptr) hook();
  return true;
}
