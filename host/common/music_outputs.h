#pragma once
// The played music as files, for any host: a MIDI file, a sound file in the format its name
// asks for, a piano-roll picture and the list of tiles against the music. Each output is opened
// when the run starts (a bad path fails then, before the program runs) and written whole when
// it ends, by the one output module (util/output_file.h).

#include "music/tile_track.h"
#include "music/timeline.h"
#include "platform/base/host_types.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace hostio {

struct MusicOutputPaths {
    std::optional<std::filesystem::path> midiPath;
    std::optional<std::filesystem::path> audioPath; // "-": WAV on standard output
    std::optional<std::filesystem::path> rollPath;
    std::optional<std::filesystem::path> tilesPath;
    bool any() const { return midiPath || audioPath || rollPath || tilesPath; }
};

class MusicOutputs {
  public:
    // Opens every output named; throws HostFailure with one line when one cannot be opened
    // (a missing or read-only folder, an audio name without .wav, .flac or .ogg).
    // pictureName names the MIDI track.
    MusicOutputs(const MusicOutputPaths& paths, std::string pictureName);
    ~MusicOutputs(); // outputs never finished are removed

    void speakerEvent(const platform::SpeakerEvent& event);
    void toneRequested(double timeSeconds, int frequencyHz, float durationTicks, int errorNumber);
    void tileBegins(double nowSeconds, const platform::TileInfo& tile);
    // The machine clock moved to nowSeconds (the sound file is rendered behind it).
    void advanceTo(double nowSeconds);

    // Writes every output for a piece that ends at endSeconds. Every output is attempted;
    // false when one was abandoned (its one warning given, as for every output).
    bool finish(double endSeconds);

    const music::TileTrack& tileTrack() const { return tiles_; }

  private:
    struct Files;
    std::unique_ptr<Files> files_;
    std::string pictureName_;
    music::Timeline timeline_;
    music::TileTrack tiles_;
};

// The name of the picture file the program reads in directory (empty: the working one), as it
// is spelled there; PELUNDO3.BSV when there is none.
std::string pictureFileName(const std::filesystem::path& directory);

} // namespace hostio
