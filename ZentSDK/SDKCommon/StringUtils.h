// Wide text (4-byte characters, one code point each) to and from UTF-8: the
// library's general conversions for paths, names and messages. They never
// fail: a character with no UTF-8 form (a surrogate, a value above
// U+10FFFF) and a malformed UTF-8 sequence each become "?". Embedded NULs
// are kept.
#pragma once

#include <optional>
#include <string>

namespace util {

std::string narrow(std::wstring const& text);
std::wstring widen(std::string const& text);

// The strict pair: the text up to its first NUL, transcoded between UTF-8 and
// wide text; malformed input (bad UTF-8, a surrogate or a value above
// U+10FFFF) throws ZENTCORE::GDXML::XMLException "invalid character".
std::wstring widen_using_xerces(std::string const& text);
std::string narrow_using_xerces(std::wstring const& text);

// Text handed to and from the user interface's strings as UTF-8. ns2utf8
// gives the bytes as they are, or an empty text when they are not UTF-8;
// utf82ns gives no value for an empty text or one that is not UTF-8.
std::string ns2utf8(std::string const& text);
std::optional<std::string> utf82ns(std::string text);

// Upper-cases a string in place, "a" to "z" only; every other character,
// non-ASCII ones included, stays as it is.
template <class String>
String& toupper(String& text)
{
    for (auto& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<typename String::value_type>(c - 'a' + 'A');
    return text;
}

} // namespace util
