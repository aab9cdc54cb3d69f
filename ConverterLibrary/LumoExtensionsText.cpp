// Sizes, path strings, text, codes and messages.
#include "ConverterLibrary/LumoExtensions.h"

#include "Foundation/PathStrings.h"
#include "ConverterLibrary/UTF16Text.h"

#include "Foundation/Bundle.h"
#include "Foundation/Exception.h"
#include "Foundation/Uuid.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace LumoExtensions {

namespace {

using PathStrings::deletingLastPathComponent;
using PathStrings::lastPathComponent;

// The search goes on behind the inserted text, so a replacement that contains the target is not
// replaced again: "a'b" becomes "a''b" and the loop ends. The target must not be empty, since an
// empty one is found at every position and the loop would not end.
std::string replacedAll(std::string text, std::string_view target, std::string_view replacement)
{
    for (std::size_t at = text.find(target); at != std::string::npos;
         at = text.find(target, at + replacement.size()))
        text.replace(at, target.size(), replacement);
    return text;
}

bool hasLowerCasedExtension(std::string const& path, std::string_view extension)
{
    // The test is on the last component alone, so a folder whose name begins with "." does not
    // rule out the files in it.
    std::string const last = lastPathComponent(path);
    if (last.starts_with('.'))
        return false;
    return PathStrings::equalIgnoringASCIICase(PathStrings::pathExtension(path), extension);
}

// The characters that a clip name on the disc may not hold.
bool refusedByDisc(char16_t c)
{
    switch (c) {
    case u'"':
    case u'*':
    case u'/':
    case u':':
    case u'<':
    case u'>':
    case u'?':
    case u'\\':
    case u'|':
    case 0x7F:
        return true;
    default:
        // The control characters below the space; 0x7F is the one control listed above.
        return c < 0x20;
    }
}

// The decimal digits of every script (Unicode category Nd, version 15):
// each run of ten starts at its zero, but for the mathematical digits.
constexpr std::pair<char32_t, char32_t> DecimalDigitRanges[] = {{0x30, 0x39}, {0x660, 0x669}, {0x6F0, 0x6F9},
    {0x7C0, 0x7C9}, {0x966, 0x96F}, {0x9E6, 0x9EF}, {0xA66, 0xA6F}, {0xAE6, 0xAEF}, {0xB66, 0xB6F}, {0xBE6, 0xBEF},
    {0xC66, 0xC6F}, {0xCE6, 0xCEF}, {0xD66, 0xD6F}, {0xDE6, 0xDEF}, {0xE50, 0xE59}, {0xED0, 0xED9}, {0xF20, 0xF29},
    {0x1040, 0x1049}, {0x1090, 0x1099}, {0x17E0, 0x17E9}, {0x1810, 0x1819}, {0x1946, 0x194F}, {0x19D0, 0x19D9},
    {0x1A80, 0x1A89}, {0x1A90, 0x1A99}, {0x1B50, 0x1B59}, {0x1BB0, 0x1BB9}, {0x1C40, 0x1C49}, {0x1C50, 0x1C59},
    {0xA620, 0xA629}, {0xA8D0, 0xA8D9}, {0xA900, 0xA909}, {0xA9D0, 0xA9D9}, {0xA9F0, 0xA9F9}, {0xAA50, 0xAA59},
    {0xABF0, 0xABF9}, {0xFF10, 0xFF19}, {0x104A0, 0x104A9}, {0x10D30, 0x10D39}, {0x11066, 0x1106F},
    {0x110F0, 0x110F9}, {0x11136, 0x1113F}, {0x111D0, 0x111D9}, {0x112F0, 0x112F9}, {0x11450, 0x11459},
    {0x114D0, 0x114D9}, {0x11650, 0x11659}, {0x116C0, 0x116C9}, {0x11730, 0x11739}, {0x118E0, 0x118E9},
    {0x11950, 0x11959}, {0x11C50, 0x11C59}, {0x11D50, 0x11D59}, {0x11DA0, 0x11DA9}, {0x11F50, 0x11F59},
    {0x16A60, 0x16A69}, {0x16AC0, 0x16AC9}, {0x16B50, 0x16B59}, {0x1D7CE, 0x1D7FF}, {0x1E140, 0x1E149},
    {0x1E2F0, 0x1E2F9}, {0x1E4F0, 0x1E4F9}, {0x1E950, 0x1E959}, {0x1FBF0, 0x1FBF9}};

bool isDecimalDigit(char32_t cp)
{
    // Finds the first range that starts after the code point, so the range before it is the only
    // one that can hold it. This needs the table sorted by start and free of overlaps. For 0x665
    // the search stops at 0x6F0, and the range before, 0x660 to 0x669, holds it. For 0x3A the
    // range before ends at 0x39, so the answer is no. Below 0x30 there is no range before.
    auto const range = std::upper_bound(std::begin(DecimalDigitRanges), std::end(DecimalDigitRanges), cp,
        [](char32_t value, auto const& r) { return value < r.first; });
    return range != std::begin(DecimalDigitRanges) && cp <= std::prev(range)->second;
}

// Narrower than isDecimalDigit: compareNumerically uses this one, so digits of other scripts are
// compared there as ordinary characters.
bool isASCIIDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    // Not told apart from a real "0": stringToData reads "G1" as the byte 0x01.
    return 0;
}

} // namespace

