// The interface's controllers registered with the delegate's factories: the
// set-up and rename-source dialogs, the task manager and the metadata panes. Call once, before the launch.
#pragma once

namespace LumoControllerRegistry {

void registerInterfaceControllers();

} // namespace LumoControllerRegistry
