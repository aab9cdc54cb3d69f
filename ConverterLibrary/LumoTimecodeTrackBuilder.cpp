/*
 * Builds the timecode track of a QuickTime movie, either from a clip's list of LTC changes or from
 * one start timecode that counts on without a break. The changes come from a stored table or from
 * a source that is called for each walk, and both reach the code through one visitor loop. Each
 * LTC value is converted by a pair of calculators made on first use, and the runs between changes
 * become track samples that are built once and kept. Writing the track adds those samples to a new
 * media and then places them on the track by frame number. Time scale, sample duration, movie
 * format and clip length therefore have to be set before the samples are first asked for.
 */
#include "ConverterLibrary/LumoTimecodeTrackBuilder.h"

#include "ConverterLibrary/EngineSupport.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "ConverterLibrary/LumoMovieUtilities.h"
#include "ConverterLibrary/MovieFormats.h"

#include "Foundation/Exception.h"
#include "Foundation/Extensions.h"
#include "KLV/Assertion.h"
#include "QuickTime/Environment.h"
#include "QuickTime/Samples.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

using namespace QuickTime;

namespace {

// Compares the fraction exactly, so 30000/1001 passes while 24000/1001 or an equal rate written as
// another fraction does not. This decides whether a drop-frame flag counts at all.
bool isNTSCRate(int numerator, int denominator)
{
    return (numerator == 30000 || numerator == 60000) && denominator == 1001;
}

std::optional<std::string> textOf(Foundation::Dictionary const& entry, char const* key)
{
    Foundation::Value const& value = Foundation::valueForKey(entry, key);
    return value.is<std::string>() ? std::optional<std::string>(value.as<std::string>()) : std::nullopt;
}

// The dictionaries' table in the form the builder keeps: an entry that is
// no dictionary, or a value that is no text, reads as missing.
PaldLtcChanges compactTable(Foundation::Array const& table)
{
    // An entry that is no dictionary is read against this empty one, so it still gives a change
    // and the table keeps its number of rows.
    static Foundation::Dictionary const none;
    PaldLtcChanges changes;
    changes.reserve(table.size());
    for (Foundation::Value const& value : table) {
        Foundation::Dictionary const& entry = value.is<Foundation::Dictionary>() ? value.as<Foundation::Dictionary>() : none;
        changes.push_back({Foundation::valueForKey(entry, "frameCount").integerValue(), textOf(entry, "value"),
                           textOf(entry, "status")});
    }
    return changes;
}

// Every QuickTime step of the track building fails through here, so the message names the call
// that failed and the conversion ends with its status.
[[noreturn]] void raiseFailure(OSErr status, char const* step)
{
    Pald::throwMovieConversionException(status, std::string(step) + " (Adding Timecode Track)");
}

// A new timecode track with its media on an in-memory reference.
Media newTimecodeMedia(Movie movie, TimeScale timeScale, std::shared_ptr<QTDataReference>& dataReference,
                       QuickTime::Track& track)
{
    // The data reference goes back through the parameter, so the caller holds it for as long as it
    // adds samples to the media.
    dataReference = LumoMovieUtilities::handleDataReference();
    if (!dataReference)
        raiseFailure(memFullErr, "NewMovieTrack");
    // Width, height and volume are 0 because a timecode track carries no picture and no sound of
    // its own.
    track = NewMovieTrack(movie, 0, 0, 0);
    if (track == nullptr)
        raiseFailure(GetMoviesError(), "NewMovieTrack");
    Media const media = NewTrackMedia(track, TimeCodeMediaType, timeScale, dataReference->dataRef(),
                                      HandleDataHandlerSubType);
    if (media == nullptr)
        raiseFailure(GetMoviesError(), "NewTrackMedia");
    return media;
}

} // namespace

