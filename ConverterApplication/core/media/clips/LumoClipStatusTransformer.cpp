/*
 * Matches clip status texts against one small table of code, display text and rank. The lookups
 * share a case-blind search that gives a row or null, and each caller supplies its own answer for
 * null.
 */
#include "ConverterApplication/core/media/clips/LumoClipStatusTransformer.h"

#include <strings.h>

namespace {

struct Status {
    char const* code;
    char const* display;
    int order;
};
constexpr Status Statuses[] = {{"OK", "Good (OK)", 2}, {"KEEP", "Keep (KEEP)", 1}, {"NG", "Not Good (NG)", -10}};
// Lies between KEEP's 1 and NG's -10, so clips without a known status rank below kept ones and
// above NG ones.
constexpr int NoStatusOrder = -1;

Status const* find(std::optional<std::string> const& text, bool byDisplay)
{
    if (!text.has_value())
        return nullptr;
    for (Status const& status : Statuses)
        if (::strcasecmp(text->c_str(), byDisplay ? status.display : status.code) == 0)
            return &status;
    return nullptr;
}

} // namespace

std::vector<std::string> LumoClipStatusTransformer::clipStatusDisplayValues()
{
    // The order relies on the table's rows. The base's noStatusValue can be dereferenced because
    // it holds a text; the list view's holds none.
    return {Statuses[0].display, Statuses[1].display, *LumoClipStatusTransformer::noStatusValue(),
            Statuses[2].display};
}

int LumoClipStatusTransformer::displayOrderForStatus(std::optional<std::string> const& status)
{
    Status const* const found = find(status, false);
    return found != nullptr ? found->order : NoStatusOrder;
}

std::optional<std::string> LumoClipStatusTransformer::reverseTransformedValue(std::optional<std::string> const& text)
{
    Status const* const found = find(text, true);
    return found != nullptr ? std::optional<std::string>(found->code) : std::nullopt;
}

std::optional<std::string> LumoClipStatusTransformer::displayValue(std::optional<std::string> const& status,
                                                                   std::optional<std::string> const& noStatus)
{
    Status const* const found = find(status, false);
    return found != nullptr ? std::optional<std::string>(found->display) : noStatus;
}
