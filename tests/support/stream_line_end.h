#pragma once
// The line end of the text rzpatch writes to its standard streams on this host: the final
// screen on stdout and the report on stderr alike.
namespace rztest {

#ifdef _WIN32
inline constexpr char StreamLineEnd[] = "\r\n";
#else
inline constexpr char StreamLineEnd[] = "\n";
#endif

}  // namespace rztest
