/*
 * Fans a run's sound events and tile starts out to a tone timeline, a tile track and, when a sound
 * file is asked for, a recorder. Of the four outputs only the sound file is fed while the program
 * runs; the MIDI file, the roll and the tile list are built in finish from what the timeline and
 * the track have gathered. The constructor decides which outputs exist, and finish closes the run.
 * pictureFileName stands apart and only looks up a spelling in a folder.
 */
#include "host/common/music_outputs.h"

#include "host/common/wav_recorder.h"
#include "music/control_marks.h"
#include "music/midi_file.h"
#include "music/piano_roll.h"
#include "util/host_failure.h"
#include "util/output_file.h"
#include "util/png_file.h"

#include <algorithm>
#include <cctype>

namespace hostio {

// A null pointer means the output was not asked for; audio is null again once finish is done with
// it, so later events and clock moves skip the recorder.
struct MusicOutputs::Files {
    std::unique_ptr<OutputFile> midi;
    std::unique_ptr<OutputFile> roll;
    std::unique_ptr<OutputFile> tiles;
    std::unique_ptr<WavRecorder> audio;
};

namespace {

// Writes bytes as the whole output and puts it in place. False when it was abandoned (its one
// warning given).
bool writeWhole(OutputFile& out, std::string_view bytes) {
    return out.write(bytes.data(), bytes.size()) && out.commit();
}

} // namespace

MusicOutputs::MusicOutputs(const MusicOutputPaths& paths, std::string pictureName)
    : files_(std::make_unique<Files>()), pictureName_(std::move(pictureName)) {
    if (paths.audioPath) {
        // Stays Wav for "-", which has no extension to judge by: the && below keeps audioFormatOf
        // from being asked about it.
        AudioFormat format = AudioFormat::Wav;
        if (*paths.audioPath != "-" && !audioFormatOf(*paths.audioPath, format))
            throw HostFailure{"cannot tell the sound format of " + paths.audioPath->string() +
                              " (name it .wav, .flac or .ogg, or - for WAV on standard output)"};
        files_->audio = std::make_unique<WavRecorder>();
        std::string error;
        if (!files_->audio->open(*paths.audioPath, format, error))
            throw HostFailure{error};
    }
    if (paths.midiPath)
        files_->midi = std::make_unique<OutputFile>("the MIDI file", *paths.midiPath);
    if (paths.rollPath)
        files_->roll = std::make_unique<OutputFile>("the piano roll", *paths.rollPath);
    if (paths.tilesPath)
        files_->tiles = std::make_unique<OutputFile>("the tile list", *paths.tilesPath);
}

// Defined here because unique_ptr needs the complete Files to delete it, and the header only
// declares that type.
MusicOutputs::~MusicOutputs() = default;

void MusicOutputs::speakerEvent(const platform::SpeakerEvent& event) {
    timeline_.apply(event);
    tiles_.speakerEvent(event);
    if (files_->audio)
        files_->audio->apply(event);
}

void MusicOutputs::toneRequested(double timeSeconds, int frequencyHz, float durationTicks,
                                 int errorNumber) {
    tiles_.toneRequested(timeSeconds, frequencyHz, durationTicks, errorNumber);
}

void MusicOutputs::tileBegins(double nowSeconds, const platform::TileInfo& tile) {
    tiles_.tileBegins(nowSeconds, tile);
}

void MusicOutputs::advanceTo(double nowSeconds) {
    if (files_->audio)
        files_->audio->advanceTo(nowSeconds);
}

bool MusicOutputs::finish(double endSeconds) {
    bool whole = true;
    std::string error;
    if (files_->audio && !files_->audio->finish(endSeconds, error))
        whole = false;
    files_->audio.reset();

    // The piece ends where its recording ends.
    const double pieceEndSeconds = WavRecorder::recordedSeconds(endSeconds);
    std::vector<music::PlayedTone> tones = timeline_.tones(pieceEndSeconds);
    std::vector<music::ControlMark> marks = music::controlMarks(tiles_.tiles());
    if (files_->midi) {
        music::MidiPiece piece;
        piece.trackName = pictureName_;
        // Copied, not moved: the roll below is drawn from the same tones.
        piece.tones = tones;
        piece.endSeconds = pieceEndSeconds;
        for (const music::ControlMark& mark : marks)
            piece.marks.push_back(music::MidiMark{mark.timeSeconds, mark.text()});
        std::vector<std::uint8_t> bytes = music::midiFileBytes(piece);
        // The write stands left of && so that an earlier failure, such as the sound file's, cannot
        // short-circuit it; whole still stays false.
        whole =
            writeWhole(*files_->midi, std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                                       bytes.size())) &&
            whole;
    }
    if (files_->roll) {
        music::RollImage roll = music::pianoRoll(tones, marks, pieceEndSeconds);
        RgbaImage image{roll.width, roll.height, std::move(roll.pixels)};
        std::string bytes;
        // An empty buffer marks a failed encoding: the roll is then not written and the result is
        // false, while the tile list is still attempted.
        if (!pngBytes(image, bytes))
            bytes.clear();
        whole = !bytes.empty() && writeWhole(*files_->roll, bytes) && whole;
    }
    if (files_->tiles)
        whole = writeWhole(*files_->tiles, tiles_.text()) && whole;
    return whole;
}

std::string pictureFileName(const std::filesystem::path& directory) {
    const std::string wanted = "PELUNDO3.BSV";
    std::error_code error;
    std::filesystem::path folder = directory.empty() ? std::filesystem::path(".") : directory;
    std::string found;
    // With error passed, a folder that cannot be opened gives an empty loop, and the fixed name is
    // returned.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::string name = entry.path().filename().string();
        if (name == wanted)
            return name;
        std::string upper = name;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Without an exact match the lowest spelling in byte order wins, whatever order the folder
        // lists: of pelundo3.bsv and Pelundo3.bsv it is Pelundo3.bsv, as 'P' sorts before 'p'.
        if (upper == wanted && (found.empty() || name < found))
            found = name;
    }
    return found.empty() ? wanted : found;
}

} // namespace hostio
