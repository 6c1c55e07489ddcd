#pragma once

namespace nodara::host {

// The executable's start function: single instance, the seven plug-ins in
// order, the command dispatcher, the window "main" and the event loop.
// Returns the process exit code (0 once the window has closed).
int run_host(int argc, char** argv);

}  // namespace nodara::host
