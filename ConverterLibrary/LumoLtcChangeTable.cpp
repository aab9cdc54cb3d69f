/*
 * Walks the change elements of a metadata document and packs the attributes of each into a
 * dictionary, keeping document order. Frame counts go through a number reader that cannot fail, so
 * a missing or unreadable count becomes 0 instead of dropping the entry.
 */
#include "ConverterLibrary/LumoLtcChangeTable.h"

#include <cctype>
#include <cstdint>
#include <limits>

namespace LumoLtcChangeTable {

namespace {

// The integer a number text starts with, held at the limits when it goes
// beyond them.
std::int64_t integerOfText(std::string const& text)
{
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    std::uint64_t const limit = negative ? std::uint64_t{1} << 63 : std::numeric_limits<std::int64_t>::max();
    std::uint64_t value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        auto const digit = static_cast<std::uint64_t>(text[at] - '0');
        // The test comes before the multiplication, so the product cannot overflow. With the limit
        // 9223372036854775807, 922337203685477580 followed by a 7 still fits, while an 8 pins the
        // value to the limit, where further digits leave it.
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }
    // 2^63 has no positive int64_t form, so the lowest value is returned directly instead of by
    // negation.
    if (negative)
        return value == limit ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(value);
    return static_cast<std::int64_t>(value);
}

} // namespace

Foundation::Array ltcChangeTableFromXML(Foundation::XMLDocument const& document)
{
    Foundation::Array table;
    for (auto const& node : document.nodesForXPath("NonRealTimeMeta/LtcChangeTable/LtcChange")) {
        if (!node)
            continue;
        Foundation::Dictionary entry;
        entry["frameCount"] = Foundation::Value(integerOfText(node->attribute("frameCount").value_or("")));
        if (std::optional<std::string> const value = node->attribute("value")) {
            entry["value"] = Foundation::Value(*value);
            if (std::optional<std::string> const status = node->attribute("status"))
                entry["status"] = Foundation::Value(*status);
        }
        table.emplace_back(std::move(entry));
    }
    return table;
}

} // namespace LumoLtcChangeTable