// --- sizes and file kinds ------------------------------------------------------

std::string displaySize(std::uint64_t bytes)
{
    char text[64];
    if (bytes == 1)
        return "1 byte";
    // Zero comes here too and gives "0 bytes".
    if (bytes < 1024) {
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
        return text;
    }
    // Largest unit first, so the first that fits is the right one: 1536 passes over EB to MB and
    // gives "1.50 KB". Values below 1024 have already returned, so the KB entry matches at the
    // latest and the text is always filled.
    static constexpr std::pair<int, char const*> units[] = {
        {60, "EB"}, {50, "PB"}, {40, "TB"}, {30, "GB"}, {20, "MB"}, {10, "KB"}};
    for (auto const& [shift, unit] : units) {
        std::uint64_t const size = std::uint64_t{1} << shift;
        if (bytes >= size) {
            std::snprintf(text, sizeof text, "%.2f %s", static_cast<double>(bytes) / static_cast<double>(size), unit);
            break;
        }
    }
    return text;
}

std::optional<std::string> displaySize(std::string const& path)
{
    std::optional<std::uint64_t> const size = fileSize(path);
    if (!size)
        return std::nullopt;
    return displaySize(*size);
}

bool looksLikeMXF(std::string const& path)
{
    return hasLowerCasedExtension(path, "mxf");
}

bool looksLikeXML(std::string const& path)
{
    return hasLowerCasedExtension(path, "xml");
}

bool looksLikeSMI(std::string const& path)
{
    return hasLowerCasedExtension(path, "smi");
}

// --- path strings ------------------------------------------------------------

std::string stringByAddingPrefixToLastPathComponent(std::string const& path, std::string const& prefix)
{
    if (prefix.empty())
        return path;
    return PathStrings::appendingPathComponent(deletingLastPathComponent(path), prefix + lastPathComponent(path));
}

std::string stringByRemovingPrefixFromLastPathComponent(std::string const& path, std::string const& prefix)
{
    std::string const last = lastPathComponent(path);
    // An empty prefix is no prefix: the receiver stays as it is.
    if (prefix.empty() || !last.starts_with(prefix))
        return path;
    return PathStrings::appendingPathComponent(deletingLastPathComponent(path), last.substr(prefix.size()));
}

