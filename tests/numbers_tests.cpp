// Program numbers and the answer syntax: single storage with its Overflow, the whole-number
// conversions, and the number syntax shared by the prompts and numericValue.

#include "platform/base/answer_parser.h"
#include "platform/base/errors.h"
#include "platform/base/numbers.h"
#include "platform/base/text.h"
#include "sonify/tile_scanner.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

using namespace platform;

namespace {

int errorOf(auto&& call) {
    try {
        call();
    } catch (const NumberedError& error) {
        return error.number();
    }
    return 0;
}

// 2^128 - 2^103: halfway between the largest single and 2^128.
const Extended overflowEdge = std::ldexp(Extended{1}, 128) - std::ldexp(Extended{1}, 103);

class Numbers : public testing::Test {
  protected:
    void SetUp() override { resetErrorState(); }
    void TearDown() override { resetErrorState(); }
};

} // namespace

TEST_F(Numbers, StoreSingleRoundsToNearestSingle) {
    Single target = 0;
    storeSingle(target, 1.0L / 3.0L);
    EXPECT_EQ(target, 1.0f / 3.0f);
    storeSingle(target, 16777217.0L); // a tie between 2^24 and 2^24 + 2: to even
    EXPECT_EQ(target, 16777216.0f);
    // Just below the tie: the next extended value down (a 64-bit significand, 2^64 apart here).
    storeSingle(target, overflowEdge - std::ldexp(Extended{1}, 64));
    EXPECT_EQ(target, FLT_MAX);
    storeSingle(target, 1e-60L); // underflow is no failure
    EXPECT_EQ(target, 0.0f);
}

TEST_F(Numbers, StoreSingleOverflowLeavesTargetUntilTrapArmed) {
    for (Extended value : {overflowEdge, -overflowEdge, 1e39L, Extended(INFINITY)}) {
        Single target = 7;
        EXPECT_EQ(errorOf([&] { storeSingle(target, value); }), 6) << double(value);
        EXPECT_EQ(target, 7);
        EXPECT_EQ(errorOf([&] { (void)toSingle(value); }), 6);
    }
    armErrorTrap();
    Single target = 7;
    EXPECT_EQ(errorOf([&] { storeSingle(target, -1e39L); }), 6);
    EXPECT_EQ(target, -INFINITY);
    EXPECT_EQ(errorOf([&] { storeSingle(target, 1e39L); }), 6);
    EXPECT_EQ(target, INFINITY);
}

TEST_F(Numbers, NotANumberIsAnIllegalCall) {
    Single target = 7;
    EXPECT_EQ(errorOf([&] { storeSingle(target, std::numeric_limits<Extended>::quiet_NaN()); }), 5);
    EXPECT_EQ(target, 7);
}

TEST_F(Numbers, OverflowNamesTheNumberService) {
    try {
        (void)toInt16(40000);
        FAIL();
    } catch (const NumberedError& error) {
        EXPECT_EQ(error.number(), 6);
        EXPECT_EQ(error.service(), Service::Numbers);
    }
}

TEST_F(Numbers, RoundHalfEven) {
    const std::pair<Extended, Extended> cases[] = {
        {0.5L, 0},
        {1.5L, 2},
        {2.5L, 2},
        {-0.5L, 0},
        {-1.5L, -2},
        {-2.5L, -2},
        {2.4999L, 2},
        {2.5001L, 3},
        {-2.6L, -3},
        {7, 7},
        {1e20L, 1e20L},
        {8388608.5L, 8388608},
        {0.49999999999999999L, 0},
    };
    for (auto [value, expected] : cases)
        EXPECT_EQ(roundHalfEven(value), expected) << double(value);
}

