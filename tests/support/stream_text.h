#pragma once
// The text rzpatch writes to a standard stream that is no terminal or console, from its UTF-8:
// UTF-8 on POSIX; on Windows in the OEM code page, that of a program without a console, as the
// tests start rzpatch.exe.
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace rztest {

inline std::string StreamText(const std::string& utf8) {
#ifdef _WIN32
  if (utf8.empty()) return utf8;
  std::wstring wide(utf8.size(), L'\0');
  wide.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.data(),
                                                      static_cast<int>(utf8.size()), wide.data(),
                                                      static_cast<int>(wide.size()))));
  std::string text(2 * wide.size(), '\0');
  text.resize(static_cast<size_t>(
      WideCharToMultiByte(GetOEMCP(), 0, wide.data(), static_cast<int>(wide.size()), text.data(),
                          static_cast<int>(text.size()), nullptr, nullptr)));
  return text;
#else
  return utf8;
#endif
}

}  // namespace rztest
