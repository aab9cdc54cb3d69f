// A split view's layout kept in the user defaults (a defaults file is
// outside input). The input as a rectangle text reads as four finite
// numbers that are written again as a text reading back the same, or is
// refused; the input as a property list, and as the entries of a layout
// array, gives for every pane a frame inside the split view and at or
// above the pane's minimum where there is room, or leaves the pane alone.
#include "ConverterApplication/interface/splits/LumoRectStrings.h"
#include "ConverterApplication/interface/splits/LumoSplitLayoutStore.h"
#include "Foundation/PropertyList.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void splitLayoutsCheck(Foundation::Value const& stored)
{
    struct Bounds {
        LumoSplitViewChildSize size;
        std::vector<LumoSplitViewChildSize> minimums;
    };
    Bounds const bounds[] = {
        {{1024, 600}, {{180, 0}, {300, 0}}},
        {{100, 40}, {{180, 50}, {0, 0}}},
        {{0, 0}, {{0, 0}, {10, 10}, {0, 0}}},
    };
    for (Bounds const& b : bounds) {
        auto const entries = LumoSplitLayoutStore::entriesToLoad(stored, b.size, b.minimums);
        if (entries.size() > b.minimums.size())
            std::abort();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (!entries[i])
                continue;
            LumoLayoutRect const& frame = entries[i]->frame;
            for (double const v : {frame.x, frame.y, frame.width, frame.height})
                if (!std::isfinite(v) || v < 0)
                    std::abort();
            if (frame.x > b.size.width || frame.width > b.size.width || frame.y > b.size.height ||
                frame.height > b.size.height)
                std::abort();
            if (b.minimums[i].width <= b.size.width && frame.width < b.minimums[i].width)
                std::abort();
            if (b.minimums[i].height <= b.size.height && frame.height < b.minimums[i].height)
                std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string const text(reinterpret_cast<char const*>(data), size);
    if (std::optional<LumoLayoutRect> const rect = LumoRectStrings::rectFromString(text)) {
        for (double const v : {rect->x, rect->y, rect->width, rect->height})
            if (!std::isfinite(v))
                std::abort();
        if (LumoRectStrings::rectFromString(LumoRectStrings::stringFromRect(*rect)) != rect)
            std::abort();
    }
    splitLayoutsCheck(Foundation::Array{text, Foundation::Dictionary{{"frame", text}, {"collapsed", text}}});
    if (std::optional<Foundation::Value> const stored = Foundation::PropertyList::fromData({data, size}))
        splitLayoutsCheck(*stored);
    return 0;
}
