// The interface's controllers registered with the delegate's factories: the
// set-up and rename-source dialogs. Call once, before the launch.
#pragma once

namespace LumoControllerRegistry {

void registerInterfaceControllers();

} // namespace LumoControllerRegistry
