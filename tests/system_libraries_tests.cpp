// The libraries a feature loads when first used: a function is found in whichever library of
// the list has it, and what cannot be loaded or found is one line naming it.

#include "util/system_libraries.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(SystemLibraries, AFunctionIsFoundInTheLibraryThatHasItAndItWorks) {
    hostio::SystemLibraries libraries{"libc.so.6", "libm.so.6"};
    struct {
        decltype(&::ldexp) ldexp = nullptr;
    } table;
    PELUNDO3_FIND_FUNCTION(libraries, table, ldexp);
    ASSERT_NE(table.ldexp, nullptr) << libraries.failure();
    EXPECT_EQ(table.ldexp(3.0, 4), 48.0);
    EXPECT_EQ(libraries.failure(), "");
}

TEST(SystemLibraries, WhatIsMissingIsNamedInOneLine) {
    hostio::SystemLibraries absent{"libm.so.6", "libpelundo3-absent.so.1", "libc.so.6"};
    EXPECT_EQ(absent.failure().rfind("cannot load libpelundo3-absent.so.1: ", 0), 0u)
        << absent.failure();
    EXPECT_EQ(absent.failure().find('\n'), std::string::npos);

    hostio::SystemLibraries present{"libm.so.6"};
    EXPECT_EQ(present.find("pelundo3_no_such_function"), nullptr);
    EXPECT_NE(present.find("cbrt"), nullptr); // a later find does not hide the first miss
    EXPECT_EQ(present.failure(), "cannot find pelundo3_no_such_function in its libraries");
}
