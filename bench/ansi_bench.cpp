// AnsiFeed against libvterm's vterm_input_write on the same streams (libvterm gets their
// UTF-8 form): plain text, text with a colour change every 8 characters, and cursor-heavy
// output. Each stream is 64 KiB; the screens are set up outside the timed loop.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "ansi/ansi_commands.h"
#include "ansi/ansi_parser.h"
#include "platform/console.h"
#include "platform/cp437.h"

extern "C" {
#include <vterm.h>
}

namespace {

constexpr size_t StreamSize = 64 * 1024;

// Board-like text: mostly ASCII, some box-drawing and block glyphs, CR LF line ends.
std::string TextPiece(std::mt19937& rng, size_t length) {
  // One character in twenty on average comes from the code page 437 bytes in boxes, the rest from
  // glyphs.
  static const std::string glyphs =
      "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 .,:;!?-()";
  static const unsigned char boxes[] = {0xB0, 0xB1, 0xB2, 0xDB, 0xC4, 0xCD, 0xB3, 0xBA, 0xDA, 0xBF};
  std::string out;
  for (size_t i = 0; i < length; ++i) {
    if (rng() % 20 == 0) {
      out.push_back(static_cast<char>(boxes[rng() % sizeof boxes]));
    } else {
      out.push_back(glyphs[rng() % glyphs.size()]);
    }
  }
  return out;
}

std::string PlainStream() {
  // The fixed seed gives the same bytes in every run, so results stay comparable. Each stream has
  // a generator of its own.
  std::mt19937 rng(1);
  std::string s;
  while (s.size() < StreamSize) {
    // 40 to 78 characters, so a line ends before column 80 and never wraps.
    s += TextPiece(rng, 40 + rng() % 39);
    s += "\r\n";
  }
  s.resize(StreamSize);
  return s;
}

std::string ColourStream() {
  std::mt19937 rng(2);
  std::string s;
  size_t column = 0;
  while (s.size() < StreamSize) {
    // The leading 0 clears the bold and background of the previous piece; a full sequence reads
    // ESC[0;31;44;1m.
    s += "\x1b[0;";
    s += std::to_string(30 + rng() % 8);
    if (rng() % 2) {
      s += ';';
      s += std::to_string(40 + rng() % 8);
    }
    if (rng() % 2) s += ";1";
    s += 'm';
    s += TextPiece(rng, 8);
    column += 8;
    // Nine pieces of 8 make a 72-character line.
    if (column >= 72) {
      s += "\r\n";
      column = 0;
    }
  }
  // The cut can fall inside an escape sequence. The timed loops don't reset the parser between
  // passes, so such a tail runs into the start of the next pass.
  s.resize(StreamSize);
  return s;
}

std::string CursorStream() {
  std::mt19937 rng(3);
  std::string s;
  while (s.size() < StreamSize) {
    // Values 4 and 5 both reach default, so about a third of the pieces are text.
    switch (rng() % 6) {
      case 0:
        s += "\x1b[";
        s += std::to_string(1 + rng() % 25);
        s += ';';
        s += std::to_string(1 + rng() % 70);
        s += 'H';
        break;
      case 1:
        s += "\x1b[";
        s += std::to_string(1 + rng() % 5);
        s += "ABCD"[rng() % 4];
        break;
      case 2:
        s += "\x1b[K";
        break;
      case 3:
        // Save, write three characters, restore: the next piece starts where this one did.
        s += "\x1b[s";
        s += TextPiece(rng, 3);
        s += "\x1b[u";
        break;
      default:
        s += TextPiece(rng, 1 + rng() % 6);
        break;
    }
  }
  s.resize(StreamSize);
  return s;
}

std::string Utf8Of(const std::string& glyphs) {
  std::string out;
  for (char g : glyphs) {
    char buf[4];
    // The return value is the number of bytes written to buf; 0xDB, the full block, becomes three.
    out.append(buf, static_cast<size_t>(Cp437ToUtf8(static_cast<unsigned char>(g), buf)));
  }
  return out;
}

const std::string& Stream(int which) {
  // All three are built on the first call, which both benchmarks make before their timed loop. The
  // index must be 0 to 2.
  static const std::string streams[] = {PlainStream(), ColourStream(), CursorStream()};
  return streams[which];
}

// Same order as the streams in Stream.
const char* const StreamNames[] = {"plain", "sgr_every_8", "cursor_heavy"};

void BM_AnsiFeed(benchmark::State& state) {
  const std::string& bytes = Stream(static_cast<int>(state.range(0)));
  ConsoleReset();
  AnsiParser = AnsiParserState{};
  AnsiCommand = AnsiCommandState{};
  for (auto _ : state) {
    for (char c : bytes) AnsiFeed(static_cast<unsigned char>(c));
    benchmark::DoNotOptimize(Console.Cells[0][0]);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
  state.SetLabel(StreamNames[state.range(0)]);
}

void BM_Vterm(benchmark::State& state) {
  const std::string bytes = Utf8Of(Stream(static_cast<int>(state.range(0))));
  // The UTF-8 form is longer, so its size would inflate libvterm's throughput.
  const size_t sourceSize = Stream(static_cast<int>(state.range(0))).size();
  VTerm* vt = vterm_new(25, 80);
  // Without this the multi-byte glyphs would be read as separate single-byte characters.
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  vterm_state_set_bold_highbright(vterm_obtain_state(vt), 1);
  for (auto _ : state) {
    vterm_input_write(vt, bytes.data(), bytes.size());
  }
  // Counted in the stream's own bytes, so that both sides measure the same work.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sourceSize));
  state.SetLabel(StreamNames[state.range(0)]);
  vterm_free(vt);
}

// Both bounds are included: 0, 1 and 2.
BENCHMARK(BM_AnsiFeed)->DenseRange(0, 2);
BENCHMARK(BM_Vterm)->DenseRange(0, 2);

}  // namespace

BENCHMARK_MAIN();
