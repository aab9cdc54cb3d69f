// Picks the converter of a clip by the toolkit's essence format: 0 D-10, 1
// DV, 2 MPEG HD, 3 the disc proxy (all sound in one track).
#pragma once

#include "ConverterLibrary/LumoConverter.h"

#include <memory>

class LumoConverterFactory {
public:
    // By the user metadata of the first file; the converter takes them all.
    // Null without an essence format, and for an unknown one (logged).
    static std::shared_ptr<LumoConverter> createWithImporters(LumoConverter::Importers importers);
    // A converter of the metadata alone.
    static std::shared_ptr<LumoConverter> createWithMetadata(Foundation::Dictionary metadata);
};
