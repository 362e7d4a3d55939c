#pragma once
// Entry of the SDL front end (window and sound device).

#include "host/common/command_line.h"

namespace hostio {

// True when a desktop display seems to be reachable (DISPLAY or WAYLAND_DISPLAY set).
bool sdlDisplayAvailable();

// Runs the program in a window with real sound; returns the exit status. Reports its own
// failures ("pelundo3: ..." on standard error, status 2).
int runSdlHost(const CommandLine& options);

} // namespace hostio
