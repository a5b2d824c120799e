#pragma once
// A failed file operation leaves a pending error; while it is pending, file and console
// output operations do nothing, and the next console operation (or process end) writes
// "Runtime error NNN at PLACE." at the cursor and ends the process with NNN.
#include <cstdint>

// What a failure leaves of a file being replaced, for the report in words: file stays as it was,
// or (replaced) the new one is in place already.
struct RuntimeErrorLeaves {
  const char* file = nullptr;  // none being replaced
  bool replaced = false;
};

// Sets the pending error unless one is already pending. place is a static text such as
// "writing VBBS.QV".
void RuntimeErrorRaise(uint16_t code, const char* place, RuntimeErrorLeaves leaves = {});
bool RuntimeErrorPending();
uint16_t RuntimeErrorCode();  // 0 when none is pending
// Reports and ends the process when an error is pending; otherwise returns.
void RuntimeErrorCheck();
// The line the report wrote ("Runtime error 101 at writing VBBS.QV."), or "" before any; its
// code, and what it left.
const char* RuntimeErrorReport();
uint16_t RuntimeErrorReportedCode();
RuntimeErrorLeaves RuntimeErrorReportedLeaves();
// Forgets a pending error (tests only).
void RuntimeErrorClear();
