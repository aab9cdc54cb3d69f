// util::narrow and util::widen: UTF-8, never failing, NULs kept; the strict
// pair over the XML layer's conversions; the user interface's UTF-8 texts.
#include "ZentSDK/SDKCommon/StringUtils.h"

#include "ZentSDK/XML/XMLException.h"

#include <gtest/gtest.h>

#include <optional>

using namespace std::string_literals;

TEST(StringUtils, NarrowAndWidenAreUtf8BothWays)
{
    // The entries with the s suffix are string objects that keep the NUL inside them; a plain
    // literal would end there when it is converted.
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
    // A lone surrogate sits between two good characters, so the test also shows that conversion
    // goes on after the replacement.
    EXPECT_EQ(util::narrow(std::wstring{L'a', static_cast<wchar_t>(0xD800), L'b'}), "a?b");
    // One past U+10FFFF, the highest code point, which the test above converts without loss.
    EXPECT_EQ(util::narrow(std::wstring{static_cast<wchar_t>(0x110000)}), "?");
    EXPECT_EQ(util::narrow(std::wstring{static_cast<wchar_t>(-1)}), "?");
    // The literal is split because a hex escape takes all hex digits that follow, and b is one.
    EXPECT_EQ(util::widen("a\xFF" "b"), L"a?b");
    EXPECT_EQ(util::widen("\xC3"), L"?");              // cut short
    // Here and in the next two cases each malformed octet yields a question mark of its own: two,
    // three and four octets give two, three and four marks.
    EXPECT_EQ(util::widen("\xC0\xAF"), L"??");         // overlong
    EXPECT_EQ(util::widen("\xED\xA0\x80"), L"???");    // encoded surrogate
    EXPECT_EQ(util::widen("\xF4\x90\x80\x80"), L"????"); // above U+10FFFF
}

TEST(StringUtils, StrictPairStopsAtNulAndRefusesMalformedText)
{
    struct Case {
        std::string narrow;
        std::wstring wide;
    } const cases[] = {
        {"", L""},
        {"C0001", L"C0001"},
        {"\xC3\xA9", L"\u00e9"},
        {"\xE4\xB8\xAD", L"\u4e2d"},
        {"\xF0\x9F\x98\x80", L"\U0001F600"},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(util::widen_using_xerces(c.narrow), c.wide);
        EXPECT_EQ(util::narrow_using_xerces(c.wide), c.narrow);
    }
    EXPECT_EQ(util::widen_using_xerces("a\0b"s), L"a");
    EXPECT_EQ(util::narrow_using_xerces(L"a\0b"s), "a");
    // The lenient conversion keeps all three characters of the text that the strict one cuts after
    // the first.
    EXPECT_EQ(util::widen("a\0b"s).size(), 3u);
    // An octet that never occurs in UTF-8, a sequence cut short and an encoded surrogate: the
    // lenient pair replaces such input, the strict pair throws.
    for (std::string const bad : {"a\xFF", "\xC3", "\xED\xA0\x80"})
        EXPECT_THROW(util::widen_using_xerces(bad), ZENTCORE::GDXML::XMLException);
    for (std::wstring const& bad : {std::wstring{static_cast<wchar_t>(0xD800)}, std::wstring{static_cast<wchar_t>(0x110000)}})
        EXPECT_THROW(util::narrow_using_xerces(bad), ZENTCORE::GDXML::XMLException);
}

TEST(StringUtils, InterfaceTextsAreUtf8OrNothing)
{
    // For malformed text ns2utf8 gives an empty string and utf82ns no value. Empty input gives the
    // same two results, so callers cannot tell the cases apart. The last entry shows that a good
    // beginning is not kept either.
    struct Case {
        std::string text;
        std::string utf8;
        std::optional<std::string> interfaceText;
    } const cases[] = {
        {"", "", std::nullopt},
        {"C0001.MXF", "C0001.MXF", "C0001.MXF"},
        {"caf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"a\0b"s, "a\0b"s, "a\0b"s},
        {"\xFF", "", std::nullopt},
        {"ok\xC0\xAF", "", std::nullopt},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(util::ns2utf8(c.text), c.utf8);
        EXPECT_EQ(util::utf82ns(c.text), c.interfaceText);
    }
}