std::string stringByDeletingPathExtensionIfExists(std::string const& path, std::string const& extension)
{
    // Only ASCII letters are matched without regard to case; other letters must be the same.
    if (!PathStrings::equalIgnoringASCIICase(PathStrings::pathExtension(path), extension))
        return path;
    return PathStrings::deletingPathExtension(path);
}

std::string stringByAppendingPathExtensionIfNotExists(
    std::string const& path, std::optional<std::string> const& extension)
{
    if (path.empty() || !extension || PathStrings::equalIgnoringASCIICase(PathStrings::pathExtension(path), *extension))
        return path;
    // A path from the home folder is taken as plain text.
    if (path.starts_with('~'))
        return path + "." + *extension;
    return PathStrings::appendingPathExtension(path, *extension);
}

std::vector<std::string> pathComponents(std::string const& path)
{
    std::vector<std::string> components;
    std::size_t start = 0;
    // Each slash closes one part, so a text with n slashes gives n + 1 parts: "/a//b" gives "",
    // "a", "" and "b".
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', start)) {
        components.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    // What follows the last slash is added even when empty, so "a/" ends in an empty part and an
    // empty path gives one empty part.
    components.push_back(path.substr(start));
    return components;
}

std::string replaceColonsWithForwardSlashes(std::string const& text)
{
    std::string result = text;
    // Working on single bytes is enough, because in UTF-8 neither character occurs inside a longer
    // sequence.
    std::replace(result.begin(), result.end(), ':', '/');
    return result;
}

std::string makePathSeparatorSafe(std::string const& text)
{
    std::string result = text;
    // replaceColonsWithForwardSlashes does not restore a text that had colons of its own: "a:b/c"
    // becomes "a:b:c" here and "a/b/c" there.
    std::replace(result.begin(), result.end(), '/', ':');
    return result;
}

// --- text ----------------------------------------------------------------------

std::string stringByReplacing(
    std::string const& text, std::string const& target, std::optional<std::string> const& replacement)
{
    // replacedAll must not be given an empty target.
    if (target.empty())
        return text;
    return replacedAll(text, target, replacement.value_or(std::string()));
}

std::string quoteSingleQuotes(std::string const& text)
{
    return replacedAll(text, "'", "''");
}

std::string makeXMLSafe(std::string const& text)
{
    // The ampersand first, so that the entities made after it stay whole.
    std::string result = replacedAll(text, "&", "&amp;");
    // The order of these last four does not matter, as no entity contains any of the characters
    // still to be replaced.
    result = replacedAll(std::move(result), "<", "&lt;");
    result = replacedAll(std::move(result), ">", "&gt;");
    result = replacedAll(std::move(result), "'", "&apos;");
    return replacedAll(std::move(result), "\"", "&quot;");
}

std::string sanitizeForOmbra(std::string const& name)
{
    std::u16string const units = UTF16Text::fromUTF8(name);
    // Tries the longest start first and drops one UTF-16 unit at a time until the bytes fit. With
    // 70 plain letters, 60 of them plus ".MXF" make 64 bytes, and the first to pass is the start
    // of 56 letters. An empty name skips the loop.
    for (std::size_t count = std::min<std::size_t>(units.size(), 60); count > 0; --count) {
        std::u16string candidate(UTF16Text::prefix(units, count));
        // Done before the length check, which looks for a path extension and so must not meet a
        // "/" from the name.
        std::replace_if(candidate.begin(), candidate.end(), refusedByDisc, u'-');
        std::string const text = UTF16Text::toUTF8(candidate);
        if (encodedLengthOKForOmbra(text))
            return text;
    }
    return {};
}

bool encodedLengthOKForOmbra(std::string const& name)
{
    if (name.empty())
        return false;
    // Measures the text as it comes back from UTF-16, which is also the form that sanitizeForOmbra
    // returns.
    std::string encoded = UTF16Text::toUTF8(UTF16Text::fromUTF8(name));
    // The case must match: "clip.mxf" is counted as "clip.mxf.MXF", 12 bytes.
    if (PathStrings::pathExtension(encoded) != "MXF")
        encoded += ".MXF";
    return encoded.size() <= 60;
}

