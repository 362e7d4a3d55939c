#pragma once
// A picture named on the command line (or dropped on the window): what the program opens as
// its picture file. A memory-image file is given to the program as it is; any other picture
// (every format the import reads) is imported, with the import's defaults, for the display
// mode and adapter in force when the program opens it. The picture file of the emulated
// current directory is then never opened; the companion file goes there as always.

#include "platform/machine/machine.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace hostio {

class NamedPicture {
  public:
    // Reads the picture at path now, so that one that cannot be read fails before the program
    // runs. Throws HostFailure with one line (a missing file, a directory, not a picture).
    explicit NamedPicture(const std::filesystem::path& path);

    // The machine's picture file for a run on adapter: config.suppliedFile.
    platform::SuppliedModeFile programFile(platform::Adapter adapter) const;

    // The picture's file name, for the MIDI track.
    std::string name() const;
    const std::filesystem::path& path() const { return path_; }

    // The bytes of the picture file for mode on adapter (empty for a mode the picture tools do
    // not know, which the program then finds short).
    std::vector<std::uint8_t> fileFor(platform::Adapter adapter, int mode) const;

  private:
    struct Picture;
    std::filesystem::path path_;
    std::shared_ptr<const Picture> picture_;
};

// The picture file's name as the program opens it.
inline constexpr const char* programPictureName = "PELUNDO3.BSV";

} // namespace hostio