// The copy takes 8 bytes without looking at the length, so it relies on the padding when the text
// is short or empty.
SMPTE12MTimecode ltcValueOfText(std::string const& text)
{
    Foundation::Data const bytes =
        Foundation::LumoDataConstruction::dataPaddedTo(LumoExtensions::stringToData(text), 8);
    SMPTE12MTimecode value;
    std::copy_n(bytes.begin(), 8, value.bytes.begin());
    return value;
}

LumoTimecodeTrackBuilder::LumoTimecodeTrackBuilder(Foundation::Array const& ltcChangeTable, int editRateNumerator,
                                                   int editRateDenominator)
    : LumoTimecodeTrackBuilder(compactTable(ltcChangeTable), editRateNumerator, editRateDenominator)
{
}

LumoTimecodeTrackBuilder::LumoTimecodeTrackBuilder(PaldLtcChanges ltcChanges, int editRateNumerator,
                                                   int editRateDenominator)
    : ltcChangeTable_(std::move(ltcChanges)), editRateNumerator_(editRateNumerator),
      editRateDenominator_(editRateDenominator)
{
}

// The source is called again for each walk over the changes: once for the first value's drop-frame
// flag, once to count the changes and once to build the samples. It has to deliver the same
// changes each time.
LumoTimecodeTrackBuilder::LumoTimecodeTrackBuilder(PaldLtcChangeSource ltcChanges, int editRateNumerator,
                                                   int editRateDenominator)
    : ltcChangeSource_(std::move(ltcChanges)), editRateNumerator_(editRateNumerator),
      editRateDenominator_(editRateDenominator)
{
}

// Walks the changes until the visitor returns false. A source takes precedence over a table. The
// result tells whether there was anything to walk, not whether the walk reached its end: an empty
// table gives true, and only a builder with neither gives false.
bool LumoTimecodeTrackBuilder::forEachChange(PaldLtcChangeVisitor const& visit) const
{
    if (ltcChangeSource_) {
        ltcChangeSource_(visit);
        return true;
    }
    if (!ltcChangeTable_)
        return false;
    for (PaldLtcChange const& entry : *ltcChangeTable_) {
        // The visitor gets a change it may modify, so it is handed a copy and the stored table
        // stays as it was for the next walk.
        PaldLtcChange change = entry;
        if (!visit(change))
            break;
    }
    return true;
}

// Bit 6 of the frames byte counts only at 30000/1001 and 60000/1001. A first byte of 0x52 is frame
// 12 with the flag set there; at 25/1 the same byte is frame 12 and the flag is ignored.
bool LumoTimecodeTrackBuilder::dropFrameFlagOf(SMPTE12MTimecode const& value) const
{
    return isNTSCRate(editRateNumerator_, editRateDenominator_) && (value.bytes[0] & 0x40);
}

// Makes both calculators on the first successful call and returns the one for the full frame rate,
// or null when they cannot be made. The call also sets dropFrame_, rate_ and halfStep_, so methods
// that read those call it first. After a failure nothing is kept and the next call tries again.
TimecodeCalculator const* LumoTimecodeTrackBuilder::timecodeCalculator()
{
    if (timecodeCalculatorOut_)
        return timecodeCalculatorOut_.get();
    dropFrame_ = false;
    // The first change alone decides drop-frame counting for the whole track; returning false ends
    // the walk right after it. Without any change the track counts non-drop.
    forEachChange([&](PaldLtcChange& first) {
        dropFrame_ = dropFrameFlagOf(ltcValueOfText(first.value.value_or("")));
        return false;
    });
    rate_ = LumoTimecodeUtilities::roundedRate(editRateNumerator_, editRateDenominator_).value_or(0);
    // LTC has two bits for the tens of the frame number, so it cannot count past 39. From 40
    // frames a second on, the value is read at half the rate and the field flag picks one of the
    // two frames: 60 is read as 30, 50 as 25 and 48 as 24.
    halfStep_ = rate_ >= 40;
    try {
        timecodeCalculatorIn_ = createTimecodeCalculator(
            static_cast<unsigned char>(halfStep_ ? rate_ / 2 : rate_), dropFrame_, halfStep_);
        timecodeCalculatorOut_ = createTimecodeCalculator(rate_, dropFrame_, false);
    } catch (std::exception const&) {
        // Both go together, because the other methods test only the outgoing calculator before
        // they use the incoming one.
        timecodeCalculatorIn_.reset();
        timecodeCalculatorOut_.reset();
    }
    return timecodeCalculatorOut_.get();
}

