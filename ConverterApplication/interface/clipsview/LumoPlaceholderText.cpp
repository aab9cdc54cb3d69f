#include "LumoPlaceholderText.h"

#include "ConverterApplication/core/support/LumoLocalized.h"

namespace LumoPlaceholderText {

LumoPlaceholderContent content(LumoPlaceholderFacts const& facts)
{
    if (facts.loading) {
        std::string text = lumoLocalized("<not localized - Loading Clips%C>");
        if (std::size_t const at = text.find("%C"); at != std::string::npos)
            text.replace(at, 2, "\u2026");
        return {text, false};
    }
    if (!facts.hasArrangedSources)
        return {lumoLocalized("<not localized - Use the Add button or insert media into a connected Ombra device>"),
                false};
    // A search of every source that finds nothing leaves none selected: it
    // says that nothing matched, not that no source is chosen.
    if (!facts.hasArrangedFiles && !facts.searchString.empty())
        return {lumoLocalized("<not localized - No clips match search string '%@'>", facts.searchString), false};
    if (!facts.hasSelectedSource)
        return {lumoLocalized("<not localized - No source selected>"), false};
    if (!facts.selectedSourceHasFiles)
        return {lumoLocalized("<not localized - No clips>"), false};
    if (!facts.hasArrangedFiles)
        return {lumoLocalized("<not localized - No clips match status filter>"), true};
    return {};
}

} // namespace LumoPlaceholderText
