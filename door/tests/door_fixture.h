#pragma once
// Shared test support for the door console: the recording FOSSIL driver and a counting clock.
// The records are plain structs so a child process can fill them in shared memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ansi/ansi_commands.h"
#include "ansi/ansi_parser.h"
#include "door/pipe_writer.h"
#include "fossil/fossil_port.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/fossil_interrupt.h"
#include "tests/support/fossil_recorder.h"
#include "tests/support/model_rows.h"
#include "tests/support/world.h"

namespace rztest {

struct WaitRecord {
  int Count = 0;
  long Total = 0;
  uint16_t Waits[1024] = {};
};

inline WaitRecord* Waits = nullptr;
inline void (*OnWait)(uint16_t milliseconds) = nullptr;

inline void RecordingWait(uint16_t milliseconds) {
  WaitRecord& waits = *Waits;
  if (waits.Count < static_cast<int>(sizeof waits.Waits / sizeof waits.Waits[0])) {
    waits.Waits[waits.Count] = milliseconds;
  }
  ++waits.Count;
  waits.Total += milliseconds;
  if (OnWait != nullptr) OnWait(milliseconds);
}

// Fresh console, emulator, port and recorders, all pointing at the given records; the door
// started as the program starts it.
inline void ResetDoorWorld(PortRecord& port, WaitRecord& waits) {
  ResetWorld();
  FossilPort = FossilPortState{};
  DoorStart();
  port = PortRecord{};
  waits = WaitRecord{};
  Port = &port;
  Waits = &waits;
  OnWait = nullptr;
  FossilInterrupt = RecordingDriver;
  ClockWait = RecordingWait;
}

inline std::string Repeat(unsigned char ch, int count) {
  return std::string(static_cast<size_t>(count), static_cast<char>(ch));
}

inline ShortText ShortOf(const std::string& text) {
  return ShortFromBytes<255>(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

class DoorTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetDoorWorld(Port, Waits); }
  void TearDown() override {
    FossilInterrupt = FossilNoDriver;
    ClockWait = ClockSleep;
    FossilPort = FossilPortState{};
    OnWait = nullptr;
  }
  std::string Row(int row, int from, int to) const { return RowText(Console, row, from, to); }
  std::string Colours(int row, int from, int to) const {
    return RowColours(Console, row, from, to);
  }

  PortRecord Port;
  WaitRecord Waits;
};

}  // namespace rztest