// Turns the BCD address into ticks with the incoming calculator and the ticks back into a label
// with the outgoing one. At a rounded rate of 60, the bytes 12 80 00 01 mean 01:00:00:12 with the
// field flag set, which becomes frame 2 * 12 + 1 = 25, so 01:00:00:25. The result is null when
// there is no calculator or when the value is out of range, and the caller then starts no run from
// it.
std::shared_ptr<LumoSMPTE12MTimecode> LumoTimecodeTrackBuilder::convertInToOut(SMPTE12MTimecode const& value)
{
    if (timecodeCalculator() == nullptr)
        return nullptr;
    try {
        // The field flag is looked up only for half-step rates, since system() raises for a base
        // other than 30, 25 or 24. A half rate such as 20 raises too and ends in the null result
        // below.
        std::uint8_t const subFrame =
            halfStep_ ? value.field(SMPTE12MTimecode::system(static_cast<std::uint8_t>(rate_ / 2))) : 0;
        // The tens are masked further down but the units are not, so a digit above 9 has to be
        // refused here. Otherwise 0x1B would pass as 10 + 11 = 21.
        for (int i = 0; i < 4; ++i)
            util::assertion_check((value.bytes[i] & 0x0F) <= 9, "valid decimal units");
        // The mask removes the flag bits that share a nibble with the tens. With 0x3, the byte
        // 0x52 gives (5 & 3) * 10 + 2 = 12.
        auto const bcd = [&](int i, std::uint8_t tensMask) {
            return static_cast<unsigned char>(((value.bytes[i] >> 4) & tensMask) * 10 + (value.bytes[i] & 0x0F));
        };
        unsigned int const ticks =
            timecodeCalculatorIn_->absoluteTicksFrom(bcd(3, 0x3), bcd(2, 0x7), bcd(1, 0x7), bcd(0, 0x3), subFrame);
        unsigned char h = 0, m = 0, s = 0, f = 0;
        timecodeCalculatorOut_->timecodeFrom(ticks, h, m, s, f, nullptr);
        return LumoSMPTE12MTimecode::timecodeWithHours(h, m, s, f);
    } catch (std::exception const&) {
        return nullptr;
    }
}

// The first call builds the samples and later calls return the same vector, so the sample duration
// and clip length must be in place before it. The reference belongs to the builder and must not
// outlive it.
std::vector<LumoTimecodeTrackSample> const& LumoTimecodeTrackBuilder::ltcChangeTableToTimecodes()
{
    if (!ltcChangeTableTimecodes_)
        ltcChangeTableTimecodes_ = ltcChangeTableToTimecodesImpl();
    return *ltcChangeTableTimecodes_;
}

// Gives one frame of a still run: the frame number moves on by the index while the timecode stays.
// All samples of the run share one timecode object, so changing it through one of them would
// change the others.
LumoTimecodeTrackSample LumoTimecodeTrackBuilder::stillFillSample(LumoTimecodeTrackSample const& pending,
                                                                  std::int64_t index) const
{
    LumoTimecodeTrackSample sample;
    sample.timecode = pending.timecode;
    sample.frame = pending.frame + index;
    sample.dropFrame = pending.dropFrame;
    sample.duration = sampleDuration_;
    return sample;
}

