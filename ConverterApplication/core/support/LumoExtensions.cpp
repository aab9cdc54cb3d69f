#include "ConverterApplication/core/support/LumoExtensions.h"

#include <cmath>
#include <limits>
#include <string_view>
#include <zlib.h>

int LumoExtensions::compareIdentifiers(Foundation::Dictionary const& a, Foundation::Dictionary const& b)
{
    Foundation::Value const& left = Foundation::valueForKey(a, "index");
    Foundation::Value const& right = Foundation::valueForKey(b, "index");
    if (left.is<std::string>() && right.is<std::string>())
        return left.as<std::string>() < right.as<std::string>() ? -1 : left.as<std::string>() > right.as<std::string>();
    double const x = left.realValue(), y = right.realValue();
    return x < y ? -1 : x > y ? 1 : 0;
}

namespace {

// The text cut into its characters: a UTF-8 lead byte and what continues it.
std::vector<std::string_view> likePatternCharacters(std::string const& text)
{
    std::vector<std::string_view> characters;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = start + 1;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            ++end;
        characters.emplace_back(text.data() + start, end - start);
        start = end;
    }
    return characters;
}

} // namespace

bool LumoExtensions::matchesLikePattern(std::string const& text, std::string const& pattern)
{
    std::vector<std::string_view> const t = likePatternCharacters(text), p = likePatternCharacters(pattern);
    // The last "*" met and where in the text its run ends so far: a mismatch
    // lets that run take one more character.
    std::size_t i = 0, j = 0, star = std::string::npos, resume = 0;
    while (i < t.size()) {
        if (j < p.size() && (p[j] == "?" || p[j] == t[i])) {
            ++i, ++j;
        } else if (j < p.size() && p[j] == "*") {
            star = j++;
            resume = i;
        } else if (star != std::string::npos) {
            j = star + 1;
            i = ++resume;
        } else {
            return false;
        }
    }
    while (j < p.size() && p[j] == "*")
        ++j;
    return j == p.size();
}

void LumoOfflineSourcesControllerExtensions::setEnabledKey(Foundation::Dictionary& dictionary, Foundation::Value value)
{
    if (value.isNull())
        dictionary.erase("enabled");
    else
        dictionary["enabled"] = std::move(value);
}

std::optional<Foundation::Data> LumoCompression::compress(Foundation::Data const& data)
{
    // What the callers sized the buffer to; compressBound is never more.
    uLong const length = static_cast<uLong>(data.size());
    uLongf capacity = std::max<uLongf>(
        static_cast<uLongf>(std::ceil(static_cast<double>(length) * 1.1 + 12)), compressBound(length));
    std::vector<std::uint8_t> out(capacity);
    if (compress2(out.data(), &capacity, data.data(), length, 9) != Z_OK)
        return std::nullopt;
    out.resize(capacity);
    return Foundation::Data(std::move(out));
}

std::optional<Foundation::Data> LumoCompression::decompress(Foundation::Data const& data, std::uint64_t expectedLength)
{
    // Deflate expands a block at most 1032 times (258 bytes from each pair
    // of bits at best); a promise beyond that is no block of this size.
    constexpr std::uint64_t largestRatio = 1032;
    if (data.empty() || expectedLength / largestRatio > data.size() ||
        expectedLength > std::numeric_limits<uLongf>::max())
        return std::nullopt;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(expectedLength), 0);
    uLongf produced = static_cast<uLongf>(expectedLength);
    if (uncompress(out.data(), &produced, data.data(), static_cast<uLong>(data.size())) != Z_OK ||
        produced != expectedLength)
        return std::nullopt;
    return Foundation::Data(std::move(out));
}
