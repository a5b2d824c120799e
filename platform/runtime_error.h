#pragma once
// A failed file operation leaves a pending error; while it is pending, file and console
// output operations do nothing, and the next console operation (or process end) has the
// process end write "Runtime error NNN at PLACE." at the cursor and end with NNN
// (RuntimeErrorCheck in platform/process.h).
#include <cstdint>

// What a failure leaves of a file being replaced, for the report in words: file stays as it was,
// or (replaced) the new one is in place already.
struct RuntimeErrorLeaves {
  const char* File = nullptr;  // none being replaced
  bool Replaced = false;
};

// The module's state, read through the operations below; inline, since every file and console
// operation asks whether an error is pending.
struct RuntimeErrorState {
  bool Pending = false;
  uint16_t Code = 0;
  const char* Place = "";
  RuntimeErrorLeaves Leaves;
};
extern RuntimeErrorState RuntimeError;

// Sets the pending error unless one is already pending. place is a static text such as
// "writing VBBS.QV".
void RuntimeErrorRaise(uint16_t code, const char* place, RuntimeErrorLeaves leaves = {});
inline bool RuntimeErrorPending() {
  return RuntimeError.Pending;
}
uint16_t RuntimeErrorCode();            // 0 when none is pending
const char* RuntimeErrorPlace();        // "" when none is pending
RuntimeErrorLeaves RuntimeErrorLeft();  // what the pending error leaves; {} when none
// Forgets a pending error: the report has taken it (or a test is done with it).
void RuntimeErrorClear();
