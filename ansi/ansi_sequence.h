#pragma once
// What the parser collects of one control sequence, handed to AnsiExecute as it stands, and
// the host's hooks: a form feed or bell, and where the emulator's replies go.
#include <cstdint>

#include "platform/short_string.h"

constexpr int AnsiRawCapacity = 10;
constexpr int AnsiMaxParams = 5;

struct AnsiSequence {
  unsigned char AnsiRawBuffer[AnsiRawCapacity] = {};  // characters after the ESC, oldest first
  uint8_t AnsiRawCount = 0;
  ShortString<5> AnsiParamText[AnsiMaxParams];  // digits of parameters 1-5 ([0] is parameter 1)
  uint8_t AnsiParamCount = 1;                   // number of the parameter being collected, 1-5
};

using AnsiHook = void (*)();
// Takes a reply of the emulator (its cursor-position report) to the other end of the line. The
// emulator knows no transport: the door console assigns the serial port.
using AnsiOutput = void (*)(ShortText reply);

// A host program may assign these; this one assigns only the output.
struct AnsiHostHooks {
  AnsiHook AnsiFormFeedHook = nullptr;
  AnsiHook AnsiBellHook = nullptr;
  AnsiOutput AnsiOutputHook = nullptr;  // unassigned, a reply goes nowhere
};

// A form feed or bell is a request to the host: it calls its hook, and nothing at all while the
// hook is unassigned (the console would draw the form feed as a glyph and ring the bell, and
// that choice is exactly what the hooks leave to the host). Returns false for any other
// character, which is the caller's to show.
bool AnsiHandToHost(unsigned char ch, const AnsiHostHooks& hooks);