LumoTimecodeTrackSample LumoTimecodeTrackBuilder::decreaseFillSample(LumoTimecodeTrackSample const& pending,
                                                                     std::int64_t index) const
{
    LumoTimecodeTrackSample sample = stillFillSample(pending, index);
    // The still sample shares its timecode with the pending one, so it is copied before it is
    // counted back.
    sample.timecode = pending.timecode->copy();
    // The negated index wraps to a large unsigned count, which addFrames takes as a negative
    // number. With a run starting at 01:00:00:10, index 3 gives 01:00:00:07 and index 0 leaves the
    // start as it is.
    sample.timecode->addFrames(static_cast<std::uint32_t>(-index), timecodeCalculatorOut_.get());
    return sample;
}

// Walks the changes with at most one open run, whose length is known only when the next change
// closes it. "increment" opens a counting run that becomes one long sample, "still" and "decrease"
// open runs with a sample for each frame, and "end" gives a single sample of one frame. With a
// sample duration of 1001, "increment" at frame 0 and "end" at frame 99 give a sample of 99 * 1001
// = 99099 and one of 1001. A run that no later change closes leaves no sample.
std::vector<LumoTimecodeTrackSample> LumoTimecodeTrackBuilder::ltcChangeTableToTimecodesImpl()
{
    if (!ltcChangeTable_ && !ltcChangeSource_)
        Pald::throwMovieConversionException(paramErr, "Timecode samples must be set in timecode track builder");
    if (sampleDuration_ == 0)
        Pald::throwMovieConversionException(paramErr, "Sample duration must be set in timecode track builder");
    // Called for its side effects: the conversions and the counting back below use the calculators
    // it makes.
    timecodeCalculator();

    // A sample a change at most, but for still and decreasing runs: made
    // in place, not grown through doublings beside the copies they leave.
    std::size_t changes = 0;
    forEachChange([&](PaldLtcChange const&) {
        ++changes;
        return true;
    });
    std::vector<LumoTimecodeTrackSample> samples;
    samples.reserve(changes);
    std::optional<LumoTimecodeTrackSample> pending;
    // The first frame of the open run whenever there is one; run lengths are measured from it.
    std::int64_t previous = 0;
    forEachChange([&](PaldLtcChange const& entry) {
        std::int64_t const frame = entry.frameCount;
        std::string_view const status = entry.status ? std::string_view(*entry.status) : std::string_view();
        // An open run goes on through "increase". Every other status closes it, including those
        // that start nothing, such as "over".
        if (pending) {
            if (status == "increase")
                return true;
            // A run of no frames, as frame counts that do not rise give,
            // has no sample; none runs past the clip, whatever frame count
            // the table gives (a still run has a sample a frame).
            std::int64_t const end = clipFrames_ >= 0 ? std::min(frame, clipFrames_) : frame;
            // With a clip of 50 frames, a run from frame 0 to a change at frame 99 is cut to 50
            // frames. A negative clip length means no limit.
            std::int64_t const length = end - previous;
            if (pending->still || pending->decrease) {
                for (std::int64_t j = 0; j < length; ++j)
                    samples.push_back(pending->still ? stillFillSample(*pending, j) : decreaseFillSample(*pending, j));
            } else if (length > 0) {
                // QuickTime counts the timecode on within a sample, so a rising run needs only its
                // first label and its whole duration.
                pending->duration = static_cast<std::int64_t>(sampleDuration_) * length;
                samples.push_back(*pending);
            }
            pending.reset();
        }
        if (status == "increment" || status == "decrease" || status == "still" || status == "end") {
            // A change past the clip's end starts nothing the movie shows.
            if (clipFrames_ >= 0 && frame > clipFrames_) {
                previous = frame;
                return true;
            }
            std::string const text = entry.value.value_or("");
            SMPTE12MTimecode const value = ltcValueOfText(text);
            LumoTimecodeTrackSample sample;
            sample.timecode = convertInToOut(value);
            if (!sample.timecode) {
                // The run before ends here and none starts.
                Foundation::log("LTC change at frame %lld: value \"%s\" is no timecode at this rate; no samples from "
                                "it",
                                static_cast<long long>(frame), text.c_str());
                previous = frame;
                return true;
            }
            sample.frame = frame;
            sample.dropFrame = dropFrameFlagOf(value);
            sample.still = status == "still";
            sample.decrease = status == "decrease";
            if (status == "end") {
                // The closing change labels its own frame, which the run before it did not
                // include, and leaves no run open.
                sample.duration = sampleDuration_;
                samples.push_back(sample);
            } else {
                pending = sample;
            }
        }
        if (status != "increase" && status != "over")
            previous = frame;
        return true;
    });
    return samples;
}

