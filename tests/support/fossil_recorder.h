#pragma once
// A recording FOSSIL driver for the tests: every call's registers in a plain struct (so that a
// child process can fill it in shared memory), a carrier that drops after a chosen number of
// status calls, and the calls read back as the characters sent or as tokens.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/fossil_interrupt.h"

namespace rztest {

struct PortRecord {
  long CarrierPolls = -1;  // status calls answered with carrier before it drops; -1: never
  long StatusCalls = 0;
  int Count = 0;
  bool Overflow = false;
  FossilRegisters Calls[4096];
  // The screen as the driver saw it when it first reported the carrier lost.
  bool Dropped = false;
  unsigned char GlyphAtDrop = 0;
  uint8_t ColumnAtDrop = 0;
};

// The record the driver fills; the fixture points it at its own.
inline PortRecord* Port = nullptr;

inline uint16_t RecordingDriver(FossilRegisters registers) {
  PortRecord& port = *Port;
  if (port.Count < static_cast<int>(sizeof port.Calls / sizeof port.Calls[0])) {
    port.Calls[port.Count++] = registers;
  } else {
    port.Overflow = true;
  }
  if (registers.Ah != 0x03) return 0;
  const bool carrier = port.CarrierPolls < 0 || port.StatusCalls < port.CarrierPolls;
  ++port.StatusCalls;
  if (carrier) return 0x6080;
  if (!port.Dropped) {
    port.Dropped = true;
    port.GlyphAtDrop = Console.Cells[0][0].Glyph;
    port.ColumnAtDrop = Console.CursorColumn;
  }
  return 0x6000;
}

// Characters the port transmitted (function 01h), in order.
inline std::string SentBytes(const PortRecord& port) {
  std::string bytes;
  for (int i = 0; i < port.Count; ++i) {
    if (port.Calls[i].Ah == 0x01) bytes += static_cast<char>(port.Calls[i].Al);
  }
  return bytes;
}

// Driver calls as tokens: "03" for a status poll, "01:41" for a transmit, "05" for release.
inline std::vector<std::string> CallTokens(const PortRecord& port) {
  static const char* hex = "0123456789ABCDEF";
  std::vector<std::string> tokens;
  for (int i = 0; i < port.Count; ++i) {
    const FossilRegisters& r = port.Calls[i];
    std::string token{hex[r.Ah >> 4], hex[r.Ah & 15]};
    if (r.Ah == 0x01) token += std::string(":") + hex[r.Al >> 4] + hex[r.Al & 15];
    tokens.push_back(token);
  }
  return tokens;
}

// Appends the tokens of text sent through the door console: every character is polled, then
// sent.
inline void AppendSentTokens(std::vector<std::string>& tokens, const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  for (char c : text) {
    const auto ch = static_cast<unsigned char>(c);
    tokens.push_back("03");
    tokens.push_back(std::string("01:") + hex[ch >> 4] + hex[ch & 15]);
  }
}

// Appends the tokens of a line end: one poll, then carriage return and line feed.
inline void AppendLineEndTokens(std::vector<std::string>& tokens) {
  tokens.push_back("03");
  tokens.push_back("01:0D");
  tokens.push_back("01:0A");
}

}  // namespace rztest
