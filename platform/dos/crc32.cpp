// The table is built by the compiler, so it costs neither start-up time nor a routine to
// build it; the loop is one look-up, one shift and one exclusive or per byte.
#include "platform/dos/crc32.h"

namespace {

constexpr uint32_t Polynomial = 0xEDB88320u;

struct Crc32Table {
  uint32_t entries[256];
};

constexpr Crc32Table BuildTable() {
  Crc32Table table{};
  for (uint32_t byte = 0; byte < 256; ++byte) {
    uint32_t value = byte;
    for (int bit = 0; bit < 8; ++bit)
      value = (value & 1) != 0 ? (value >> 1) ^ Polynomial : value >> 1;
    table.entries[byte] = value;
  }
  return table;
}

constexpr Crc32Table Table = BuildTable();

}  // namespace

uint32_t Crc32Add(uint32_t running, const unsigned char* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    running = Table.entries[(running ^ bytes[i]) & 0xFF] ^ (running >> 8);
  }
  return running;
}
