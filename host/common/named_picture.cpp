/*
 * Turns a picture named by the user into the bytes of the program's picture file. The constructor
 * reads it once and sorts it by its first byte; fileFor then either hands the stored bytes back or
 * imports the decoded image for the mode asked. programFile wraps fileFor in a callback, so the
 * conversion runs at each request and follows the mode of that moment. Copies of a NamedPicture
 * share one constant Picture.
 */
#include "host/common/named_picture.h"

#include "picture/memory_image_file.h"
#include "picture/picture_import.h"
#include "picture/picture_reader.h"
#include "picture/tool_modes.h"
#include "util/bounded_read.h"
#include "util/host_failure.h"
#include "util/png_file.h"

#include <cstdio>

namespace hostio {

struct NamedPicture::Picture {
    bool memoryImage = false;
    std::vector<std::uint8_t> bytes; // a memory-image file, as it is
    RgbaImage image;                 // any other picture, decoded
};

namespace {

// The first byte of every memory-image file; no picture format starts with it.
constexpr unsigned char memoryImageSignature = 0xFD;

} // namespace

NamedPicture::NamedPicture(const std::filesystem::path& path) : path_(path) {
    auto picture = std::make_shared<Picture>();
    std::vector<unsigned char> bytes;
    std::string error;
    const std::string named = "the picture " + path.string();
    switch (readBounded(path.string(), picture::maxPictureBytes, bytes, error)) {
    case ReadOutcome::Failed:
        throw HostFailure{"cannot read " + named + ": " + error};
    case ReadOutcome::TooLarge:
        throw HostFailure{named + " is too large: at most " +
                          std::to_string(picture::maxPictureBytes >> 20) + " MiB are read"};
    case ReadOutcome::Read:
        break;
    }
    // The empty test comes first because front() on an empty vector is undefined; an empty file
    // goes on to readPicture.
    if (!bytes.empty() && bytes.front() == memoryImageSignature) {
        picture->memoryImage = true;
        picture->bytes.assign(bytes.begin(), bytes.end());
    } else if (!picture::readPicture(path, picture->image, error)) {
        throw HostFailure{error};
    }
    picture_ = std::move(picture);
}

std::string NamedPicture::name() const {
    return path_.filename().string();
}

std::vector<std::uint8_t> NamedPicture::fileFor(platform::Adapter adapter, int mode) const {
    if (picture_->memoryImage)
        return picture_->bytes;
    // Two conditions: the picture tools must know the mode, and this adapter must offer it.
    if (!picture::isKnownMode(mode) || !platform::Display(adapter).findMode(mode))
        return {};
    picture::ImportedPicture imported =
        picture::importPicture(picture_->image, adapter, mode, picture::ImportChoices{});
    if (imported.twoColoursOnly)
        std::fprintf(stderr,
                     "pelundo3: in mode %d one picture file writes every plane at once and shows "
                     "only colours 0 and %d: the picture is dithered to those two\n",
                     mode, imported.highestColour);
    return picture::encodeMemoryImage(imported.file);
}

platform::SuppliedModeFile NamedPicture::programFile(platform::Adapter adapter) const {
    // The callback owns this copy, so it may outlive the object it came from; the copy shares
    // picture_ and duplicates no pixels.
    NamedPicture self = *this;
    return platform::SuppliedModeFile{
        programPictureName, [self, adapter](int mode) { return self.fileFor(adapter, mode); }};
}

} // namespace hostio
