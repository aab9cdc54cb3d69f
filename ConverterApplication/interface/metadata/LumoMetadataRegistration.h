// The delegate's metadata controller, made from what the delegate holds and
// placed beside the preview of its browser window; none while there is no
// browser window.
#pragma once

#include <memory>

class LumoAppDelegate;
class LumoMetadataControlling;

std::unique_ptr<LumoMetadataControlling> makeLumoMetadataController(LumoAppDelegate& appDelegate);
