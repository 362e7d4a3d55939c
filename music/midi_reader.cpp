/*
 * Reads a MIDI file into a single line of notes timed in seconds. readMidiMelody checks the
 * header, has readTrack collect notes in ticks from each track, and picks one track. Tempo changes
 * from all the tracks go into one shared list, so every track must be read before TempoMap can
 * turn ticks into seconds. melodyLine then reduces chords to their highest note. Damage found at
 * any depth is thrown as Damaged and becomes an error text in readMidiMelody.
 */
#include "music/midi_reader.h"

#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <optional>

namespace music {
namespace {

// Thrown by the helpers here and caught in readMidiMelody, so it does not leave this unit.
struct Damaged {
    std::string reason;
};

// A cursor over bytes that refuses to read past their end.
class Reader {
  public:
    // Keeps a view and the pointer what, which names the data in error texts; both must outlive
    // the reader.
    Reader(std::span<const std::uint8_t> bytes, const char* what) : bytes_(bytes), what_(what) {}
    bool atEnd() const { return pos_ >= bytes_.size(); }
    std::size_t left() const { return bytes_.size() - pos_; }
    std::uint8_t byte() {
        if (atEnd())
            throw Damaged{std::string("truncated ") + what_};
        return bytes_[pos_++];
    }
    std::uint8_t peek() const {
        if (atEnd())
            throw Damaged{std::string("truncated ") + what_};
        return bytes_[pos_];
    }
    // Reads high byte first: 00 00 00 06 gives 6. More than four bytes would push the first ones
    // out of the 32-bit value.
    std::uint32_t be(int count) {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i)
            value = value << 8 | byte();
        return value;
    }
    // A variable-length quantity: at most four bytes, seven bits each.
    std::uint32_t vlq() {
        // Each byte adds seven bits, and a clear high bit ends the number: 0x81 0x48 gives 1 * 128
        // + 72 = 200.
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const std::uint8_t b = byte();
            value = value << 7 | (b & 0x7F);
            if (!(b & 0x80))
                return value;
        }
        throw Damaged{std::string("damaged ") + what_ + ": a number longer than four bytes"};
    }
    void skip(std::uint32_t count) {
        // Compares with what is left instead of adding to pos_, so a huge count cannot wrap past
        // the check.
        if (count > left())
            throw Damaged{std::string("truncated ") + what_};
        pos_ += count;
    }
    // Returns a view into the same bytes, not a copy, and moves past them.
    std::span<const std::uint8_t> take(std::uint32_t count) {
        if (count > left())
            throw Damaged{std::string("truncated ") + what_};
        auto part = bytes_.subspan(pos_, count);
        pos_ += count;
        return part;
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    const char* what_;
};

struct TickNote {
    std::uint64_t onTick = 0;
    std::uint64_t offTick = 0;
    int pitch = 0;
};

// The default, 500000 microseconds a beat, is 120 beats a minute.
struct TempoChange {
    std::uint64_t tick = 0;
    std::uint32_t microsecondsPerBeat = 500000;
};

struct Track {
    std::vector<TickNote> notes;
};

// Data bytes have the high bit clear. Meeting a status byte here means the event was cut short, so
// the file is refused.
std::uint8_t dataByte(Reader& in) {
    const std::uint8_t b = in.byte();
    if (b & 0x80)
        throw Damaged{"damaged MIDI file: a status byte where a data byte belongs"};
    return b;
}

// Walks one track's events, adding up delta times into an absolute tick. Notes are returned in the
// order they end, not the order they start; melodyLine sorts them later. Tempo changes are
// appended to the list shared by all tracks.
Track readTrack(std::span<const std::uint8_t> chunk, std::vector<TempoChange>& tempos) {
    Reader in(chunk, "MIDI track");
    Track track;
    // Sounding notes by channel and pitch: their onset ticks, oldest first.
    std::map<int, std::deque<std::uint64_t>> sounding;
    std::uint64_t tick = 0;
    std::uint8_t running = 0;
    // Ends the oldest sounding note of the key, so repeated onsets of one pitch pair up first in,
    // first out. A release with nothing sounding is ignored.
    auto release = [&](int key, std::uint64_t at) {
        auto found = sounding.find(key);
        if (found == sounding.end() || found->second.empty())
            return;
        track.notes.push_back({found->second.front(), at, key & 0x7F});
        found->second.pop_front();
    };
    while (!in.atEnd()) {
        tick += in.vlq();
        // Only looks at the byte: if its high bit is clear, it is the first data byte of an event
        // that reuses the running status, and must stay unread for dataByte.
        std::uint8_t status = in.peek();
        if (status & 0x80)
            in.byte();
        else if (running)
            status = running;
        else
            throw Damaged{"damaged MIDI file: a data byte with no status before it"};
        if (status == 0xFF) {
            running = 0;
            const std::uint8_t type = in.byte();
            const std::uint32_t length = in.vlq();
            // Taken before the type is examined, so that meta events of other types are stepped
            // over too.
            auto data = in.take(length);
            if (type == 0x51 && length == 3) {
                const std::uint32_t value =
                    std::uint32_t(data[0]) << 16 | std::uint32_t(data[1]) << 8 | data[2];
                // A tempo of zero is raised to 1, since firstBeatsPerMinute divides by it.
                tempos.push_back({tick, std::max<std::uint32_t>(value, 1)});
            } else if (type == 0x2F) {
                // Stops even if bytes remain in the chunk; tick then holds the track's end, where
                // unreleased notes are closed.
                break;
            }
            continue;
        }
        if (status == 0xF0 || status == 0xF7) {
            running = 0;
            in.skip(in.vlq());
            continue;
        }
        if (status >= 0xF0)
            throw Damaged{"damaged MIDI file: a system message inside a track"};
        running = status;
        const int kind = status & 0xF0;
        const int channel = status & 0x0F;
        const std::uint8_t first = dataByte(in);
        // Program change and channel pressure carry one data byte; reading a second would swallow
        // the next event's start.
        if (kind == 0xC0 || kind == 0xD0)
            continue;
        const std::uint8_t second = dataByte(in);
        // Channel and pitch share one key: channel 2, pitch 60 gives 316, and 316 & 0x7F gives
        // back 60.
        const int key = channel << 7 | first;
        // A note-on with velocity 0 counts as a release, so it falls to the next branch. Other
        // kinds have their two bytes read and dropped.
        if (kind == 0x90 && second > 0) {
            sounding[key].push_back(tick);
        } else if (kind == 0x80 || kind == 0x90) {
            release(key, tick);
        }
    }
    // Notes never released end with the track.
    for (auto& [key, onsets] : sounding)
        for (std::uint64_t on : onsets)
            track.notes.push_back({on, tick, key & 0x7F});
    return track;
}

// Seconds of a tick, from the tempo map (sorted by tick) and the file's division.
class TempoMap {
  public:
    TempoMap(std::vector<TempoChange> changes, std::uint16_t division) {
        // The changes come track by track, so they need sorting. The stable sort keeps reading
        // order within a tick, and the last one read there takes effect.
        std::stable_sort(changes.begin(), changes.end(),
                         [](const auto& a, const auto& b) { return a.tick < b.tick; });
        if (division & 0x8000) {
            // Time code: frames a second (29 meaning 29.97) times ticks a frame.
            const int frames = -static_cast<int>(static_cast<std::int8_t>(division >> 8));
            const int perFrame = division & 0xFF;
            const double fps = frames == 29 ? 30000.0 / 1001.0 : frames;
            fixedSecondsPerTick_ = fps > 0 && perFrame > 0 ? 1.0 / (fps * perFrame) : 0;
            if (fixedSecondsPerTick_ <= 0)
                throw Damaged{"damaged MIDI file: a time division of zero"};
            return;
        }
        if (division == 0)
            throw Damaged{"damaged MIDI file: a time division of zero"};
        ticksPerBeat_ = division;
        std::uint64_t tick = 0;
        double seconds = 0;
        std::uint32_t tempo = 500000;
        // A point at tick 0 exists before any change, so seconds() finds a point at or before
        // whatever tick it is asked for.
        points_.push_back({0, 0, tempo});
        for (const auto& change : changes) {
            // Each point stores the seconds elapsed up to it, counted at the tempo before it. With
            // 960 ticks a beat and a change to 250000 at tick 960, that point lies at 0.5 s, and
            // tick 1440 at 0.5 + 0.125 = 0.625 s.
            seconds += secondsOver(change.tick - tick, tempo);
            tick = change.tick;
            tempo = change.microsecondsPerBeat;
            points_.push_back({tick, seconds, tempo});
        }
    }
    // The tempo in force at tick 0 (a time-code file counts as 120).
    double firstBeatsPerMinute() const {
        std::uint32_t tempo = 500000;
        // Goes on past the first match, because a change at tick 0 follows the default point and
        // must replace it.
        for (const Point& point : points_)
            if (point.tick == 0)
                tempo = point.tempo;
        return 60e6 / tempo;
    }
    double seconds(std::uint64_t tick) const {
        if (fixedSecondsPerTick_ > 0)
            return static_cast<double>(tick) * fixedSecondsPerTick_;
        auto after = std::upper_bound(points_.begin(), points_.end(), tick,
                                      [](std::uint64_t t, const Point& p) { return t < p.tick; });
        // upper_bound gives the first point after the tick, so the one before it holds the tempo
        // in force, even exactly on a change.
        const Point& at = *std::prev(after);
        return at.seconds + secondsOver(tick - at.tick, at.tempo);
    }

