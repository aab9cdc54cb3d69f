// Picks the converter of a clip by the toolkit's essence format: 0 D-10, 1
// DV, 2 MPEG HD, 3 the disc proxy (all sound in one track).
#pragma once

#include "ConverterLibrary/LumoConverter.h"

#include <memory>
#include <optional>
#include <string>

class LumoConverterFactory {
public:
    // By the user metadata of the first file; the converter takes them all.
    // Null without an essence format, and for an unknown one (logged).
    static std::shared_ptr<LumoConverter> createWithImporters(LumoConverter::Importers importers);
    // A converter of the metadata alone.
    static std::shared_ptr<LumoConverter> createWithMetadata(Foundation::Dictionary metadata);

    // The one rule by which every way into the engine (the import
    // component, the application's sources and import, the tools) takes an
    // MXF file or refuses it: why the file is refused, in words, or none
    // when it is taken. First the toolkit's support check, then the clip's
    // essence and picture format against the converters' tables. Never
    // raises.
    static std::optional<std::string> refusalOfFile(std::string const& path);
    // The second half alone, for a clip already open.
    static std::optional<std::string> refusalOfMetadata(std::optional<Foundation::Dictionary> const& metadata);
};
