// Interrupt 10h, function 01h: only the on/off bit of the shape matters on the host.
#include "platform/video_bios.h"

#include "platform/console_model.h"
#include "platform/view_hook.h"

namespace {
constexpr uint16_t CursorOffBit = 0x2000;  // bit 5 of CH
}

void VideoSetCursorShape(uint16_t cx) {
  bool visible = (cx & CursorOffBit) == 0;
  if (Console.CursorVisible != visible) {
    Console.CursorVisible = visible;
    ConsoleNoteChange();
  }
  // Hiding usually precedes a pause on a finished screen: show it now.
  if (!visible) ViewDue();
}
