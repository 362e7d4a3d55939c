#include "host/sdl/window_manager.h"

#include "host/sdl/sdl_library.h"

#ifdef PELUNDO3_HAVE_XLIB
#include "util/system_libraries.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace hostio {

#ifdef PELUNDO3_HAVE_XLIB
namespace {

// The Xlib functions asked of the X server, through a table as SDL's are (sdl_library.h), so
// that the program does not load Xlib at every start; SDL's X11 driver has it loaded already
// whenever a window is on an X server.
#define PELUNDO3_XLIB_CALLS(CALL)                                                                  \
    CALL(XFree)                                                                                    \
    CALL(XGetWindowProperty)                                                                       \
    CALL(XInternAtom)

struct XlibCalls {
#define PELUNDO3_XLIB_POINTER(name) decltype(&::name) name = nullptr;
    PELUNDO3_XLIB_CALLS(PELUNDO3_XLIB_POINTER)
#undef PELUNDO3_XLIB_POINTER
};

// Loaded on the first call; null when the library or a function cannot be loaded.
const XlibCalls* xlib() {
    static const XlibCalls* const loaded = []() -> const XlibCalls* {
        static SystemLibraries libraries{"libX11.so.6"};
        static XlibCalls calls;
#define PELUNDO3_XLIB_FIND(name) PELUNDO3_FIND_FUNCTION(libraries, calls, name);
        PELUNDO3_XLIB_CALLS(PELUNDO3_XLIB_FIND)
#undef PELUNDO3_XLIB_FIND
        return libraries.failure().empty() ? &calls : nullptr;
    }();
    return loaded;
}

// The window that _NET_SUPPORTING_WM_CHECK on `on` names, or None.
::Window supportingWindow(const XlibCalls& x, ::Display* display, ::Window on, Atom check) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    ::Window found = None;
    if (x.XGetWindowProperty(display, on, check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                             &after, &data) == Success &&
        type == XA_WINDOW && format == 32 && count == 1 && data)
        found = *reinterpret_cast<::Window*>(data);
    if (data)
        x.XFree(data);
    return found;
}

} // namespace
#endif

bool windowManagerRuns(SDL_Window* window) {
#ifdef PELUNDO3_HAVE_XLIB
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!sdl().SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return true;
    const XlibCalls* x = xlib();
    if (!x)
        return true;
    ::Display* display = info.info.x11.display;
    Atom check = x->XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return false;
    // EWMH: the root names a child window, which names itself (a stale property does not).
    ::Window child = supportingWindow(*x, display, DefaultRootWindow(display), check);
    return child != None && supportingWindow(*x, display, child, check) == child;
#else
    (void)window;
    return true;
#endif
}

} // namespace hostio
