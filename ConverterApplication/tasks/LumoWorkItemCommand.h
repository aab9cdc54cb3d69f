// Running one work item from skiffa-core: on its source's worker, the main
// run loop driven until the item has finished, Ctrl-C cancelling it.
#pragma once

#include <memory>

class LumoWorkItem;
class MXFSource;

namespace LumoWorkItemCommand {

// Schedules the item (at high priority when asked), waits for it and stops
// the worker. Answers whether Ctrl-C cancelled it.
bool runUntilFinished(MXFSource& source, std::shared_ptr<LumoWorkItem> const& item, bool highPriority);

} // namespace LumoWorkItemCommand
