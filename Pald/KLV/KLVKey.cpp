/*
 * Formats a key as dotted hexadecimal text; the string form runs the stream operator on a
 * temporary stream.
 */
#include "KLV/KLVKey.h"

#include <ostream>
#include <sstream>

std::ostream& operator<<(std::ostream& out, KLVKey const& key)
{
    char const fill = out.fill('0');
    std::ios_base::fmtflags const flags = out.flags();
    out.setf(std::ios_base::hex, std::ios_base::basefield);
    out.setf(std::ios_base::uppercase);
    out.unsetf(std::ios_base::showbase);
    for (std::size_t i = 0; i < 16; ++i) {
        if (i != 0)
            out << '.';
        // The width falls back to 0 after each number, so it is set for every octet.
        out.width(2);
        // Without the cast the octet would print as a character.
        out << static_cast<unsigned>(key[i]);
    }
    out.flags(flags);
    out.fill(fill);
    return out;
}

std::string toString(KLVKey const& key)
{
    std::ostringstream text;
    text << key;
    return text.str();
}
