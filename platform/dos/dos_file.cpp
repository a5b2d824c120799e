// int 21h file calls. The names are ASCIIZ in our segment (DS:DX, ES:DI for the rename).
#include "platform/dos/dos_file.h"

#include "platform/dos/ctrl_break.h"
#include "platform/dos/interrupts.h"
#include "platform/dos_error_numbers.h"

namespace {

// A disk fault caught by the int 24h handler outranks the carry flag and is reported as
// DosDiskFaultBase plus its number. Otherwise AX is an error only when carry is set; 0 means
// success.
uint16_t ErrorOf(const DosRegisters& registers) {
  if (DosCriticalFaultSeen != 0) {
    DosCriticalFaultSeen = 0;
    return static_cast<uint16_t>(DosDiskFaultBase + DosCriticalFault);
  }
  return registers.Carry ? registers.Ax : 0;
}

// AX holds either the error or the value, so Value is filled only on success.
DosFileResult ResultOf(const DosRegisters& registers) {
  DosFileResult result;
  result.Error = ErrorOf(registers);
  if (result.Error == 0) result.Value = registers.Ax;
  return result;
}

// Clears the fault mark first, so that a fault from an earlier call is not charged to this one.
DosRegisters Call(uint8_t function, DosRegisters registers) {
  DosCriticalFaultSeen = 0;
  return DosCall(function, registers);
}

}  // namespace

DosFileResult DosOpen(const char* name, uint8_t mode) {
  DosRegisters registers;
  registers.Ax = mode;
  registers.Dx = DosOffset(name);
  return ResultOf(Call(0x3D, registers));
}

// Function 5Bh fails when the name exists, where 3Ch would empty the file.
DosFileResult DosCreateNew(const char* name) {
  DosRegisters registers;
  registers.Cx = 0;  // a normal file
  registers.Dx = DosOffset(name);
  return ResultOf(Call(0x5B, registers));
}

// At the end of the file this succeeds with fewer bytes than asked, or 0.
DosFileResult DosRead(uint16_t handle, void* into, uint16_t count) {
  DosRegisters registers;
  registers.Bx = handle;
  registers.Cx = count;
  registers.Dx = DosOffset(into);
  return ResultOf(Call(0x3F, registers));
}

// A full disk is no DOS error: Value then comes back below count, so callers must compare the two.
// A count of 0 sets the file's size to the current position.
DosFileResult DosWrite(uint16_t handle, const void* from, uint16_t count) {
  DosRegisters registers;
  registers.Bx = handle;
  registers.Cx = count;
  registers.Dx = DosOffset(from);
  return ResultOf(Call(0x40, registers));
}

uint16_t DosCommit(uint16_t handle) {
  DosRegisters registers;
  registers.Bx = handle;
  return ErrorOf(Call(0x68, registers));
}

uint16_t DosClose(uint16_t handle) {
  DosRegisters registers;
  registers.Bx = handle;
  return ErrorOf(Call(0x3E, registers));
}

uint16_t DosDelete(const char* name) {
  DosRegisters registers;
  registers.Dx = DosOffset(name);
  return ErrorOf(Call(0x41, registers));
}

uint16_t DosRename(const char* from, const char* to) {
  DosRegisters registers;
  registers.Dx = DosOffset(from);
  registers.Di = DosOffset(to);  // ES:DI, and ES is our segment
  return ErrorOf(Call(0x56, registers));
}

DosFileResult DosGetAttributes(const char* name) {
  DosRegisters registers;
  registers.Ax = 0x00;
  registers.Dx = DosOffset(name);
  registers = Call(0x43, registers);
  DosFileResult result;
  result.Error = ErrorOf(registers);
  // The attributes come back in CX, so ResultOf, which takes AX, does not fit.
  if (result.Error == 0) result.Value = registers.Cx;
  return result;
}

bool DosIsDevice(uint16_t handle) {
  constexpr uint16_t DeviceBit = 0x80;
  DosRegisters registers;
  registers.Ax = 0x00;
  registers.Bx = handle;
  registers = Call(0x44, registers);
  // A failed call answers false, the same as a disk file.
  return !registers.Carry && (registers.Dx & DeviceBit) != 0;
}
