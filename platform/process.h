#pragma once
#include <cstdint>

// Prepares the platform for a run: signal handlers, the presenter (host terminal or not),
// and the console model in its start-up state.
void PlatformStartup();

// Ends the process with the low byte of the code, after the presenter's last frame and the
// host terminal's restore. A pending runtime error is reported first and wins.
[[noreturn]] void ProcessEnd(int exitCode);