// Finds the sample that covers the frame and counts on from its label. With samples at frames 0
// and 99, frame 40 takes the sample at 0 and adds 40 ticks, while frame 100 lies after the last
// start and gives -1. Without samples the result is 0. The time scale is required here although
// the sum does not use it.
std::int64_t LumoTimecodeTrackBuilder::timecodeTicksForFrame(std::int32_t frame)
{
    if (timeScale_ == 0)
        Pald::throwMovieConversionException(paramErr, "Time scale must be set in timecode track builder");
    if (sampleDuration_ == 0)
        Pald::throwMovieConversionException(paramErr, "Sample duration must be set in timecode track builder");
    TimecodeCalculator const* const calculator = timecodeCalculator();
    if (calculator == nullptr)
        Pald::throwMovieConversionException(paramErr, "There is no timecode calculator in timecode track builder");
    std::vector<LumoTimecodeTrackSample> const& samples = ltcChangeTableToTimecodes();
    if (samples.empty())
        return 0;
    auto found = std::find_if(samples.begin(), samples.end(),
                              [frame](LumoTimecodeTrackSample const& s) { return s.frame >= frame; });
    if (found == samples.end())
        return -1;
    // The search stops at the first sample starting at or after the frame, so unless it starts
    // exactly there, the one before it applies. A frame ahead of the first sample keeps that
    // sample and counts back from it, which can take the sum below 0 before it is normalized.
    if (found->frame > frame && found != samples.begin())
        --found;
    LumoSMPTE12MTimecode const& timecode = *found->timecode;
    std::int64_t const ticks = static_cast<std::int64_t>(calculator->absoluteTicksFrom(
                                   static_cast<unsigned char>(timecode.hours()), static_cast<unsigned char>(timecode.minutes()),
                                   static_cast<unsigned char>(timecode.seconds()), static_cast<unsigned char>(timecode.frames()),
                                   0)) +
                               frame - found->frame;
    return calculator->normalizeTicks(static_cast<int>(ticks));
}

// Null stands for a frame after the start of the last sample. A builder without samples gives
// 00:00:00:00, since its tick count is 0.
std::shared_ptr<LumoSMPTE12MTimecode> LumoTimecodeTrackBuilder::timecodeForFrame(std::int64_t frame)
{
    std::int64_t const ticks = timecodeTicksForFrame(static_cast<std::int32_t>(static_cast<std::uint32_t>(frame)));
    if (ticks < 0)
        return nullptr;
    unsigned char h = 0, m = 0, s = 0, f = 0;
    // The calculator exists at this point, because timecodeTicksForFrame raises without one.
    timecodeCalculatorOut_->timecodeFrom(static_cast<unsigned int>(ticks), h, m, s, f, nullptr);
    return LumoSMPTE12MTimecode::timecodeWithHours(h, m, s, f);
}

