#include "host/common/english_guide.h"

#include <array>

namespace hostio {

namespace {

using K = GuideKeys;

// Every step, in the order a run meets them. A step with an Italian text begins when the
// program writes that text; the silent ones begin at a key wait or a tile (see below).
constexpr GuideStep startStep{"start", "", "The program is starting.", K::None, ""};
constexpr GuideStep pictureStep{
    "picture", "",
    "The picture is on the screen. Press a key to go on: the program saves it as PELUNDO3.ZEL.",
    K::AnyKey, ""};
constexpr GuideStep restoredStep{
    "restored", "", "The picture is back on the screen. Press a key to start the music.", K::AnyKey,
    ""};
constexpr GuideStep playingStep{
    "playing", "",
    "Playing, tile by tile: + longer notes, - shorter notes, * back to the first length, "
    "0-9 the octave (5 is middle C), / stops.",
    K::Playback, ""};
constexpr GuideStep endingStep{
    "ending", "",
    "The music is over. Press a key: the picture blinks and the credit line is shown; then "
    "press a key again.",
    K::AnyKey, ""};

constexpr std::array textSteps{
    GuideStep{"mode", "Schermo N\xF8 (1..2, 7..11, 13): ",
              "Screen No. (1..2, 7..11, 13): type the number of a display mode and press Enter.",
              K::Digits, ""},
    GuideStep{"notice", "ANCHE DOPO la SCHERMATA, premi un tasto per continuare...",
              "\"AFTER THE PICTURE TOO, press a key to continue...\" \"I will save the same file "
              "with the extension .ZEL\" \"but, only at the end, I will exchange the even/odd "
              "COLOURS.\" Press a key to show the picture.",
              K::AnyKey, ""},
    GuideStep{"saved", "Ho salvato lo schermo precedente...",
              "\"I have saved the previous screen...\"", K::None, ""},
    GuideStep{"silence", "Colore del SILENZIO (sfondo): ",
              "Colour of SILENCE (background): type the colour number that plays as a rest and "
              "press Enter (Enter alone gives 0).",
              K::Number, ""},
    GuideStep{"vertical", "INIZIO dal (B)asso o dall' (A)lto: ",
              "START from the bottom (B) or from the top (A): type B or A and press Enter.",
              K::Letters, "BA"},
    GuideStep{"horizontal", "...da (D)estra o da (S)inistra: ",
              "...from the right (D) or from the left (S): type D or S and press Enter.",
              K::Letters, "DS"},
    GuideStep{"tiles", "Tasselli (A)mpi o (L)imitati: ",
              "Tiles large (A, 10 rows tall) or small (L, 5 rows): type A or L and press Enter.",
              K::Letters, "AL"},
    GuideStep{"order", "Scansione per (R)ighe o (C)olonne: ",
              "Scan by rows (R) or by columns (C): type R or C and press Enter.", K::Letters, "RC"},
    GuideStep{"band", "Banda (L)arga o (R)istretta: ",
              "Band wide (L: the colour differences add up) or narrow (R: the differing pixels "
              "are counted): type L or R and press Enter.",
              K::Letters, "LR"},
    GuideStep{"rhythm", "Ritmo (G)aussiano o (S)erpentino: ",
              "Rhythm Gaussian (G) or serpentine (S): type G or S and press Enter.", K::Letters,
              "GS"},
    GuideStep{"keys", "TASTI 0-9 per modificare il DO centrale (default = 5);",
              "\"KEYS 0-9 change the middle C (default = 5); with the KEYS + - the LENGTH of the "
              "NOTES grows or shrinks, * brings it back to its first value..., but / ends the "
              "program.\" \"Press some key... I will turn the picture into SOUNDS!\"",
              K::AnyKey, ""},
    GuideStep{"exit", "Premere un tasto per tornare al sistema",
              "\"Press a key to return to the system\": the program ends with the next key.",
              K::AnyKey, ""},
    GuideStep{"interrupted", "*Interruzione*", "\"*Interrupted*\": Ctrl+C stopped the program.",
              K::None, ""},
};

// Enough console output to hold the longest text matched, and then some.
constexpr std::size_t tailKeep = 256;

// The end of the last occurrence of text in tail that ends at or after from; 0 when none.
std::size_t newOccurrenceEnd(const std::string& tail, std::string_view text, std::size_t from) {
    const std::size_t at = tail.rfind(text);
    if (at == std::string::npos || at + text.size() <= from)
        return 0;
    return at + text.size();
}

} // namespace

std::string_view englishPlaybackHelp() {
    return playingStep.english;
}

EnglishGuide::EnglishGuide() : step_(&startStep) {}

void EnglishGuide::enter(const GuideStep& step) {
    // A question shown again is asked again: its answer was refused.
    const bool refused = &step == step_ && step.keys != GuideKeys::None;
    if (&step != step_ || refused != refused_)
        ++changes_;
    step_ = &step;
    refused_ = refused;
    keyWaitsInStep_ = 0;
}

void EnglishGuide::consoleOutput(std::string_view cp437) {
    std::size_t from = tail_.size();
    tail_.append(cp437);
    if (tail_.size() > 2 * tailKeep) {
        const std::size_t drop = tail_.size() - tailKeep;
        tail_.erase(0, drop);
        from = from > drop ? from - drop : 0;
    }
    // A new occurrence ends at least one byte into the new text.
    from += 1;
    // The text written last decides, when one output holds several.
    const GuideStep* latest = nullptr;
    std::size_t latestEnd = 0;
    for (const GuideStep& step : textSteps) {
        const std::size_t end = newOccurrenceEnd(tail_, step.italian, from);
        if (end > latestEnd) {
            latestEnd = end;
            latest = &step;
        }
    }
    if (latest)
        enter(*latest);
}

void EnglishGuide::keyWaitBegins() {
    ++keyWaitsInStep_;
    // The image phase and the key help each have a second wait, with the picture on the
    // screen; after the music every wait belongs to the ending.
    if (step_->id == "notice" && keyWaitsInStep_ == 2)
        enter(pictureStep);
    else if (step_->id == "keys" && keyWaitsInStep_ == 2)
        enter(restoredStep);
    else if (step_ == &playingStep)
        enter(endingStep);
}

void EnglishGuide::tileBegins() {
    if (step_ != &playingStep)
        enter(playingStep);
}

} // namespace hostio
