// The pending runtime error and its one-line report at the cursor.
#include "platform/runtime_error.h"

#include <cstddef>

#include "platform/console_model.h"
#include "platform/decimal.h"
#include "platform/process.h"

namespace {

constexpr size_t ReportCapacity = 400;

struct RuntimeErrorState {
  bool pending = false;
  uint16_t code = 0;
  const char* place = "";
  RuntimeErrorLeaves leaves;
  char report[ReportCapacity] = {};  // the line last reported, without its line end
  size_t reportLength = 0;
};

RuntimeErrorState RuntimeError;

void Append(const char* text) {
  for (; *text != '\0' && RuntimeError.reportLength + 1 < ReportCapacity; ++text) {
    RuntimeError.report[RuntimeError.reportLength++] = *text;
  }
  RuntimeError.report[RuntimeError.reportLength] = '\0';
}

// At least three digits, leading zeros.
void AppendCode(uint16_t code) {
  const DecimalDigits digits = FormatDecimal(code, 3);
  char text[sizeof digits.chars + 1] = {};
  for (int i = 0; i < digits.length; ++i) text[i] = digits.chars[i];
  Append(text);
}

}  // namespace

void RuntimeErrorRaise(uint16_t code, const char* place, RuntimeErrorLeaves leaves) {
  if (RuntimeError.pending) return;
  RuntimeError.pending = true;
  RuntimeError.code = code;
  RuntimeError.place = place != nullptr ? place : "";
  RuntimeError.leaves = leaves;
}

bool RuntimeErrorPending() {
  return RuntimeError.pending;
}

uint16_t RuntimeErrorCode() {
  return RuntimeError.pending ? RuntimeError.code : 0;
}

void RuntimeErrorCheck() {
  if (!RuntimeError.pending) return;
  // Cleared first: the report's own writes and ProcessEnd test for it again.
  RuntimeError.pending = false;
  // Nobody sees the report while a half-written file of the run is still there.
  ProcessAbandonReplacements();
  uint16_t code = RuntimeError.code;
  RuntimeError.reportLength = 0;
  Append("Runtime error ");
  AppendCode(code);
  Append(" at ");
  Append(RuntimeError.place);
  Append(".");
  for (size_t i = 0; i < RuntimeError.reportLength; ++i) {
    ConsoleWriteCharRaw(static_cast<unsigned char>(RuntimeError.report[i]));
  }
  ConsoleWriteLineEndRaw();
  ProcessEnd(code);
}

const char* RuntimeErrorReport() {
  return RuntimeError.report;
}

uint16_t RuntimeErrorReportedCode() {
  return RuntimeError.reportLength > 0 ? RuntimeError.code : 0;
}

RuntimeErrorLeaves RuntimeErrorReportedLeaves() {
  return RuntimeError.leaves;
}

void RuntimeErrorClear() {
  RuntimeError = RuntimeErrorState{};
}
