/*
 * Prepares a clip's essence marks for display and converts single marks to and from catalogue
 * rows. The filter works on a sorted copy of the list, which shares the mark objects with the
 * caller. The two conversions use the same three keys, so they must be changed together.
 */
#include "ConverterApplication/core/store/catalogue/LumoEssenceMarkRows.h"

#include "Foundation/PathStrings.h"

#include <algorithm>
#include <string>
#include <string_view>

using Foundation::Value;

namespace {

bool labelStartsWithIgnoringCase(std::optional<std::string> const& text, std::string_view prefix)
{
    return text && text->size() >= prefix.size() &&
           PathStrings::equalIgnoringASCIICase(std::string_view(*text).substr(0, prefix.size()), prefix);
}

} // namespace

namespace LumoEssenceMarkUtilities {

// Only an empty input gives no list; when all marks are null or filtered out, the result is an
// empty list.
std::optional<PaldEssenceMarks> filterForDisplayableEssenceMarks(PaldEssenceMarks const& marks)
{
    if (marks.empty())
        return std::nullopt;
    PaldEssenceMarks sorted;
    for (std::shared_ptr<PaldEssenceMark> const& mark : marks) {
        if (mark)
            sorted.push_back(mark);
    }
    // Null marks are gone by now, as the comparison reads through the pointers. The stable sort
    // keeps marks on one frame in their input order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](auto const& a, auto const& b) { return a->frameCount() < b->frameCount(); });
    // The camera's own mark of the recording's start, when it leads.
    PaldEssenceMark const* const first = marks.front().get();
    // The test looks at the input's first mark, the erase at the sorted list's: frame 0 and the
    // stable sort put that same mark in front.
    std::optional<std::string> const firstLabel = first != nullptr ? first->label() : std::nullopt;
    if (!sorted.empty() && firstLabel && PathStrings::equalIgnoringASCIICase(*firstLabel, "_RecStart") &&
        first->frameCount() == 0 && first->status() == kStatusSpot)
        sorted.erase(sorted.begin());
    // Removed at any frame and in any case: "_cliptransit2" goes too.
    std::erase_if(sorted, [](auto const& mark) { return labelStartsWithIgnoringCase(mark->label(), "_ClipTransit"); });
    return sorted;
}

} // namespace LumoEssenceMarkUtilities

namespace PaldEssenceMarkDatabaseAdaptor {

// A missing label is written as "", and fromDatabaseForm reads it back as an empty label, not a
// missing one.
Foundation::Dictionary databaseForm(PaldEssenceMark const& mark)
{
    return {
        {"FRAMECOUNT", Value(static_cast<std::int64_t>(mark.frameCount()))},
        {"STATUS", Value(mark.status())},
        {"LABEL", Value(mark.label().value_or(""))},
    };
}

std::shared_ptr<PaldEssenceMark> fromDatabaseForm(Foundation::Dictionary const& row)
{
    Value const& label = Foundation::valueForKey(row, "LABEL");
    return PaldEssenceMark::essenceMarkWithLabel(
        label.is<std::string>() ? std::optional<std::string>(label.as<std::string>()) : std::nullopt,
        static_cast<unsigned long>(Foundation::valueForKey(row, "FRAMECOUNT").integerValue()),
        static_cast<int>(Foundation::valueForKey(row, "STATUS").integerValue()));
}

} // namespace PaldEssenceMarkDatabaseAdaptor
