/*
 * Checks how a display-mode answer becomes screen dimensions, and which typed answers are let
 * through. The first test calls computeModeGeometry directly and reads the results from the shared
 * modeGeometry before the next call replaces them. The second drives askDisplayMode with scripted
 * keys, on a headless machine attached anew for each case.
 */
#include "driver/mode_geometry.h"
#include "host/headless/headless_host.h"
#include "platform/base/host.h"
#include "platform/machine/machine.h"
#include "support/attached_machine.h"

#include <gtest/gtest.h>

namespace {

// The columns depend on each other: rowBytes is (lastColumn + 1) / 8 and snapshotBytes is 4 +
// rowBytes * (lastRow + 1) * depthFactor. Answer 9 gives 640 / 8 = 80 and 4 + 80 * 350 * 2 =
// 56004.
struct GeometryRow {
    float answer;
    float lastRow, widthFactor, lastColumn, rowBytes, depthFactor, snapshotBytes;
};

} // namespace

TEST(ModeGeometry, FollowsTheTableForEveryAcceptedAnswer) {
    const GeometryRow rows[] = {
        {0, 199, 1, 319, 40, 4, 32004},
        {1, 199, 1, 319, 40, 2, 16004},
        {2, 199, 2, 639, 80, 1, 16004},
        {3, 347, 2.25, 719, 90, 4, 125284},
        {4, 399, 2, 639, 80, 4, 128004},
        {7, 199, 1, 319, 40, 4, 32004},
        {8, 199, 2, 639, 80, 4, 64004},
        {9, 349, 2, 639, 80, 2, 56004},
        {10, 349, 2, 639, 80, 2, 56004},
        {11, 479, 2, 639, 80, 1, 38404},
        {13, 199, 1, 319, 40, 8, 64004},
        // Fractions match no equality test; negative answers floor, not truncate.
        {7.5, 199, 2, 639, 80, 4, 64004},
        {1.5, 199, 1.5, 479, 60, 4, 48004},
        {12.5, 199, 2, 639, 80, 4, 64004},
        {-1, 199, -1, -321, -40, 4, -31996},
    };
    for (const GeometryRow& r : rows) {
        computeModeGeometry(r.answer);
        const ModeGeometry& g = modeGeometry;
        SCOPED_TRACE(r.answer);
        // Exact comparison works because the expected figures, even 2.25 and 125284, are
        // representable in a float.
        EXPECT_EQ(g.modeNumber, r.answer);
        EXPECT_EQ(g.lastRow, r.lastRow);
        EXPECT_EQ(g.widthFactor, r.widthFactor);
        EXPECT_EQ(g.lastColumn, r.lastColumn);
        EXPECT_EQ(g.rowBytes, r.rowBytes);
        EXPECT_EQ(g.depthFactor, r.depthFactor);
        EXPECT_EQ(g.snapshotBytes, r.snapshotBytes);
    }
}

TEST(ModeGeometry, TheQuestionRepeatsUntilTheAnswerIsAcceptable) {
    struct Case {
        const char* keys;
        float accepted;
    };
    // The first case has six answers refused before 13 is taken; an empty line counts as 0.
    for (const Case& c :
         {Case{"5{Enter}6{Enter}12{Enter}14{Enter}100{Enter}13.5{Enter}13{Enter}", 13},
          Case{"{Enter}", 0}, Case{"3{Enter}", 3}, Case{"-7.25{Enter}", -7.25f},
          Case{"12.5{Enter}", 12.5f}}) {
        hostio::HeadlessHost host(testing_support::scriptKeys(c.keys));
        testing_support::AttachedMachine attached(host);
        EXPECT_EQ(askDisplayMode(), c.accepted) << c.keys;
        // Zero keys left shows that the refused answers were read too.
        EXPECT_EQ(host.keysLeft(), 0u);
    }
}
