#include "ZentSDK/SDKCommon/StringUtils.h"

#include "ZentSDK/SDKCommon/UnicodeCodec.h"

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
        out += point == unicode::Malformed ? L'?' : static_cast<wchar_t>(point);
    }
    return out;
}

} // namespace util
