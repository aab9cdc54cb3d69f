/*
 * Pads bytes with zeros and makes conditional changes to dictionary entries, in place on the
 * caller's dictionary.
 */
#include "Foundation/Extensions.h"

#include <algorithm>
#include <vector>

namespace Foundation {

Data LumoDataConstruction::dataPaddedTo(Data const& data, std::size_t length)
{
    // The larger of the two lengths, so longer bytes are never cut: 3 bytes padded to 5 gain two
    // zeros, 5 padded to 3 stay 5.
    std::vector<std::uint8_t> bytes(std::max(length, data.size()), 0);
    std::copy(data.begin(), data.end(), bytes.begin());
    return Data(std::move(bytes));
}

void LumoDictionaryExtensions::setObjectIfNotSet(Dictionary& dictionary, std::string const& key, Value value)
{
    auto const found = dictionary.find(key);
    // A key that holds a null counts as unset, and its null is replaced.
    if (found == dictionary.end() || found->second.isNull())
        dictionary[key] = std::move(value);
}

bool LumoDictionaryExtensions::setObjectIfChanged(Dictionary& dictionary, std::string const& key, Value value)
{
    auto const found = dictionary.find(key);
    if (value.isNull()) {
        // Removing a key that is not there changes nothing.
        if (found == dictionary.end())
            return false;
        dictionary.erase(found);
        return true;
    }
    if (found != dictionary.end() && found->second == value)
        return false;
    dictionary[key] = std::move(value);
    return true;
}

void LumoDictionaryExtensions::setObjectIfNotNil(Dictionary& dictionary, std::string const& key, Value value)
{
    if (!value.isNull())
        dictionary[key] = std::move(value);
}

} // namespace Foundation