  private:
    struct Point {
        std::uint64_t tick;
        double seconds;
        std::uint32_t tempo;
    };
    double secondsOver(std::uint64_t ticks, std::uint32_t tempo) const {
        return static_cast<double>(ticks) * tempo * 1e-6 / ticksPerBeat_;
    }
    std::vector<Point> points_;
    double fixedSecondsPerTick_ = 0;
    int ticksPerBeat_ = 0;
};

// Turns notes into seconds, sorts them by onset and keeps one per chord: 60, 64 and 67 struck
// together leave 67 and add 2 to reduced. The count is added to, so the caller must start it at
// zero.
std::vector<MelodyNote> melodyLine(const std::vector<TickNote>& notes, const TempoMap& tempo,
                                   int& reduced) {
    std::vector<MelodyNote> timed;
    timed.reserve(notes.size());
    for (const auto& note : notes)
        timed.push_back({tempo.seconds(note.onTick), tempo.seconds(note.offTick), note.pitch});
    std::stable_sort(timed.begin(), timed.end(),
                     [](const auto& a, const auto& b) { return a.onsetSeconds < b.onsetSeconds; });
    std::vector<MelodyNote> line;
    for (std::size_t i = 0; i < timed.size();) {
        // A chord: every note starting within midiChordSeconds of the first.
        std::size_t end = i + 1;
        MelodyNote top = timed[i];
        // The distance is measured from the chord's first note, not the previous one, so a run of
        // quick notes cannot stretch the chord without limit.
        while (end < timed.size() &&
               timed[end].onsetSeconds - timed[i].onsetSeconds <= midiChordSeconds) {
            // The higher note gives its pitch and end, while the onset stays that of the chord's
            // first note. On equal pitch the earlier note stands.
            if (timed[end].pitch > top.pitch) {
                top.pitch = timed[end].pitch;
                top.endSeconds = timed[end].endSeconds;
            }
            ++end;
        }
        reduced += static_cast<int>(end - i - 1);
        top.endSeconds = std::max(top.endSeconds, top.onsetSeconds);
        line.push_back(top);
        i = end;
    }
    return line;
}

} // namespace

