/*
 * Checks the zero-padding of byte values from a table, and then takes one dictionary through three
 * conditional setters, each step building on the state the previous ones left.
 */
#include "Foundation/Extensions.h"

#include <gtest/gtest.h>

using namespace Foundation;

TEST(DataConstruction, PaddedToIsNeverShorterAndZeroFilled)
{
    struct Case {
        Data bytes;
        std::size_t length;
        Data expected;
    };
    Case const cases[] = {
        {{0x12, 0x34}, 8, {0x12, 0x34, 0, 0, 0, 0, 0, 0}},
        {{1, 2, 3}, 2, {1, 2, 3}},
        {{}, 3, {0, 0, 0}},
        {{}, 0, {}},
    };
    for (Case const& c : cases) {
        Data const padded = LumoDataConstruction::dataPaddedTo(c.bytes, c.length);
        EXPECT_EQ(padded, c.expected);
        // Two empty values have no bytes to share, so the check for a separate buffer applies only
        // to the others.
        if (!c.bytes.empty()) {
            EXPECT_FALSE(padded.sharesBytesWith(c.bytes));
        }
    }
}

TEST(DictionaryExtensions, SetOnlyWhereItChangesSomething)
{
    using namespace LumoDictionaryExtensions;
    Dictionary d{{"a", Value(1)}};
    setObjectIfNotSet(d, "a", Value(2));
    setObjectIfNotSet(d, "b", Value(3));
    EXPECT_EQ(d, (Dictionary{{"a", Value(1)}, {"b", Value(3)}}));

    EXPECT_FALSE(setObjectIfChanged(d, "a", Value(1)));
    EXPECT_TRUE(setObjectIfChanged(d, "a", Value("one")));
    // Setting null removes the key, which counts as a change for "b" but not for the absent "c".
    EXPECT_TRUE(setObjectIfChanged(d, "b", Value()));
    EXPECT_FALSE(setObjectIfChanged(d, "c", Value()));
    EXPECT_EQ(d, (Dictionary{{"a", Value("one")}}));

    setObjectIfNotNil(d, "a", Value());
    // false is a value and not null, so it is stored.
    setObjectIfNotNil(d, "z", Value(false));
    EXPECT_EQ(d, (Dictionary{{"a", Value("one")}, {"z", Value(false)}}));
}
