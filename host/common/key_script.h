#pragma once
// The key script: the keys a headless run types, with optional times.

#include "platform/base/text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hostio {

// When a scripted key is typed.
enum class KeyTiming {
    Untimed,       // whenever the program waits for a key
    At,            // at machine time `seconds` (or right after the key before it, if later)
    AfterPrevious, // `seconds` after the key before it was typed
};

struct ScriptKey {
    platform::Text key; // a key text as pollKey returns it
    KeyTiming timing = KeyTiming::Untimed;
    double seconds = 0;
};

// The longest time {at T} and {wait T} may give, in seconds (about 115 days): far beyond any
// piece, and small enough that no sum or product of times can overflow a sample count.
inline constexpr double maxScriptSeconds = 1e7;

// The keys of a parsed script, stored compactly: two bytes a key, plus one entry for each key
// whose timing differs from the key before it, so that a script of millions of keys costs
// little more than its own size.
class KeyScript {
  public:
    KeyScript() = default;
    KeyScript(const std::vector<ScriptKey>& keys); // NOLINT: a vector is a script too
    std::size_t size() const { return codes_.size(); }
    bool empty() const { return codes_.empty(); }
    // The key at index (< size()).
    ScriptKey operator[](std::size_t index) const;
    // Appends a key: a one-byte key or an extended (NUL and scan code) key text.
    void add(const platform::Text& key, KeyTiming timing, double seconds);
    void reserve(std::size_t keys) { codes_.reserve(keys); }
    void clear();

  private:
    struct TimingChange {
        std::uint32_t firstKey; // the timing holds from this key until the next change
        KeyTiming timing;
        double seconds;
    };
    std::vector<std::uint16_t> codes_; // a byte, or 0x100 + the scan code of an extended key
    std::vector<TimingChange> changes_;
};

// Parses UTF-8 key-script text. Characters outside braces are keys (translated to code page
// 437; line breaks and tabs ignored); braced tokens name keys, {at T}, {wait T}, {untimed}.
// On an error returns false with a one-line reason, and no keys.
bool parseKeyScript(std::string_view text, KeyScript& keys, std::string& error);
bool parseKeyScript(std::string_view text, std::vector<ScriptKey>& keys, std::string& error);

} // namespace hostio
