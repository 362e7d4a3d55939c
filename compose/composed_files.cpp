/*
 * Brings raw MIDI and picture bytes into the form composePicture works on and encodes what comes
 * back, ending at the first step that fails with that step's reason left in error.
 */
#include "compose/composed_files.h"

#include "picture/memory_image_file.h"
#include "picture/picture_reader.h"

namespace compose {

bool composeFiles(const std::vector<std::uint8_t>& midiFile,
                  const std::vector<unsigned char>& pictureFile, ComposeRequest request,
                  ComposedFiles& files, std::string& error) {
    // Cleared first, so that a failed call hands back empty files, not those of an earlier one.
    files = {};
    request.midi = midiFile;
    request.photo.reset();
    if (!pictureFile.empty()) {
        hostio::RgbaImage picture;
        if (!picture::decodePicture(pictureFile, "the picture", picture, error))
            return false;
        request.photo = std::move(picture);
    }
    Composition composition;
    if (!composePicture(request, composition, error))
        return false;
    files.pictureFile = picture::encodeMemoryImage(composition.picture);
    files.keyScript = std::move(composition.keyScript);
    files.answers = std::move(composition.answers);
    files.report = std::move(composition.report);
    return true;
}

} // namespace compose