std::shared_ptr<LumoHandle> LumoTimecodeTrackBuilder::timecodeSampleDescriptionHandle(
    Media media, TimeCodeDef const* definition, std::optional<std::string> const& reelName)
{
    std::shared_ptr<LumoHandle> description = LumoHandle::handleWithHandleSize(sizeof(TimeCodeDescription));
    if (description->handle() == nullptr)
        Pald::ThrowOOM("Out of memory while making a timecode description");
    // The fields are reached through the handle each time rather than through a kept pointer, as
    // the block may move or be resized when the source reference is set.
    auto** const record = reinterpret_cast<TimeCodeDescriptionHandle>(description->handle());
    (*record)->descSize = sizeof(TimeCodeDescription);
    (*record)->dataFormat = TimeCodeMediaType;
    (*record)->dataRefIndex = 1;
    (*record)->timeCodeDef = *definition;
    // The reel name is optional information: when its user data cannot be made, the description is
    // returned without it and nothing is raised.
    if (reelName) {
        UserData reel = nullptr;
        if (NewUserData(&reel) == noErr) {
            Handle const name = NewHandle(static_cast<Size>(reelName->size()));
            if (name != nullptr) {
                std::memcpy(*name, reelName->data(), reelName->size());
                AddUserDataText(reel, name, fourCC("name"), 1, 0);
                // AddUserDataText has taken its own copy of the text, so the handle is released
                // here, and the user data itself is released once it is set in the description.
                DisposeHandle(name);
            }
            TCSetSourceRef(GetMediaHandler(media), record, reel);
            DisposeUserData(reel);
        }
    }
    return description;
}

std::shared_ptr<LumoHandle> LumoTimecodeTrackBuilder::timecodeSampleDescriptionHandle(Media media)
{
    // Has to come before the flags are put together, since it sets dropFrame_ from the first
    // change.
    timecodeCalculator();
    TimeCodeDef definition{};
    definition.flags = tc24HourMax | (dropFrame_ ? tcDropFrame : 0);
    // Time scale and frame duration together give the exact rate, for instance 30000 and 1001,
    // while numFrames holds the whole number of frames the label counts in a second.
    definition.fTimeScale = timeScale_;
    definition.frameDuration = sampleDuration_;
    definition.numFrames = static_cast<UInt8>(Pald::GetTimecodeNumFramesFromMovieFormat(movieFormat_));
    return timecodeSampleDescriptionHandle(media, &definition, reelName_);
}

// Works in two passes: all samples go into the media back to back, then each is placed on the
// track at its own frame. Frames that no sample covers stay empty on the track. Missing settings
// raise and an empty sample list returns before the movie is touched.
void LumoTimecodeTrackBuilder::addTimecodeTrackToQuickTimeMovie(Movie movie)
{
    if (timeScale_ == 0)
        Pald::throwMovieConversionException(paramErr, "Time scale must be set in timecode track builder");
    if (sampleDuration_ == 0)
        Pald::throwMovieConversionException(paramErr, "Sample duration must be set in timecode track builder");
    std::vector<LumoTimecodeTrackSample> const& samples = ltcChangeTableToTimecodes();
    if (samples.empty())
        return;
    std::shared_ptr<QTDataReference> dataReference;
    QuickTime::Track track = nullptr;
    Media const media = newTimecodeMedia(movie, timeScale_, dataReference, track);
    std::shared_ptr<LumoHandle> const description = timecodeSampleDescriptionHandle(media);
    auto** const record = reinterpret_cast<TimeCodeDescriptionHandle>(description->handle());
    // A copy of the definition stays valid wherever the handle's block goes, and using it for the
    // samples makes their frame numbers agree with the description.
    TimeCodeDef const definition = (*record)->timeCodeDef;
    MediaHandler const handler = GetMediaHandler(media);
    auto const descriptionHandle = reinterpret_cast<SampleDescriptionHandle>(description->handle());

    if (OSErr const status = BeginMediaEdits(media); status != noErr)
        raiseFailure(status, "BeginMediaEdits");
    for (LumoTimecodeTrackSample const& sample : samples) {
        std::shared_ptr<LumoHandle> const frame = sample.timecode->timecodeHandleForTimecodeDef(definition, handler);
        // Each media sample is the 4-byte frame number of its first label, with the length of the
        // whole run as its duration.
        OSErr const status = AddMediaSample(media, frame->handle(), 0, 4, static_cast<TimeValue>(sample.duration),
                                            descriptionHandle, 1, 0, nullptr);
        if (status != noErr)
            raiseFailure(status, "AddMediaSample");
    }
    if (OSErr const status = EndMediaEdits(media); status != noErr)
        raiseFailure(status, "EndMediaEdits");
    // The running sum repeats the layout of the first pass, so both loops must take the samples in
    // the same order. After a first sample of 99099, one at frame 120 with a sample duration of
    // 1001 is read from media time 99099 and placed at track time 120 * 1001 = 120120.
    std::int64_t mediaTime = 0;
    for (LumoTimecodeTrackSample const& sample : samples) {
        OSErr const status =
            InsertMediaIntoTrack(track, static_cast<TimeValue>(sample.frame * sampleDuration_),
                                 static_cast<TimeValue>(mediaTime), static_cast<TimeValue>(sample.duration), fixed1);
        if (status != noErr)
            raiseFailure(status, "InsertMediaIntoTrack");
        mediaTime += sample.duration;
    }
}

