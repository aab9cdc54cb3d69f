/*
 * Copies what the renderers need out of a clip into a plain struct. Metadata is looked up by
 * string key and converted on the way: badge values go through LumoCellValue::of, which keeps
 * markers and prints numbers, while the print layout's texts go through a stricter helper that
 * accepts strings alone. The remaining facts come straight from the clip's own accessors. Two
 * small queries on the finished facts decide whether there is a thumbnail and how the name is
 * drawn.
 */
#include "ConverterApplication/interface/renderers/LumoCellFacts.h"

#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"
#include "ConverterApplication/interface/renderers/LumoRendererStyles.h"

#include <charconv>
#include <strings.h>

using Foundation::Value;

namespace {

// A number gives nothing here, whereas LumoCellValue::of would print it.
std::optional<std::string> cellTextOf(std::optional<Value> const& value)
{
    if (!value || !value->is<std::string>())
        return std::nullopt;
    return value->as<std::string>();
}

QColor cellColourOf(LumoColour const& colour)
{
    return QColor::fromRgbF(float(colour.r), float(colour.g), float(colour.b), float(colour.a));
}

// Case is ignored, so "ok" gets the OK colour. A missing, empty or unknown status falls through to
// the colour for none.
QColor statusColourOf(std::optional<std::string> const& status, LumoDefaults const& defaults)
{
    // The test for a status comes before c_str(), so a missing one matches no code.
    auto const is = [&status](char const* code) { return status && ::strcasecmp(status->c_str(), code) == 0; };
    if (is("OK"))
        return cellColourOf(defaults.statusColourForOK());
    if (is("KEEP"))
        return cellColourOf(defaults.statusColourForKeep());
    if (is("NG"))
        return cellColourOf(defaults.statusColourForNotGood());
    return cellColourOf(defaults.statusColourForNone());
}

} // namespace

LumoCellValue LumoCellValue::of(std::optional<Value> const& value)
{
    // Tested before the type checks, so that a marker is not taken for an ordinary value. The text
    // stays unset, which makes present() false.
    if (LumoBindings::isMultipleValues(value))
        return {std::nullopt, true};
    if (!value)
        return {};
    if (value->is<std::string>())
        return {value->as<std::string>(), false};
    if (value->is<std::int64_t>())
        return {std::to_string(value->as<std::int64_t>()), false};
    if (value->is<double>()) {
        double const number = value->as<double>();
        char text[32];
        // Without a format or precision, to_chars writes the shortest text that reads back as the
        // same double, whatever the locale: 25.0 becomes "25", 23.976 stays "23.976". That takes
        // at most 24 characters, so the buffer of 32 can't overflow. No terminating zero is
        // written, hence the string is built from the range.
        auto const end = std::to_chars(text, text + sizeof text, number).ptr;
        return {std::string(text, end), false};
    }
    return {};
}

bool LumoCellFacts::hasThumbnail() const
{
    // A null image has size 0 by 0 and a default QSizeF is -1 by -1; both fail this test.
    return thumbnailSize.width() > 0 && thumbnailSize.height() > 0;
}

std::optional<std::string> LumoCellFacts::drawnName() const
{
    if (!displayName)
        return std::nullopt;
    // "Reel" with edits is drawn as "Reel *".
    if (hasMetadataEdits && !displayName->empty())
        return *displayName + " *";
    return displayName;
}

LumoCellFacts LumoCellFacts::fromClip(LumoMediaObject& clip, LumoDefaults const& defaults)
{
    LumoClipDisplayMetadata& display = clip.displayMetadata();
    auto const value = [&display](char const* key) { return display.valueForKey(key); };

    LumoCellFacts facts;
    facts.displayName = clip.displayNameUsingShowTitleDefault();
    facts.hasMetadataEdits = clip.hasMetadataEdits();
    facts.thumbnail = clip.proxyThumbnail();
    // Must follow the line above, as it measures the image just stored.
    facts.thumbnailSize = QSizeF(facts.thumbnail.size());
    facts.clipColour = clip.isSupported() ? QColor(Qt::black) : LumoRendererStyles::darkGrey();
    facts.status = LumoCellValue::of(value("clipStatus"));
    // Reads the status set just before, so the two lines can't be swapped. A marker counts as no
    // status and gets the colour for none.
    facts.statusColour = statusColourOf(facts.status.present() ? facts.status.text : std::nullopt, defaults);
    facts.proxyConversionStatus = clip.proxyConversionStatus();
    facts.fullResConversionStatus = clip.fullResConversionStatus();
    facts.countTasks = clip.countTasks();
    facts.hasActiveTask = clip.hasActiveTask();
    facts.hasInOutPoints = clip.hasInOutPoints();
    facts.hasEssenceMarks = clip.hasEssenceMarks();
    facts.isSupportedWithoutOverride = clip.isSupportedWithoutOverride();
    facts.isSpanned = clip.isSpanned();
    facts.isComplete = clip.isComplete();
    facts.videoFormat = LumoCellValue::of(value("clipVideoFormat"));
    facts.videoBitRate = LumoCellValue::of(value("clipVideoAbbreviatedBitRate"));
    facts.audioChannelCount = LumoCellValue::of(value("clipAudioChannelCount"));
    facts.audioQuantizationBits = LumoCellValue::of(value("clipAudioQuantizationBits"));
    facts.editRate = LumoCellValue::of(value("clipVideoAbbreviatedEditRate"));
    facts.timecodeType = LumoCellValue::of(value("clipAbbreviatedTimecodeType"));
    facts.duration = clip.displayDuration();
    facts.startTimecode = clip.displayStartTimecode();
    facts.endTimecode = clip.displayEndTimecode();

    facts.filename = clip.displayFilename();
    facts.title = cellTextOf(value("clipTitle"));
    facts.creator = cellTextOf(value("clipCreator"));
    facts.comment = cellTextOf(value("clipDescription"));
    // A clip without a source leaves the name unset.
    if (MXFFileSource const* source = clip.source())
        facts.sourceName = source->displayName();
    facts.videoSummary = cellTextOf(value("videoSummary"));
    facts.audioSummary = cellTextOf(value("audioSummary"));
    return facts;
}
