#pragma once
// The name of an open descriptor's own entry in /proc: it reaches the object itself, whatever
// its name is now.
#include <cstring>

#include "platform/decimal.h"

struct ProcFdPath {
  char Text[32] = "/proc/self/fd/";  // the prefix and at most 11 digits
};

inline ProcFdPath ProcFdPathOf(int descriptor) {
  ProcFdPath path;
  const size_t used = sizeof "/proc/self/fd/" - 1;
  const DecimalDigits digits = FormatDecimal(descriptor);
  memcpy(path.Text + used, digits.Chars, digits.Length);
  path.Text[used + digits.Length] = '\0';
  return path;
}
