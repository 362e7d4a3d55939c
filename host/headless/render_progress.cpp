/*
 * Rewrites one terminal line by starting each print with a carriage return and leaving out the
 * newline until end(). shown_ links the two methods: end() prints only if a tile line is standing.
 */
#include "host/headless/render_progress.h"

#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace hostio {

namespace {

constexpr auto refreshInterval = std::chrono::milliseconds(200);

void formatClock(char* out, std::size_t size, double seconds) {
    // Rounds to whole seconds, with negatives as zero: 3725.4 becomes 1:02:05.
    long total = std::lround(std::fmax(seconds, 0.0));
    std::snprintf(out, size, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
}

} // namespace

void RenderProgress::tileBegins(const platform::TileInfo& tile, double musicSeconds) {
    if (!enabled_)
        return;
    auto now = std::chrono::steady_clock::now();
    // The first tile is shown whatever the time; later ones inside the interval are skipped, not
    // queued.
    if (shown_ && now - lastShown_ < refreshInterval)
        return;
    lastShown_ = now;
    shown_ = true;
    char clock[32];
    formatClock(clock, sizeof clock, musicSeconds);
    if (tile.count > 0)
        std::fprintf(stderr, "\rpelundo3: tile %d of %d, %s of music rendered ", tile.number,
                     tile.count, clock);
    else
        std::fprintf(stderr, "\rpelundo3: tile %d, %s of music rendered ", tile.number, clock);
    std::fflush(stderr);
}

void RenderProgress::end(double endSeconds) {
    if (!enabled_ || !shown_)
        return;
    char clock[32];
    formatClock(clock, sizeof clock, endSeconds);
    // The padding of 30 blanks covers what is left of the longer tile line.
    std::fprintf(stderr, "\rpelundo3: rendered %s of music%30s\n", clock, "");
    std::fflush(stderr);
    shown_ = false;
}

bool standardErrorIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

} // namespace hostio
