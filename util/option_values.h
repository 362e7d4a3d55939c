#pragma once
// Option values that more than one program takes, parsed with the same words everywhere.

#include "platform/display/display.h"

#include <filesystem>
#include <string>

namespace cli {

// An adapter name (vga, ega, cga, hercules, olivetti, mcga); UsageError otherwise.
platform::Adapter adapterValue(const std::string& name);

// "-" names standard input or output wherever a program reads or writes a file.
inline bool isStandardStream(const std::filesystem::path& path) {
    return path == "-";
}

} // namespace cli
