// The pending runtime error and its one-line report at the cursor.
#include "platform/runtime_error.h"

#include "platform/console.h"
#include "platform/process.h"

namespace {

struct RuntimeErrorState {
  bool pending = false;
  uint16_t code = 0;
  const char* place = "";
};

RuntimeErrorState RuntimeError;

void WriteText(const char* text) {
  for (; *text != '\0'; ++text) ConsoleWriteCharRaw(static_cast<unsigned char>(*text));
}

// At least three digits, leading zeros.
void WriteCode(uint16_t code) {
  char digits[6] = {};
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + code % 10);
    code = static_cast<uint16_t>(code / 10);
  } while (code != 0);
  while (count < 3) digits[count++] = '0';
  while (count > 0) ConsoleWriteCharRaw(static_cast<unsigned char>(digits[--count]));
}

}  // namespace

void RuntimeErrorRaise(uint16_t code, const char* place) {
  if (RuntimeError.pending) return;
  RuntimeError.pending = true;
  RuntimeError.code = code;
  RuntimeError.place = place != nullptr ? place : "";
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
  uint16_t code = RuntimeError.code;
  WriteText("Runtime error ");
  WriteCode(code);
  WriteText(" at ");
  WriteText(RuntimeError.place);
  WriteText(".");
  ConsoleWriteLineEndRaw();
  ProcessEnd(code);
}

void RuntimeErrorClear() {
  RuntimeError = RuntimeErrorState{};
}
