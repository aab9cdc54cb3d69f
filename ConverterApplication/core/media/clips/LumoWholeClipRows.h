// Stepping through a list of in/out points (subclip rows) by whole clip:
// finding a clip's whole-clip row and moving the selection to the
// neighbouring whole clip. The subclip pane's commands and the
// application's previous/next-clip keys share them. Main thread only.
#pragma once

#include "Platform/AppKit/ArrayController.h"

#include <memory>

class LumoSubclip;
class LumoMediaObjectProtocol;

namespace LumoWholeClipRows {

using Rows = AppKit::ArrayController<std::shared_ptr<LumoSubclip>>;

// The first whole-clip row of that clip, or null.
std::shared_ptr<LumoSubclip> wholeClipForClip(Rows const& rows, LumoMediaObjectProtocol const* clip);
// Direction -1 or +1: from the whole clip of the first selected row to the
// neighbouring whole clip, kept at the first and the last; without a
// selection the last row (backwards) or the first.
void selectPrevNextWholeClip(Rows& rows, int direction);

} // namespace LumoWholeClipRows
