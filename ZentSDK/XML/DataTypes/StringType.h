// Free text: any text, the empty text included.
//
// The text is held as UTF-8 (a byte a character for the ASCII most values
// are), not as the wide text the interface gives: a disc's documents may
// carry hundreds of values of a mebibyte each, and four bytes a character
// made the model several times the documents. A text that UTF-8 cannot
// hold as it is (a lone surrogate or a value past U+10FFFF, which only a
// caller, never a document, can give) is held wide, so every text reads
// back exactly as it was set.
#pragma once

#include "ZentSDK/SDKCommon/UnicodeCodec.h"
#include "ZentSDK/XML/DataTypes/GenericDataTypeInterface.h"
#include "ZentSDK/XML/XMLException.h"

#include <algorithm>
#include <string>
#include <variant>

namespace ZENTCORE::GDXML {

namespace compactText {

// The UTF-8 form of `text`, or false when a character is no scalar value.
inline bool toUtf8(std::wstring const& text, std::string& out)
{
    out.clear();
    std::size_t ascii = 0;
    while (ascii < text.size() && static_cast<char32_t>(text[ascii]) < 0x80)
        ++ascii;
    out.reserve(ascii == text.size() ? text.size() : text.size() + (text.size() - ascii) * 3);
    out.assign(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(ascii));
    for (std::size_t at = ascii; at < text.size(); ++at) {
        auto const point = static_cast<char32_t>(text[at]);
        if (!util::unicode::isScalarValue(point))
            return false;
        util::unicode::appendUtf8(out, point);
    }
    out.shrink_to_fit();
    return true;
}

// The wide form of UTF-8 that toUtf8 made (so never malformed).
inline std::wstring toWide(std::string const& text)
{
    std::size_t ascii = 0;
    while (ascii < text.size() && static_cast<unsigned char>(text[ascii]) < 0x80)
        ++ascii;
    if (ascii == text.size())
        return std::wstring(text.begin(), text.end());
    // A character for each byte at most.
    std::wstring out(text.size(), L'\0');
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(ascii), out.begin());
    wchar_t* put = out.data() + ascii;
    char const* at = text.data() + ascii;
    char const* const end = text.data() + text.size();
    while (at != end)
        *put++ = static_cast<wchar_t>(util::unicode::decodeUtf8(at, end));
    out.resize(static_cast<std::size_t>(put - out.data()));
    return out;
}

} // namespace compactText

class StringType : public GenericDataTypeInterface {
public:
    StringType() = default;

    std::wstring toString() const override
    {
        if (!isSet_)
            throw XMLException(__FILE__, __LINE__, "value is not set");
        if (auto const* wide = std::get_if<std::wstring>(&value_))
            return *wide;
        return compactText::toWide(std::get<std::string>(value_));
    }
    void fromString(std::wstring const& text) override
    {
        std::string utf8;
        if (compactText::toUtf8(text, utf8))
            value_ = std::move(utf8);
        else
            value_ = text;
        isSet_ = true;
    }
    bool isEmpty() const override { return !isSet_; }
    // The text goes with the flag.
    void clear() override
    {
        value_ = std::string();
        isSet_ = false;
    }

private:
    std::variant<std::string, std::wstring> value_;
    bool isSet_ = false;
};

} // namespace ZENTCORE::GDXML
