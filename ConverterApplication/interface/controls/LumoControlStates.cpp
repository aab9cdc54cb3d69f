/*
 * Keeps the status filter and the display mode in defaults_ and maps key codes to clip statuses.
 * The setters write to defaults_ and return updateState(), which reads the result back, so the
 * caller gets what is stored. The filter has a show-all flag beside its four segment flags, and
 * setSelected makes it agree with them after each change.
 */
#include "ConverterApplication/interface/controls/LumoControlStates.h"

#include "Platform/AppKit/KeyCodes.h"

namespace {

constexpr char StatusFilterShowAllKey[] = "FilterStatusShowAllClips";
// The segment number is the index here and in the image names below, so both must keep the same
// order.
constexpr char const* StatusFilterSegmentKeys[] = {"FilterStatusGoodShots", "FilterStatusKeepShots",
                                                   "FilterStatusNoneShots", "FilterStatusNotGoodShots"};
constexpr char const* StatusFilterImageNames[] = {"OKTemplate", "KEEPTemplate", "NoStatus3Template", "NGTemplate"};

constexpr char DisplayModeKey[] = "FileDisplayMode";
constexpr char const* DisplayModeValues[] = {"Image", "List"};
constexpr char const* DisplayModeImageNames[] = {"NSIconViewTemplate", "NSListViewTemplate"};

struct StatusKeyRow {
    std::uint16_t keyCode;
    char const* status; // null: no status
};
constexpr StatusKeyRow StatusKeyRows[] = {
    {AppKit::KeyCodeG, "OK"},
    {AppKit::KeyCodeK, "KEEP"},
    {AppKit::KeyCodeN, "NG"},
    {AppKit::KeyCodeDelete, nullptr},
    {AppKit::KeyCodeForwardDelete, nullptr},
};

} // namespace

char const* LumoStatusFilterState::segmentKey(int segment)
{
    if (segment < 0 || segment >= SegmentCount)
        return nullptr;
    return StatusFilterSegmentKeys[segment];
}

std::span<char const* const> LumoStatusFilterState::segmentImageNames()
{
    return StatusFilterImageNames;
}

LumoStatusFilterState::Segments LumoStatusFilterState::updateState() const
{
    Segments segments{};
    bool const all = defaults_.boolForKey(StatusFilterShowAllKey);
    for (int i = 0; i < SegmentCount; ++i)
        segments[static_cast<std::size_t>(i)] = all || defaults_.boolForKey(StatusFilterSegmentKeys[i]);
    return segments;
}

void LumoStatusFilterState::write(char const* key, bool value)
{
    // Stored even where it equals the registered default, so that the file
    // says which statuses are shown; an unchanged value tells nobody.
    defaults_.setObject(Foundation::Value(value), key);
}

LumoStatusFilterState::Segments LumoStatusFilterState::setSelected(bool on, int segment)
{
    // While show-all is on, the four keys may hold anything. They are set to true first, so that
    // switching segment 2 off leaves 0, 1 and 3 on.
    if (!on && defaults_.boolForKey(StatusFilterShowAllKey))
        for (char const* key : StatusFilterSegmentKeys)
            write(key, true);
    // A segment out of range has no key and stores nothing here, but show-all is still brought up
    // to date.
    if (char const* key = segmentKey(segment))
        write(key, on);
    bool every = true;
    for (char const* key : StatusFilterSegmentKeys)
        every = every && defaults_.boolForKey(key);
    if (every != defaults_.boolForKey(StatusFilterShowAllKey))
        defaults_.setObject(Foundation::Value(every), StatusFilterShowAllKey);
    return updateState();
}

std::span<char const* const> LumoDisplayModeState::segmentImageNames()
{
    return DisplayModeImageNames;
}

int LumoDisplayModeState::updateState() const
{
    // A missing or unknown value counts as "Image", segment 0.
    return defaults_.stringForKey(DisplayModeKey) == std::optional<std::string>("List") ? 1 : 0;
}

int LumoDisplayModeState::setSelectedSegment(int segment)
{
    if (segment == 0 || segment == 1)
        defaults_.setObject(Foundation::Value(std::string(DisplayModeValues[segment])), DisplayModeKey);
    return updateState();
}

// Two kinds of nothing: no Effect means the key is not a status key, while an Effect without a
// status comes from the two delete keys.
std::optional<LumoStatusKeys::Effect> LumoStatusKeys::effectOfKeyCode(std::uint16_t keyCode)
{
    for (StatusKeyRow const& row : StatusKeyRows)
        if (row.keyCode == keyCode)
            return Effect{row.status ? std::optional<std::string>(row.status) : std::nullopt};
    return std::nullopt;
}
