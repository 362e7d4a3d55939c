/*
 * Compares a screenshot with a stored reference, pixel by pixel. The screenshot is read first, so
 * an unreadable one never becomes a reference. After that the outcome depends on the reference:
 * absent, it is created from the screenshot; different, the screenshot is saved beside it; equal,
 * the check passes.
 */
#include "support/golden_image.h"

#include "util/png_file.h"

namespace testing_support {

std::filesystem::path goldenDirectory() {
    return std::filesystem::path(PELUNDO3_SOURCE_DIR) / "tests" / "golden";
}

::testing::AssertionResult matchesGolden(const std::filesystem::path& actualPng,
                                         const std::string& referenceName) {
    hostio::RgbaImage actual;
    std::string error;
    if (!hostio::readPng(actualPng, actual, error))
        return ::testing::AssertionFailure() << error;
    std::filesystem::path reference = goldenDirectory() / (referenceName + ".png");
    std::filesystem::path mismatch = goldenDirectory() / (referenceName + "-ACTUAL.png");
    std::filesystem::create_directories(goldenDirectory());
    hostio::RgbaImage expected;
    if (!std::filesystem::exists(reference)) {
        if (!hostio::writePng(reference, actual, error))
            return ::testing::AssertionFailure() << error;
        // Fails even though the file was written, so that a new image cannot pass unseen.
        return ::testing::AssertionFailure()
               << "no reference image; wrote " << reference << " (check it and commit it)";
    }
    if (!hostio::readPng(reference, expected, error))
        return ::testing::AssertionFailure() << error;
    // There is no tolerance: one differing byte is a mismatch.
    if (expected.width != actual.width || expected.height != actual.height ||
        expected.pixels != actual.pixels) {
        hostio::writePng(mismatch, actual, error);
        return ::testing::AssertionFailure()
               << "screen differs from " << reference << "; actual written to " << mismatch;
    }
    // Clears the picture left by an earlier mismatch; a file that is not there is no error.
    std::filesystem::remove(mismatch);
    return ::testing::AssertionSuccess();
}

} // namespace testing_support
