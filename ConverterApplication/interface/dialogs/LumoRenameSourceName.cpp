#include "LumoRenameSourceName.h"

#include <cstdint>

namespace LumoRenameSourceName {

LumoRenameSourceValidation validate(std::optional<std::string> value)
{
    LumoRenameSourceValidation result;
    if (!value) {
        result.value = std::move(value);
        return result;
    }
    std::string name = std::move(*value);
    while (!name.empty() && name.front() == '.') {
        name.erase(name.begin());
        ++result.caretResets;
    }
    // Counted in UTF-16 units, as the name field counts: a character of four
    // UTF-8 bytes is two units and is kept whole or not at all.
    std::size_t units = 0;
    std::size_t at = 0;
    while (at < name.size()) {
        auto const lead = static_cast<std::uint8_t>(name[at]);
        std::size_t const bytes = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        std::size_t const width = bytes == 4 ? 2 : 1;
        if (units + width > 255)
            break;
        units += width;
        at += bytes;
    }
    if (at < name.size())
        name.resize(at);
    result.value = std::move(name);
    return result;
}

bool isRefused(std::string const& name)
{
    return name.find('/') != std::string::npos || name.find('\0') != std::string::npos;
}

} // namespace LumoRenameSourceName
