/*
 * Turns a bound key path into a value by dropping controller prefixes, then trying the metadata
 * prefixes, then comparing the rest with a fixed list of clip members; a second function turns
 * such a value into text.
 */
#include "ConverterApplication/shell/LumoClipKeyPaths.h"

#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"

#include <cstdio>

namespace {

std::optional<Foundation::Value> clipKeyPathText(std::optional<std::string> const& text)
{
    return text ? std::optional<Foundation::Value>(Foundation::Value(*text)) : std::nullopt;
}

} // namespace

std::string lumoClipValueText(Foundation::Value const& value)
{
    if (value.is<std::string>())
        return value.as<std::string>();
    if (value.is<std::int64_t>())
        return std::to_string(value.as<std::int64_t>());
    if (value.is<bool>())
        return value.as<bool>() ? "1" : "0";
    if (value.is<double>()) {
        char text[32];
        // `%g` keeps six significant digits: 23.976 stays "23.976", but 1234567.0 becomes
        // "1.23457e+06". The longest result fits the buffer.
        std::snprintf(text, sizeof text, "%g", value.as<double>());
        return text;
    }
    return std::string();
}

std::optional<Foundation::Value> lumoClipValueAtKeyPath(LumoMediaObject& clip, std::string path)
{
    // Each prefix is tried once, in this order: "arrangedObjects.selection.displayName" loses
    // both, while "selection.arrangedObjects.displayName" loses only the first and then matches
    // nothing.
    for (std::string const prefix : {"arrangedObjects.", "selection."})
        if (path.starts_with(prefix))
            path.erase(0, prefix.size());
    // All that follows the prefix is passed as one key, further dots included, and the metadata's
    // answer is final: a missing key does not fall through to the comparisons below.
    for (std::string const prefix : {"displayMetadata.", "displayProperties."})
        if (path.starts_with(prefix))
            return clip.displayMetadata().valueForKey(path.substr(prefix.size()));
    if (path == "displayName")
        return Foundation::Value(clip.displayName());
    if (path == "displayFilename")
        return Foundation::Value(clip.displayFilename());
    if (path == "displayDuration")
        return clipKeyPathText(clip.displayDuration());
    if (path == "displayStartTimecode")
        return clipKeyPathText(clip.displayStartTimecode());
    if (path == "displayEndTimecode")
        return clipKeyPathText(clip.displayEndTimecode());
    // A clip without a source gives no value rather than an empty text.
    if (path == "source.displayName")
        return clip.source() ? std::optional<Foundation::Value>(Foundation::Value(clip.source()->displayName()))
                             : std::nullopt;
    if (path == "statusPackage")
        return Foundation::Value(clip.statusPackage());
    if (path == "hasInOutPoints")
        return Foundation::Value(clip.hasInOutPoints());
    if (path == "hasEssenceMarks")
        return Foundation::Value(clip.hasEssenceMarks());
    if (path == "isSupportedColour")
        return Foundation::Value(clip.isSupportedColour());
    return std::nullopt;
}
