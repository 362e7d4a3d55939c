// Any bytes as a key script: parsed or refused with a reason, never a crash.

#include "host/common/key_script.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<hostio::ScriptKey> keys;
    std::string error;
    bool parsed = hostio::parseKeyScript(
        std::string_view(reinterpret_cast<const char*>(data), size), keys, error);
    if (parsed != error.empty())
        std::abort();
    for (const hostio::ScriptKey& key : keys)
        if (key.key.empty() || key.key.size() > 2 || !(key.seconds >= 0))
            std::abort();
    return 0;
}
