// A clip that is one MXF file: what a folder source lists for each file the
// MXF toolkit accepts, and what it rebuilds from the catalogue (without a
// path) for a folder that is gone.
#pragma once

#include "ConverterApplication/clips/LumoMediaObject.h"

class LumoOmbraClipMedia : public LumoMediaObject {
public:
    using LumoMediaObject::LumoMediaObject;

    int type() const override { return 0; }
    std::string standardExtension() const override { return "MXF"; }
    std::optional<std::string> displayType() const override { return "MXF"; }
};
