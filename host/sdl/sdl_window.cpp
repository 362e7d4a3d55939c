/*
 * Draws the emulated screen into a resizable SDL window as layers, rebuilt from stored state for
 * each frame. show() renders the display into frame_, uploads that to a texture and calls
 * redraw(), which lays the picture, the cursor, the tile frame and the help panel over each other
 * in that order and presents them. The setters for those extras draw nothing themselves; their
 * effect comes with the next show() or redraw(). open() has to succeed before anything that uses
 * the window or the renderer.
 */
#include "host/sdl/sdl_window.h"

#include "host/common/screen_scaling.h"
#include "host/sdl/sdl_library.h"
#include "host/sdl/window_manager.h"

#include <algorithm>

namespace hostio {

namespace {

// The largest 4:3 size in steps of 320x240 that fits nine tenths of the desktop, at most
// 1280x960 (where 640-pixel-wide modes show at exactly twice their size).
void defaultWindowSize(int& width, int& height) {
    width = 1280;
    height = 960;
    SDL_Rect usable;
    if (sdl().SDL_GetDisplayUsableBounds(0, &usable) != 0)
        return;
    // Tries 1280x960, 960x720, 640x480 and 320x240 in turn, in whole numbers. A usable area of
    // 1366x728 gives 640x480: 720 * 10 exceeds 728 * 9 = 6552, 480 * 10 does not. When even
    // 320x240 is too large it is used all the same.
    for (int step = 4; step >= 1; --step) {
        width = 320 * step;
        height = 240 * step;
        if (width * 10 <= usable.w * 9 && height * 10 <= usable.h * 9)
            return;
    }
}

} // namespace

// Textures go before the renderer, which frees its own textures when destroyed, and the renderer
// before its window. The null tests cover an open() that stopped halfway, and keep sdl(), which
// can throw, from being called when nothing was created.
SdlWindow::~SdlWindow() {
    if (help_)
        sdl().SDL_DestroyTexture(help_);
    if (texture_)
        sdl().SDL_DestroyTexture(texture_);
    if (renderer_)
        sdl().SDL_DestroyRenderer(renderer_);
    if (window_)
        sdl().SDL_DestroyWindow(window_);
}

bool SdlWindow::open(std::string& reason) {
    sdl().SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // Switching to another window leaves a fullscreen one where it is.
    sdl().SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    int width = 0;
    int height = 0;
    defaultWindowSize(width, height);
    window_ =
        sdl().SDL_CreateWindow("PELUNDO3", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                               height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    // On failure whatever was already created stays in the members for the destructor. A library
    // that cannot be loaded leaves here as sdl()'s HostFailure, not as false.
    if (!window_) {
        reason = sdl().SDL_GetError();
        return false;
    }
    sdl().SDL_SetWindowMinimumSize(window_, 320, 240);
    // No vertical sync: presenting must never hold up the program's tone timing.
    renderer_ = sdl().SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer_)
        renderer_ = sdl().SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
        reason = sdl().SDL_GetError();
        return false;
    }
    // A monitor of 144 Hz gives about 0.0069 s. An unknown rate is reported as 0, which must not
    // be divided by, so the member's default of 1/60 s stays.
    SDL_DisplayMode mode;
    if (sdl().SDL_GetCurrentDisplayMode(sdl().SDL_GetWindowDisplayIndex(window_), &mode) == 0 &&
        mode.refresh_rate > 0)
        refreshPeriodSeconds_ = 1.0 / mode.refresh_rate;
    sdl().SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    sdl().SDL_RenderClear(renderer_);
    sdl().SDL_RenderPresent(renderer_);
    return true;
}

void SdlWindow::show(const platform::Display& display) {
    int width = 0;
    int height = 0;
    display.render(frame_, width, height);
    if (width <= 0 || height <= 0)
        return;
    // The texture is kept while the frame size stays the same. If creating one fails, texture_ is
    // null, so the next show() tries again although the size is already recorded.
    if (!texture_ || width != textureWidth_ || height != textureHeight_) {
        if (texture_)
            sdl().SDL_DestroyTexture(texture_);
        texture_ = sdl().SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32,
                                           SDL_TEXTUREACCESS_STREAMING, width, height);
        textureWidth_ = width;
        textureHeight_ = height;
        if (!texture_)
            return;
        sdl().SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    }
    // The last argument is the bytes in one row: four for each pixel, with no padding between
    // rows.
    sdl().SDL_UpdateTexture(texture_, nullptr, frame_.data(), width * 4);
    redraw();
}

