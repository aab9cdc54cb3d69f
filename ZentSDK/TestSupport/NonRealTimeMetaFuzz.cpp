#include "NonRealTimeMetaFuzz.h"

#include "ZentSDK/XML/NonRealTimeMetaManager.h"

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

namespace {

// The document written (under `prefix`) of what is read from `text`; none
// when the text is refused or what was read cannot be written.
std::optional<std::string> rewrite(std::string const& text, wchar_t const* prefix)
{
    ZENTCORE::GDXML::NonRealTimeMetaManager manager;
    std::istringstream in(text);
    std::ostringstream out;
    try {
        manager.parse(in);
        manager.serialize(out, prefix);
    } catch (ZENTCORE::SDKException const&) {
        return std::nullopt;
    }
    return out.str();
}

} // namespace

int fuzzNonRealTimeMeta(std::uint8_t const* data, std::size_t size)
{
    std::string const text(reinterpret_cast<char const*>(data), size);
    for (wchar_t const* prefix : {static_cast<wchar_t const*>(nullptr), L"nrt"}) {
        std::optional<std::string> const written = rewrite(text, prefix);
        if (written && rewrite(*written, prefix) != written)
            std::abort();
    }
    return 0;
}
