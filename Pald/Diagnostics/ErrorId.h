// 16-octet identifiers of findings, held in the order of their text form
// (8-4-4-4-12, most significant octet of the first field first).
#pragma once

#include <array>
#include <iosfwd>
#include <string>

struct ErrorId {
    std::array<unsigned char, 16> octets{};

    // Parses "F229DCF6-A799-4D3D-8638-1064290C9362" (either case) at compile time.
    consteval explicit ErrorId(char const (&text)[37])
    {
        std::size_t o = 0;
        // The parameter type fixes 36 characters plus the terminator, so reading text[i + 1] stays
        // inside the array.
        for (std::size_t i = 0; i < 36;) {
            if (text[i] == '-') {
                if (i != 8 && i != 13 && i != 18 && i != 23)
                    throw "misplaced hyphen in error identifier";
                ++i;
                continue;
            }
            // "F2" becomes 15 * 16 + 2 = 242. A hyphen as the second character of a pair is
            // refused by digit().
            octets[o++] = static_cast<unsigned char>(digit(text[i]) * 16 + digit(text[i + 1]));
            i += 2;
        }
        if (o != 16)
            throw "error identifier needs 16 octets";
    }
    // Leaves all octets zero and, unlike the text constructor, may also run at run time.
    constexpr ErrorId() = default;

    friend constexpr bool operator==(ErrorId const& a, ErrorId const& b) { return a.octets == b.octets; }
    // Compares unsigned octets from the first on, so identifiers sort as their upper-case texts
    // do.
    friend constexpr bool operator<(ErrorId const& a, ErrorId const& b) { return a.octets < b.octets; }

private:
    static consteval unsigned digit(char c)
    {
        if (c >= '0' && c <= '9')
            return static_cast<unsigned>(c - '0');
        if (c >= 'A' && c <= 'F')
            return static_cast<unsigned>(c - 'A' + 10);
        if (c >= 'a' && c <= 'f')
            return static_cast<unsigned>(c - 'a' + 10);
        // Reaching a throw during constant evaluation fails the build, so a malformed literal
        // never yields an identifier.
        throw "invalid hexadecimal digit in error identifier";
    }
};

// Upper-case 8-4-4-4-12 text.
std::string toString(ErrorId const& id);
std::ostream& operator<<(std::ostream& out, ErrorId const& id);
