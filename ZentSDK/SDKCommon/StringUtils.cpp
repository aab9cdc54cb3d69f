/*
 * Converts text between UTF-8 and wide strings, one code point at a time through the shared codec
 * or, for the strict pair, through the XML layer's transcoding. The user interface pair converts
 * nothing: it only checks that the bytes are UTF-8 and passes them on or refuses them whole.
 */
#include "ZentSDK/SDKCommon/StringUtils.h"

#include "ZentSDK/SDKCommon/UnicodeCodec.h"
#include "ZentSDK/XML/ParserSupport/XString.h"

namespace util {

std::string narrow(std::wstring const& text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t const c : text) {
        char32_t const point = static_cast<char32_t>(c);
        if (unicode::isScalarValue(point))
            unicode::appendUtf8(out, point);
        else
            out += '?';
    }
    return out;
}

std::wstring widen(std::string const& text)
{
    std::wstring out;
    out.reserve(text.size());
    char const* at = text.data();
    char const* const end = at + text.size();
    while (at != end) {
        char32_t const point = unicode::decodeUtf8(at, end);
        // decodeUtf8 moves `at` by at least one byte even on failure, so the loop ends. A
        // three-byte form cut after two bytes gives two question marks.
        out += point == unicode::Malformed ? L'?' : static_cast<wchar_t>(point);
    }
    return out;
}

std::wstring widen_using_xerces(std::string const& text)
{
    return xercesc_x::c2w(text.c_str());
}

std::string narrow_using_xerces(std::wstring const& text)
{
    return xercesc_x::w2c(text.c_str());
}

namespace {

bool isUtf8(std::string const& text)
{
    char const* at = text.data();
    char const* const end = at + text.size();
    while (at != end)
        if (unicode::decodeUtf8(at, end) == unicode::Malformed)
            return false;
    return true;
}

} // namespace

std::string ns2utf8(std::string const& text)
{
    return isUtf8(text) ? text : std::string();
}

std::optional<std::string> utf82ns(std::string text)
{
    if (text.empty() || !isUtf8(text))
        return std::nullopt;
    return text;
}

} // namespace util
