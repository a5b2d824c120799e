// The pending runtime error: the first one raised, kept until the report takes it.
#include "platform/runtime_error.h"

RuntimeErrorState RuntimeError;

void RuntimeErrorRaise(uint16_t code, const char* place, RuntimeErrorLeaves leaves) {
  if (RuntimeError.pending) return;
  RuntimeError.pending = true;
  RuntimeError.code = code;
  RuntimeError.place = place != nullptr ? place : "";
  RuntimeError.leaves = leaves;
}

uint16_t RuntimeErrorCode() {
  return RuntimeError.pending ? RuntimeError.code : 0;
}

const char* RuntimeErrorPlace() {
  return RuntimeError.pending ? RuntimeError.place : "";
}

RuntimeErrorLeaves RuntimeErrorLeft() {
  return RuntimeError.pending ? RuntimeError.leaves : RuntimeErrorLeaves{};
}

void RuntimeErrorClear() {
  RuntimeError = RuntimeErrorState{};
}
