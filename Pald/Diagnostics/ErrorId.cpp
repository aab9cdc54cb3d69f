/*
 * Renders identifiers as upper-case hexadecimal text, for strings and streams alike.
 */
#include "Diagnostics/ErrorId.h"

#include <ostream>

std::string toString(ErrorId const& id)
{
    static char const digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        // Four octets fill eight digits, so the first hyphen lands at index 8.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text.push_back('-');
        text.push_back(digits[id.octets[i] >> 4]);
        text.push_back(digits[id.octets[i] & 0x0F]);
    }
    return text;
}

std::ostream& operator<<(std::ostream& out, ErrorId const& id)
{
    return out << toString(id);
}
