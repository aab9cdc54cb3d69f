// Conversions between UTF-8, wide strings and Xerces' UTF-16 strings.
#include "ZentSDK/XML/ParserSupport/XString.h"

#include "ZentSDK/XML/XMLException.h"

#include <gtest/gtest.h>

#include <functional>

using namespace xercesc_x;
using namespace std::string_literals;

TEST(XString, ConvertsEveryWay)
{
    struct Case {
        char const* name;
        std::string utf8;
        std::wstring wide;
        xstring utf16;
    } const cases[] = {
        {"empty", "", L"", u""},
        {"ascii", "C0001", L"C0001", u"C0001"},
        {"two-byte", "caf\xC3\xA9", L"caf\u00e9", u"caf\u00e9"},
        {"three-byte, filling the worst case", "\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD", L"\u4e2d\u6587\u4e2d",
         u"\u4e2d\u6587\u4e2d"},
        {"beyond the basic plane", "\xF0\x9F\x98\x80", L"\U0001F600", u"\xD83D\xDE00"},
        {"last code point", "\xF4\x8F\xBF\xBF", L"\U0010FFFF", u"\xDBFF\xDFFF"},
        // A run copied as it is, then code points converted one by one.
        {"plain text after the first that is not", "a\xC3\xA9z\xF0\x9F\x98\x80q", L"a\u00e9z\U0001F600q",
         u"a\u00e9z\xD83D\xDE00q"},
        {"either side of the surrogates", "\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF", L"\uD7FF\uE000\uFFFF",
         u"\uD7FF\uE000\uFFFF"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c2x(c.utf8), c.utf16);
        EXPECT_EQ(x2c(c.utf16), c.utf8);
        EXPECT_EQ(w2x(c.wide), c.utf16);
        EXPECT_EQ(x2w(c.utf16), c.wide);
        EXPECT_EQ(w2c(c.wide), c.utf8);
        EXPECT_EQ(c2w(c.utf8), c.wide);
    }
}

TEST(XString, NullIsEmptyAndTextStopsAtNul)
{
    EXPECT_EQ(x2c(static_cast<XMLCh const*>(nullptr)), "");
    EXPECT_EQ(x2w(static_cast<XMLCh const*>(nullptr)), L"");
    EXPECT_EQ(x2c(u"ab\0cd"s), "ab");
    EXPECT_EQ(x2w(u"ab\0cd"s), L"ab");
    EXPECT_EQ(c2x("ab\0cd"s), u"ab");
    EXPECT_EQ(w2x(L"ab\0cd"s), u"ab");
    EXPECT_EQ(w2c(L"ab\0cd"s), "ab");
    EXPECT_EQ(c2w("ab\0cd"s), L"ab");
}

TEST(XString, MalformedInputThrowsInsteadOfCuttingTheText)
{
    struct Case {
        char const* name;
        std::function<void()> convert;
    } const cases[] = {
        {"bad UTF-8 byte", [] { c2x("a\xFF" "b"); }},
        {"UTF-8 cut short", [] { c2w("ab\xE4\xB8"); }},
        {"overlong UTF-8", [] { c2x("\xC0\xAF"); }},
        {"UTF-8 surrogate", [] { c2w("\xED\xA0\x80"); }},
        {"UTF-8 above U+10FFFF", [] { c2x("\xF4\x90\x80\x80"); }},
        {"lone high surrogate", [] { x2c(u"a\xD800"); }},
        {"lone low surrogate", [] { x2w(u"\xDC00" "a"); }},
        {"reversed pair", [] { x2c(u"\xDE00\xD83D"); }},
        {"wide surrogate", [] { w2x(std::wstring{static_cast<wchar_t>(0xD800)}); }},
        {"wide surrogate after text", [] { w2x(L"ab" + std::wstring{static_cast<wchar_t>(0xDC00)}); }},
        {"wide above U+10FFFF", [] { w2c(std::wstring{static_cast<wchar_t>(0x110000)}); }},
        {"negative wide character", [] { w2x(std::wstring{static_cast<wchar_t>(-1)}); }},
    };
    for (Case const& c : cases) {
        try {
            c.convert();
            ADD_FAILURE() << c.name << ": no exception";
        } catch (ZENTCORE::GDXML::XMLException const& exception) {
            EXPECT_STREQ(exception.what(), "invalid character") << c.name;
        }
    }
}
