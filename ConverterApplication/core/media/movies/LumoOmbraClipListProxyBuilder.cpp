/*
 * Cuts one movie out of the proxies of a clip list's clips. The static entry makes a builder for a
 * single call, and the member entry wraps build in the started and finished notifications. build
 * asks the delegate for each reference's proxy, turns the in and out points into movie times with
 * timeFromReference, selects that stretch in the proxy and appends the selection to the result.
 * The time scale is taken from the first proxy before anything is appended; the aperture mode and
 * track dimensions are settled once, after the last clip.
 */
#include "ConverterApplication/core/media/movies/LumoOmbraClipListProxyBuilder.h"

#include "ConverterApplication/core/media/clips/LumoOmbraClipList.h"
#include "ConverterLibrary/LumoMovieUtilities.h"
#include "ConverterLibrary/LumoTimecode.h"
#include "ConverterLibrary/MovieFormats.h"
#include "Foundation/Exception.h"
#include "QuickTime/Environment.h"
#include "Foundation/NotificationCenter.h"

#include <algorithm>
#include <limits>

std::shared_ptr<QuickTime::QTMovie> LumoOmbraClipListProxyBuilder::movieWithClipList(
    std::vector<LumoOmbraClipListReference> const& references, LumoOmbraClipListProxyBuilderDelegate* delegate)
{
    // The temporary builder dies with this statement, so an observer must not keep the pointer
    // that the notifications carry.
    return LumoOmbraClipListProxyBuilder(delegate).movieWithClipList(references);
}

std::shared_ptr<QuickTime::QTMovie> LumoOmbraClipListProxyBuilder::movieWithClipList(
    std::vector<LumoOmbraClipListReference> const& references)
{
    Foundation::NotificationCenter& center = Foundation::NotificationCenter::defaultCenter();
    center.post(kLumoClipListProxyBuilderStartedNotification, this);
    std::shared_ptr<QuickTime::QTMovie> movie;
    try {
        movie = build(references);
    } catch (...) {
        // Posted before the rethrow, so that an observer of the start also hears of the end; a
        // null result takes the ordinary path below.
        center.post(kLumoClipListProxyBuilderFinishedNotification, this);
        throw;
    }
    center.post(kLumoClipListProxyBuilderFinishedNotification, this);
    return movie;
}

std::shared_ptr<QuickTime::QTMovie> LumoOmbraClipListProxyBuilder::build(std::vector<LumoOmbraClipListReference> const& references)
{
    // The movie holds references only: it needs no storage of its own (a
    // movie over a temporary file would leave one file behind each build).
    QuickTime::Movie const empty = QuickTime::NewMovie(0);
    std::shared_ptr<QuickTime::QTMovie> const result =
        QuickTime::QTMovie::movieWithQuickTimeMovie(empty, true, false, nullptr);
    if (!result)
        Foundation::throwString("Could not make a movie for the clip list");
    // Appending a selection is an edit, which a QTKit movie refuses until it is made editable.
    result->setEditable(true);
    Foundation::NotificationCenter& center = Foundation::NotificationCenter::defaultCenter();
    bool first = true;
    for (LumoOmbraClipListReference const& reference : references) {
        center.post(kLumoClipListProxyBuilderProgressNotification, this);
        // Without a delegate the first reference ends the build with null, while an empty list
        // still gives an empty movie. One absent proxy drops the whole result, including the
        // stretches already appended.
        std::shared_ptr<QuickTime::QTMovie> const source =
            delegate_ == nullptr ? nullptr : delegate_->movieForUMID(reference.umid.value_or(std::string()));
        if (!source)
            return nullptr;
        if (first) {
            QuickTime::SetMovieTimeScale(result->quickTimeMovie(), source->duration().timeScale);
            first = false;
        }
        QuickTime::QTTime const start = timeFromReference(reference.clipBegin, source.get(), 0);
        // The correction of 1 moves the out point to the start of the following frame: an out
        // point on frame 9 gives the start of frame 10, so frame 9 is kept whole.
        QuickTime::QTTime end = reference.clipEnd ? timeFromReference(reference.clipEnd, source.get(), 1) : source->duration();
        // An out point on or past the last frame ends with that frame.
        QuickTime::TimeValue64 const last = LumoMovieUtilities::lastTimeValue(*source);
        if (last <= end.timeValue)
            end.timeValue = last + LumoMovieUtilities::sampleDuration(*source);
        // Set on the very movie the delegate handed over, whose previous selection is lost.
        source->setSelection({start, QuickTime::QTMakeTime(end.timeValue - start.timeValue, start.timeScale)});
        if (QuickTime::OSErr const status = result->appendSelectionFromMovie(*source); status != QuickTime::noErr)
            Foundation::throwString("Could not append a clip to the clip list's movie (" + std::to_string(status) +
                                    ")");
    }
    result->setApertureMode("production");
    LumoMovieUtilities::conformVideoTrackDimensions(*result);
    return result;
}

QuickTime::QTTime LumoOmbraClipListProxyBuilder::timeFromReference(std::optional<LumoOmbraClipListTimecode> const& timecode,
                                                        QuickTime::QTMovie const* movie, int correction)
{
    if (!timecode || movie == nullptr)
        return QuickTime::QTZeroTime;
    // The cap is applied while the count is still unsigned, so a huge count cannot turn negative
    // in the cast; 2147483647 plus a correction of 1 still fits the 64 bits.
    std::int64_t frame = static_cast<std::int64_t>(std::min<std::uint64_t>(
                             timecode->absoluteFrame(), std::numeric_limits<std::int32_t>::max())) +
                         correction;
    long const frames = LumoMovieUtilities::frameCount(*movie);
    // With 100 frames, frame 100 and frame 250 both become 99.
    if (frames > 0 && (frame >= frames || frame < 0))
        frame = frames - 1;
    // Matters when the movie reports no frames and the step above is passed over: the frame must
    // still fit the 32-bit argument below.
    frame = std::clamp<std::int64_t>(frame, 0, std::numeric_limits<std::int32_t>::max());
    std::int64_t value = 0;
    try {
        value = static_cast<std::uint32_t>(
            LumoTimecodeUtilities::timeValueForFrameNumber(static_cast<std::int32_t>(frame), *movie));
    } catch (std::exception const&) {
        int const format = Pald::GetMovieFormatFromEditRate(timecode->editRateNumerator(),
                                                            timecode->editRateDenominator());
        // When the movie cannot be asked, the time is worked out from the timecode's edit rate: at
        // 100 units a frame, frame 10 starts at 1000.
        value = frame * Pald::GetSampleDurationFromMovieFormat(format);
    }
    return QuickTime::QTMakeTime(value, movie->duration().timeScale);
}
