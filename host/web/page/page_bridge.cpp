// The page side of page_bridge.h: each function calls the page's object Module.page
// (page.js). pageWait is an asynchronous import: the program's stack is unwound while the
// browser runs and rewound when the promise settles (ASYNCIFY).
#include "host/web/page/page_bridge.h"

#include <emscripten.h>

// clang-format off
EM_ASYNC_JS(void, pelundo3_page_wait, (double timeoutMs), { await Module.page.wait(timeoutMs); });
// Sample counts cross as double, which is exact for whole numbers up to 2^53; an int would
// overflow past 2147483647.
EM_JS(double, pelundo3_played_samples, (), { return Module.page.playedSamples(); });
EM_JS(double, pelundo3_fewest_queued_samples, (), { return Module.page.fewestQueuedSamples(); });
// The pointer is a byte address while HEAPF32 counts 4-byte floats, hence the shift: address 4096
// with count 128 takes elements 1024 up to 1152. slice copies them, so the caller may clear its
// buffer as soon as this returns.
EM_JS(void, pelundo3_post_samples, (const float* samples, int count, int mayRunDry), {
    Module.page.postSamples(HEAPF32.slice(samples >> 2, (samples >> 2) + count), mayRunDry != 0);
});
// subarray is a view, not a copy, so what the page writes lands directly in the caller's buffer.
EM_JS(int, pelundo3_take_keys,
      (std::uint8_t * buffer, int capacity, double clockSeconds, double feedSample), {
          return Module.page.takeKeys(HEAPU8.subarray(buffer, buffer + capacity), clockSeconds,
                                      feedSample);
      });
EM_JS(int, pelundo3_stop_requested, (), { return Module.page.stopRequested() ? 1 : 0; });
// The range is in bytes: a 320 x 200 frame spans 256000. It is a view of the buffer that WebHost
// renders its next frame into, so pixels needed later must be copied during the call.
EM_JS(void, pelundo3_show_frame, (const std::uint32_t* pixels, int width, int height), {
    Module.page.showFrame(HEAPU8.subarray(pixels, pixels + width * height * 4), width, height);
});
EM_JS(double, pelundo3_animation_frames, (), { return Module.page.animationFrames(); });
EM_JS(void, pelundo3_console_text, (const char* utf8, int length),
      { Module.page.consoleText(UTF8ToString(utf8, length)); });
// line has no length beside it, so it must end in a zero byte.
EM_JS(void, pelundo3_tone_requested, (const char* line, double elapsed, int tile, int tiles),
      { Module.page.toneRequested(UTF8ToString(line), elapsed, tile, tiles); });
EM_JS(void, pelundo3_key_wait, (int waiting), { Module.page.keyWait(waiting != 0); });
// The texts come from string_views, which need no ending zero, so each brings its length in bytes.
EM_JS(void, pelundo3_guide_step, (const char* id, int idLength, const char* english,
                                  int englishLength, int keys, const char* letters,
                                  int lettersLength, int refused), {
    Module.page.guideStep(UTF8ToString(id, idLength), UTF8ToString(english, englishLength), keys,
                          UTF8ToString(letters, lettersLength), refused != 0);
});
// clang-format on

namespace hostio::page {

// A return does not say which event came, or whether one did, so callers test their condition
// again.
void pageWait(double timeoutMs) {
    pelundo3_page_wait(timeoutMs);
}
double playedSamples() {
    return pelundo3_played_samples();
}
double fewestQueuedSamples() {
    return pelundo3_fewest_queued_samples();
}
// A count of 0 still passes on a changed mayRunDry.
void postSamples(const float* samples, std::size_t count, bool mayRunDry) {
    pelundo3_post_samples(samples, static_cast<int>(count), mayRunDry ? 1 : 0);
}
// A 2-byte key takes 3 bytes with its length, so a 64-byte buffer holds 21 of them.
std::size_t takeKeys(std::uint8_t* buffer, std::size_t capacity, double clockSeconds,
                     double feedSample) {
    return static_cast<std::size_t>(
        pelundo3_take_keys(buffer, static_cast<int>(capacity), clockSeconds, feedSample));
}
bool stopRequested() {
    return pelundo3_stop_requested() != 0;
}
void showFrame(const std::uint32_t* pixels, int width, int height) {
    pelundo3_show_frame(pixels, width, height);
}
double animationFrames() {
    return pelundo3_animation_frames();
}
void consoleText(const char* utf8, std::size_t length) {
    pelundo3_console_text(utf8, static_cast<int>(length));
}
void toneRequested(const char* logLine, double elapsedSeconds, int tile, int tiles) {
    pelundo3_tone_requested(logLine, elapsedSeconds, tile, tiles);
}
void keyWait(bool waiting) {
    pelundo3_key_wait(waiting ? 1 : 0);
}
void guideStep(std::string_view id, std::string_view english, int keys, std::string_view letters,
               bool refused) {
    pelundo3_guide_step(id.data(), static_cast<int>(id.size()), english.data(),
                        static_cast<int>(english.size()), keys, letters.data(),
                        static_cast<int>(letters.size()), refused ? 1 : 0);
}

} // namespace hostio::page
