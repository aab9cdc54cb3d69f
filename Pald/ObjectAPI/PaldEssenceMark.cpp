/*
 * Builds a frame mark either from ready values or from the texts of a packet element. In the
 * second case the status word becomes a number, and the key decides whether the hexadecimal value
 * is decoded as UTF-8, as UTF-16 or kept as digits. Decoding runs from digits to bytes, past the
 * length prefix, to validated UTF-8 text, and ends in the label.
 */
#include "ObjectAPI/PaldEssenceMark.h"

#include "ObjectAPI/PaldObjectText.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

char const UTF8MarkKey[] = "060E2B34010101050301020A02000000";
char const UTF16MarkKey[] = "060E2B34010101050301020A02010000";

std::string upper(std::string text)
{
    // The lambda takes unsigned char because std::toupper is undefined for negative values, which
    // a plain char above 0x7F may be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

int statusFromText(std::string const& text)
{
    // The position plus one is the status, so the order is fixed: "Spot" is lowered to "spot",
    // found at index 2 and answered as 3. A new word also needs a higher loop bound.
    static char const* const words[] = {"none", "start", "spot", "over"};
    std::string const word = lower(text);
    for (int i = 0; i < 4; ++i)
        if (word == words[i])
            return i + 1;
    return 0;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}

} // namespace

std::shared_ptr<PaldEssenceMark> PaldEssenceMark::essenceMarkWithLabel(
    std::optional<std::string> label, unsigned long frameCount, int status)
{
    return std::make_shared<PaldEssenceMarkImpl>(std::move(label), frameCount, status);
}

PaldEssenceMarkImpl::PaldEssenceMarkImpl(std::optional<std::string> label, unsigned long frameCount, int status)
    : status_(status), frameCount_(static_cast<int>(frameCount)), label_(std::move(label))
{
}

PaldEssenceMarkImpl::PaldEssenceMarkImpl(std::optional<std::string> const& key,
                                         std::optional<std::string> const& lengthValue,
                                         std::optional<std::string> const& frameCount,
                                         std::optional<std::string> const& status)
{
    if (frameCount)
        frameCount_ = PaldObjectText::intValue(*frameCount);
    if (status)
        status_ = statusFromText(*status);
    if (key && lengthValue)
        parseKey(*key, *lengthValue);
}

std::string PaldEssenceMarkImpl::description() const
{
    std::string const text = label_.value_or("(null)");
    // The first call only measures. For frame 12, label "A" and status 2 it answers 9, so the
    // buffer takes 10 with the terminator, which the resize then drops.
    int const size = std::snprintf(nullptr, 0, "%d: %s (%d)", frameCount_, text.c_str(), status_);
    std::string out(static_cast<std::size_t>(size) + 1, '\0');
    std::snprintf(out.data(), out.size(), "%d: %s (%d)", frameCount_, text.c_str(), status_);
    out.resize(static_cast<std::size_t>(size));
    return out;
}

void PaldEssenceMarkImpl::parseKey(std::string const& key, std::string const& value)
{
    std::string const upperKey = upper(key);
    PaldEssenceMarkEncoding encoding;
    if (upperKey == UTF8MarkKey) {
        encoding = PaldEssenceMarkEncoding::UTF8;
    } else if (upperKey == UTF16MarkKey) {
        encoding = PaldEssenceMarkEncoding::UTF16;
    } else {
        label_ = upperKey + upper(value);
        return;
    }
    std::vector<unsigned char> const data = stringToData(value);
    // A value of fewer than two characters gives no bytes and leaves the label as it was, whereas
    // bytes that fail to decode clear it.
    if (data.empty())
        return;
    std::optional<std::string> const text = stringFromLengthValue(data, encoding);
    // When the constructor gets here, the virtual call still reaches this class's own mapLabel,
    // not an override further down.
    label_ = text ? std::optional<std::string>(mapLabel(*text)) : std::nullopt;
}

std::vector<unsigned char> PaldEssenceMarkImpl::stringToData(std::string const& text)
{
    std::vector<unsigned char> data;
    data.reserve(text.size() / 2);
    // Comparing i + 1 avoids subtracting from an unsigned size of 0. "4G1" gives the single byte
    // 0x40.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        data.push_back(static_cast<unsigned char>((hexDigit(text[i]) << 4) | hexDigit(text[i + 1])));
    return data;
}

std::optional<std::string> PaldEssenceMarkImpl::stringFromLengthValue(std::vector<unsigned char> const& data,
                                                                      PaldEssenceMarkEncoding encoding)
{
    if (data.empty())
        return std::nullopt;
    std::size_t start = 0;
    unsigned char const first = data[0];
    // Below 0x80 the first byte is the whole length. From 0x81 to 0x88 its low bits count the
    // length bytes that follow: 83 00 00 01 41 starts the text at index 4. With any other first
    // byte the text starts at index 0.
    if (first < 0x80)
        start = 1;
    else if ((first & 0x7F) >= 1 && (first & 0x7F) <= 8)
        start = 1 + (first & 0x7F);
    if (start >= data.size())
        return std::nullopt;
    std::string_view const text(reinterpret_cast<char const*>(data.data()) + start, data.size() - start);
    // The check above guarantees that text[0] exists. A leading zero is the high half of a
    // big-endian UTF-16 character such as 00 41.
    if (text[0] == 0)
        encoding = PaldEssenceMarkEncoding::UTF16;
    return encoding == PaldEssenceMarkEncoding::UTF8 ? PaldObjectText::validUTF8(text)
                                                     : PaldObjectText::utf8FromUTF16(text);
}
