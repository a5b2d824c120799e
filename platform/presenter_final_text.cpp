// The final screen as text, for a standard output that shows no frames (a file, a pipe).
#include "platform/presenter_core.h"
#include "platform/presenter_host.h"
#include "platform/process_host.h"

namespace {

char FinalText[ScreenTextCapacity];

}  // namespace

void PresenterWriteFinalText() {
  // In the line end of the report that may follow on stderr.
  const HostText lineEnd = HostLineEnd();
  const unsigned long length = ScreenTextBuild(FinalText, sizeof FinalText, lineEnd.Chars,
                                               static_cast<unsigned long>(lineEnd.Length));
  PresenterHostWrite(FinalText, length);
}