void LumoTimecodeTrackBuilder::addTimecodeTrackToMovie(QTMovie const& movie)
{
    addTimecodeTrackToQuickTimeMovie(movie.quickTimeMovie());
}

// Only the sample duration is needed, as no movie is written here. The samples are returned as a
// copy because the builder ends with the call.
std::vector<LumoTimecodeTrackSample> LumoTimecodeTrackBuilder::samplesForLTCChangeTable(
    Foundation::Array const& table, std::int32_t sampleDuration, int editRateNumerator, int editRateDenominator)
{
    LumoTimecodeTrackBuilder builder(table, editRateNumerator, editRateDenominator);
    builder.setSampleDuration(sampleDuration);
    return builder.ltcChangeTableToTimecodes();
}

void AddTimecodeTrackToMovieUsingLtcChanges(Movie movie, Foundation::Array const& ltcChangeTable,
                                            int editRateNumerator, int editRateDenominator, std::int64_t clipFrames)
{
    if (ltcChangeTable.empty())
        return;
    AddTimecodeTrackToMovieUsingLtcChanges(movie, compactTable(ltcChangeTable), editRateNumerator,
                                           editRateDenominator, clipFrames);
}

void AddTimecodeTrackToMovieUsingLtcChanges(Movie movie, PaldLtcChanges ltcChanges, int editRateNumerator,
                                            int editRateDenominator, std::int64_t clipFrames)
{
    int const format = Pald::GetMovieFormatFromEditRate(editRateNumerator, editRateDenominator);
    // An edit rate without a movie format, like an empty table, leaves the movie without a
    // timecode track and raises nothing.
    if (ltcChanges.empty() || format == 0)
        return;
    LumoTimecodeTrackBuilder builder(std::move(ltcChanges), editRateNumerator, editRateDenominator);
    // The settings come before the last call, which builds the samples from them and writes the
    // track.
    builder.setTimeScale(Pald::GetTimescaleFromMovieFormat(format));
    builder.setSampleDuration(Pald::GetSampleDurationFromMovieFormat(format));
    builder.setMovieFormat(format);
    builder.setClipFrames(clipFrames);
    builder.addTimecodeTrackToQuickTimeMovie(movie);
}

