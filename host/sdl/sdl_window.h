#pragma once
// The window that shows the emulated screen: 4:3, sharp (nearest-neighbour, whole-number
// factors when they fit), resizable, with a fullscreen toggle.

#include "host/common/screen_scaling.h"
#include "platform/display/display.h"
#include "util/png_file.h"

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hostio {

class SdlWindow {
  public:
    SdlWindow() = default;
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // Opens the window titled "PELUNDO3". False with the reason when it cannot.
    bool open(std::string& reason);

    // Renders the display and shows it.
    void show(const platform::Display& display);
    // Shows the last frame again (after the window was exposed or resized).
    void redraw();
    // Full screen on and off: through the window manager, or on a bare X server by covering
    // the screen with the window (and back to its place and size).
    void toggleFullscreen();
    // A rectangle of the emulated screen's pixels drawn in the text colour over the picture by
    // every show and redraw from now on (the text cursor); nothing for none.
    void setOverlay(std::optional<ScreenRect> overlay) { overlay_ = overlay; }
    void setTitle(const std::string& title);

    // A thin frame drawn over the picture around a rectangle of emulated pixels (never into the
    // display's memory, so screenshots of it do not show it); nothing when width is 0. Takes
    // effect at the next show() or redraw().
    void setFrame(int x, int y, int width, int height);

    // A panel drawn over the lower part of the picture by every show and redraw from now on
    // (the English help), scaled by whole factors; nothing for none.
    void setHelp(std::optional<RgbaImage> panel);

    // Seconds one frame of the monitor lasts.
    double refreshPeriodSeconds() const { return refreshPeriodSeconds_; }

  private:
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int textureWidth_ = 0;
    int textureHeight_ = 0;
    std::vector<std::uint32_t> frame_;
    std::optional<ScreenRect> overlay_;
    // Full screen on a bare X server: the window itself covers the screen, and goes back here.
    bool coveringScreen_ = false;
    SDL_Rect windowedPlace_{};
    SDL_Rect tileFrame_{0, 0, 0, 0};
    SDL_Texture* help_ = nullptr;
    int helpWidth_ = 0;
    int helpHeight_ = 0;
    std::string title_;
    double refreshPeriodSeconds_ = 1.0 / 60.0;
};

} // namespace hostio
