#include "host/sdl/window_manager.h"

#ifdef PELUNDO3_HAVE_XLIB
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace hostio {

#ifdef PELUNDO3_HAVE_XLIB
namespace {

// The window that _NET_SUPPORTING_WM_CHECK on `on` names, or None.
::Window supportingWindow(::Display* display, ::Window on, Atom check) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    ::Window found = None;
    if (XGetWindowProperty(display, on, check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) == Success &&
        type == XA_WINDOW && format == 32 && count == 1 && data)
        found = *reinterpret_cast<::Window*>(data);
    if (data)
        XFree(data);
    return found;
}

} // namespace
#endif

bool windowManagerRuns(SDL_Window* window) {
#ifdef PELUNDO3_HAVE_XLIB
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return true;
    ::Display* display = info.info.x11.display;
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return false;
    // EWMH: the root names a child window, which names itself (a stale property does not).
    ::Window child = supportingWindow(display, DefaultRootWindow(display), check);
    return child != None && supportingWindow(display, child, check) == child;
#else
    (void)window;
    return true;
#endif
}

} // namespace hostio
