// Wide text (4-byte characters, one code point each) to and from UTF-8: the
// library's general conversions for paths, names and messages. They never
// fail: a character with no UTF-8 form (a surrogate, a value above
// U+10FFFF) and a malformed UTF-8 sequence each become "?". Embedded NULs
// are kept.
#pragma once

#include <string>

namespace util {

std::string narrow(std::wstring const& text);
std::wstring widen(std::string const& text);

} // namespace util
