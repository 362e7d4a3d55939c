#pragma once
// The composition as files, for a caller that has only bytes (the web page): a MIDI file's
// bytes and a picture file's bytes in (either may be empty, not both), the picture file, the
// key script and the report out.

#include "compose/composition.h"

#include <cstdint>
#include <string>
#include <vector>

namespace compose {

struct ComposedFiles {
    std::vector<std::uint8_t> pictureFile; // PELUNDO3.BSV
    std::string keyScript;
    std::string answers; // "13,0,ASLRRS"
    std::string report;
};

// request's midi and photo are replaced by the bytes given. False with a one-line reason: the
// picture cannot be decoded, or composePicture refuses.
bool composeFiles(const std::vector<std::uint8_t>& midiFile,
                  const std::vector<unsigned char>& pictureFile, ComposeRequest request,
                  ComposedFiles& files, std::string& error);

} // namespace compose
