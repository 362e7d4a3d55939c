#pragma once
// Folder host/sdl/: what it may include is in the table of docs/layout.md.
// Whether a window manager looks after the window. On a bare X server nobody answers a request
// for full screen, so the window must cover the screen itself.

#include <SDL.h>

namespace hostio {

// True unless the window is on an X server where no EWMH window manager runs (true too when
// that cannot be told, or the program was built without Xlib).
bool windowManagerRuns(SDL_Window* window);

} // namespace hostio
