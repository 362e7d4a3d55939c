/*
 * Reads a whole script into memory under a size limit, then parses it; a failure at either stage
 * leaves its reason in error.
 */
#include "host/common/key_script_file.h"

#include "util/bounded_read.h"

#include <string_view>

namespace hostio {

bool readKeyScript(const std::string& path, KeyScript& keys, std::string& error) {
    const std::string name =
        path == "-" ? "the key script on standard input" : "the key script " + path;
    std::vector<unsigned char> text;
    std::string reason;
    switch (readBounded(path, maxKeyScriptBytes, text, reason)) {
    case ReadOutcome::Failed:
        error = "cannot read " + name + ": " + reason;
        return false;
    case ReadOutcome::TooLarge:
        error = name + " is larger than 64 MiB";
        return false;
    case ReadOutcome::Read:
        break;
    }
    // The view borrows the bytes of text, which outlive the parse; an empty file gives an empty
    // script and true.
    return parseKeyScript(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()),
                          keys, error);
}

} // namespace hostio
