#include "host/sdl/sdl_host_entry.h"

#include "host/common/run_program.h"
#include "host/sdl/sdl_host.h"

#include <SDL.h>

#include <cstdlib>
#include <iostream>
#include <optional>

namespace hostio {

namespace {

int hostFailure(const std::string& message) {
    std::cerr << "pelundo3: " << message << '\n';
    return 2;
}

// SDL's video and event subsystems for the length of a run.
struct SdlSession {
    bool started = false;
    SdlSession() { started = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0; }
    ~SdlSession() {
        if (started)
            SDL_Quit();
    }
};

} // namespace

bool sdlDisplayAvailable() {
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

int runSdlHost(const CommandLine& options) {
    SdlSession session;
    if (!session.started)
        return hostFailure(std::string("cannot open a window (") + SDL_GetError() +
                           "); run it without one with --headless");
    try {
        SdlHost host(options);
        int status = 0;
        RunEnding ending = RunEnding::ProgramEnded;
        try {
            status = runProgramOn(host, options);
        } catch (const HostQuit& quit) {
            status = quit.exitCode;
            ending = RunEnding::WindowClosed;
        }
        platform::detachHost();
        host.finish(ending);
        return status;
    } catch (const HostFailure& failure) {
        platform::detachHost();
        return hostFailure(failure.message);
    }
}

} // namespace hostio
