#pragma once
// Types a key script and the answers of --answers into the keyboard buffer, for any front end:
// the script cursor, the timed keys that are due, the untimed keys and answers typed when the
// program waits for a key, and every key wait answered when answers were given.

#include "host/common/key_script.h"

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace hostio {

// Parses --answers: answers separated by commas, each typed and followed by Enter; an answer
// of two or more letters and nothing else is one answer per letter (the one-letter questions
// in a row: "13,0,ASLRRS"); an empty answer is Enter alone. False with a one-line reason.
bool parseAnswers(std::string_view list, KeyScript& keys, std::string& error);

class KeyScriptPlayer {
  public:
    KeyScriptPlayer() = default;
    // answers: untimed keys typed before any of the script's whenever the program waits for a
    // key; when answers are given every key wait is answered too (by Enter), so that the
    // program runs through to its end.
    explicit KeyScriptPlayer(KeyScript script, KeyScript answers = {});

    // The program begins a key wait: answers it at once, unless a key is already waiting.
    void keyWaitBegins(double nowSeconds);

    // When the next key of the script is due; +infinity when it is untimed or none is left.
    double nextDueSeconds() const;
    bool nextIsTimed() const;

    // Types the script's timed keys due by untilSeconds, in order. Before each, keyTime(due)
    // is called and returns the machine time at which the key is typed (a front end with a
    // virtual clock moves it there).
    template <class KeyTime> void typeDue(double untilSeconds, KeyTime&& keyTime) {
        while (nextIsTimed() && nextDueSeconds() <= untilSeconds)
            typeScriptKey(keyTime(nextDueSeconds()));
    }

    // The program waits for a key and none is in the buffer: types the next answer, else the
    // script's next untimed key. False when there is none (the next script key is timed, or
    // the script has ended).
    bool typeUntimed(double nowSeconds);
    // As typeUntimed, and else the script's next timed key at the time keyTime(due) returns;
    // false only when nothing at all is left to type.
    template <class KeyTime> bool typeForWait(KeyTime&& keyTime) {
        if (typeUntimed(keyTime(-std::numeric_limits<double>::infinity())))
            return true;
        if (!nextIsTimed())
            return false;
        typeScriptKey(keyTime(nextDueSeconds()));
        return true;
    }

    // The keys of the script not typed yet, and the answers.
    std::size_t scriptKeysLeft() const { return script_.size() - nextKey_; }
    std::size_t answerKeysLeft() const { return answers_.size() - nextAnswer_; }
    bool answersGiven() const { return !answers_.empty(); }

  private:
    void typeScriptKey(double nowSeconds);

    KeyScript script_;
    std::size_t nextKey_ = 0;
    double lastTypedAt_ = 0;
    KeyScript answers_;
    std::size_t nextAnswer_ = 0;
};

} // namespace hostio
