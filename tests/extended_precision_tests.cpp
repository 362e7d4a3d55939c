// The program's extended precision is the x87's 64-bit significand wherever the program runs:
// a result that lies just past a single's halfway point only in a wider format is first
// rounded to 64 bits, where it may be exactly halfway, and then rounds to even. These values
// show the difference between an 80-bit and a 128-bit long double; the web build runs this
// test too.

#include "platform/base/errors.h"
#include "platform/base/numbers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace platform;

namespace {

struct DoubleRounding {
    const char* name;
    Extended value; // computed in extended precision
    float x87Single;
};

class ExtendedPrecision : public testing::TestWithParam<DoubleRounding> {
  protected:
    void SetUp() override { resetErrorState(); }
};

TEST_P(ExtendedPrecision, StoresAsTheX87Does) {
    const DoubleRounding& c = GetParam();
    float stored = 0;
    storeSingle(stored, c.value);
    EXPECT_EQ(stored, c.x87Single);
    EXPECT_EQ(toSingle(c.value), c.x87Single);
}

// 1 + 2^-24 is halfway between two singles; 2^-70 beyond it is lost in 64 bits.
const Extended half = std::ldexp(Extended{1}, -24);
const Extended tiny = std::ldexp(Extended{1}, -70);

INSTANTIATE_TEST_SUITE_P(
    PastHalfwayOnlyInAWiderFormat, ExtendedPrecision,
    testing::Values(DoubleRounding{"AboveHalfRoundsToEven", 1 + half + tiny, 1.0f},
                    DoubleRounding{"BelowHalfOfAnOddRoundsToEven", 1 + 3 * half - tiny,
                                   1 + 4 * float(half)},
                    DoubleRounding{"NegativeAboveHalf", -(1 + half + tiny), -1.0f},
                    DoubleRounding{"ClearlyAboveHalfRoundsUp",
                                   1 + half + std::ldexp(Extended{1}, -60), 1 + 2 * float(half)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExtendedPrecisionConversions, WholeNumbersRoundTheX87Value) {
    // 2.5 + 2^-70: just above a tie in 128 bits, exactly a tie in 64 bits.
    EXPECT_EQ(roundHalfEven(Extended{2.5} + tiny), 2);
    EXPECT_EQ(toInt16(Extended{-2.5} - tiny), -2);
    EXPECT_EQ(floorOf(Extended{3} - tiny), 3); // 3 - 2^-70 is 3 in 64 bits
}

} // namespace
