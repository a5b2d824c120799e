// Bounded random streams through AnsiFeed, biased towards sequence characters: nothing may
// crash and the parser's invariants must hold between every two characters.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "ansi/tests/ansi_invariants.h"
#include "ansi/tests/ansi_test_support.h"

namespace rztest {
namespace {

unsigned char BiasedByte(std::mt19937& rng) {
  static const std::string Finals = "ABCDHfJKhlmnsuzR@";
  static const std::string Controls = "\x07\x08\x0a\x0c\x0d";
  const auto roll = rng() % 100;
  if (roll < 14) return 27;
  if (roll < 28) return '[';
  if (roll < 52) return static_cast<unsigned char>('0' + rng() % 10);
  if (roll < 62) return ';';
  if (roll < 67) return rng() % 2 ? '=' : '?';
  if (roll < 82) return static_cast<unsigned char>(Finals[rng() % Finals.size()]);
  if (roll < 88) return static_cast<unsigned char>(Controls[rng() % Controls.size()]);
  return static_cast<unsigned char>(rng() % 256);
}

// A stream of single biased bytes, with now and then a long parameter run after ESC[ so that
// the raw buffer and the parameter texts overflow often, and now and then a cursor-position
// request, which random bytes alone hardly ever spell.
std::string BiasedStream(unsigned seed, size_t size) {
  std::mt19937 rng(seed);
  std::string out;
  while (out.size() < size) {
    if (rng() % 500 == 0) out += "\x1b[6n";
    if (rng() % 10 == 0) {
      out += "\x1b[";
      for (auto n = 5 + rng() % 12; n > 0; --n) {
        const auto roll = rng() % 10;
        out.push_back(roll < 7   ? static_cast<char>('0' + rng() % 10)
                      : roll < 9 ? ';'
                                 : (rng() % 2 ? '=' : '?'));
      }
    }
    out.push_back(static_cast<char>(BiasedByte(rng)));
  }
  out.resize(size);
  return out;
}

int Hooks = 0;
void CountHook() {
  ++Hooks;
}

struct StreamSetup {
  const char* Name;
  bool ModeLock;
  bool Hooks;
  bool Output;  // the output hook assigned
};

class RandomStreamTest : public AnsiTest, public ::testing::WithParamInterface<StreamSetup> {};

TEST_P(RandomStreamTest, InvariantsHoldBetweenCharacters) {
  const StreamSetup setup = GetParam();
  AnsiCommand.AnsiModeLock = setup.ModeLock;
  if (setup.Hooks)
    AnsiParser.AnsiHooks.AnsiBellHook = AnsiParser.AnsiHooks.AnsiFormFeedHook = CountHook;
  if (!setup.Output) AnsiParser.AnsiHooks.AnsiOutputHook = nullptr;
  for (unsigned seed = 1; seed <= 4; ++seed) {
    const std::string stream = BiasedStream(seed, 50000);
    std::string recent;  // the last bytes, to show where it broke
    for (size_t i = 0; i < stream.size(); ++i) {
      const auto ch = static_cast<unsigned char>(stream[i]);
      recent.push_back(static_cast<char>(ch));
      if (recent.size() > 40) recent.erase(0, 1);
      AnsiFeed(ch);
      const char* broken = AnsiInvariantBroken();
      if (broken != nullptr) {
        FAIL() << broken << " after byte " << i << " of seed " << seed
               << ", last bytes: " << ::testing::PrintToString(recent);
      }
    }
  }
  if (!setup.Hooks) {
    EXPECT_EQ(Hooks, 0);
  }
  // Every report handed to the output hook is well formed; with the hook assigned some were.
  const std::string sent = Sent();
  int reports = 0;
  for (size_t at = 0; at < sent.size(); ++reports) {
    const size_t end = sent.find('R', at);
    ASSERT_NE(end, std::string::npos);
    const std::string report = sent.substr(at, end + 1 - at);
    int row = 0, column = 0;
    ASSERT_EQ(std::sscanf(report.c_str(), "\x1b[%d;%dR", &row, &column), 2) << report;
    EXPECT_TRUE(row >= 1 && row <= 25 && column >= 1 && column <= 80) << report;
    at = end + 1;
  }
  if (setup.Output) {
    EXPECT_GE(reports, 20);
  } else {
    EXPECT_EQ(reports, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Setups, RandomStreamTest,
                         ::testing::Values(StreamSetup{"locked", true, false, false},
                                           StreamSetup{"modes_hooks_output", false, true, true}),
                         [](const ::testing::TestParamInfo<StreamSetup>& p) {
                           return std::string(p.param.Name);
                         });

}  // namespace
}  // namespace rztest
