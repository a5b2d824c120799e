// QEXIT.COM, the last command of a FreeDOS test's AUTOEXEC.BAT: ends the emulator through its
// debug-exit port (QEMU's isa-debug-exit at F4h), so the test need not wait for a timeout.
#include <cstdint>

int main() {
  asm volatile("outb %0, $0xF4" : : "a"(uint8_t{0}));
  return 0;
}
