/*
 * Reads integers from text and produces UTF-8 from UTF-16 or wide text. Both converters reduce
 * their input to code points and leave the encoding to appendUTF8. They treat bad input
 * differently: utf8FromUTF16 rejects the whole text, while utf8FromWide carries on with a
 * replacement character.
 */
#include "ObjectAPI/PaldObjectText.h"

#include "Foundation/UTF8.h"

#include <climits>

namespace PaldObjectText {

void appendUTF8(std::string& out, std::uint32_t code)
{
    // Replaced before the length is chosen, so the substitute takes the three-byte branch: 0xD800
    // becomes 0xFFFD and is written EF BF BD.
    if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        code = 0xFFFD;
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

int intValue(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Testing after each digit keeps the value small enough that the next multiplication
        // cannot overflow, however long the text. The limit is one above INT_MAX because
        // -2147483648 is valid; a positive 2147483648 gets through here and is clamped at the end.
        if (value > static_cast<long long>(INT_MAX) + 1)
            return negative ? INT_MIN : INT_MAX;
    }
    if (negative)
        return static_cast<int>(-value);
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

std::optional<std::string> validUTF8(std::string_view bytes)
{
    return Foundation::isUTF8(bytes) ? std::optional<std::string>(bytes) : std::nullopt;
}

std::optional<std::string> utf8FromUTF16(std::string_view bytes)
{
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    bool bigEndian = true;
    std::size_t i = 0;
    if (bytes.size() >= 2) {
        unsigned char const b0 = static_cast<unsigned char>(bytes[0]);
        unsigned char const b1 = static_cast<unsigned char>(bytes[1]);
        if (b0 == 0xFE && b1 == 0xFF) {
            i = 2;
        } else if (b0 == 0xFF && b1 == 0xFE) {
            bigEndian = false;
            i = 2;
        }
    }
    // Needs two bytes at the given offset; the even size and the surrogate check below ensure
    // them.
    auto unitAt = [&](std::size_t at) {
        std::uint32_t const a = static_cast<unsigned char>(bytes[at]);
        std::uint32_t const b = static_cast<unsigned char>(bytes[at + 1]);
        return bigEndian ? (a << 8) | b : (b << 8) | a;
    };
    std::string out;
    out.reserve(bytes.size());
    for (; i < bytes.size(); i += 2) {
        std::uint32_t const unit = unitAt(i);
        // Pairs are consumed whole below, so a low surrogate met here has no high one before it.
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            return std::nullopt;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 3 >= bytes.size())
                return std::nullopt;
            std::uint32_t const low = unitAt(i + 2);
            if (low < 0xDC00 || low > 0xDFFF)
                return std::nullopt;
            // Each half supplies ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600,
            // written F0 9F 98 80.
            appendUTF8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            // Skips the low half; the loop's own step skips the high one.
            i += 2;
            continue;
        }
        appendUTF8(out, unit);
    }
    return out;
}

std::string utf8FromWide(std::wstring const& text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t character : text) {
        if (character == 0)
            break;
        // Where wchar_t has 16 bits, a surrogate pair arrives as two units and yields two U+FFFD,
        // since units are not joined here.
        appendUTF8(out, static_cast<std::uint32_t>(character));
    }
    return out;
}

} // namespace PaldObjectText
