#include "host/sdl/sdl_host_entry.h"

#include "host/common/run_program.h"
#include "host/sdl/sdl_host.h"
#include "host/sdl/sdl_library.h"
#include "util/host_failure.h"

#include <cstdlib>
#include <iostream>
#include <string>

namespace hostio {

namespace {

int hostFailure(const std::string& message) {
    std::cerr << "pelundo3: " << message << '\n';
    return 2;
}

// SDL's video and event subsystems for the length of a run. When no real display answers,
// SDL falls back to drivers that show nothing; those count as no display unless asked for by
// name (SDL_VIDEODRIVER).
struct SdlSession {
    bool started = false;
    std::string failure;
    SdlSession() {
        const SdlCalls* calls = nullptr;
        try {
            calls = &sdl(); // SDL itself is loaded here, by the first window of the run
        } catch (const HostFailure& unloadable) {
            failure = unloadable.message;
            return;
        }
        // A desktop with only DISPLAY set is X11: probing the others would only print their
        // own complaints when the X server does not answer.
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if (!std::getenv("SDL_VIDEODRIVER") && !(wayland && *wayland))
            calls->SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        if (calls->SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            failure = calls->SDL_GetError();
            return;
        }
        started = true;
        const char* current = calls->SDL_GetCurrentVideoDriver();
        std::string driver = current ? current : "";
        const char* requested = std::getenv("SDL_VIDEODRIVER");
        bool invisible = driver == "offscreen" || driver == "dummy" || driver == "evdev";
        if (invisible && !(requested && driver == requested))
            failure = "no display answers";
    }
    ~SdlSession() {
        if (started)
            sdl().SDL_Quit();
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
    if (!session.failure.empty())
        return hostFailure("cannot open a window (" + session.failure +
                           "); run it without one with --headless");
    // A picture dropped on the window is played by a next run with the same options, in a new
    // window, once the program has ended (closing the window ends them all).
    CommandLine run = options;
    for (;;) {
        std::optional<std::filesystem::path> dropped;
        int status = 0;
        try {
            const std::optional<NamedPicture> picture = namedPictureOf(run);
            SdlHost host(run);
            RunEnding ending = RunEnding::ProgramEnded;
            try {
                status = runProgramOn(host, run, picture ? &*picture : nullptr);
            } catch (const HostQuit& quit) {
                status = quit.exitCode;
                ending = RunEnding::WindowClosed;
            }
            if (!host.finish(ending))
                return 1; // an output was abandoned; its warning has been given
            if (ending == RunEnding::ProgramEnded)
                dropped = host.droppedPicture();
        } catch (const HostFailure& failure) {
            return hostFailure(failure.message);
        }
        if (!dropped)
            return status;
        run.picture = *dropped;
    }
}

} // namespace hostio
