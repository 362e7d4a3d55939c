#pragma once
// Folder host/sdl/: what it may include is in the table of docs/layout.md.
// The system's SDL2, loaded when a window is first opened rather than at every start of the
// program: it pulls in some forty libraries (X11, Wayland, the sound servers, DRM, D-Bus),
// whose loading would otherwise cost every run, a headless render too, several milliseconds.
// Every SDL function the window calls goes through sdl(); the headers give the types and
// constants, and the version loaded is the one whose headers this was built with. SDL's
// function-like macros that expand to calls (SDL_LoadBMP, SDL_GetEventState...) would bypass
// the table: their expansions are written out through it instead.

#include <SDL.h>

// Declared here as SDL_syswm.h declares it: that header also brings in Xlib's macros (None,
// Window, Status...), which would clash with names in every file that includes this one.
typedef struct SDL_SysWMinfo SDL_SysWMinfo;

namespace hostio {

#define PELUNDO3_SDL_CALLS(CALL)                                                                   \
    CALL(SDL_CloseAudioDevice)                                                                     \
    CALL(SDL_CreateRenderer)                                                                       \
    CALL(SDL_CreateTexture)                                                                        \
    CALL(SDL_CreateWindow)                                                                         \
    CALL(SDL_Delay)                                                                                \
    CALL(SDL_DestroyRenderer)                                                                      \
    CALL(SDL_DestroyTexture)                                                                       \
    CALL(SDL_DestroyWindow)                                                                        \
    CALL(SDL_free)                                                                                 \
    CALL(SDL_GetCurrentDisplayMode)                                                                \
    CALL(SDL_GetCurrentVideoDriver)                                                                \
    CALL(SDL_GetDisplayBounds)                                                                     \
    CALL(SDL_GetDisplayUsableBounds)                                                               \
    CALL(SDL_GetError)                                                                             \
    CALL(SDL_GetPerformanceCounter)                                                                \
    CALL(SDL_GetPerformanceFrequency)                                                              \
    CALL(SDL_GetRendererOutputSize)                                                                \
    CALL(SDL_GetWindowDisplayIndex)                                                                \
    CALL(SDL_GetWindowFlags)                                                                       \
    CALL(SDL_GetWindowPosition)                                                                    \
    CALL(SDL_GetWindowSize)                                                                        \
    CALL(SDL_Init)                                                                                 \
    CALL(SDL_InitSubSystem)                                                                        \
    CALL(SDL_OpenAudioDevice)                                                                      \
    CALL(SDL_PauseAudioDevice)                                                                     \
    CALL(SDL_PollEvent)                                                                            \
    CALL(SDL_PumpEvents)                                                                           \
    CALL(SDL_Quit)                                                                                 \
    CALL(SDL_QuitSubSystem)                                                                        \
    CALL(SDL_RenderClear)                                                                          \
    CALL(SDL_RenderCopy)                                                                           \
    CALL(SDL_RenderDrawRect)                                                                       \
    CALL(SDL_RenderFillRect)                                                                       \
    CALL(SDL_RenderPresent)                                                                        \
    CALL(SDL_RenderSetClipRect)                                                                    \
    CALL(SDL_SetHint)                                                                              \
    CALL(SDL_SetRenderDrawColor)                                                                   \
    CALL(SDL_SetTextureBlendMode)                                                                  \
    CALL(SDL_SetTextureScaleMode)                                                                  \
    CALL(SDL_SetWindowFullscreen)                                                                  \
    CALL(SDL_SetWindowMinimumSize)                                                                 \
    CALL(SDL_SetWindowPosition)                                                                    \
    CALL(SDL_SetWindowSize)                                                                        \
    CALL(SDL_SetWindowTitle)                                                                       \
    CALL(SDL_StartTextInput)                                                                       \
    CALL(SDL_StopTextInput)                                                                        \
    CALL(SDL_UpdateTexture)                                                                        \
    CALL(SDL_WaitEventTimeout)

struct SdlCalls {
#define PELUNDO3_SDL_POINTER(name) decltype(&::name) name = nullptr;
    PELUNDO3_SDL_CALLS(PELUNDO3_SDL_POINTER)
#undef PELUNDO3_SDL_POINTER
    // Of SDL_syswm.h's type (checked where the table is filled).
    SDL_bool(SDLCALL* SDL_GetWindowWMInfo)(SDL_Window*, SDL_SysWMinfo*) = nullptr;
};

// SDL's functions, loaded on the first call (from any thread; once). Throws
// hostio::HostFailure with one line when the library or a function cannot be loaded.
const SdlCalls& sdl();

} // namespace hostio
