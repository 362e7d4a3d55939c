#pragma once
// Reading a key script from a file, a pipe or standard input.

#include "host/common/key_script.h"

#include <cstddef>
#include <string>

namespace hostio {

// The largest key script read, in bytes (64 MiB): a longer one, or an endless source such as
// /dev/zero, is refused rather than read until memory runs out.
inline constexpr std::size_t maxKeyScriptBytes = std::size_t{64} << 20;

// Reads and parses the script at path ("-" is standard input). False with a one-line reason
// (a directory, an unreadable file, a script over the limit, a malformed script).
bool readKeyScript(const std::string& path, KeyScript& keys, std::string& error);

} // namespace hostio
