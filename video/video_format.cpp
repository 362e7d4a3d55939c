/*
 * Turns a file name into a container, the container into muxer and encoder names, and looks those
 * names up through libav() to word what the system lacks.
 */
#include "video/video_format.h"

#include "video/libav_library.h"

#include <cctype>

namespace video {

bool containerOf(const std::filesystem::path& path, Container& container) {
    // Only the last suffix counts: "a.webm.MP4" is Mp4, and a file named just ".mp4" has no
    // extension, so it gives false with container left untouched.
    std::string extension = path.extension().string();
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".mp4")
        container = Container::Mp4;
    else if (extension == ".webm")
        container = Container::Webm;
    else if (extension == ".mkv")
        container = Container::Mkv;
    else
        return false;
    return true;
}

const ContainerCodecs& codecsOf(Container container) {
    // Static, so the returned reference stays valid after the call.
    static const ContainerCodecs mp4{"mp4", "libx264", "aac", "H.264 and AAC"};
    static const ContainerCodecs webm{"webm", "libvpx-vp9", "libopus", "VP9 and Opus"};
    static const ContainerCodecs mkv{"matroska", "ffv1", "flac", "FFV1 and FLAC"};
    switch (container) {
    case Container::Webm:
        return webm;
    case Container::Mkv:
        return mkv;
    case Container::Mp4:
        break;
    }
    return mp4;
}

std::string missingEncoders(Container container) {
    const ContainerCodecs& codecs = codecsOf(container);
    std::string missing;
    // With both Webm encoders missing: "the encoder libvpx-vp9 and the encoder libopus".
    auto add = [&](const std::string& what) { missing += (missing.empty() ? "" : " and ") + what; };
    if (!libav().av_guess_format(codecs.muxer, nullptr, nullptr))
        add(std::string("the container ") + codecs.muxer);
    if (!libav().avcodec_find_encoder_by_name(codecs.videoEncoder))
        add(std::string("the encoder ") + codecs.videoEncoder);
    if (!libav().avcodec_find_encoder_by_name(codecs.audioEncoder))
        add(std::string("the encoder ") + codecs.audioEncoder);
    return missing;
}

} // namespace video