TEST_F(Numbers, ToInt16RangeAfterRounding) {
    // Ties to even at every size of whole part, below 1/2, and at the ends of the range.
    const std::pair<Extended, int> cases[] = {
        {32767.4L, 32767},   {-32768.5L, -32768}, {13.5L, 14},        {12.5L, 12},
        {0.5L, 0},           {-0.5L, 0},          {0.5000001L, 1},    {0.4999999L, 0},
        {1.5L, 2},           {-1.5L, -2},         {-2.5L, -2},        {32766.5L, 32766},
        {-32767.5L, -32768}, {-32768.0L, -32768}, {1.0L, 1},          {-0.0L, 0},
        {0.0L, 0},           {1e-4940L, 0},       {16383.75L, 16384}, {-255.25L, -255}};
    for (auto [value, expected] : cases)
        EXPECT_EQ(toInt16(value), expected) << double(value);
    for (Extended outside :
         {32767.5L, 32768.0L, -32768.6L, -40000.0L, 65536.0L, 1e300L, Extended(INFINITY),
          -Extended(INFINITY), std::numeric_limits<Extended>::quiet_NaN()})
        EXPECT_EQ(errorOf([&] { (void)toInt16(outside); }), 6) << double(outside);
}

TEST_F(Numbers, FloorAndSquareRoot) {
    EXPECT_EQ(floorOf(-1.5L), -2);
    EXPECT_EQ(floorOf(80.875L), 80);
    EXPECT_EQ(squareRoot(6.25L), 2.5L);
    EXPECT_EQ(squareRoot(-0.0L), 0); // -0 is not negative
    EXPECT_EQ(errorOf([] { (void)squareRoot(-1e-30L); }), 5);
}

TEST(NumericValue, NumberAtTheStartOfTheText) {
    const std::pair<const char*, float> cases[] = {
        {"7", 7},      {"  12abc", 12}, {"abc", 0}, {"", 0},       {"-1.5E2", -150}, {"1D2", 100},
        {"+.5", 0.5f}, {"-", 0},        {".", 0},   {"1E", 1},     {"2e-1x", 0.2f},  {"3.", 3},
        {"\t4", 4},    {"E5", 0},       {"1 2", 1}, {"0.1", 0.1f},
    };
    for (auto [text, expected] : cases)
        EXPECT_EQ(numericValue(text), expected) << text;
    EXPECT_EQ(numericValue(std::string("\0\x3B", 2)), 0); // an extended key
    EXPECT_EQ(errorOf([] { (void)numericValue("1E39"); }), 6);
}

TEST(NumberAnswer, ItemThenOnlyBlanks) {
    struct Case {
        const char* line;
        AnswerStatus status;
        float value;
    };
    const Case cases[] = {
        {"", AnswerStatus::Accepted, 0},
        {"   ", AnswerStatus::Accepted, 0},
        {" 13 ", AnswerStatus::Accepted, 13},
        {"13.5", AnswerStatus::Accepted, 13.5f},
        {"-7e+1", AnswerStatus::Accepted, -70},
        {"2d1", AnswerStatus::Accepted, 20},
        {"3.4028235E38", AnswerStatus::Accepted, FLT_MAX},
        {"1E-99", AnswerStatus::Accepted, 0},
        {"12abc", AnswerStatus::ExtraText, 0},
        {"1,2", AnswerStatus::ExtraText, 0},
        {"1 2", AnswerStatus::ExtraText, 0},
        {"abc", AnswerStatus::ExtraText, 0},
        {"-", AnswerStatus::ExtraText, 0},
        {"1E39", AnswerStatus::Overflow, 0},
        {"-3.4028236E38", AnswerStatus::Overflow, 0},
        {"1E99999999999999999999", AnswerStatus::Overflow, 0},
        {"1E39x", AnswerStatus::ExtraText, 0},
    };
    for (const Case& c : cases) {
        NumberAnswer answer = parseNumberAnswer(c.line);
        EXPECT_EQ(answer.status, c.status) << c.line;
        EXPECT_EQ(answer.value, c.value) << c.line;
    }
}

