#include "ZentSDK/XML/ParserSupport/XString.h"

#include "ZentSDK/SDKCommon/UnicodeCodec.h"
#include "ZentSDK/XML/XMLException.h"

#include <algorithm>
#include <string>
#include <type_traits>

namespace xercesc_x {

namespace unicode = util::unicode;

namespace {

[[noreturn]] void invalidCharacter()
{
    throw ZENTCORE::GDXML::XMLException(__FILE__, __LINE__, "invalid character");
}

char32_t checked(char32_t point)
{
    if (!unicode::isScalarValue(point))
        invalidCharacter();
    return point;
}

// The code point at `at` of each source form, moving past it.
char32_t next(char const*& at, char const* end)
{
    return unicode::decodeUtf8(at, end);
}
char32_t next(XMLCh const*& at, XMLCh const* end)
{
    return unicode::decodeUtf16(at, end);
}
char32_t next(wchar_t const*& at, wchar_t const*)
{
    return static_cast<char32_t>(*at++);
}

// Appends a code point in each target form.
void put(std::string& out, char32_t point)
{
    unicode::appendUtf8(out, point);
}
void put(xstring& out, char32_t point)
{
    unicode::appendUtf16(out, point);
}
void put(std::wstring& out, char32_t point)
{
    out += static_cast<wchar_t>(point);
}

// Whether a unit of the source is a whole code point that the target form
// writes as one unit of the same value (ASCII; a 16-bit unit that is no
// surrogate; a wide character of the Basic Multilingual Plane).
template <class Out>
bool standsForItself(char c)
{
    return static_cast<unsigned char>(c) < 0x80;
}
template <class Out>
bool standsForItself(XMLCh c)
{
    if constexpr (std::is_same_v<Out, std::string>)
        return c < 0x80;
    else
        return c < 0xD800 || c > 0xDFFF;
}
template <class Out>
bool standsForItself(wchar_t c)
{
    auto const point = static_cast<char32_t>(c);
    if constexpr (std::is_same_v<Out, std::string>)
        return point < 0x80;
    else
        return point < 0xD800 || (point > 0xDFFF && point < 0x10000);
}

// The text up to its first NUL, every code point checked. The leading run
// of units that stand for themselves (most texts are all of one) is found
// in one look and copied as it is; only a text with more after it is
// measured, and the rest decoded and encoded code point by code point.
template <class Out, class Char>
Out convert(Char const* text)
{
    Out out;
    if (text == nullptr)
        return out;
    Char const* at = text;
    while (*at != Char{} && standsForItself<Out>(*at))
        ++at;
    out.resize(static_cast<std::size_t>(at - text));
    std::transform(text, at, out.begin(), [](Char c) { return static_cast<typename Out::value_type>(c); });
    if (*at == Char{})
        return out;
    Char const* const end = at + std::char_traits<Char>::length(at);
    while (at != end)
        put(out, checked(next(at, end)));
    return out;
}

} // namespace

std::string x2c(XMLCh const* text)
{
    return convert<std::string>(text);
}

xstring c2x(char const* text)
{
    return convert<xstring>(text);
}

xstring w2x(wchar_t const* text)
{
    return convert<xstring>(text);
}

std::wstring x2w(XMLCh const* text)
{
    return convert<std::wstring>(text);
}

std::string w2c(wchar_t const* text)
{
    return convert<std::string>(text);
}

std::wstring c2w(char const* text)
{
    return convert<std::wstring>(text);
}

} // namespace xercesc_x
