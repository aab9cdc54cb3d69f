/*
 * Checks the free text and path helpers of LumoExtensions: size texts, extensions and path parts,
 * escaping, disc names, dates, hexadecimal, numeric order, four-character codes and uuids. Most
 * tests walk a table of inputs and expected results and stream the input or a case name into the
 * failure message, so a failing row can be told from its neighbours. The tests share no state, and
 * one changes the uuid source inside a block of its own. Most expected values are written out in
 * full, so a change in case, padding or rounding shows up as a failure.
 */
#include "ConverterLibrary/LumoExtensions.h"

#include "Foundation/Exception.h"
#include "Foundation/Uuid.h"

#include <gtest/gtest.h>

#include "Foundation/Regex.h"

using namespace LumoExtensions;

namespace {

// The count is of copies, not of characters or bytes: 7 copies of a ten-letter text give 70 bytes,
// 30 copies of a three-byte character give 90. A count of zero or less gives an empty string.
std::string repeated(std::string const& text, int count)
{
    std::string result;
    for (int i = 0; i < count; ++i)
        result += text;
    return result;
}

} // namespace

// The unit is chosen from the byte count before rounding, so 1048575, one byte short of a
// megabyte, stays in KB and rounds up to 1024.00 KB. Below 1024 the count is whole, with a
// singular for 1 alone. UINT64_MAX is just under 16 x 2^60 and rounds to 16.00 EB.
TEST(LumoExtensions, DisplaySizeInBinaryUnits)
{
    struct Case {
        std::uint64_t bytes;
        char const* text;
    } const cases[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {2, "2 bytes"},
        {1023, "1023 bytes"},
        {1024, "1.00 KB"},
        {1536, "1.50 KB"},
        {1048575, "1024.00 KB"},
        {1048576, "1.00 MB"},
        {1610612736, "1.50 GB"},
        {std::uint64_t{1} << 40, "1.00 TB"},
        {std::uint64_t{1} << 50, "1.00 PB"},
        {(std::uint64_t{1} << 50) * 1000, "1000.00 PB"},
        {std::uint64_t{1} << 60, "1.00 EB"},
        {UINT64_MAX, "16.00 EB"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(displaySize(c.bytes), c.text) << c.bytes;
}

// The last extension decides, whatever its case, so C0001.mxf.xml is XML and not MXF. A name that
// is nothing but .xml or mxf has no extension, a ._ name is refused as MXF, and a trailing slash
// is ignored.
TEST(LumoExtensions, FileKindsByExtension)
{
    struct Case {
        char const* path;
        bool mxf, xml, smi;
    } const cases[] = {
        {"/a/C0001.MXF", true, false, false},
        {"/a/C0001.mxf", true, false, false},
        {"/a/._C0001.MXF", false, false, false},
        {"/a/C0001.mxf.xml", false, true, false},
        {"/a/C0001M01.XML", false, true, false},
        {"/a/EDIT.SMI", false, false, true},
        {"/a/.xml", false, false, false},
        {"/a/mxf", false, false, false},
        {"/a/C0001.MXF/", true, false, false},
    };
    for (auto const& c : cases) {
        // Each path goes through all three checks, so a row also fails when a second kind claims
        // the same file.
        EXPECT_EQ(looksLikeMXF(c.path), c.mxf) << c.path;
        EXPECT_EQ(looksLikeXML(c.path), c.xml) << c.path;
        EXPECT_EQ(looksLikeSMI(c.path), c.smi) << c.path;
    }
}

TEST(LumoExtensions, PathStringRules)
{
    // An extension that differs only in case counts as present, and the path comes back with its
    // own spelling.
    EXPECT_EQ(stringByAppendingPathExtensionIfNotExists("clip.MOV", "mov"), "clip.MOV");
    EXPECT_EQ(stringByAppendingPathExtensionIfNotExists("~/clip", "mov"), "~/clip.mov");
    EXPECT_EQ(stringByAppendingPathExtensionIfNotExists("/a/clip", "mov"), "/a/clip.mov");
    // The trailing slash is dropped before the extension goes on; otherwise the result would be a
    // file named .mov inside the folder.
    EXPECT_EQ(stringByAppendingPathExtensionIfNotExists("/a/clip/", "mov"), "/a/clip.mov");
    // Another extension is kept and the new one follows it, so nothing is replaced.
    EXPECT_EQ(stringByAppendingPathExtensionIfNotExists("/a/clip.mxf", "mov"), "/a/clip.mxf.mov");
    // An empty path stays empty instead of turning into a bare .mov.
    EXPECT_EQ(stringByAppendingPathExtensionIfNotExists("", "mov"), "");
    EXPECT_EQ(stringByAppendingPathExtensionIfNotExists("/a/clip", std::nullopt), "/a/clip");

    EXPECT_EQ(stringByDeletingPathExtensionIfExists("/a/clip.MOV", "mov"), "/a/clip");
    EXPECT_EQ(stringByDeletingPathExtensionIfExists("/a/clip.mxf", "mov"), "/a/clip.mxf");
    // The dot belongs to the folder a.b. A search for the last dot in the whole path would cut in
    // the wrong component.
    EXPECT_EQ(stringByDeletingPathExtensionIfExists("/a.b/clip", "b"), "/a.b/clip");

    EXPECT_EQ(stringByAddingPrefixToLastPathComponent("/a/b/clip.mov", "._"), "/a/b/._clip.mov");
    EXPECT_EQ(stringByAddingPrefixToLastPathComponent("clip.mov", "P_"), "P_clip.mov");
    EXPECT_EQ(stringByAddingPrefixToLastPathComponent("/a/clip.mov", ""), "/a/clip.mov");
    EXPECT_EQ(stringByRemovingPrefixFromLastPathComponent("/a/b/._clip.mov", "._"), "/a/b/clip.mov");
    EXPECT_EQ(stringByRemovingPrefixFromLastPathComponent("/a/b/clip.mov", "._"), "/a/b/clip.mov");
    // The prefix is looked for in the last component alone, so a folder that carries it is left as
    // it is.
    EXPECT_EQ(stringByRemovingPrefixFromLastPathComponent("/a/._b/clip.mov", "._"), "/a/._b/clip.mov");
    EXPECT_EQ(stringByRemovingPrefixFromLastPathComponent("/a/clip", ""), "/a/clip");

    using Parts = std::vector<std::string>;
    EXPECT_EQ(pathComponents("/a/b"), (Parts{"", "a", "b"}));
    // Every slash splits and empty parts are kept: three slashes give four parts. Callers
    // therefore see an empty first part for an absolute path and an empty last part after a
    // trailing slash.
    EXPECT_EQ(pathComponents("a//b/"), (Parts{"a", "", "b", ""}));
    EXPECT_EQ(pathComponents(""), (Parts{""}));
    EXPECT_EQ(replaceColonsWithForwardSlashes("Disc:Clip:A"), "Disc/Clip/A");
    // This goes the opposite way to the line above: a slash inside a name would start a new path
    // component, so it becomes a colon.
    EXPECT_EQ(makePathSeparatorSafe("News 1/2"), "News 1:2");
    EXPECT_EQ(displayName("/a/b/C0001.MXF"), "C0001.MXF");
    EXPECT_EQ(displayName("/a/b/"), "b");
}

// Text put in by a replacement is not looked at again. Each result has to match a single pass over
// the input, also where the replacement contains the text searched for.
TEST(LumoExtensions, EscapingAndReplacing)
{
    EXPECT_EQ(makeXMLSafe("a<b & 'c'"), "a&lt;b &amp; &apos;c&apos;");
    // An entity already in the input has its ampersand escaped again, so the function must run
    // once per text; a second run would change the result.
    EXPECT_EQ(makeXMLSafe("\"x\" > &lt;"), "&quot;x&quot; &gt; &amp;lt;");
    EXPECT_EQ(quoteSingleQuotes("it's"), "it''s");
    EXPECT_EQ(quoteSingleQuotes("''"), "''''");
    EXPECT_EQ(quoteSingleQuotes(""), "");
    EXPECT_EQ(stringByReplacing("a-b-c", "-", "--"), "a--b--c");
    EXPECT_EQ(stringByReplacing("a-b-c", "-", std::nullopt), "abc");
    // The first two letters become one a and the search goes on after them, which leaves aa.
    // Starting over on the result would shrink it to a.
    EXPECT_EQ(stringByReplacing("aaa", "aa", "a"), "aa");
    // An empty search text matches nothing and returns the input unchanged.
    EXPECT_EQ(stringByReplacing("abc", "", "x"), "abc");
    std::string text = "Clip";
    appendStringIfNotNil(text, std::nullopt);
    appendStringIfNotNil(text, " 1");
    EXPECT_EQ(text, "Clip 1");
}

// Refused characters and controls each become one hyphen, then the name is cut so that it fits 60
// bytes of UTF-8 together with .MXF, which leaves 56 for the name itself. Cuts fall between
// characters: 18 three-byte characters take 54 bytes, and a 19th would need 57.
TEST(LumoExtensions, ClipNamesForTheDisc)
{
    std::string const ascii70 = repeated("abcdefghij", 7);
    std::string const threeByte30 = repeated("\u65E5", 30);
    // The texts are strings because many rows are built with repeated. In the controls row the
    // literal is split after \x7F, since a following c would be read as a further hexadecimal
    // digit.
    struct Case {
        char const* name;
        std::string in;
        std::string out;
    } const cases[] = {
        {"refused characters", "a/b:c?", "a-b-c-"},
        {"all refused", "\"*/:<>?\\|", "---------"},
        {"controls and DEL", "a\tb\x7F" "c\x01", "a-b-c-"},
        {"empty", "", ""},
        {"70 ASCII: 56 + .MXF", ascii70, ascii70.substr(0, 56)},
        {"own .MXF that fits", repeated("x", 56) + ".MXF", repeated("x", 56) + ".MXF"},
        {"own .MXF cut off", repeated("x", 57) + ".MXF", repeated("x", 56)},
        {"two-byte: 28 x 2 + 4", repeated("\u00E9", 40), repeated("\u00E9", 28)},
        {"three-byte: 18 x 3 + 4", threeByte30, repeated("\u65E5", 18)},
        // A pair counts two characters and is never split.
        {"four-byte pairs", repeated("\U0001F3AC", 20), repeated("\U0001F3AC", 14)},
        {"short names stay", "C0001", "C0001"},
        {"non-ASCII kept", "Caf\u00E9 \u65E5", "Caf\u00E9 \u65E5"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(sanitizeForOmbra(c.in), c.out) << c.name;

    // An empty name is not acceptable here, although sanitizeForOmbra passes it through as empty.
    // A caller cannot take sanitized text as valid without this check.
    EXPECT_FALSE(encodedLengthOKForOmbra(""));
    EXPECT_FALSE(encodedLengthOKForOmbra(repeated("x", 57)));
    EXPECT_TRUE(encodedLengthOKForOmbra(repeated("x", 56)));
    EXPECT_TRUE(encodedLengthOKForOmbra(repeated("x", 56) + ".MXF"));
    // Lower-case .mxf is not taken as the extension, so its four bytes count as part of the name:
    // 53 + 4 = 57 is too long, while 52 + 4 = 56 on the next line just fits.
    EXPECT_FALSE(encodedLengthOKForOmbra(repeated("x", 53) + ".mxf"));
    EXPECT_TRUE(encodedLengthOKForOmbra(repeated("x", 52) + ".mxf"));
    EXPECT_FALSE(encodedLengthOKForOmbra(repeated("\u65E5", 19)));
}

// This is a rewrite of the text and not a conversion of time: the clock digits stay as they are
// and the zone loses its colon. A missing zone reads as +0000. Without a T the text comes back
// unchanged; with a T and no time, the space for the T and the space before the zone stand side by
// side.
TEST(LumoExtensions, XMLDatesAsDateText)
{
    struct Case {
        char const* in;
        char const* out;
    } const cases[] = {
        {"2007-03-01T12:00:00Z", "2007-03-01 12:00:00 +0000"},
        {"2006-11-02T08:15:30+09:00", "2006-11-02 08:15:30 +0900"},
        {"2006-11-02T08:15:30-05:00", "2006-11-02 08:15:30 -0500"},
        {"2006-11-02T08:15:30", "2006-11-02 08:15:30 +0000"},
        {"2006-11-02T08:15:30.5Z", "2006-11-02 08:15:30.5 +0000"},
        {"2006-11-02", "2006-11-02"},
        {"2006-11-02T", "2006-11-02  +0000"},
        {"", ""},
    };
    for (auto const& c : cases)
        EXPECT_EQ(xmlDateToNSDate(c.in), c.out) << c.in;
}

// Digits are taken in pairs, an odd last one is dropped, and a character that is not a hexadecimal
// digit keeps its place with the value 0, so x1g2 gives 01 02. Were the accented letter counted as
// its two UTF-8 bytes, the pairs would shift and give 00 1F.
TEST(LumoExtensions, HexadecimalTextAndBytes)
{
    struct Case {
        char const* text;
        Foundation::Data bytes;
    } const cases[] = {
        {"0a1B", {0x0A, 0x1B}},
        {"abc", {0xAB}},
        {"zz", {0x00}},
        {"", {}},
        {"F", {}},
        {"x1g2", {0x01, 0x02}},
        // A character outside ASCII is one (UTF-16) character worth 0.
        {"\u00E9" "1ff", {0x01, 0xFF}},
    };
    for (auto const& c : cases)
        EXPECT_EQ(stringToData(c.text), c.bytes) << c.text;
    EXPECT_EQ(dataToString({0x0A, 0xFF}), "0aff");
    EXPECT_EQ(dataToString({}), "");
    // The bytes include zero and values above 0x7F, which a signed char or a text ended by a null
    // would spoil.
    EXPECT_EQ(stringToData(dataToString({0x00, 0x7F, 0x80, 0xFF})), (Foundation::Data{0x00, 0x7F, 0x80, 0xFF}));
}

TEST(LumoExtensions, NumericSuffixesAndNumericComparison)
{
    struct Suffix {
        char const* text;
        // No suffix is an absent value, not an empty string; that holds for an empty input too.
        std::optional<std::string> suffix;
    } const suffixes[] = {
        {"Clip0012", "0012"},
        {"0012", "0012"},
        {"Clip", std::nullopt},
        {"", std::nullopt},
        {"Clip12a", std::nullopt},
        // Digits of other scripts count too.
        {"Clip\u0661\u0662", "\u0661\u0662"},
        {"Take\uFF13", "\uFF13"},
        {"x\U0001D7CE\U0001D7CF", "\U0001D7CE\U0001D7CF"},
        {"Clip\u00B2", std::nullopt},
    };
    for (auto const& c : suffixes)
        EXPECT_EQ(numericSuffix(c.text), c.suffix) << c.text;

    // Runs of digits compare by value, so Clip9 comes before Clip10. An order of 0 does not mean
    // identical text, as Clip010 and Clip10 show. The last row has 30 digits, more than a 64-bit
    // integer can hold.
    struct Comparison {
        char const* a;
        char const* b;
        int order;
    } const comparisons[] = {
        {"Clip9", "Clip10", -1},
        {"Clip10", "Clip9", 1},
        {"Clip010", "Clip10", 0},
        {"Clip2a", "Clip2b", -1},
        {"Clip", "Clip1", -1},
        {"a100", "a99", 1},
        {"C0001", "C0001", 0},
        {"abc", "abd", -1},
        {"123456789012345678901234567890", "123456789012345678901234567891", -1},
    };
    for (auto const& c : comparisons)
        EXPECT_EQ(compareNumerically(c.a, c.b), c.order) << c.a << " vs " << c.b;
}

// The first character lands in the highest byte: m, p, 2, v are 6D, 70, 32, 76. Fewer than four
// characters give 0, and beyond four the rest is ignored as long as the text is ASCII.
TEST(LumoExtensions, FourCharacterCodesBothWays)
{
    struct Case {
        char const* text;
        std::uint32_t code;
    } const toCode[] = {
        {"mp2v", 0x6D703276},
        {"xdv2", 0x78647632},
        {"dvc ", 0x64766320},
        {"appl-and-more", 0x6170706C},
        {"mp2", 0},
        {"", 0},
        // No ASCII form: 0, even when the first four are ASCII.
        {"mp2v\u00E9", 0},
        {"\u00E9abc", 0},
    };
    for (auto const& c : toCode)
        EXPECT_EQ(stringToOSType(c.text), c.code) << c.text;
    EXPECT_EQ(ostypeToString(0x6D703276), "mp2v");
    EXPECT_EQ(ostypeToString(0x64766320), "dvc ");
    // The length is given because the literal begins with null bytes; built without it, the
    // expected string would be empty.
    EXPECT_EQ(ostypeToString(0x00000041), std::string("\0\0\0A", 4));
    EXPECT_EQ(stringToOSType(ostypeToString(0x78647632)), 0x78647632u);
}

TEST(LumoExtensions, UuidsMessagesAndButtonWords)
{
    {
        // The second argument supplies the first 16 hexadecimal digits and the counter fills the
        // end, with 10 showing as 0A. The block ends the scope before the checks below, which look
        // at form and difference and not at a fixed value.
        Foundation::ScopedUuidSource scope(std::make_shared<Foundation::SequentialUuidSource>(10, 0xABCDEF0102030405));
        EXPECT_EQ(uuid(), "ABCDEF01-0203-0405-0000-00000000000A");
    }
    EXPECT_TRUE(std::regex_match(uuid(), std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")));
    EXPECT_NE(uuid(), uuid());

    try {
        throwString("The clip could not be read.");
        // Reached only if throwString returns, which would otherwise let the test pass without
        // checking anything.
        ADD_FAILURE();
    } catch (Foundation::Exception const& e) {
        EXPECT_EQ(e.name(), "Exception");
        EXPECT_EQ(e.reason(), "The clip could not be read.");
        EXPECT_TRUE(e.userInfo().empty());
    }
    EXPECT_EQ(ellipsis(), "\xE2\x80\xA6");
    EXPECT_EQ(localisedYes(), "<not localized - Yes>");
    EXPECT_EQ(localisedNo(), "<not localized - No>");
    EXPECT_EQ(localisedOK(), "<not localized - OK>");
    EXPECT_EQ(localisedCancel(), "<not localized - Cancel>");
}
