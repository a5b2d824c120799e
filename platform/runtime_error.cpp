// The pending runtime error: the first one raised, kept until the report takes it.
#include "platform/runtime_error.h"

RuntimeErrorState RuntimeError;

void RuntimeErrorRaise(uint16_t code, const char* place, RuntimeErrorLeaves leaves) {
  if (RuntimeError.Pending) return;
  RuntimeError.Pending = true;
  RuntimeError.Code = code;
  RuntimeError.Place = place != nullptr ? place : "";
  RuntimeError.Leaves = leaves;
}

uint16_t RuntimeErrorCode() {
  return RuntimeError.Pending ? RuntimeError.Code : 0;
}

const char* RuntimeErrorPlace() {
  return RuntimeError.Pending ? RuntimeError.Place : "";
}

RuntimeErrorLeaves RuntimeErrorLeft() {
  return RuntimeError.Pending ? RuntimeError.Leaves : RuntimeErrorLeaves{};
}

void RuntimeErrorClear() {
  RuntimeError = RuntimeErrorState{};
}
