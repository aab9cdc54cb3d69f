/*
 * Holds the clips table's columns in one constant array and hands it out whole as a span, or one
 * entry at a time by identifier. An entry's place in the array is also its column number in
 * LumoClipsTableModel, so inserting or reordering entries renumbers the model's columns. The
 * entries and their strings have static storage, so callers may keep pointers and references to
 * them for as long as the program runs.
 */
#include "ConverterApplication/interface/tables/LumoClipTableColumns.h"

#include <algorithm>
#include <array>

namespace {

using Cell = LumoClipColumnCell;

// Sorting keys of the display texts are the packages' numbers, so that a
// timecode or a bit rate sorts by value rather than by its text.
constexpr std::array<LumoClipTableColumn, 20> clipTableColumns{{
    {"name", "Name", "displayName", nullptr, nullptr, 160, Cell::Text, false},
    {"filename", "File Name", "displayMetadata.MXFClipDisplayFilename", nullptr, "compareNumerically:", 140,
     Cell::Text, false},
    {"title", "Title", "displayMetadata.clipTitle", nullptr, nullptr, 140, Cell::Text, true},
    {"creator", "Creator", "displayMetadata.clipCreator", nullptr, nullptr, 100, Cell::Text, true},
    {"comment", "Comment", "displayMetadata.clipDescription", nullptr, nullptr, 160, Cell::Text, true},
    {"clipstatus", "Clip Status", "displayMetadata.clipStatus", "displayMetadata.clipStatusForSorting", nullptr, 90,
     Cell::ClipStatus, false},
    {"status", "Status", "statusPackage", nullptr, nullptr, 60, Cell::StatusBar, false},
    {"order", "#", "displayMetadata.MXFClipDisplayOrder", nullptr, nullptr, 40, Cell::Text, false, "Clip Number"},
    {"source", "Source", "source.displayName", nullptr, nullptr, 120, Cell::Text, false},
    {"start", "Start", "displayMetadata.clipStartTimecode", "displayMetadata.clipStartTimecodeForSorting", nullptr,
     90, Cell::Text, false},
    {"end", "End", "displayMetadata.clipEndTimecode", "displayMetadata.clipEndTimecodeForSorting", nullptr, 90,
     Cell::Text, false},
    {"duration", "Duration", "displayMetadata.clipDuration", "displayMetadata.clipDurationForSorting", nullptr, 90,
     Cell::Text, false},
    {"format", "Format", "displayMetadata.clipVideoFormat", nullptr, nullptr, 110, Cell::Text, false},
    {"bitrate", "Bit Rate", "displayMetadata.clipVideoAbbreviatedBitRate",
     "displayMetadata.clipVideoBitRateForSorting", nullptr, 70, Cell::Text, false},
    {"editrate", "Frame Rate", "displayMetadata.clipVideoEditRate", nullptr, nullptr, 80, Cell::Text, false},
    {"audio", "Audio", "displayMetadata.audioSummary", nullptr, nullptr, 80, Cell::Text, false},
    {"filesize", "Size", "displayMetadata.clipSize", nullptr, nullptr, 80, Cell::FileSize, false},
    {"datemodified", "Date Modified", "displayMetadata.clipModificationDate", nullptr, nullptr, 200, Cell::Date,
     false},
    {"subclips", "Subclips", "hasInOutPoints", nullptr, nullptr, 60, Cell::Boolean, false},
    {"essence", "Essence Marks", "hasEssenceMarks", nullptr, nullptr, 60, Cell::Boolean, false},
}};

} // namespace

std::span<LumoClipTableColumn const> lumoClipTableColumns()
{
    // A view of the array itself, not of a copy: LumoClipsTableModel::columnOf subtracts this
    // span's data() from the address lumoClipTableColumn returns, which has a meaning only while
    // both point into the same array.
    return clipTableColumns;
}

LumoClipTableColumn const* lumoClipTableColumn(std::string const& identifier)
{
    // Compares the characters, case included, and stops at the first match, so identifiers must
    // stay unique. "bitrate" is found at entry 13, counted from 0; "Bitrate" is not found.
    auto const found = std::find_if(clipTableColumns.begin(), clipTableColumns.end(),
                                    [&](LumoClipTableColumn const& column) { return identifier == column.identifier; });
    // The end iterator has no entry behind it, so an unknown identifier becomes null and callers
    // must test for that.
    return found == clipTableColumns.end() ? nullptr : &*found;
}
