// A decimal integer held in T (unsigned char, unsigned short, unsigned int
// or long long).
//
// Its text is a whole decimal number and nothing else: decimal digits, with
// a minus sign before them for a negative number. A document from a medium
// is read as it says or refused: white space around the digits, a plus
// sign, an exponent or trailing letters ("1e9", " 5", "5x") would each be
// read as another number than the one written, and a number that T cannot
// hold is refused rather than cut to T's width (a tcFps of "286" must not
// become 30, nor a duration of "-1" four thousand million frames).
#pragma once

#include "ZentSDK/XML/DataTypes/GenericDataType.h"

#include <cstddef>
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

    // The empty text throws "invalid string length"; a text that is not a
    // minus sign (or nothing) followed by decimal digits only "invalid
    // string"; a number outside T's range (a negative one for an unsigned
    // T, one beyond 64 bits) "value exceeds the limit". Each leaves the
    // value as it was.
    void fromString(std::wstring const& text) override
    {
        if (text.empty())
            throw XMLException(__FILE__, __LINE__, "invalid string length");
        bool const negative = text[0] == L'-';
        std::size_t const first = negative ? 1 : 0;
        if (first == text.size())
            throw XMLException(__FILE__, __LINE__, "invalid string");

        constexpr unsigned long long limit = std::numeric_limits<unsigned long long>::max();
        unsigned long long magnitude = 0;
        bool tooLarge = false;
        for (std::size_t i = first; i < text.size(); ++i) {
            if (!isDigit(text[i]))
                throw XMLException(__FILE__, __LINE__, "invalid string");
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
    static constexpr bool isDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
};

} // namespace ZENTCORE::GDXML
