// What the renderers read from a clip, read once per drawing: the name, the
// thumbnail, the status and its colour, the conversion and task state, the
// flags behind the badges, the format texts (any of which may be a bindings
// marker, as a clip list's values are when its clips differ) and the texts of
// the print layout. The drawing and the plans work on these facts alone, so
// that they are tested without a clip.
#pragma once

#include "Foundation/Value.h"

#include <QColor>
#include <QImage>
#include <QSizeF>

#include <cstddef>
#include <optional>
#include <string>

class LumoDefaults;
class LumoMediaObject;

// A value the cell may show: its text, or a bindings marker, which is never
// drawn.
struct LumoCellValue {
    std::optional<std::string> text;
    bool marker = false;

    bool present() const { return text.has_value() && !marker; }
    // Texts as they are, numbers in decimal, the marker as a marker; any
    // other value (and null) as nothing.
    static LumoCellValue of(std::optional<Foundation::Value> const& value);
    static LumoCellValue of(char const* text) { return {std::string(text), false}; }
};

struct LumoCellFacts {
    // The name as the user asked to see it (title or file name); nothing
    // skips it.
    std::optional<std::string> displayName;
    bool hasMetadataEdits = false;

    QImage thumbnail;
    // The thumbnail's size; one without width or height is no thumbnail.
    QSizeF thumbnailSize;

    // Black for a supported clip, dark grey otherwise.
    QColor clipColour = Qt::black;
    LumoCellValue status;
    QColor statusColour = Qt::transparent;

    int proxyConversionStatus = 0;
    int fullResConversionStatus = 0;
    std::size_t countTasks = 0;
    bool hasActiveTask = false;

    bool hasInOutPoints = false;
    bool hasEssenceMarks = false;
    bool isSupportedWithoutOverride = false;
    bool isSpanned = false;
    bool isComplete = true;

    LumoCellValue videoFormat;
    LumoCellValue videoBitRate;
    LumoCellValue audioChannelCount;
    LumoCellValue audioQuantizationBits;
    LumoCellValue editRate;
    LumoCellValue timecodeType;

    std::optional<std::string> duration;
    std::optional<std::string> startTimecode;
    std::optional<std::string> endTimecode;

    // The print layout's texts (the duration above is its "Duration:").
    std::string filename;
    std::optional<std::string> title;
    std::optional<std::string> creator;
    std::optional<std::string> comment;
    std::optional<std::string> sourceName;
    std::optional<std::string> videoSummary;
    std::optional<std::string> audioSummary;

    bool hasThumbnail() const;
    // The name as drawn: " *" after it while the metadata has edits not yet
    // written back; an empty name stays empty, without the mark.
    std::optional<std::string> drawnName() const;

    // The facts of a clip, with the status colours of the defaults.
    static LumoCellFacts fromClip(LumoMediaObject& clip, LumoDefaults const& defaults);
};