std::string xmlDateToNSDate(std::string const& text)
{
    std::size_t const t = text.find('T');
    if (t == std::string::npos)
        return text;
    // Only the part between the first "T" and a second one is used as the time; anything from a
    // second "T" on is dropped.
    std::size_t const end = text.find('T', t + 1);
    std::u16string time = UTF16Text::fromUTF8(text.substr(t + 1, end == std::string::npos ? end : end - t - 1));
    auto const size = static_cast<std::ptrdiff_t>(time.size());
    // Signed, with -1 for a missing sign. The size test below must come before the comparison:
    // with 5 characters, size - 6 is also -1 and a missing sign would pass as found.
    auto const last = [&](char16_t c) {
        auto const at = time.rfind(c);
        return at == std::u16string::npos ? std::ptrdiff_t{-1} : static_cast<std::ptrdiff_t>(at);
    };
    if (!time.empty() && time.back() == u'Z') {
        time.pop_back();
        time += u" +0000";
    } else if (size >= 6 && (last(u'+') == size - 6 || last(u'-') == size - 6)) {
        // A zone of the form +hh:mm loses its colon and gets a space before it.
        time.erase(time.size() - 3, 1);
        // For "12:00:00+09:00" the sign is at 8, which is 14 - 6. Without the colon 13 characters
        // are left, so the space goes in at 8 and gives "12:00:00 +0900".
        time.insert(time.size() - 5, 1, u' ');
    } else {
        time += u" +0000";
    }
    return text.substr(0, t) + " " + UTF16Text::toUTF8(time);
}

int decimalDigitValue(char32_t codePoint)
{
    // Also makes sure that the search below has a range before its result to step back to.
    if (!isDecimalDigit(codePoint))
        return -1;
    auto const range = std::prev(std::upper_bound(std::begin(DecimalDigitRanges), std::end(DecimalDigitRanges),
        codePoint, [](char32_t value, auto const& r) { return value < r.first; }));
    // The remainder matters only for the mathematical digits, whose range holds five runs of ten:
    // 0x1D7D9 lies 11 after the start and has the value 1.
    return int((codePoint - range->first) % 10);
}

std::optional<std::string> numericSuffix(std::string const& text)
{
    std::u16string const units = UTF16Text::fromUTF8(text);
    std::size_t start = units.size();
    // Steps back by whole code points, because digits above U+FFFF take two UTF-16 units. For
    // "Clip12" the start moves from 6 to 4 and "12" is returned.
    while (start > 0) {
        std::size_t begin = 0;
        if (!isDecimalDigit(UTF16Text::codePointBefore(units, start, begin)))
            break;
        start = begin;
    }
    if (start == units.size())
        return std::nullopt;
    return UTF16Text::toUTF8(std::u16string_view(units).substr(start));
}

int compareNumerically(std::string const& text, std::string const& other)
{
    // The converted texts live until the call returns, so the views passed on stay valid.
    return compareNumerically(UTF16Text::fromUTF8(text), UTF16Text::fromUTF8(other));
}

