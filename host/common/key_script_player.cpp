/*
 * Types keys into the emulated keyboard from two sources, the answers and the key script. A
 * comma-separated answer list is first rewritten as key-script text, so one parser serves both.
 * The player keeps a position in each source: nextDueSeconds tells when a timed key is due and
 * typeScriptKey types it, while typeUntimed takes the answers first and then script keys without a
 * time. The time of the last script key is the base for the next due time.
 */
#include "host/common/key_script_player.h"

#include "platform/base/host.h"
#include "platform/base/keys.h"
#include "platform/machine/front_end_calls.h"

#include <algorithm>
#include <cctype>

namespace hostio {

namespace {

bool allLetters(std::string_view text) {
    return text.size() >= 2 && std::all_of(text.begin(), text.end(),
                                           [](unsigned char c) { return std::isalpha(c) != 0; });
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// One answer as key-script text: its characters (braces spelled as keys), then Enter.
void appendAnswer(std::string& script, std::string_view answer) {
    for (char c : answer) {
        if (c == '{')
            script += "{{}";
        else if (c == '}')
            script += "{}}";
        else
            script += c;
    }
    script += "{Enter}";
}

} // namespace

bool parseAnswers(std::string_view list, KeyScript& keys, std::string& error) {
    std::string script;
    // The <= lets an empty list, or the end after a last comma, count as an empty answer: a bare
    // Enter.
    for (std::size_t at = 0; at <= list.size();) {
        std::size_t comma = std::min(list.find(',', at), list.size());
        std::string_view answer = trimmed(list.substr(at, comma - at));
        // The key-script parser would drop these characters silently, so they are refused first.
        if (answer.find_first_of("\t\r\n") != std::string_view::npos) {
            error = "--answers: an answer holds no tab or line break";
            return false;
        }
        // Letters run together are one answer each: "BA" becomes B, Enter, A, Enter, while "13"
        // stays whole.
        if (allLetters(answer))
            for (char letter : answer)
                appendAnswer(script, std::string_view(&letter, 1));
        else
            appendAnswer(script, answer);
        at = comma + 1;
    }
    if (!parseKeyScript(script, keys, error)) {
        error = "--answers: " + error;
        return false;
    }
    return true;
}

// The time at which a timed key is due: never before the key before it was typed.
static double dueSeconds(const ScriptKey& key, double lastTypedAt) {
    // With the last key typed at 12, {wait 3} is due at 15 and {at 10} at 12.
    if (key.timing == KeyTiming::AfterPrevious)
        return lastTypedAt + key.seconds;
    return std::max(key.seconds, lastTypedAt);
}

KeyScriptPlayer::KeyScriptPlayer(KeyScript script, KeyScript answers)
    : script_(std::move(script)), answers_(std::move(answers)) {}

void KeyScriptPlayer::keyWaitBegins(double) {
    // Typed answers stay in answers_, so Enter is still pressed at later waits that find no key.
    if (answers_.empty() || platform::keyWaiting())
        return;
    platform::typeKey(platform::keys::enter); // a full buffer drops it, as on the PC
}

bool KeyScriptPlayer::nextIsTimed() const {
    return nextKey_ < script_.size() && script_[nextKey_].timing != KeyTiming::Untimed;
}

double KeyScriptPlayer::nextDueSeconds() const {
    if (!nextIsTimed())
        return std::numeric_limits<double>::infinity();
    return dueSeconds(script_[nextKey_], lastTypedAt_);
}

void KeyScriptPlayer::typeScriptKey(double nowSeconds) {
    platform::typeKey(script_[nextKey_].key); // a full buffer drops it, as on the PC
    // The actual time, not the due time: a key typed late also delays the {wait T} after it.
    lastTypedAt_ = nowSeconds;
    ++nextKey_;
}

bool KeyScriptPlayer::typeUntimed(double nowSeconds) {
    if (nextAnswer_ < answers_.size()) {
        platform::typeKey(answers_[nextAnswer_].key);
        ++nextAnswer_;
        return true;
    }
    // A timed key holds back the untimed ones behind it, which keeps the script in order.
    if (nextKey_ >= script_.size() || nextIsTimed())
        return false;
    typeScriptKey(nowSeconds);
    return true;
}

} // namespace hostio
