/*
 * Ties a single-file clip to the converter factory, by way of its metadata or a set of importers,
 * and drops the codec whenever the base class drops its display properties.
 */
#include "ConverterApplication/core/media/clips/LumoOmbraClipMedia.h"

#include "ConverterApplication/core/support/LumoLocalized.h"
#include "ConverterLibrary/LumoConverterFactory.h"

std::shared_ptr<LumoOmbraClipMedia> LumoOmbraClipMedia::clipWithPath(std::optional<std::string> path)
{
    return std::make_shared<LumoOmbraClipMedia>(std::move(path));
}

std::optional<std::string> LumoOmbraClipMedia::displayType() const
{
    return lumoLocalized("<not localized - Clip>");
}

std::shared_ptr<LumoConverter> LumoOmbraClipMedia::converterWithMetadata()
{
    // md is this function's own object, so moving the dictionary out of it costs the clip nothing.
    std::optional<Foundation::Dictionary> md = metadata();
    return md ? LumoConverterFactory::createWithMetadata(std::move(*md)) : nullptr;
}

std::shared_ptr<LumoConverter> LumoOmbraClipMedia::converterWithImporters(
    std::vector<std::shared_ptr<PaldMXF>> const& importers)
{
    return LumoConverterFactory::createWithImporters(importers);
}

void LumoOmbraClipMedia::resetDisplayProperties()
{
    LumoClipBase::resetDisplayProperties();
    setCodec(0);
}
