#pragma once
// A failed file operation leaves a pending error; while it is pending, file and console
// output operations do nothing, and the next console operation (or process end) has the
// process end write "Runtime error NNN at PLACE." at the cursor and end with NNN
// (RuntimeErrorCheck in platform/process.h).
#include <cstdint>

// The module's state, read through the operations below; inline, since every file and console
// operation asks whether an error is pending.
struct RuntimeErrorState {
  bool pending = false;
  uint16_t code = 0;
  const char* place = "";
};
extern RuntimeErrorState RuntimeError;

// Sets the pending error unless one is already pending. place is a static text such as
// "writing VBBS.QV".
void RuntimeErrorRaise(uint16_t code, const char* place);
inline bool RuntimeErrorPending() {
  return RuntimeError.pending;
}
uint16_t RuntimeErrorCode();      // 0 when none is pending
const char* RuntimeErrorPlace();  // "" when none is pending
// Forgets a pending error: the report has taken it (or a test is done with it).
void RuntimeErrorClear();
