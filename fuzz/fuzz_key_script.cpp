// Any bytes as a key script: parsed or refused with a reason, never a crash; every time is a
// finite number within the limit, and the compact script gives back exactly the keys and
// timings of the plain list.

#include "host/common/key_script.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<hostio::ScriptKey> keys;
    std::string error;
    bool parsed = hostio::parseKeyScript(text, keys, error);
    if (parsed != error.empty())
        std::abort();
    for (const hostio::ScriptKey& key : keys)
        if (key.key.empty() || key.key.size() > 2 || (key.key.size() == 2 && key.key[0] != '\0') ||
            !(key.seconds >= 0 && key.seconds <= hostio::maxScriptSeconds) ||
            std::signbit(key.seconds))
            std::abort();
    hostio::KeyScript compact;
    std::string compactError;
    if (hostio::parseKeyScript(text, compact, compactError) != parsed || compactError != error)
        std::abort();
    if (compact.size() != keys.size())
        std::abort();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        hostio::ScriptKey key = compact[i];
        if (key.key != keys[i].key || key.timing != keys[i].timing ||
            key.seconds != keys[i].seconds)
            std::abort();
    }
    return 0;
}
