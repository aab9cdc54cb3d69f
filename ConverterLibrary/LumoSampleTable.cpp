/*
 * Answers, for each edit unit of a media file, where its picture and sound bytes lie, how large
 * the picture is and which sample flags it gets. A factory picks the table by the converter's
 * essence format. The D10, DV and MPEG HD tables look positions up in the file's index, and on
 * construction cut their length to the units the file holds whole. The proxy table instead has the
 * whole file read while it is constructed and records one entry per frame as each edit unit
 * arrives. Both ways lean on a cadence, which says how many sound samples belong to a frame.
 */
#include "ConverterLibrary/LumoSampleTable.h"

#include "ConverterLibrary/EngineSupport.h"
#include "ConverterLibrary/GDProxyParser.h"
#include "ConverterLibrary/IndexMovieMakerUtils.h"
#include "ConverterLibrary/LumoConverter.h"

#include "Foundation/Exception.h"
#include "ObjectAPI/PaldMXFEssenceReader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

// --- LumoHandle ------------------------------------------------------------

LumoHandle::LumoHandle(long size) : handle_(QuickTime::NewHandleClear(size)) {}

// The wrapper owns its handle, so nobody else may dispose of a handle once it has been wrapped,
// and the same handle must not be wrapped twice.
LumoHandle::~LumoHandle()
{
    if (handle_ != nullptr)
        QuickTime::DisposeHandle(handle_);
}

std::shared_ptr<LumoHandle> LumoHandle::handleWithHandle(QuickTime::Handle handle)
{
    return std::make_shared<LumoHandle>(handle);
}

std::shared_ptr<LumoHandle> LumoHandle::handleWithHandleSize(long size)
{
    return std::make_shared<LumoHandle>(size);
}

// A null handle counts as size 0, so callers need no test of their own.
long LumoHandle::size() const
{
    return handle_ != nullptr ? QuickTime::GetHandleSize(handle_) : 0;
}

// --- flags, DV sizes, cadences ----------------------------------------------

std::uint32_t PaldFlagsToQuickTime(std::uint8_t flags)
{
    using namespace QuickTime;
    // Flags of 0 would otherwise fall into the intra case below and be marked as not sync; here
    // they give no QuickTime flags at all.
    if (flags == 0)
        return 0;
    // The low two bits choose the kind of picture. For example 0x80 gives only the earlier-display
    // flag, 0x00 never gets here, and 0x40 also gets the partial-sync and not-sync flags.
    switch (flags & 0x03) {
    case 0x00:
        // An intra picture: a random access point only when the index says so.
        return (flags & 0x80) ? mediaSampleEarlierDisplayTimesAllowed
                              : mediaSampleEarlierDisplayTimesAllowed | mediaSamplePartialSync | mediaSampleNotSync;
    case 0x02:
        return mediaSampleEarlierDisplayTimesAllowed | mediaSampleNotSync;
    // Only this kind is marked droppable, so a player that falls behind may skip it.
    case 0x03:
        return mediaSampleDroppable | mediaSampleNotSync;
    default:
        return 0;
    }
}

