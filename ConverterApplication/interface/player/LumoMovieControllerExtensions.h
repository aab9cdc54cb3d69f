// What the in/out point and essence-mark lists do for the controller.
#pragma once

#include "Platform/AppKit/ArrayController.h"

#include <memory>

class LumoMediaObjectProtocol;

namespace LumoMovieControllerExtensions {

// Selects, alone, the first arranged entry that stands for the whole of the
// clip; nothing when there is none.
template <class Entry>
void selectWholeClip(AppKit::ArrayController<std::shared_ptr<Entry>>& list, LumoMediaObjectProtocol const* clip)
{
    if (clip == nullptr)
        return;
    for (std::shared_ptr<Entry> const& entry : list.arrangedObjects())
        if (entry && entry->wholeClipAsBool() && entry->clip().get() == clip) {
            list.setSelectedObjects({entry});
            return;
        }
}

} // namespace LumoMovieControllerExtensions
