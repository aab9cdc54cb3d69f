// A decimal integer held in T (unsigned char, unsigned short, unsigned int
// or long long).
//
// Reading follows a wide stream's reading of a signed 64-bit number: white
// space first is skipped, a sign is allowed, and the number ends at the first
// character that cannot continue it; the rest of the text is ignored
// ("12abc" is 12). A number that T cannot hold is refused rather than cut to
// T's width: a tcFps of "286" must not become 30, nor a duration of "-1"
// four thousand million frames.
#pragma once

#include "ZentSDK/XML/DataTypes/GenericDataType.h"

#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

namespace ZENTCORE::GDXML {

template <class T>
class IntegerType : public GenericValueDataType<T> {
    static_assert(std::is_integral_v<T> && sizeof(T) <= sizeof(long long));

public:
    IntegerType() = default;
    // Set to `value`.
    explicit IntegerType(T value) : GenericValueDataType<T>(value, true) {}

    // Decimal digits, a minus sign only for a negative number; an unsigned
    // char is a number from 0 to 255, never a character.
    std::wstring toString() const override
    {
        T const value = this->held(__FILE__, __LINE__);
        if constexpr (std::is_signed_v<T>)
            return std::to_wstring(static_cast<long long>(value));
        else
            return std::to_wstring(static_cast<unsigned long long>(value));
    }

    // The empty text throws "invalid string length", a text without a number
    // after its white space "invalid string", a number outside T's range
    // (a negative one for an unsigned T, one beyond 64 bits) "value exceeds
    // the limit"; each leaves the value as it was.
    void fromString(std::wstring const& text) override
    {
        if (text.empty())
            throw XMLException(__FILE__, __LINE__, "invalid string length");
        std::size_t i = 0;
        while (i < text.size() && isStreamSpace(text[i]))
            ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
            negative = text[i++] == L'-';
        if (i == text.size() || !isDigit(text[i]))
            throw XMLException(__FILE__, __LINE__, "invalid string");

        constexpr unsigned long long limit = std::numeric_limits<unsigned long long>::max();
        unsigned long long magnitude = 0;
        bool tooLarge = false;
        for (; i < text.size() && isDigit(text[i]); ++i) {
            unsigned const digit = static_cast<unsigned>(text[i] - L'0');
            if (magnitude > (limit - digit) / 10)
                tooLarge = true;
            else
                magnitude = magnitude * 10 + digit;
        }

        // Down to -(largest + 1) for a signed T; only 0 for an unsigned one.
        constexpr auto largest = static_cast<unsigned long long>(std::numeric_limits<T>::max());
        bool const belowZero = negative && magnitude != 0;
        bool const fits =
            !tooLarge && (belowZero ? std::is_signed_v<T> && magnitude - 1 <= largest : magnitude <= largest);
        if (!fits)
            throw XMLException(__FILE__, __LINE__, "value exceeds the limit");
        T const value =
            belowZero ? static_cast<T>(-static_cast<long long>(magnitude - 1) - 1) : static_cast<T>(magnitude);
        this->store(value);
    }

    virtual T getValue() const { return this->held(__FILE__, __LINE__); }
    virtual void setValue(T value) { this->store(value); }

private:
    // What a wide stream in the classic locale skips.
    static constexpr bool isStreamSpace(wchar_t c)
    {
        return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
    }
    static constexpr bool isDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
};

} // namespace ZENTCORE::GDXML
