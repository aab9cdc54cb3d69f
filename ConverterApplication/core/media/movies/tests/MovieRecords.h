// What the movie tests share: the records the converter reports for
// pictures, sound and timecode, the movie of a written file as the movie
// reader opens it, and the count of a movie's tracks of a type.
#pragma once

#include "ConverterLibrary/LumoConverter.h"
#include "QuickTime/MovieFile.h"
#include "TestSupport/MovieMaking.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace MovieRecords {

inline std::vector<std::uint8_t> bytesOf(QuickTime::Handle handle)
{
    auto const* begin = reinterpret_cast<std::uint8_t const*>(*handle);
    return std::vector<std::uint8_t>(begin, begin + QuickTime::GetHandleSize(handle));
}

// One 352 x 288 picture of `size` bytes at the offset, at 25 frames.
inline MediaReferenceRecord pictureRecord(std::shared_ptr<QuickTime::QTDataReference> file, std::int64_t offset,
                                          std::uint32_t size = 100)
{
    MediaReferenceRecord record;
    record.offset = offset;
    record.size = size;
    record.duration = 1;
    record.flags = 0;
    record.count = 1;
    record.timescale = 25;
    record.width = 352;
    record.height = 288;
    record.description = bytesOf(imageDescription(QuickTime::fourCC("mp4v"), 352, 288).handle());
    record.datareference = std::move(file);
    return record;
}

// 1920 stereo A-law frames at the offset.
inline MediaReferenceRecord soundRecord(std::shared_ptr<QuickTime::QTDataReference> file, std::int64_t offset)
{
    MediaReferenceRecord record;
    record.offset = offset;
    record.size = 2 * 1920;
    record.duration = 1;
    record.count = 1920;
    record.timescale = 48000;
    record.description = bytesOf(soundDescriptionV1(QuickTime::fourCC("alaw"), 2, 16, 48000, 2).handle());
    record.datareference = std::move(file);
    return record;
}

// One timecode sample of 250 frames at 25.
inline MediaReferenceRecord timecodeRecord()
{
    MediaReferenceRecord record;
    record.timescale = 25;
    record.duration = 250;
    record.description = bytesOf(timeCodeDescription(0, 25, 1, 25).handle());
    record.sample = std::vector<std::uint8_t>{0, 0, 0, 1};
    return record;
}

// Null when the file does not open as a movie.
inline std::shared_ptr<QuickTime::QTMovie> openMovie(std::string const& path)
{
    std::shared_ptr<QuickTime::QTDataReference> const reference =
        QuickTime::QTDataReference::dataReferenceWithReferenceToFile(path);
    QuickTime::Movie movie = nullptr;
    if (!reference || QuickTime::NewMovieFromDataRef(&movie, 0, nullptr, reference->dataRef(),
                                                     QuickTime::AliasDataHandlerSubType) != QuickTime::noErr)
        return nullptr;
    return QuickTime::QTMovie::movieWithQuickTimeMovie(movie, true, false, nullptr);
}

inline long tracksOfType(QuickTime::Movie movie, QuickTime::OSType type)
{
    long count = 0;
    while (QuickTime::GetMovieIndTrackType(movie, count + 1, type, QuickTime::movieTrackMediaType) != nullptr)
        ++count;
    return count;
}

} // namespace MovieRecords
