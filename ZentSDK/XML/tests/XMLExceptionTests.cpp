// The layer's exception, its character functions and shared texts.
#include "ZentSDK/XML/HexCharUtil.h"
#include "ZentSDK/XML/XMLConstants.h"
#include "ZentSDK/XML/XMLException.h"

#include <gtest/gtest.h>

using namespace ZENTCORE::GDXML;

TEST(XMLException, CarriesFileLineAndAUtf8Message)
{
    XMLException const narrow("XML/DataTypes/IdType.h", 40, std::string("invalid id"));
    EXPECT_STREQ(narrow.what(), "invalid id");
    EXPECT_STREQ(narrow.getFile(), "XML/DataTypes/IdType.h");
    EXPECT_EQ(narrow.getLine(), 40u);

    // The characters need two, three and four bytes in UTF-8. Where wchar_t has 16 bits the last
    // one is a surrogate pair, which must come out as one four-byte sequence and not as two of
    // three bytes.
    XMLException const wide("f", 7, std::wstring(L"unknown attribute: \u00e9t\u00e9 \u4e2d \U0001F600"));
    EXPECT_STREQ(wide.what(), "unknown attribute: \xC3\xA9t\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80");
    XMLException const copy = wide;
    EXPECT_STREQ(copy.what(), wide.what());
    EXPECT_EQ(copy.getLine(), 7u);
}

// The refused characters include the direct neighbours of the three digit ranges, such as '/'
// before '0' and 'G' after 'F', and a fullwidth zero. A non-digit converts to 0 just as '0' does,
// so a caller must ask isxdigit_private first.
TEST(HexCharUtil, DigitsAndAsciiTests)
{
    struct Case {
        wchar_t c;
        bool digit;
        unsigned value;
    } const cases[] = {
        {L'0', true, 0},   {L'9', true, 9},    {L'A', true, 10},  {L'F', true, 15}, {L'a', true, 10},
        {L'f', true, 15},  {L'G', false, 0},   {L'g', false, 0},  {L'/', false, 0}, {L':', false, 0},
        {L'@', false, 0},  {L'`', false, 0},   {L'\uff10', false, 0},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(isxdigit_private(c.c), c.digit) << static_cast<int>(c.c);
        EXPECT_EQ(hexwc2uint(c.c), c.value) << static_cast<int>(c.c);
    }
    // Only the low four bits count: 0xAB gives B and 0xF0 gives 0.
    EXPECT_EQ(uint2hexwc(0xAB), L'B');
    EXPECT_EQ(uint2hexwc(0x0A), L'A');
    EXPECT_EQ(uint2hexwc(0xF0), L'0');
    EXPECT_TRUE(isUsAscii(L""));
    EXPECT_TRUE(isUsAscii(std::wstring(L"\x7f abc")));
    EXPECT_FALSE(isUsAscii(std::wstring(L"abc\x80")));
    // Where wchar_t is signed this is negative, and a plain comparison with 0x80 would take it for
    // ASCII.
    EXPECT_FALSE(isUsAscii(static_cast<wchar_t>(-1)));
}

TEST(XMLConstants, TheProxySuffixIsTheOneOfTheVirtualPaths)
{
    EXPECT_EQ(std::wstring(L"/Sub/C0003") + ProxySuffix, ZENTCORE::PATH::LyrnProxyPath(L"C0003", L'/'));
    EXPECT_EQ(std::wstring(ProxySuffix), L"S01.MXF");
}