namespace {

// Compares by cross-multiplying in 64 bits, so unreduced rates match too: 50/2 equals 25/1 because
// 50 x 1 = 25 x 2. A rate of 0/0 would match everything, so callers test the denominator first.
bool sameRate(MXFRational const& a, std::int64_t numerator, std::int64_t denominator)
{
    return static_cast<std::int64_t>(a.numerator) * denominator == numerator * static_cast<std::int64_t>(a.denominator);
}

std::string formatted(char const* format, int value)
{
    char text[128];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A file stream answers no size: its end is sought, and its position put
// back for whoever reads it next.
long long sizeOf(PaldMXFStream& stream)
{
    // Only a size above 0 is taken as an answer; otherwise the seeks below find the end, with 1
    // meaning from the current position, 2 from the end and 0 from the start.
    if (long long const size = stream.fileSize(); size > 0)
        return size;
    long long const here = stream.seek(0, 1);
    long long const end = stream.seek(0, 2);
    stream.seek(here, 0);
    return end;
}

} // namespace

// Only 25 and 30000/1001 frames a second have a size here; any other rate, 24000/1001 included,
// throws.
std::uint32_t getDVCompoundSize(MXFRational const& editRate)
{
    if (editRate.denominator != 0 && sameRate(editRate, 25, 1))
        return 144000;
    if (editRate.denominator != 0 && sameRate(editRate, 30000, 1001))
        return 120000;
    Pald::throwMovieConversionException(-50, "invalid edit rate");
}

// Rounds the running totals and subtracts them, so the rounding error never builds up. At 48000 Hz
// and 30000/1001 a frame lasts 1601.6 samples, and the frames get 1602, 1601, 1602, 1601, 1602:
// exactly 8008 in five.
unsigned long BaseSequenceGenerator::samplesForIndex(unsigned long frame) const
{
    auto const rounded = [this](unsigned long f) {
        return static_cast<std::uint64_t>(samplesUpToFrame(f) + 0.5);
    };
    return static_cast<unsigned long>(rounded(frame + 1) - rounded(frame));
}

// The total stays fractional here; samplesForIndex does the rounding. At 48000 Hz each film frame
// comes to exactly 2002 samples.
double FilmGenerator::samplesUpToFrame(unsigned long frame) const
{
    return static_cast<double>(sampleRate()) * static_cast<double>(frame) * 1001.0 / 24000.0;
}

double PALGenerator::samplesUpToFrame(unsigned long frame) const
{
    return static_cast<double>(sampleRate()) * static_cast<double>(frame) / 25.0;
}

double NTSCGenerator::samplesUpToFrame(unsigned long frame) const
{
    return static_cast<double>(sampleRate()) * static_cast<double>(frame) * 1001.0 / 30000.0;
}

// --- index-based tables --------------------------------------------------------

std::shared_ptr<LumoSampleTable> LumoSampleTable::sampleTableWithConverter(LumoConverter& converter)
{
    switch (converter.metadataInteger("EssenceFormat")) {
    case 0:
        return std::make_shared<LumoD10SampleTable>(converter);
    case 1:
        return std::make_shared<LumoDVSampleTable>(converter);
    case 2:
        return std::make_shared<LumoMPEGHDSampleTable>(converter);
    case 3:
        return std::make_shared<LumoGDProxySampleTable>(converter);
    default:
        Pald::throwMovieConversionException(-50, "Unsupported codec");
    }
}

// Throws when there is no importer or no index, so index() and the derived constructors can rely
// on index_ being set.
LumoSampleTable::LumoSampleTable(LumoConverter& converter)
{
    // The table is a view of the file's index: without a file there is
    // nothing to answer from.
    if (std::shared_ptr<PaldMXF> const importer = converter.importer())
        index_ = importer->indexTable();
    if (!index_)
        Pald::throwMovieConversionException(-50, "The file has no index table");
}

PaldMXFIndexTable& LumoSampleTable::index()
{
    return *index_;
}

// Returns how many of the declared units lie completely in the file, counted from the first and
// stopping at the first incomplete one. Derived constructors call it from their bodies, because it
// asks for offsets and sizes that each table adjusts in its own way. An unknown file size or a
// missing stream leaves the count as declared.
std::int64_t LumoSampleTable::editUnitsInFile(LumoConverter& converter, std::int64_t count, bool constantSize)
{
    std::shared_ptr<PaldMXF> const importer = converter.importer();
    std::shared_ptr<PaldMXFStream> const stream = importer ? importer->stream() : nullptr;
    if (count <= 0 || !stream)
        return count;
    long long const size = sizeOf(*stream);
    if (size <= 0)
        return count;
    std::int64_t const declared = count;
    // With equally spaced units, those that start at or past the end of the file are dropped by
    // arithmetic, rounding up. With the first at 1000, a stride of 500 and a size of 2100, (1100 +
    // 499) / 500 leaves 3, starting at 1000, 1500 and 2000. The loop below then decides whether
    // the last one is whole.
    if (constantSize && count > 1) {
        long long const first = index().fileOffsetForEditUnit(0, 1);
        long long const stride = index().fileOffsetForEditUnit(1, 1) - first;
        if (stride > 0)
            count = first >= size ? 0 : std::min<std::int64_t>(count, (size - first + stride - 1) / stride);
    }
    // A rate without a sound cadence has no sound tracks: such a movie
    // fails where they are made, and only its pictures are looked at here.
    int const tracks = IndexMovieMakerUtils::getMovieAudioTrackCount(converter);
    int const format = converter.getMovieFormat();
    std::shared_ptr<SequenceGenerator> const cadence =
        tracks > 0 && format >= 1 && format <= 3 ? IndexMovieMakerUtils::sequenceGenerator(converter) : nullptr;
    auto const bytesPerSample = static_cast<std::uint64_t>(IndexMovieMakerUtils::bytesPerSoundSample(converter));
    auto const fileSize = static_cast<std::uint64_t>(size);
    // Subtracting from the file size, rather than adding offset and length, keeps a huge value
    // from wrapping round and passing the test.
    auto const inFile = [fileSize](std::uint64_t offset, std::uint64_t bytes) {
        return offset <= fileSize && bytes <= fileSize - offset;
    };
    std::int64_t whole = 0;
    for (; whole < count; ++whole) {
        auto const unit = static_cast<std::uint32_t>(whole);
        // An entry with a frame count of 0 has no picture bytes of its own to look for.
        if (pictureFrameCountForIndex(unit) != 0 && !inFile(pictureOffsetForIndex(unit), pictureSizeForIndex(unit)))
            break;
        if (cadence) {
            std::uint64_t const sound = cadence->samplesForIndex(static_cast<unsigned long>(unit)) * bytesPerSample;
            int track = 0;
            // The unit counts only if every track's sound fits; stopping short of the track count
            // means one did not.
            while (track < tracks && inFile(soundOffsetForIndex(unit, static_cast<std::uint16_t>(track)), sound))
                ++track;
            if (track < tracks)
                break;
        }
    }
    // A positive count with not even one whole unit is an error rather than an empty movie.
    if (whole == 0)
        Pald::throwMovieConversionException(QuickTime::readErr,
                                            "The media file ended after 0 of " + std::to_string(declared) +
                                                " edit units");
    return whole;
}

std::int64_t LumoSampleTable::indexCount()
{
    return index().countOfEditUnit();
}

std::uint64_t LumoSampleTable::pictureOffsetForIndex(std::uint32_t i)
{
    return static_cast<std::uint64_t>(index().fileOffsetForEditUnit(i, 1));
}

std::uint64_t LumoSampleTable::pictureSizeForIndex(std::uint32_t i)
{
    return static_cast<std::uint64_t>(index().byteCountForEditUnit(i, 1));
}

// The index numbers a unit's elements with the picture as 1 and sound from 2, so track 0 is
// element 2.
std::uint64_t LumoSampleTable::soundOffsetForIndex(std::uint32_t i, std::uint16_t track)
{
    return static_cast<std::uint64_t>(index().fileOffsetForEditUnit(i, static_cast<std::int8_t>(track + 2)));
}

std::int8_t LumoSampleTable::displayOffsetForIndex(std::uint32_t i)
{
    return index().displayOffsetForEditUnit(i);
}

std::uint32_t LumoSampleTable::sampleFlagsForIndex(std::uint32_t i)
{
    return PaldFlagsToQuickTime(index().flagsForEditUnit(i));
}

LumoMPEGHDSampleTable::LumoMPEGHDSampleTable(LumoConverter& converter) : LumoSampleTable(converter)
{
    // The length comes from the index, not from the Duration metadata, and units may differ in
    // size, so each one is checked without the stride shortcut.
    count_ = editUnitsInFile(converter, index().countOfEditUnit(), false);
}

std::uint64_t LumoMPEGHDSampleTable::pictureOffsetForIndex(std::uint32_t i)
{
    return LumoSampleTable::pictureOffsetForIndex(i) + 20;
}

// Drops the same 20 bytes that the offset skips, so the end stays put: 500 bytes at 1000 become
// 480 at 1020, both ending at 1500.
std::uint64_t LumoMPEGHDSampleTable::pictureSizeForIndex(std::uint32_t i)
{
    return LumoSampleTable::pictureSizeForIndex(i) - 20;
}

std::uint64_t LumoMPEGHDSampleTable::soundOffsetForIndex(std::uint32_t i, std::uint16_t track)
{
    return LumoSampleTable::soundOffsetForIndex(i, track) + 20;
}

LumoDVSampleTable::LumoDVSampleTable(LumoConverter& converter)
    : LumoSampleTable(converter), format_(converter.getMovieFormat())
{
    // format_ must be set before this call, since the check asks for picture sizes and those
    // depend on it.
    duration_ = editUnitsInFile(converter, converter.metadataInteger("Duration"), true);
}

std::uint64_t LumoDVSampleTable::pictureOffsetForIndex(std::uint32_t i)
{
    return LumoSampleTable::pictureOffsetForIndex(i) + 20;
}

// The size follows from the frame rate alone, so the unit's number is not used.
std::uint64_t LumoDVSampleTable::pictureSizeForIndex(std::uint32_t)
{
    switch (format_) {
    case 1:
        return getDVCompoundSize({24000, 1001});
    case 2:
        return getDVCompoundSize({25, 1});
    case 3:
        return getDVCompoundSize({30000, 1001});
    default:
        throw Foundation::Exception("Unknown DV Format", formatted("Unknown format (frame rate) of %d", format_));
    }
}

std::uint64_t LumoDVSampleTable::soundOffsetForIndex(std::uint32_t i, std::uint16_t track)
{
    return LumoSampleTable::soundOffsetForIndex(i, track) + 20;
}

LumoD10SampleTable::LumoD10SampleTable(LumoConverter& converter) : LumoSampleTable(converter)
{
    duration_ = editUnitsInFile(converter, converter.metadataInteger("Duration"), true);
}

std::uint64_t LumoD10SampleTable::soundOffsetForIndex(std::uint32_t i, std::uint16_t track)
{
    return LumoSampleTable::soundOffsetForIndex(i, track) + 24;
}

// --- the disc proxy ---------------------------------------------------------------

LumoGDProxySampleTable::LumoGDProxySampleTable(LumoConverter& converter)
    : LumoSampleTable(converter), duration_(converter.metadataInteger("Duration")), format_(converter.getMovieFormat()),
      sequenceGenerator_(IndexMovieMakerUtils::sequenceGenerator(converter))
{
    // The importer is used untested because the base constructor has already thrown without one.
    // The cadence must exist by now too, as editUnitDidEnd uses it during the reading.
    std::shared_ptr<PaldMXFSequentialReader> const reader = converter.importer()->createSequentialReader();
    reader->setDelegate(this);
    // Every edit unit reaches editUnitDidEnd before this returns.
    reader->startReading();
    reader->setDelegate(nullptr);
}

// Here the number is that of a frame, not of an edit unit in the file, since one unit can add many
// entries. A number past the recorded frames throws.
std::uint64_t LumoGDProxySampleTable::pictureOffsetForIndex(std::uint32_t i)
{
    return videoSamples_.at(i).sampleOffset;
}

std::uint64_t LumoGDProxySampleTable::pictureSizeForIndex(std::uint32_t i)
{
    return videoSamples_.at(i).sampleSize;
}

int LumoGDProxySampleTable::pictureFrameCountForIndex(std::uint32_t i)
{
    return videoSamples_.at(i).frameCount;
}

std::uint64_t LumoGDProxySampleTable::soundOffsetForIndex(std::uint32_t i, std::uint16_t track)
{
    return audioSamples_.at(track).at(i);
}

// These flags were already put in QuickTime's form while reading, so they do not go through
// PaldFlagsToQuickTime.
std::uint32_t LumoGDProxySampleTable::sampleFlagsForIndex(std::uint32_t i)
{
    return static_cast<std::uint32_t>(videoSamples_.at(i).flags);
}

// Called by the reader once for each edit unit, in file order. It splits the picture element into
// frames and appends an entry for each, with file positions worked out from the index.
bool LumoGDProxySampleTable::editUnitDidEnd(Foundation::Dictionary const& essence)
{
    GDProxyParser::config format;
    switch (format_) {
    case 2:
        format = {25, 1, 10, 76800};
        break;
    case 3:
        format = {30000, 1001, 10, 64000};
        break;
    case 1:
        format = {24000, 1001, 12, 96000};
        break;
    default:
        throw Foundation::Exception("Unknown Proxy Format", formatted("Unknown format (frame rate) of %d", format_));
    }
    Foundation::Data const* const picture = PaldMXFEssenceAccessors::pictureElement(essence);
    if (picture == nullptr)
        throw Foundation::Exception("No essence while importing proxy", "No essence while importing proxy");

    std::size_t const recorded = videoSamples_.size();
    // The frames still lacking to the declared duration: 5 when 20 of 25 are recorded, and 0 once
    // it is reached, so the unsigned subtraction cannot wrap.
    std::size_t const wanted =
        duration_ > static_cast<std::int64_t>(recorded) ? static_cast<std::size_t>(duration_) - recorded : 0;
    GDProxyParser const parser(format);
    std::vector<GDProxyParser::frame> const frames = parser.parse(picture->begin(), picture->end(), wanted);

    auto const unit = static_cast<long long>(editUnitCount_);
    // File position of the picture data's first byte. A frame 300 bytes into the data of an
    // element at 5000 lies at 5000 + 24 + 300 = 5324.
    std::uint64_t const base = static_cast<std::uint64_t>(index().fileOffsetForEditUnit(unit, 1)) + 24;
    Foundation::Array const* const sound = PaldMXFEssenceAccessors::soundChannelElements(essence);
    // Sound elements beyond the tracks this table keeps are ignored, and a unit without sound adds
    // no sound entries.
    std::size_t const elements = sound != nullptr ? std::min<std::size_t>(sound->size(), audioSamples_.size()) : 0;
    std::vector<std::uint64_t> soundBase(elements);
    for (std::size_t e = 0; e < elements; ++e)
        soundBase[e] =
            static_cast<std::uint64_t>(index().fileOffsetForEditUnit(unit, static_cast<std::int8_t>(e + 2))) + 24;

    std::uint64_t delta = 0;
    for (GDProxyParser::frame const& frame : frames) {
        if (frame.size() == 0 || frame.data() == nullptr)
            throw Foundation::Exception("Invalid frame while importing proxy", "Invalid frame while importing proxy");
        VideoSample sample;
        // A view points into the picture data itself, so its distance from the start of that data
        // gives its place in the file.
        if (frame.is_view()) {
            sample.sampleOffset = base + static_cast<std::uint64_t>(frame.data() - picture->data());
            sample.sampleSize = frame.size();
            std::uint16_t seconds = 0;
            std::uint16_t increment = 0;
            // A frame with bit 0x80 is a sync sample; the others get 1, QuickTime's
            // mediaSampleNotSync. The seconds and increment are filled in by the call but not
            // needed.
            sample.flags = (frame.flags(seconds, increment, format) & 0x80) ? 0 : 1;
        } else {
            // A non-coded frame shows the last coded one again: that one's
            // sample lasts a frame longer.
            sample.frameCount = 0;
            // Searches back past entries with a count of 0, across edit units too, so two repeats
            // in a row both lengthen the same coded frame. With no coded frame before, nothing
            // changes.
            for (auto it = videoSamples_.rbegin(); it != videoSamples_.rend(); ++it)
                if (it->frameCount >= 1) {
                    ++it->frameCount;
                    break;
                }
        }
        // Repeated frames get an entry as well, which keeps picture and sound entries in step
        // under one frame number.
        videoSamples_.push_back(sample);
        // delta is the distance into this unit's sound elements and starts again at 0 with each
        // unit. The cadence, however, is asked by the frame's number in the whole movie, so its
        // rounding pattern carries on across units. A frame of 1602 samples moves delta on by 3204
        // bytes.
        for (std::size_t e = 0; e < elements; ++e)
            audioSamples_[e].push_back(soundBase[e] + delta);
        // Two A-law channels an element: two bytes a sample frame.
        delta += 2 * static_cast<std::uint64_t>(sequenceGenerator_->samplesForIndex(videoSamples_.size() - 1));
    }
    // Must come after the index lookups above, which use the count as the number of the current
    // unit.
    ++editUnitCount_;
    return true;
}
