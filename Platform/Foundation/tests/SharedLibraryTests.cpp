/*
 * Checks that a failed open or symbol lookup returns null and leaves the requested name in the
 * caller's failure string, then that a symbol found in the C math library can be called.
 */
#include "Foundation/SharedLibrary.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Foundation;

TEST(SharedLibrary, FailuresNameWhatWasNotFound)
{
    struct Case {
        char const* file;
        char const* expected;
    };
    Case const cases[] = {
        {"/nonexistent/libnothing.so", "/nonexistent/libnothing.so"},
        {"libnothing-at-all.so.1", "libnothing-at-all.so.1"},
        {__FILE__, __FILE__}, // not a library
    };
    for (Case const& c : cases) {
        std::string failure;
        EXPECT_EQ(openSharedLibrary(c.file, failure), nullptr) << c.file;
        EXPECT_NE(failure.find(c.expected), std::string::npos) << failure;
    }

    std::string failure;
    void* const library = openSharedLibrary("libm.so.6", failure);
    ASSERT_NE(library, nullptr) << failure;
    EXPECT_EQ(sharedLibrarySymbol(library, "no_such_call_anywhere", failure), nullptr);
    EXPECT_NE(failure.find("no_such_call_anywhere"), std::string::npos) << failure;
    // Nothing checks the type of a looked-up symbol, so the cast has to match the C signature
    // double cos(double).
    auto const cosine = reinterpret_cast<double (*)(double)>(sharedLibrarySymbol(library, "cos", failure));
    ASSERT_NE(cosine, nullptr) << failure;
    EXPECT_EQ(cosine(0.0), 1.0);
}
