// Any bytes as a melody file: read as a Standard MIDI File with every track choice, and a
// melody that is read composed into a mode 13 picture. Every damaged file is refused with a
// reason, never a crash, a read outside the bytes or unbounded work.

#include "compose/composition.h"
#include "music/midi_reader.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    for (int track : {0, 1, 2}) {
        music::MidiMelody melody;
        std::string error;
        if (!music::readMidiMelody(bytes, track, melody, error)) {
            if (error.empty())
                std::abort();
            continue;
        }
        if (melody.notes.empty())
            std::abort();
        if (track == 0) {
            compose::ComposeRequest request;
            request.midi.assign(data, data + size);
            compose::Composition composition;
            if (!compose::composePicture(request, composition, error))
                std::abort(); // a file that reads composes
        }
    }
    return 0;
}
