#pragma once
// The calls between the web host and the page's script (host/web/page/page.js). Every
// function here is JavaScript; pageWait is the only one that waits: it lets the browser run
// (events, the worklet's messages, drawing) and returns when something may have changed.

#include <cstddef>
#include <cstdint>

namespace hostio::page {

// Returns after the next page event (a key, the worklet's progress, a stop request) or after
// timeoutMs.
void pageWait(double timeoutMs);
// The samples the worklet has played in all.
double playedSamples();
// Hands rendered samples to the worklet.
void postSamples(const float* samples, std::size_t count);
// Moves the page's typed keys (each a 1- or 2-byte key text, length-prefixed) into buffer;
// returns the bytes written.
std::size_t takeKeys(std::uint8_t* buffer, std::size_t capacity);
// True once the page asked the running program to stop (another picture).
bool stopRequested();
// Shows an RGBA frame of width x height pixels on the canvas now.
void showFrame(const std::uint32_t* pixels, int width, int height);
// Animation frames the page has drawn so far.
double animationFrames();
// Console text (UTF-8), as the program wrote it.
void consoleText(const char* utf8, std::size_t length);
// One tone request: its log line, the elapsed playback time and the tile it belongs to
// (0 of 0 before the scan).
void toneRequested(const char* logLine, double elapsedSeconds, int tile, int tiles);
// The program began or ended a key wait.
void keyWait(bool waiting);

} // namespace hostio::page
