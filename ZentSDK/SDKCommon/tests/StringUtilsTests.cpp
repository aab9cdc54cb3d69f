// util::narrow and util::widen: UTF-8, never failing, NULs kept.
#include "ZentSDK/SDKCommon/StringUtils.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

TEST(StringUtils, NarrowAndWidenAreUtf8BothWays)
{
    struct Case {
        std::wstring wide;
        std::string narrow;
    } const cases[] = {
        {L"", ""},
        {L"C0001", "C0001"},
        {L"a\0b"s, "a\0b"s},
        {L"\u00e9", "\xC3\xA9"},
        {L"\u4e2d\u6587", "\xE4\xB8\xAD\xE6\x96\x87"},
        {L"\U0001F600", "\xF0\x9F\x98\x80"},
        {L"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(util::narrow(c.wide), c.narrow);
        EXPECT_EQ(util::widen(c.narrow), c.wide);
    }
}

TEST(StringUtils, WhatHasNoFormBecomesAQuestionMark)
{
    EXPECT_EQ(util::narrow(std::wstring{L'a', static_cast<wchar_t>(0xD800), L'b'}), "a?b");
    EXPECT_EQ(util::narrow(std::wstring{static_cast<wchar_t>(0x110000)}), "?");
    EXPECT_EQ(util::narrow(std::wstring{static_cast<wchar_t>(-1)}), "?");
    EXPECT_EQ(util::widen("a\xFF" "b"), L"a?b");
    EXPECT_EQ(util::widen("\xC3"), L"?");              // cut short
    EXPECT_EQ(util::widen("\xC0\xAF"), L"??");         // overlong
    EXPECT_EQ(util::widen("\xED\xA0\x80"), L"???");    // encoded surrogate
    EXPECT_EQ(util::widen("\xF4\x90\x80\x80"), L"????"); // above U+10FFFF
}
