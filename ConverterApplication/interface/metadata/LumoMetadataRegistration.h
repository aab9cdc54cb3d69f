// The delegate's metadata controller, made from what the delegate holds.
#pragma once

#include <memory>

class LumoAppDelegate;
class LumoMetadataControlling;

std::unique_ptr<LumoMetadataControlling> makeLumoMetadataController(LumoAppDelegate& appDelegate);