// requestedTrack counts from 1, and 0 picks the track with the most notes. On failure melody is
// left empty and error holds the reason; on success error is not touched.
bool readMidiMelody(std::span<const std::uint8_t> bytes, int requestedTrack, MidiMelody& melody,
                    std::string& error) {
    melody = {};
    try {
        Reader file(bytes, "MIDI file");
        if (bytes.size() < 4 || !std::equal(bytes.begin(), bytes.begin() + 4, "MThd"))
            throw Damaged{"not a MIDI file (it does not start with MThd)"};
        file.skip(4);
        const std::uint32_t headerLength = file.be(4);
        if (headerLength < 6)
            throw Damaged{"damaged MIDI file: a header shorter than 6 bytes"};
        // Takes the whole declared header, so extra bytes beyond the six used are stepped over.
        auto header = file.take(headerLength);
        const int format = header[0] << 8 | header[1];
        const int declaredTracks = header[2] << 8 | header[3];
        const std::uint16_t division = static_cast<std::uint16_t>(header[4] << 8 | header[5]);
        if (format == 2)
            throw Damaged{"MIDI format 2 (independent patterns) is not read: use format 0 or 1"};
        if (format > 2)
            throw Damaged{"damaged MIDI file: unknown format " + std::to_string(format)};

        std::vector<Track> tracks;
        std::vector<TempoChange> tempos;
        // Ends once the declared number of tracks is read, so bytes after the last one are not
        // examined. Chunks of other types do not count towards it.
        while (!file.atEnd() && static_cast<int>(tracks.size()) < declaredTracks) {
            const std::uint32_t type = file.be(4);
            const std::uint32_t length = file.be(4);
            auto chunk = file.take(length);
            if (type == 0x4D54726B) // "MTrk"; other chunks are skipped
                tracks.push_back(readTrack(chunk, tempos));
        }
        if (static_cast<int>(tracks.size()) < declaredTracks)
            throw Damaged{"truncated MIDI file: " + std::to_string(tracks.size()) + " of its " +
                          std::to_string(declaredTracks) + " tracks"};
        melody.trackCount = static_cast<int>(tracks.size());
        if (requestedTrack > melody.trackCount || requestedTrack < 0)
            throw Damaged{"there is no track " + std::to_string(requestedTrack) +
                          ": the file has " + std::to_string(melody.trackCount)};
        // For request 0 this is -1, meaning none chosen yet. It stays so if the file has no
        // tracks, which the test below must catch before indexing.
        int chosen = requestedTrack - 1;
        if (requestedTrack == 0) {
            // The strict comparison keeps the earliest track when note counts are equal.
            for (int i = 0; i < melody.trackCount; ++i)
                if (chosen < 0 || tracks[i].notes.size() > tracks[chosen].notes.size())
                    chosen = i;
        }
        if (chosen < 0 || tracks[chosen].notes.empty())
            throw Damaged{requestedTrack ? "track " + std::to_string(requestedTrack) +
                                               " of the MIDI file has no notes"
                                         : std::string("the MIDI file has no notes")};
        const TempoMap tempo(tempos, division);
        melody.track = chosen + 1;
        melody.firstBeatsPerMinute = tempo.firstBeatsPerMinute();
        melody.notes = melodyLine(tracks[chosen].notes, tempo, melody.chordsReduced);
        return true;
    } catch (const Damaged& damaged) {
        // Clears what was already filled in, such as trackCount, so no half-read result reaches
        // the caller.
        melody = {};
        error = damaged.reason;
        return false;
    }
}

} // namespace music
