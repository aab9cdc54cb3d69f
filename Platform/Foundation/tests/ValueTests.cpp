#include "Foundation/Exception.h"
#include "Foundation/Value.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(channels[1].integerValue(), 2);
    EXPECT_TRUE(valueForKey(dictionary, "Flag").boolValue());
    EXPECT_THROW(valueForKey(dictionary, "Flag").as<std::string>(), std::bad_variant_access);
    EXPECT_EQ(Value(dictionary), Value(dictionary));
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
        throwString("Disc is full");
    } catch (Exception const& e) {
        EXPECT_EQ(e.name(), "Disc is full");
        EXPECT_EQ(e.reason(), "Disc is full");
    }
}
