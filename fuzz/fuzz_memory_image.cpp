// Any bytes as a source picture file: loaded into display memory in mode 13 and into the
// snapshot buffer, then drawn; every failure is a numbered error, never a crash or an access
// outside the display memory or the buffer.

#include "image/memory_image.h"
#include "image/snapshot_buffer.h"
#include "platform/base/errors.h"
#include "platform/console/console.h"
#include "platform/display/display.h"
#include "platform/files/files.h"
#include "platform/machine/machine.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

const std::filesystem::path& scratchDirectory() {
    static const std::filesystem::path directory = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "pelundo3-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        return std::filesystem::path(pattern);
    }();
    return directory;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::MachineConfig config;
    config.directory = scratchDirectory();
    platform::resetMachine(config);
    if (!snapshotBuffer.bytes)
        createSnapshotBuffer();
    {
        std::ofstream out(scratchDirectory() / "PELUNDO3.BSV", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    platform::setDisplayMode(13);
    try {
        loadMemoryImage("PELUNDO3.BSV");
    } catch (const platform::NumberedError&) {
    }
    try {
        loadMemoryImage("PELUNDO3.BSV", snapshotBuffer);
        platform::drawBlock(0, 0, platform::BlockAction::Xor, snapshotBuffer.span());
    } catch (const platform::NumberedError&) {
    }
    return 0;
}
