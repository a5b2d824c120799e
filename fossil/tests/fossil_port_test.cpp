// The FOSSIL port against a recording driver: exact calls, registers and order.
#include "fossil/fossil_port.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/fossil_interrupt.h"

namespace {

// One entry per driver call ("AH AL DX") or per wait ("wait N").
std::vector<std::string> Log;
// The low byte of the recording driver's answer to a status call. 0x80 is bit 7 alone, so a test
// starts with carrier present unless it says otherwise.
uint8_t ModemStatus = 0x80;

// Only the low eight bits are kept and a leading zero is written, so 0x05 gives "05" and every
// register takes two columns in the log.
std::string Hex2(unsigned value) {
  static const char* digits = "0123456789ABCDEF";
  return {digits[(value >> 4) & 15], digits[value & 15]};
}

// Logs the call before answering. Only function 03 gets a status: with ModemStatus at 0x80 it
// returns 0x6080, so AH is never empty and a carrier test must pick out AL.
uint16_t RecordingDriver(FossilRegisters r) {
  Log.push_back(Hex2(r.Ah) + " " + Hex2(r.Al) + " " + std::to_string(r.Dx));
  return r.Ah == 0x03 ? static_cast<uint16_t>(0x6000 | ModemStatus) : 0;
}

void RecordingWait(uint16_t ms) {
  Log.push_back("wait " + std::to_string(ms));
}

class FossilPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The port state, the log and both hooks are globals that outlive a test, so each test starts
    // from fresh values.
    FossilPort = FossilPortState{};
    Log.clear();
    ModemStatus = 0x80;
    FossilInterrupt = RecordingDriver;
    ClockWait = RecordingWait;
  }
  void TearDown() override {
    FossilInterrupt = FossilNoDriver;
    ClockWait = ClockSleep;
    FossilPort = FossilPortState{};
  }
  static void Activate() { FossilPort.PortActive = true; }
};

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST_F(FossilPortTest, InactivePortMakesNoCallAndReportsCarrier) {
  FossilSend('x');
  FossilSendString(ShortFrom("hello"));
  FossilDtrLow();
  FossilDtrHigh();
  // An empty log also shows that the hang-up returns before its 700 ms wait, since waits are
  // logged too.
  FossilHangup();
  FossilDeinit();
  EXPECT_TRUE(FossilCarrier());
  EXPECT_THAT(Log, IsEmpty());
  EXPECT_FALSE(FossilPort.PortActive);
  EXPECT_EQ(FossilPort.PortNumber, 0);
}

TEST_F(FossilPortTest, SendUsesTransmitWithWaitPerCharacter) {
  Activate();
  FossilSend('A');
  FossilSendString(ShortFrom("+\xFE"));
  FossilSendString(ShortText{});
  EXPECT_THAT(Log, ElementsAre("01 41 0", "01 2B 0", "01 FE 0"));
}

TEST_F(FossilPortTest, FullLengthStringIsSentInOrder) {
  Activate();
  ShortText text;
  // The values run from 1 to 255, so no two positions share a byte and a lost or swapped character
  // shows up.
  for (int i = 0; i < 255; ++i) ShortAppend(text, static_cast<unsigned char>(i + 1));
  FossilSendString(text);
  ASSERT_EQ(Log.size(), 255u);
  for (unsigned i = 0; i < 255; ++i) EXPECT_EQ(Log[i], "01 " + Hex2(i + 1) + " 0") << i;
}

TEST_F(FossilPortTest, CarrierIsBitSevenOfModemStatus) {
  struct Case {
    uint8_t Status;
    bool Carrier;
  };
  // 0x7F sets every bit except carrier detect and must still read as no carrier.
  for (Case c : {Case{0x80, true}, Case{0xFF, true}, Case{0x7F, false}, Case{0x00, false}}) {
    Activate();
    Log.clear();
    ModemStatus = c.Status;
    EXPECT_EQ(FossilCarrier(), c.Carrier) << Hex2(c.Status);
    EXPECT_THAT(Log, ElementsAre("03 00 0"));
  }
}

TEST_F(FossilPortTest, DtrLowAndHigh) {
  Activate();
  FossilDtrLow();
  FossilDtrHigh();
  EXPECT_THAT(Log, ElementsAre("06 00 0", "06 01 0"));
}

// Starts true, so the test fails if the deinitialise call never reaches the watcher.
bool ActiveDuringDeinit = true;
uint16_t DeinitWatcher(FossilRegisters r) {
  if (r.Ah == 0x05) ActiveDuringDeinit = FossilPort.PortActive;
  return RecordingDriver(r);
}

TEST_F(FossilPortTest, DeinitClearsTheFlagBeforeTheCallAndOnlyOnce) {
  Activate();
  FossilInterrupt = DeinitWatcher;
  FossilDeinit();
  FossilDeinit();
  EXPECT_FALSE(ActiveDuringDeinit);
  EXPECT_FALSE(FossilPort.PortActive);
  EXPECT_THAT(Log, ElementsAre("05 00 0"));
}

TEST_F(FossilPortTest, HangupWithCarrierSendsEscapeSequence) {
  Activate();
  FossilHangup();
  EXPECT_THAT(Log, ElementsAre("06 00 0", "wait 700", "06 01 0", "03 00 0", "01 2B 0", "01 2B 0",
                               "01 2B 0"));
  // Hanging up drops the call but does not release the port.
  EXPECT_TRUE(FossilPort.PortActive);
}

TEST_F(FossilPortTest, HangupWithoutCarrierStopsAfterStatus) {
  Activate();
  ModemStatus = 0x00;
  FossilHangup();
  EXPECT_THAT(Log, ElementsAre("06 00 0", "wait 700", "06 01 0", "03 00 0"));
}

}  // namespace