// Writes a single sample that spans the whole duration, leaving QuickTime to count on from the
// start label. startTimecode is a frame count, not a packed label, and duration is in frames. No
// duration or an edit rate without a format adds nothing.
void AddTimecodeTrackToMovieAssumingContinuousTimecode(Movie movie, std::int64_t startTimecode, bool dropFrame,
                                                       std::int64_t duration, int editRateNumerator,
                                                       int editRateDenominator)
{
    int const format = Pald::GetMovieFormatFromEditRate(editRateNumerator, editRateDenominator);
    if (duration <= 0 || format == 0)
        return;
    TimeScale const timeScale = Pald::GetTimescaleFromMovieFormat(format);
    TimeValue const sampleDuration = Pald::GetSampleDurationFromMovieFormat(format);
    // The duration comes from the clip's file: one longer than a movie's
    // times reach is refused before any of the track is made, rather than
    // wrapped into a track of another length.
    if (duration > std::numeric_limits<TimeValue>::max() / sampleDuration)
        raiseFailure(paramErr, "Duration out of range");
    // The check above makes this cast exact: with a sample duration of 1001, up to 2145338 frames
    // fit in a 32-bit time value.
    auto const total = static_cast<TimeValue>(duration * sampleDuration);
    std::shared_ptr<QTDataReference> dataReference;
    QuickTime::Track track = nullptr;
    Media const media = newTimecodeMedia(movie, timeScale, dataReference, track);

    TimeCodeDef definition{};
    definition.flags = tc24HourMax | (dropFrame ? tcDropFrame : 0);
    definition.fTimeScale = timeScale;
    definition.frameDuration = sampleDuration;
    // The calculator below is made with this same number, so the start label and the definition
    // count equally many frames in a second.
    definition.numFrames = LumoTimecodeUtilities::roundedRate(editRateNumerator, editRateDenominator).value_or(0);
    std::shared_ptr<LumoHandle> const description =
        LumoTimecodeTrackBuilder::timecodeSampleDescriptionHandle(media, &definition, std::nullopt);

    LumoSMPTE12MTimecode start;
    try {
        // The low 32 bits of the start count are read as a signed number and normalized before
        // they are turned into a label. Any failure, including a rate for which no calculator can
        // be made, is reported as one error text.
        std::unique_ptr<TimecodeCalculator> const calculator =
            createTimecodeCalculator(definition.numFrames, dropFrame, false);
        unsigned char h = 0, m = 0, s = 0, f = 0;
        calculator->timecodeFrom(
            calculator->normalizeTicks(static_cast<int>(static_cast<std::uint32_t>(startTimecode))), h, m, s, f,
            nullptr);
        start = LumoSMPTE12MTimecode(h, m, s, f);
    } catch (std::exception const&) {
        LumoExtensions::throwString("TimecodeCalculator failed");
    }
    std::shared_ptr<LumoHandle> const frame = start.timecodeHandleForTimecodeDef(definition, GetMediaHandler(media));
    if (OSErr const status = BeginMediaEdits(media); status != noErr)
        raiseFailure(status, "BeginMediaEdits");
    // One sample with the full length as its duration, so a single insertion at track time 0
    // covers the clip.
    if (OSErr const status = AddMediaSample(media, frame->handle(), 0, 4, total,
                                            reinterpret_cast<SampleDescriptionHandle>(description->handle()), 1, 0,
                                            nullptr);
        status != noErr)
        raiseFailure(status, "AddMediaSample");
    if (OSErr const status = EndMediaEdits(media); status != noErr)
        raiseFailure(status, "EndMediaEdits");
    if (OSErr const status = InsertMediaIntoTrack(track, 0, 0, total, fixed1); status != noErr)
        raiseFailure(status, "InsertMediaIntoTrack");
}

void LumoTimecodeHelpers::addTimecodeTrackUsingLtcChanges(QTMovie const& movie, Foundation::Array const& ltcChangeTable,
                                                          int editRateNumerator, int editRateDenominator,
                                                          std::int64_t clipFrames)
{
    AddTimecodeTrackToMovieUsingLtcChanges(movie.quickTimeMovie(), ltcChangeTable, editRateNumerator,
                                           editRateDenominator, clipFrames);
}

// The change list is moved all the way into the builder, so a long table is not copied on its way
// there.
void LumoTimecodeHelpers::addTimecodeTrackUsingLtcChanges(QTMovie const& movie, PaldLtcChanges ltcChanges,
                                                          int editRateNumerator, int editRateDenominator,
                                                          std::int64_t clipFrames)
{
    AddTimecodeTrackToMovieUsingLtcChanges(movie.quickTimeMovie(), std::move(ltcChanges), editRateNumerator,
                                           editRateDenominator, clipFrames);
}
