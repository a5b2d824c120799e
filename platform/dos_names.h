#pragma once
// DOS file names are the same whatever the case of their letters a-z; other bytes compare as
// they are.

inline unsigned char DosNameFold(unsigned char ch) {
  return (ch >= 'a' && ch <= 'z') ? static_cast<unsigned char>(ch - 'a' + 'A') : ch;
}

inline bool DosSameName(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (DosNameFold(static_cast<unsigned char>(*a)) !=
        DosNameFold(static_cast<unsigned char>(*b))) {
      return false;
    }
  }
  return *a == *b;
}
