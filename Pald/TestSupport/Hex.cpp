/*
 * Turns hexadecimal text into octets and back; parsing pairs digits across separators, so "0 6"
 * gives the one octet 06, and throws invalid_argument on stray characters or a digit left over.
 */
#include "TestSupport/Hex.h"

#include <cctype>
#include <stdexcept>

std::vector<unsigned char> hexBytes(std::string const& text)
{
    std::vector<unsigned char> bytes;
    // Holds the first digit of a pair, or -1 while none is waiting; 0 would not do, being a digit
    // itself.
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == '.' || c == '\n' || c == '-')
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            throw std::invalid_argument("not hexadecimal: " + text);
        // 'b' becomes 'B' - 'A' + 10 = 11, so "2b" ends as 2 * 16 + 11 = 43.
        int const digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10;
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<unsigned char>(high * 16 + digit));
            high = -1;
        }
    }
    if (high >= 0)
        throw std::invalid_argument("odd number of digits: " + text);
    return bytes;
}

std::string hexText(unsigned char const* bytes, std::size_t count)
{
    static char const digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0F]);
    }
    return text;
}