void SdlWindow::redraw() {
    // The whole frame is drawn anew because the back buffer's content is undefined after a
    // present. The black remains visible wherever the picture does not reach.
    sdl().SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    sdl().SDL_RenderClear(renderer_);
    if (texture_) {
        int outputWidth = 0;
        int outputHeight = 0;
        // Asked in the renderer's pixels, which can outnumber the window's own units on a
        // high-density screen.
        sdl().SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
        ScreenRect place = fitScreen(textureWidth_, textureHeight_, outputWidth, outputHeight);
        SDL_Rect target{place.x, place.y, place.width, place.height};
        sdl().SDL_RenderCopy(renderer_, texture_, nullptr, &target);
        if (overlay_) {
            // Scaled as the picture is, edge by edge, so that it covers whole emulated pixels.
            auto scaleX = [&](int x) { return place.x + x * place.width / textureWidth_; };
            auto scaleY = [&](int y) { return place.y + y * place.height / textureHeight_; };
            SDL_Rect cursor{scaleX(overlay_->x), scaleY(overlay_->y), 0, 0};
            // The size is the difference of two scaled edges, not a scaled width. With 640 pixels
            // shown over 960, pixel 1 runs from 1 to 3 and is two wide; scaling its width alone
            // would give 1 and leave a gap.
            cursor.w = scaleX(overlay_->x + overlay_->width) - cursor.x;
            cursor.h = scaleY(overlay_->y + overlay_->height) - cursor.y;
            sdl().SDL_SetRenderDrawColor(renderer_, 0xAA, 0xAA, 0xAA, 255); // the text's light grey
            sdl().SDL_RenderFillRect(renderer_, &cursor);
        }
        if (tileFrame_.w > 0 && tileFrame_.h > 0) {
            // The rectangle's pixel edges in window pixels, then a two-pixel outline just
            // outside it, magenta over a black line, visible on every colour.
            auto across = [&](int x) { return place.x + x * place.width / textureWidth_; };
            auto down = [&](int y) { return place.y + y * place.height / textureHeight_; };
            int left = across(tileFrame_.x), right = across(tileFrame_.x + tileFrame_.w);
            int top = down(tileFrame_.y), bottom = down(tileFrame_.y + tileFrame_.h);
            // For edges at 100 and 200, outer covers 98 to 201 and inner 99 to 200, so the pixels
            // inside, 100 to 199, stay uncovered.
            SDL_Rect outer{left - 2, top - 2, right - left + 4, bottom - top + 4};
            SDL_Rect inner{left - 1, top - 1, right - left + 2, bottom - top + 2};
            // Keeps the outline of a rectangle at the picture's edge out of the black border. The
            // clip has to be lifted afterwards, or it would also cut the help panel and later
            // frames.
            sdl().SDL_RenderSetClipRect(renderer_, &target);
            sdl().SDL_SetRenderDrawColor(renderer_, 255, 0, 255, 255);
            sdl().SDL_RenderDrawRect(renderer_, &outer);
            sdl().SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
            sdl().SDL_RenderDrawRect(renderer_, &inner);
            sdl().SDL_RenderSetClipRect(renderer_, nullptr);
        }
        if (help_) {
            // The largest whole factor that keeps it within the picture's width and half its
            // height, centred at the bottom of the picture.
            int factor = std::max(
                1, std::min(place.width / helpWidth_, std::max(1, place.height / 2 / helpHeight_)));
            SDL_Rect panel{0, 0, helpWidth_ * factor, helpHeight_ * factor};
            panel.x = place.x + (place.width - panel.w) / 2;
            panel.y = place.y + place.height - panel.h;
            sdl().SDL_RenderCopy(renderer_, help_, nullptr, &panel);
        }
    }
    sdl().SDL_RenderPresent(renderer_);
}

// The old panel is dropped first, so an empty or failed new one leaves none.
void SdlWindow::setHelp(std::optional<RgbaImage> panel) {
    if (help_) {
        sdl().SDL_DestroyTexture(help_);
        help_ = nullptr;
    }
    if (!panel || panel->width <= 0 || panel->height <= 0)
        return;
    help_ = sdl().SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                    panel->width, panel->height);
    if (!help_)
        return;
    // Lets the picture show through where the panel's alpha is below full.
    sdl().SDL_SetTextureBlendMode(help_, SDL_BLENDMODE_BLEND);
    sdl().SDL_SetTextureScaleMode(help_, SDL_ScaleModeNearest);
    sdl().SDL_UpdateTexture(help_, nullptr, panel->pixels.data(), panel->width * 4);
    helpWidth_ = panel->width;
    helpHeight_ = panel->height;
}

void SdlWindow::setTitle(const std::string& title) {
    // Callers may pass the title every frame; only a change reaches the window system.
    if (title == title_)
        return;
    title_ = title;
    sdl().SDL_SetWindowTitle(window_, title.c_str());
}

void SdlWindow::setFrame(int x, int y, int width, int height) {
    tileFrame_ = SDL_Rect{x, y, width, height};
}

void SdlWindow::toggleFullscreen() {
    // SDL's flags do not show this kind of full screen, so the member remembers it and is tested
    // first.
    if (coveringScreen_) {
        sdl().SDL_SetWindowPosition(window_, windowedPlace_.x, windowedPlace_.y);
        sdl().SDL_SetWindowSize(window_, windowedPlace_.w, windowedPlace_.h);
        coveringScreen_ = false;
        redraw();
        return;
    }
    // SDL_WINDOW_FULLSCREEN_DESKTOP contains this bit, so the test recognises the mode set below.
    bool fullscreen = (sdl().SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_Rect screen;
    // The place and size must be read before the window is moved, as they are the only way back.
    // If the display's bounds are unknown, SDL's own full screen is requested instead.
    if (!fullscreen && !windowManagerRuns(window_) &&
        sdl().SDL_GetDisplayBounds(sdl().SDL_GetWindowDisplayIndex(window_), &screen) == 0) {
        // Nobody would answer a request for full screen (SDL would then draw for the whole
        // screen inside the unchanged window): the window covers the screen itself.
        sdl().SDL_GetWindowPosition(window_, &windowedPlace_.x, &windowedPlace_.y);
        sdl().SDL_GetWindowSize(window_, &windowedPlace_.w, &windowedPlace_.h);
        sdl().SDL_SetWindowPosition(window_, screen.x, screen.y);
        sdl().SDL_SetWindowSize(window_, screen.w, screen.h);
        coveringScreen_ = true;
        redraw();
        return;
    }
    sdl().SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    redraw();
}

} // namespace hostio
