// BLKCOPY.COM: VBBS.BAS copied to COPY.BAS in 32 KiB blocks through int 21h, nothing else. The
// yardstick of the DOS benchmark: what reading and writing the board costs a DOS program (DOS's
// own COPY runs inside DOSBox and takes no emulated time).
#include <cstdint>

#include "platform/dos/dos_file.h"

namespace {

constexpr uint16_t BlockSize = 0x8000;
constexpr uint8_t ReadOnlyAccess = 0;

unsigned char Block[BlockSize];

}  // namespace

int main() {
  const DosFileResult source = DosOpen("VBBS.BAS", ReadOnlyAccess);
  if (source.Error != 0) return 1;
  DosDelete("COPY.BAS");
  const DosFileResult target = DosCreateNew("COPY.BAS");
  if (target.Error != 0) return 1;
  for (;;) {
    const DosFileResult read = DosRead(source.Value, Block, BlockSize);
    if (read.Error != 0) return 1;
    if (read.Value == 0) break;
    const DosFileResult written = DosWrite(target.Value, Block, read.Value);
    if (written.Error != 0 || written.Value != read.Value) return 1;
  }
  if (DosClose(target.Value) != 0) return 1;
  DosClose(source.Value);
  return 0;
}
