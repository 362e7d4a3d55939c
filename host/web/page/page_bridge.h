#pragma once
// The calls between the web host and the page's script (host/web/page/page.js). Every
// function here is JavaScript; pageWait is the only one that waits: it lets the browser run
// (events, the worklet's messages, drawing) and returns when something may have changed.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace hostio::page {

// Returns after the next page event (a key, the worklet's progress, a stop request) or after
// timeoutMs.
void pageWait(double timeoutMs);
// The samples the worklet has played in all.
double playedSamples();
// The fewest samples the worklet had left queued after a quantum since the last call; -1 when
// it has not reported since.
double fewestQueuedSamples();
// Hands rendered samples (count may be 0) to the worklet; mayRunDry: after them it may run
// dry, playing zeros, without that counting as an underrun.
void postSamples(const float* samples, std::size_t count, bool mayRunDry);
// Moves the page's typed keys (each a 1- or 2-byte key text, length-prefixed) into buffer;
// returns the bytes written. clockSeconds: the machine time at which they are typed;
// feedSample: where that time lies in the worklet's feed (where a change made now is heard).
std::size_t takeKeys(std::uint8_t* buffer, std::size_t capacity, double clockSeconds,
                     double feedSample);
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
// The English guide's step (see host/common/english_guide.h): its id, its English text, the
// keys that answer it (GuideKeys as a number), a choice's two letters, and whether the answer
// before was refused.
void guideStep(std::string_view id, std::string_view english, int keys, std::string_view letters,
               bool refused);

} // namespace hostio::page
