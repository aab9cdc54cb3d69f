/*
 * Turns loosely typed model values into the texts that bound fields show. The functions share no
 * state and follow one pattern: they test the kind of value first and read it only after that, so
 * a missing or unsuited value ends in the field's own fallback, either no text or "---". The frame
 * rate text differs in that it reads two key paths from a metadata object instead of receiving one
 * value.
 */
#include "ConverterApplication/core/media/clips/LumoDisplayTransformers.h"

#include "ConverterApplication/core/media/clips/LumoClipDisplayMetadata.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "Foundation/Bundle.h"

std::optional<std::string> LumoFrameRateDisplayTransformer::classTransformedValue(LumoDisplayMetadata const* value)
{
    // The cast also fails for a null pointer, so value can be dereferenced below.
    if (dynamic_cast<LumoClipDisplayMetadata const*>(value) == nullptr)
        return std::nullopt;
    auto const text = [value](char const* key) -> std::optional<std::string> {
        std::optional<Foundation::Value> const found = value->valueForKeyPath(key);
        if (!found || !found->is<std::string>())
            return std::nullopt;
        return found->as<std::string>();
    };
    std::optional<std::string> const edit = text("MXFClipDisplayEditRatePackage.display");
    if (!edit)
        return std::nullopt;
    std::optional<std::string> const capture = text("MXFClipDisplayCaptureRatePackage.display");
    // An empty capture text counts as none; otherwise the field would read "25i ()".
    if (!capture || capture->empty())
        return edit;
    return *edit + " (" + *capture + ")";
}

std::optional<std::string> LumoSourceLockedStateTransformer::transformedValue(
    std::optional<Foundation::Value> const& value)
{
    if (!value || !(value->is<bool>() || value->is<std::int64_t>() || value->is<double>()))
        return std::nullopt;
    return Foundation::Bundle::main().localizedString(value->boolValue() ? "Read only" : "Read & Write");
}

std::string LumoFileSizeFormatter::stringForObjectValue(std::optional<Foundation::Value> const& value)
{
    if (!value || !(value->is<std::int64_t>() || value->is<double>()))
        return "---";
    // A negative count is shown as 0, since casting it to unsigned would give a huge size.
    std::int64_t const bytes = value->integerValue();
    return LumoExtensions::displaySize(bytes < 0 ? 0 : static_cast<std::uint64_t>(bytes));
}

std::optional<std::string> LumoBooleanFormatter::stringForObjectValue(std::optional<Foundation::Value> const& value)
{
    if (!value || !(value->is<bool>() || value->is<std::int64_t>() || value->is<double>()))
        return "---";
    // False leaves the field blank, which keeps it distinct from the "---" of an unsuited value.
    return value->boolValue() ? std::optional<std::string>("Yes") : std::nullopt;
}

std::string LumoDurationFormatter::stringForObjectValue(std::optional<Foundation::Value> const& value)
{
    if (!value || !value->is<Foundation::Dictionary>())
        return "---";
    Foundation::Value const& display = Foundation::valueForKey(value->as<Foundation::Dictionary>(), "display");
    return display.is<std::string>() ? display.as<std::string>() : "---";
}
