#pragma once
// Folder video/: what it may include is in the table of docs/layout.md.
// The video files pelundo3 writes, by the extension of their name: what each container holds
// and whether this system's libavcodec can encode it.

#include <filesystem>
#include <string>

namespace video {

enum class Container {
    Mp4,  // H.264 (yuv420p) and AAC: plays in browsers and on phones
    Webm, // VP9 (yuv420p) and Opus
    Mkv,  // FFV1 (RGB, lossless) and FLAC (lossless)
};

struct ContainerCodecs {
    const char* muxer;        // libavformat's name of the container
    const char* videoEncoder; // libavcodec's names of the encoders
    const char* audioEncoder;
    const char* description; // for messages: "H.264 and AAC"
};

// The container a file name's extension names (.mp4, .webm, .mkv, any case); false for others.
bool containerOf(const std::filesystem::path& path, Container& container);
const ContainerCodecs& codecsOf(Container container);

// The encoders the container needs that this system's libavcodec (or libavformat's muxer)
// lacks, as a phrase for a message ("the encoder libx264"); empty when everything is there.
std::string missingEncoders(Container container);

} // namespace video
