/*
 * Covers the variant-like Value and the exception that carries a dictionary of such values. Typed
 * access through as demands the exact kind and throws otherwise, while integerValue converts
 * between numbers. Both parts look entries up with valueForKey, which gives a null value for a
 * missing key.
 */
#include "Foundation/Exception.h"
#include "Foundation/Value.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Foundation;

TEST(Value, HoldsEachKindAndNests)
{
    Dictionary dictionary{{"Picture", Value(Data{1, 2})}, {"Channels", Value(Array{Value(1), Value(2.5)})},
                          {"Name", Value("clip")}, {"Flag", Value(true)}};
    EXPECT_TRUE(valueForKey(dictionary, "Missing").isNull());
    EXPECT_EQ(valueForKey(dictionary, "Name").as<std::string>(), "clip");
    EXPECT_EQ(valueForKey(dictionary, "Picture").as<Data>(), (Data{1, 2}));
    Array const& channels = valueForKey(dictionary, "Channels").as<Array>();
    EXPECT_EQ(channels[0].integerValue(), 1);
    EXPECT_DOUBLE_EQ(channels[1].realValue(), 2.5);
    // The same element read as 2.5 above: the conversion drops the fraction and does not round.
    EXPECT_EQ(channels[1].integerValue(), 2);
    EXPECT_TRUE(valueForKey(dictionary, "Flag").boolValue());
    EXPECT_THROW(valueForKey(dictionary, "Flag").as<std::string>(), std::bad_variant_access);
    EXPECT_EQ(Value(dictionary), Value(dictionary));
}

// Converting a double that is out of range or NaN to an integer is undefined in C++, so
// integerValue has to settle these cases before any cast: 1e300 gives the largest integer, NaN
// gives 0.
TEST(Value, RealsReadAsIntegersStayInRange)
{
    // Reals from files that no integer holds read as the nearest one.
    struct Case {
        double real;
        std::int64_t integer;
    } const cases[] = {{-2.9, -2},
                       {1e300, std::numeric_limits<std::int64_t>::max()},
                       {-1e300, std::numeric_limits<std::int64_t>::min()},
                       {std::numeric_limits<double>::infinity(), std::numeric_limits<std::int64_t>::max()},
                       {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (Case const& c : cases)
        EXPECT_EQ(Value(c.real).integerValue(), c.integer) << c.real;
}

TEST(Exception, CarriesNameReasonAndInformation)
{
    try {
        throw Exception("Index Exception", "no index", {{"EditUnit", Value(7)}});
    } catch (Exception const& e) {
        EXPECT_EQ(e.name(), "Index Exception");
        EXPECT_STREQ(e.what(), "no index");
        EXPECT_EQ(valueForKey(e.userInfo(), "EditUnit").integerValue(), 7);
    }
    try {
        // Only one text is given, and it serves as both name and reason.
        throwString("Disc is full");
    } catch (Exception const& e) {
        EXPECT_EQ(e.name(), "Disc is full");
        EXPECT_EQ(e.reason(), "Disc is full");
    }
}
