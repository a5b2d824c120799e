// The little that a freestanding program needs from a C runtime: the memory and string calls
// the compiler and the shared code make, and the static constructors. Every segment register
// holds our one segment, so the string instructions work on plain pointers.
#include <cstddef>
#include <cstdint>

extern "C" {

void* memcpy(void* to, const void* from, size_t count) {
  void* result = to;
  size_t words = count / 4;
  size_t rest = count % 4;
  asm volatile("rep movsl\n\tmovl %[rest], %%ecx\n\trep movsb"
               : "+D"(to), "+S"(from), "+c"(words)
               : [rest] "r"(rest)
               : "memory");
  return result;
}

void* memmove(void* to, const void* from, size_t count) {
  auto* target = static_cast<unsigned char*>(to);
  const auto* source = static_cast<const unsigned char*>(from);
  if (target <= source || target >= source + count) return memcpy(to, from, count);
  // Overlapping with the target above: from the end down.
  const unsigned char* last = source + count - 1;
  unsigned char* lastTarget = target + count - 1;
  asm volatile("std\n\trep movsb\n\tcld" : "+D"(lastTarget), "+S"(last), "+c"(count) : : "memory");
  return to;
}

void* memset(void* to, int value, size_t count) {
  void* result = to;
  asm volatile("rep stosb" : "+D"(to), "+c"(count) : "a"(value) : "memory");
  return result;
}

int memcmp(const void* a, const void* b, size_t count) {
  const auto* left = static_cast<const unsigned char*>(a);
  const auto* right = static_cast<const unsigned char*>(b);
  for (size_t i = 0; i < count; ++i) {
    if (left[i] != right[i]) return left[i] < right[i] ? -1 : 1;
  }
  return 0;
}

void* memchr(const void* from, int value, size_t count) {
  const auto* bytes = static_cast<const unsigned char*>(from);
  const auto wanted = static_cast<unsigned char>(value);
  for (size_t i = 0; i < count; ++i) {
    if (bytes[i] == wanted) return const_cast<unsigned char*>(bytes + i);
  }
  return nullptr;
}

size_t strlen(const char* text) {
  size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

using Constructor = void (*)();
extern Constructor __init_array_start[];
extern Constructor __init_array_end[];

void DosRunConstructors() {
  for (Constructor* each = __init_array_start; each != __init_array_end; ++each) (*each)();
}

}  // extern "C"
