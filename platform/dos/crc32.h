#pragma once
// CRC-32 (the polynomial of zip and Ethernet, reflected, FFFFFFFFh in and out), a byte at a
// time from a table of 256 words: the check that what was written is what is read back.
#include <cstddef>
#include <cstdint>

constexpr uint32_t Crc32Start = 0xFFFFFFFFu;

// Continues a CRC over count more bytes; the running value starts at Crc32Start.
uint32_t Crc32Add(uint32_t running, const unsigned char* bytes, size_t count);

// The finished CRC of a running value.
constexpr uint32_t Crc32Finish(uint32_t running) {
  return running ^ 0xFFFFFFFFu;
}
