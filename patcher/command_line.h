#pragma once
// The few words rzpatch answers on its command line instead of running: a request for its
// usage or its version. Every other argument is ignored, as batch files may pass some.

enum class CommandRequest { Run, Usage, Version };

// The first argument that is exactly one of the requests decides; none: Run.
CommandRequest CommandLineRequest(int argc, const char* const* argv);
// Writes the usage or the version on standard output; touches nothing else.
void CommandLineAnswer(CommandRequest request);
