// Conversions between the layer's texts (UTF-8 byte strings, wide strings of
// code points) and Xerces' 16-bit strings (UTF-16, XMLCh). Every form stops
// at the first NUL, a null pointer counts as empty, surrogate pairs are
// joined and split, and malformed input (bad UTF-8, a lone surrogate, a
// value above U+10FFFF) throws ZENTCORE::GDXML::XMLException "invalid
// character" instead of losing the rest of the text.
#pragma once

#include <xercesc/util/XercesDefs.hpp>

#include <string>

namespace xercesc_x {

using xstring = std::basic_string<XMLCh>;

std::string x2c(XMLCh const* text);
xstring c2x(char const* text);
xstring w2x(wchar_t const* text);
std::wstring x2w(XMLCh const* text);
std::string w2c(wchar_t const* text);
std::wstring c2w(char const* text);

inline std::string x2c(xstring const& text)
{
    return x2c(text.c_str());
}
inline xstring c2x(std::string const& text)
{
    return c2x(text.c_str());
}
inline xstring w2x(std::wstring const& text)
{
    return w2x(text.c_str());
}
inline std::wstring x2w(xstring const& text)
{
    return x2w(text.c_str());
}
inline std::string w2c(std::wstring const& text)
{
    return w2c(text.c_str());
}
inline std::wstring c2w(std::string const& text)
{
    return c2w(text.c_str());
}

} // namespace xercesc_x
