// Numbering a metadata field across clips: a value ending in a number
// ("Interview 07") is given to the first clip and counted up for the next
// ones; a single clip gets the next number. The count works on the digits
// themselves, so a run of any length goes on without overflowing; the new
// numbers are written in ASCII digits after the unchanged prefix.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class LumoAppDelegateServices;
class LumoDisplayMetadata;

class LumoAutoIncrementor {
public:
    // The objects whose value is set, in order; the caller keeps them alive.
    explicit LumoAutoIncrementor(std::vector<LumoDisplayMetadata*> objects) : objects_(std::move(objects)) {}

    // Sets the numbered values along the key path, each between a will- and
    // a did-change of the key path so that bound views refresh.
    void autoIncrementValue(std::optional<std::string> const& value, std::string const& keyPath);

    // The values for `count` objects: the prefix and the suffix's number
    // (and the next ones), or the next number alone for one object; a
    // suffix with leading zeros is padded to their count plus one digits.
    static std::vector<std::string> numberedValues(std::optional<std::string> const& value, std::size_t count);

private:
    std::vector<LumoDisplayMetadata*> objects_;
};
