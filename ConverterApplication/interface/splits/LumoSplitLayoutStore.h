// The layout a split view keeps in the user defaults under
// "LumoSplitViewLayout" followed by its name: an array with one entry per
// pane, in order, each a dictionary of "frame" (a rectangle text) and
// "collapsed" (a boolean); an entry that is a plain string is the frame
// alone. A defaults file is outside input: what is read back is checked
// and bounded here before any pane gets it.
#pragma once

#include "ConverterApplication/interface/LumoSplitViewChildConstraints.h"
#include "ConverterApplication/interface/splits/LumoRectStrings.h"
#include "Foundation/Value.h"

#include <optional>
#include <string>
#include <vector>

struct LumoSplitLayoutEntry {
    LumoLayoutRect frame;
    bool collapsed = false;
    friend bool operator==(LumoSplitLayoutEntry const&, LumoSplitLayoutEntry const&) = default;
};

namespace LumoSplitLayoutStore {

inline constexpr char KeyPrefix[] = "LumoSplitViewLayout";

std::string keyForLayoutName(std::string const& name);

Foundation::Value layoutValue(std::vector<LumoSplitLayoutEntry> const& entries);

// The entries for the first panes: as many as both the stored array and
// the panes have (none when the value is not an array). An entry that does
// not read (not a dictionary or a string, no frame, a frame text that does
// not parse) is none, and that pane is left as it is. Each frame read is
// held inside the split view's size and, where the split view has room for
// it, at or above the pane's minimum; minimums has one size per pane.
std::vector<std::optional<LumoSplitLayoutEntry>>
entriesToLoad(Foundation::Value const& stored, LumoSplitViewChildSize splitSize,
              std::vector<LumoSplitViewChildSize> const& minimums);

} // namespace LumoSplitLayoutStore