int compareNumerically(std::u16string_view a, std::u16string_view b)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        // Numbers are compared only where both texts have a digit at the same point of the walk; a
        // digit against a letter is compared as a character.
        if (isASCIIDigit(a[i]) && isASCIIDigit(b[j])) {
            std::size_t endA = i;
            while (endA < a.size() && isASCIIDigit(a[endA]))
                ++endA;
            std::size_t endB = j;
            while (endB < b.size() && isASCIIDigit(b[endB]))
                ++endB;
            // Leading zeros say nothing of a number's size.
            while (endA - i > 1 && a[i] == u'0')
                ++i;
            // One digit is always kept, so "000" counts as "0". As the zeros are skipped,
            // "Clip007" and "Clip7" compare as equal: a result of 0 does not mean the same text.
            while (endB - j > 1 && b[j] == u'0')
                ++j;
            // Without leading zeros the longer run is the larger number: "9" against "10" is 1
            // digit against 2. Nothing is converted to an integer, so runs of any length work.
            if (endA - i != endB - j)
                return endA - i < endB - j ? -1 : 1;
            // The runs are equally long here, so the first differing digit decides and j stays
            // within its run.
            for (; i < endA; ++i, ++j)
                if (a[i] != b[j])
                    return a[i] < b[j] ? -1 : 1;
            continue;
        }
        // Plain order of UTF-16 units, so upper-case ASCII letters come before lower-case ones.
        if (a[i] != b[j])
            return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    // One text has ended with no difference found; the one with characters left sorts after it.
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

void appendStringIfNotNil(std::string& text, std::optional<std::string> const& addition)
{
    if (addition)
        text += *addition;
}

// --- codes and bytes -------------------------------------------------------------

std::uint32_t stringToOSType(std::string const& text)
{
    std::u16string const units = UTF16Text::fromUTF8(text);
    // The whole text is tested, not just the part used: a fifth character that is not ASCII also
    // gives 0. With ASCII alone each unit fits its byte, so the shifted values do not overlap.
    if (units.size() < 4 || std::any_of(units.begin(), units.end(), [](char16_t c) { return c > 0x7F; }))
        return 0;
    return std::uint32_t{units[0]} << 24 | std::uint32_t{units[1]} << 16 | std::uint32_t{units[2]} << 8 | units[3];
}

std::string ostypeToString(std::uint32_t code)
{
    std::u16string units;
    for (int shift = 24; shift >= 0; shift -= 8)
        units.push_back(static_cast<char16_t>((code >> shift) & 0xFF));
    // A byte from 0x80 up takes two bytes in the UTF-8 result, and stringToOSType answers 0 for
    // such a text, so only ASCII codes survive the way there and back.
    return UTF16Text::toUTF8(units);
}

Foundation::Data stringToData(std::string const& text)
{
    std::u16string const units = UTF16Text::fromUTF8(text);
    Foundation::Data data;
    data.reserve(units.size() / 2);
    // Needs a full pair each time: "abc" gives the single byte 0xAB.
    for (std::size_t i = 0; i + 1 < units.size(); i += 2)
        data.push_back(static_cast<std::uint8_t>(hexValue(units[i]) << 4 | hexValue(units[i + 1])));
    return data;
}

std::string dataToString(Foundation::Data const& data)
{
    static char const digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(data.size() * 2);
    for (std::uint8_t const byte : data) {
        // High digit first, the order in which stringToData reads them back; 0x0A becomes "0a".
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0F]);
    }
    return text;
}

std::string uuid()
{
    std::string text = Foundation::uuidString(Foundation::newUuid());
    // Changes only "a" to "f", whatever the locale; digits and hyphens stay.
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c;
    });
    return text;
}

// --- messages --------------------------------------------------------------------

void throwString(std::string const& text)
{
    // createDirectories reports its failures this way, and refusalOfMetadata in the converter
    // factory catches this type and returns the reason as its answer.
    throw Foundation::Exception("Exception", text);
}

std::string ellipsis()
{
    return "\u2026";
}

std::string localisedYes()
{
    // The whole text with its angle brackets is the key of the lookup, so changing a character of
    // it loses the translation. The same holds for the three below.
    return Foundation::Bundle::main().localizedString("<not localized - Yes>");
}

std::string localisedNo()
{
    return Foundation::Bundle::main().localizedString("<not localized - No>");
}

std::string localisedOK()
{
    return Foundation::Bundle::main().localizedString("<not localized - OK>");
}

std::string localisedCancel()
{
    return Foundation::Bundle::main().localizedString("<not localized - Cancel>");
}

} // namespace LumoExtensions
