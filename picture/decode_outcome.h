#pragma once
// What a picture decoder gives back, and the bounds of the work it may do on one picture.

#include <cstddef>
#include <cstdint>
#include <string>

namespace picture {

enum class Decoded {
    Yes,         // the picture's pixels
    Damaged,     // damaged or truncated: the reason says what the decoder found
    NotAPicture, // no decoder of this build reads it: the reason says why
    TooLarge,    // more pixels than the limit, refused before decoding: the reason is its size
    TooMuchWork, // refused when its decoding passed a bound of time or work: the reason says which
    TooMuchMemory, // refused when its decoder ran out of memory within the bound
    DecoderFailed, // the decoder's process stopped: out of memory past the bound, or a fault
};

// The most a decoder that does unbounded work on small files (SVG filters, say) may spend on
// one picture. Those decoders run in a child process with these limits; the other decoders do
// work proportional to the pixels, which are limited themselves.
struct DecodeBounds {
    int cpuSeconds = 10;                            // processor time
    int wallSeconds = 60;                           // time on the clock, waiting for the child
    std::size_t memoryBytes = std::size_t{2} << 30; // the data it adds, pixels included
    bool separateProcess = true; // false: decode in this process, unbounded (the fuzzer)
};

// "W x H pixels": the size of a picture refused as too large.
inline std::string pixelSize(std::uint64_t width, std::uint64_t height) {
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

} // namespace picture
