#pragma once
// Golden images: a screenshot is compared exactly with a reference PNG kept in the repository.
// A missing reference is written and the check fails (look at it, then commit it); a mismatch
// writes NAME-ACTUAL.png beside the reference.

#include <filesystem>
#include <gtest/gtest.h>

namespace testing_support {

// The folder of reference images: tests/golden/ in the source tree.
std::filesystem::path goldenDirectory();

::testing::AssertionResult matchesGolden(const std::filesystem::path& actualPng,
                                         const std::string& referenceName);

} // namespace testing_support
