// The answers to --help and --version. They open no file and take no screen: asking must never
// replace the board's VBBS.QV.
#include "patcher/command_line.h"

#include <cstring>

#include "platform/process_host.h"
#include "platform/stream_write.h"

#ifndef RZ_VERSION
#error "RZ_VERSION is the build's version, given by the build"
#endif

namespace {

struct RequestWord {
  const char* Text;
  CommandRequest Request;
};

// "/?" asks for help where options are written with a slash.
#if defined(_WIN32) || defined(RZ_HOST_DOS)
#define RZ_HELP_WORDS "--help, -h, /?"
#else
#define RZ_HELP_WORDS "--help, -h    "
#endif

constexpr RequestWord RequestWords[] = {
    {"--help", CommandRequest::Usage},
    {"-h", CommandRequest::Usage},
    {"--version", CommandRequest::Version},
#if defined(_WIN32) || defined(RZ_HOST_DOS)
    {"/?", CommandRequest::Usage},
#endif
};

constexpr const char* HelpLine = "  " RZ_HELP_WORDS "    show this text";

// Under 80 columns: a full row on the DOS screen would take its line end as an empty row.
constexpr const char* UsageLines[] = {
    "Usage: rzpatch [--help | --version]",
    "Started in the directory of a VBBS board, rzpatch copies VBBS.BAS to VBBS.QV",
    "and inserts the CASE \"RZ\" command block; VBBS.BAS is never changed.",
    HelpLine,
    "  --version             show the version",
    "Any other argument is ignored.",
};

constexpr const char* VersionLine = "rzpatch " RZ_VERSION;

bool SameText(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

void WriteLine(const char* text) {
  const HostStream out = HostStandardOutput();
  StreamWriteAll(out, text, strlen(text));
  const HostText end = HostLineEnd();
  StreamWriteAll(out, end.Chars, end.Length);
}

}  // namespace

CommandRequest CommandLineRequest(int argc, const char* const* argv) {
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
    for (const RequestWord& word : RequestWords) {
      if (SameText(argv[i], word.Text)) return word.Request;
    }
  }
  return CommandRequest::Run;
}

void CommandLineAnswer(CommandRequest request) {
  if (request == CommandRequest::Version) {
    WriteLine(VersionLine);
    return;
  }
  for (const char* line : UsageLines) WriteLine(line);
}
