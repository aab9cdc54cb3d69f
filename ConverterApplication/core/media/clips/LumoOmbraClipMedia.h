// A clip that is one MXF file: what a folder source lists for each file the
// MXF toolkit accepts (and a disc layout for each clip of its folder), and
// what it rebuilds from the catalogue (without a path) for a folder that is
// gone.
#pragma once

#include "ConverterApplication/core/media/clips/LumoClipBase.h"

class LumoOmbraClipMedia : public LumoClipBase {
public:
    using LumoClipBase::LumoClipBase;

    static std::shared_ptr<LumoOmbraClipMedia> clipWithPath(std::optional<std::string> path);

    // "<not localized - Clip>", shown as its key without a strings table.
    std::optional<std::string> displayType() const override;
    // The engine's converter of the metadata's essence format; none for a
    // format it does not know.
    std::shared_ptr<LumoConverter> converterWithMetadata() override;
    std::shared_ptr<LumoConverter> converterWithImporters(std::vector<std::shared_ptr<PaldMXF>> const& importers) override;
    // Also forgets the codec, so that new metadata gives it afresh.
    void resetDisplayProperties() override;
};