TEST(TextAnswer, QuotedOrToTheComma) {
    struct Case {
        const char* line;
        AnswerStatus status;
        const char* value;
    };
    const Case cases[] = {
        {"", AnswerStatus::Accepted, ""},
        {"  s  ", AnswerStatus::Accepted, "s"},
        {"due parole ", AnswerStatus::Accepted, "due parole"},
        {" \"a, b \"  ", AnswerStatus::Accepted, "a, b "},
        {"\"aperto", AnswerStatus::Accepted, "aperto"},
        {"a\"b", AnswerStatus::Accepted, "a\"b"},
        {"a,b", AnswerStatus::ExtraText, ""},
        {"a,", AnswerStatus::ExtraText, ""},
        {"\"a\"b", AnswerStatus::ExtraText, ""},
    };
    for (const Case& c : cases) {
        TextAnswer answer = parseTextAnswer(c.line);
        EXPECT_EQ(answer.status, c.status) << c.line;
        if (c.status == AnswerStatus::Accepted) {
            EXPECT_EQ(answer.value, c.value) << c.line;
        }
    }
}

TEST(UpperCase, OnlyAsciiLetters) {
    EXPECT_EQ(upperCase("pelundo3.bsv"), "PELUNDO3.BSV");
    EXPECT_EQ(upperCase("s\x85\x82z{}@`"), "S\x85\x82Z{}@`"); // accents, neighbours of a-z
}

// The width of Extended decides where a stored value is rounded once or twice: a value just
// above a single's halfway point by less than half a double's step rounds up when it is held
// in 64 bits or more, and to even (down) when it passes through a double first.
TEST_F(Numbers, ExtendedHoldsMoreThanADouble) {
    const Extended justAboveHalfway =
        1 + std::ldexp(Extended{1}, -24) + std::ldexp(Extended{1}, -60);
    EXPECT_EQ(toSingle(justAboveHalfway), 0x1.000002p0f);
    EXPECT_GE(std::numeric_limits<Extended>::digits, 64);
}

// The tones of tiles on another machine: the base frequency and the frequency of step E4 for
// pitch measures and octaves whose exact result lies nearest to halfway between two singles
// (about 1/400 of a single's step: the inputs where an evaluation in another precision would
// first round differently), and a few ordinary ones. Each result is pinned to its bits, then
// the tone the scan plays (32767 outside 37..32766).
TEST_F(Numbers, TileToneArithmeticGivesTheSameTones) {
    const float base = toSingle(baseFrequencyValue());
    EXPECT_EQ(base, 0x1.9f4e2cp+1f);
    struct Case {
        float pitchMeasure;
        float octave;
        float frequency; // as stored
        int tone;
    };
    for (const Case& c : {
             Case{0, 5, 0x1.9f4e2cp+6f, 104},
             Case{40, 5, 0x1.05a04p+10f, 1047},
             Case{17, 0, 0x1.152edep+3f, 32767},
             Case{2.25f, 2, 0x1.d8f1eep+3f, 32767},
             Case{14.25f, 2, 0x1.d8f1eep+4f, 32767},
             Case{50.25f, 3, 0x1.d8f1eep+8f, 473},
             Case{86.25f, 1, 0x1.d8f1eep+9f, 946},
             Case{26.25f, 8, 0x1.d8f1eep+11f, 3784},
             Case{62.25f, 6, 0x1.d8f1eep+12f, 7567},
             Case{137.5f, 4, 0x1.1d4e1ep+17f, 32767},
             Case{1020, 9, 0x1.9f4e2cp+95f, 32767},
         }) {
        const float frequency = toSingle(tileFrequency(c.pitchMeasure, c.octave, base));
        EXPECT_EQ(frequency, c.frequency) << c.pitchMeasure << " at octave " << c.octave;
        const int tone = frequency >= 37 && frequency < 32767 ? toInt16(frequency) : 32767;
        EXPECT_EQ(tone, c.tone) << c.pitchMeasure << " at octave " << c.octave;
    }
}
