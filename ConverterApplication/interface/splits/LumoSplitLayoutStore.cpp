/*
 * Converts between pane entries and the array value kept in the defaults; fetching and storing
 * that value is left to the caller, under the key built here. On reading, splitLayoutEntryFrom
 * parses an element and splitLayoutBounded then clamps its four numbers. An element that fails
 * stays in the result as an empty optional, so index i still means pane i.
 */
#include "LumoSplitLayoutStore.h"

#include <algorithm>

namespace LumoSplitLayoutStore {

namespace {

std::optional<LumoSplitLayoutEntry> splitLayoutEntryFrom(Foundation::Value const& value)
{
    if (value.is<std::string>()) {
        if (auto const frame = LumoRectStrings::rectFromString(value.as<std::string>()))
            return LumoSplitLayoutEntry{*frame, false};
        return std::nullopt;
    }
    if (!value.is<Foundation::Dictionary>())
        return std::nullopt;
    auto const& entry = value.as<Foundation::Dictionary>();
    Foundation::Value const& frameText = Foundation::valueForKey(entry, "frame");
    if (!frameText.is<std::string>())
        return std::nullopt;
    auto const frame = LumoRectStrings::rectFromString(frameText.as<std::string>());
    if (!frame)
        return std::nullopt;
    Foundation::Value const& collapsed = Foundation::valueForKey(entry, "collapsed");
    // Something other than a boolean goes through boolValue(), so a stored number 1 counts as
    // collapsed.
    return LumoSplitLayoutEntry{*frame, collapsed.is<bool>() ? collapsed.as<bool>() : collapsed.boolValue()};
}

// Within [0, limit], and at least the minimum where the limit allows it.
double splitLayoutBounded(double value, double minimum, double limit)
{
    limit = std::max(0.0, limit);
    // std::clamp requires its lower bound not to exceed the upper, so the minimum is cut to the
    // limit first: minimum 180 with limit 100 yields 100 for whatever value. With limit 1024, -400
    // becomes 180.
    return std::clamp(value, std::clamp(minimum, 0.0, limit), limit);
}

} // namespace

std::string keyForLayoutName(std::string const& name)
{
    return KeyPrefix + name;
}

Foundation::Value layoutValue(std::vector<LumoSplitLayoutEntry> const& entries)
{
    Foundation::Array array;
    array.reserve(entries.size());
    for (LumoSplitLayoutEntry const& entry : entries)
        array.push_back(Foundation::Dictionary{{"frame", LumoRectStrings::stringFromRect(entry.frame)},
                                               {"collapsed", entry.collapsed}});
    return array;
}

std::vector<std::optional<LumoSplitLayoutEntry>>
entriesToLoad(Foundation::Value const& stored, LumoSplitViewChildSize splitSize,
              std::vector<LumoSplitViewChildSize> const& minimums)
{
    std::vector<std::optional<LumoSplitLayoutEntry>> entries;
    if (!stored.is<Foundation::Array>())
        return entries;
    auto const& array = stored.as<Foundation::Array>();
    // A third stored entry for two panes is dropped; a single entry leaves the second pane out of
    // the result.
    std::size_t const count = std::min(array.size(), minimums.size());
    entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::optional<LumoSplitLayoutEntry> entry = splitLayoutEntryFrom(array[i]);
        if (entry) {
            LumoLayoutRect& frame = entry->frame;
            // Position and size are bounded separately, so x plus width may still exceed the split
            // view's width.
            frame.x = splitLayoutBounded(frame.x, 0, splitSize.width);
            frame.y = splitLayoutBounded(frame.y, 0, splitSize.height);
            frame.width = splitLayoutBounded(frame.width, minimums[i].width, splitSize.width);
            frame.height = splitLayoutBounded(frame.height, minimums[i].height, splitSize.height);
        }
        entries.push_back(entry);
    }
    return entries;
}

} // namespace LumoSplitLayoutStore
