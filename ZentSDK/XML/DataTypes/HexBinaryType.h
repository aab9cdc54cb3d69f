// N bytes (4, 8, 12 or 16) written as 2N upper-case hexadecimal digits, with
// a set flag.
#pragma once

#include "ZentSDK/XML/DataTypes/GenericDataTypeInterface.h"
#include "ZentSDK/XML/HexCharUtil.h"
#include "ZentSDK/XML/XMLException.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ZENTCORE::GDXML {

template <std::size_t N>
class HexBinaryType : public GenericDataTypeInterface {
public:
    HexBinaryType() = default;

    std::wstring toString() const override
    {
        checkSet(__FILE__, __LINE__);
        return hexText(bytes_.data(), N);
    }

    // Digit pairs of either case fill the bytes from the first; an odd count
    // reads as if a "0" followed ("1a2" is 1A 20), bytes beyond the text
    // become zero, and characters after the first 2N are not looked at. The
    // empty text throws "hexBinary, invalid string"; a pair that is not two
    // hexadecimal digits throws "hexBinary, invalid character", when the
    // bytes before it have already been replaced and the set flag is as it
    // was (setters of elements parse into a copy).
    void fromString(std::wstring const& text) override
    {
        if (text.empty())
            throw XMLException(__FILE__, __LINE__, "hexBinary, invalid string");
        std::wstring const digits = text.size() % 2 == 0 ? text : text + L'0';
        std::size_t const count = std::min(N, digits.size() / 2);
        for (std::size_t i = 0; i < count; ++i) {
            wchar_t const high = digits[2 * i];
            wchar_t const low = digits[2 * i + 1];
            if (!isxdigit_private(high) || !isxdigit_private(low))
                throw XMLException(__FILE__, __LINE__, "hexBinary, invalid character");
            bytes_[i] = static_cast<unsigned char>(hexwc2uint(high) * 16 + hexwc2uint(low));
        }
        std::fill(bytes_.begin() + static_cast<std::ptrdiff_t>(count), bytes_.end(), 0);
        isSet_ = true;
    }

    bool isEmpty() const override { return !isSet_; }
    void clear() override
    {
        bytes_.fill(0);
        isSet_ = false;
    }

    virtual std::vector<unsigned char> getAsVector() const
    {
        checkSet(__FILE__, __LINE__);
        return {bytes_.begin(), bytes_.end()};
    }
    // The first min(size, N) bytes, the rest zero; an empty vector throws
    // "invalid value".
    virtual void setFromVector(std::vector<unsigned char> const& bytes)
    {
        if (bytes.empty())
            throw XMLException(__FILE__, __LINE__, "invalid value");
        std::size_t const count = std::min(N, bytes.size());
        std::copy_n(bytes.begin(), count, bytes_.begin());
        std::fill(bytes_.begin() + static_cast<std::ptrdiff_t>(count), bytes_.end(), 0);
        isSet_ = true;
    }
    // The N bytes.
    virtual unsigned char const* getValue() const
    {
        checkSet(__FILE__, __LINE__);
        return bytes_.data();
    }
    // Copies N bytes; a null pointer throws "invalid pointer".
    virtual void setValue(unsigned char const* bytes)
    {
        if (bytes == nullptr)
            throw XMLException(__FILE__, __LINE__, "invalid pointer");
        std::copy_n(bytes, N, bytes_.begin());
        isSet_ = true;
    }
    virtual std::size_t getSize() const { return N; }

private:
    void checkSet(char const* file, std::uint32_t line) const
    {
        if (!isSet_)
            throw XMLException(file, line, "value is not set");
    }

    std::array<unsigned char, N> bytes_{};
    bool isSet_ = false;
};

} // namespace ZENTCORE::GDXML
