// A strings table in its text form, as a translator may leave it: every
// answer is a table whose keys and texts are no longer than the input, or a
// refusal that says on which of the input's lines it stopped.
#include "Foundation/Bundle.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    std::string error;
    std::optional<Foundation::Bundle::StringsTable> const table = Foundation::Bundle::stringsFromText(text, &error);
    if (!table) {
        std::size_t const lines = std::size_t(std::count(text.begin(), text.end(), '\n')) + 1;
        if (!error.starts_with("line ") || std::stoul(error.substr(5)) > lines)
            std::abort();
        return 0;
    }
    for (auto const& [key, value] : *table)
        if (key.size() > size || value.size() > size)
            std::abort();
    return 0;
}
