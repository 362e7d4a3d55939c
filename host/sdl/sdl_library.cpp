#include "host/sdl/sdl_library.h"

#include "util/host_failure.h"
#include "util/system_libraries.h"

#include <SDL_syswm.h>

#include <string>
#include <type_traits>

namespace hostio {

namespace {

static_assert(
    std::is_same_v<decltype(SdlCalls::SDL_GetWindowWMInfo), decltype(&::SDL_GetWindowWMInfo)>,
    "SDL_GetWindowWMInfo's pointer must have the type SDL_syswm.h declares");

struct Loaded {
    SdlCalls calls;
    std::string failure; // empty when every function was found
};

Loaded load() {
    // Kept loaded for the rest of the run: SDL's threads and its handlers outlive any window.
    static SystemLibraries libraries{"libSDL2-2.0.so.0"};
    Loaded loaded;
    if (libraries.failure().empty()) {
#define PELUNDO3_SDL_FIND(name) PELUNDO3_FIND_FUNCTION(libraries, loaded.calls, name);
        PELUNDO3_SDL_CALLS(PELUNDO3_SDL_FIND)
        PELUNDO3_SDL_FIND(SDL_GetWindowWMInfo)
#undef PELUNDO3_SDL_FIND
    }
    loaded.failure = libraries.failure();
    return loaded;
}

} // namespace

const SdlCalls& sdl() {
    static const Loaded loaded = load();
    if (!loaded.failure.empty())
        throw HostFailure{loaded.failure};
    return loaded.calls;
}

} // namespace hostio
