/*
 * Converts between frame numbers and timecode labels, and finds the timecode a movie shows at a
 * given time. Every public call first passes timeCodeMedia, which yields the media or the status
 * to return. The two conversions then work from the caller's definition alone, while the time
 * lookup goes from movie time through the track's edits to a media time, a sample, the frame
 * number stored in it and finally a label. Display options and flags are kept in the media's
 * timeCodeDisplay, apart from the flags of a definition.
 */
#include "QuickTime/TimeCode.h"

#include "QuickTime/Model.h"
#include "QuickTime/QuickDraw.h"

#include <cstdlib>
#include <cstring>
#include <optional>

namespace QuickTime {

using detail::Bytes;

namespace {

// The timecode media behind a handler.
MediaRecord* timeCodeMedia(MediaHandler mh, HandlerError& status)
{
    // A missing handler or media and a media of another type give different statuses. The status
    // is set on every path, so callers can return it unchanged when they get null.
    if (mh == nullptr || mh->media == nullptr) {
        status = invalidHandler;
        return nullptr;
    }
    if (mh->media->type != TimeCodeMediaType) {
        status = paramErr;
        return nullptr;
    }
    status = noErr;
    return mh->media;
}

// How a definition counts: frames a second, labels dropped a minute (every
// minute but each tenth).
struct Counting {
    // Labels a second, as the definition gives them; countingOf lets no 0 through, so the
    // divisions by it and by the counts below are defined.
    std::int64_t fps = 0;
    // Labels skipped at the start of a dropping minute: 0 without drop-frame, 2 at 30 frames, 4 at
    // 60.
    std::int64_t drop = 0;

    std::int64_t perFullMinute() const { return fps * 60; }
    std::int64_t perDroppingMinute() const { return fps * 60 - drop; }
    // One full minute and nine dropping ones. At 30 frames with 2 dropped that is 1800 + 9 * 1798
    // = 17982, which makes 107892 frames an hour and 2589408 a day.
    std::int64_t perTenMinutes() const { return fps * 600 - 9 * drop; }
    std::int64_t perHour() const { return perTenMinutes() * 6; }
    std::int64_t perDay() const { return perHour() * 24; }
};

// Gives nothing for definitions that cannot be counted; both conversions turn that into paramErr.
std::optional<Counting> countingOf(TimeCodeDef const& definition)
{
    Counting counting;
    counting.fps = definition.numFrames;
    if (counting.fps == 0)
        return std::nullopt;
    if (definition.flags & tcDropFrame) {
        // Dropping is defined here only for multiples of 30, where a fifteenth is a whole number.
        // A drop-frame definition of 25 frames is refused.
        if (counting.fps % 30 != 0)
            return std::nullopt;
        counting.drop = counting.fps / 15;
    }
    return counting;
}

// Writes the record only when it succeeds. Plain counters are handled first, as they need no frame
// rate; labels are split into hours, then minutes, then seconds and frames.
HandlerError frameToLabel(std::int64_t frame, TimeCodeDef const& definition, TimeCodeRecord& record)
{
    if (definition.flags & tcCounter) {
        // The record keeps a counter in 32 signed bits, so a larger frame number is refused
        // instead of being cut.
        if ((frame < 0 && !(definition.flags & tcNegTimesOK)) || frame < INT32_MIN || frame > INT32_MAX)
            return paramErr;
        record.c.counter = static_cast<SInt32>(frame);
        return noErr;
    }
    std::optional<Counting> const counting = countingOf(definition);
    if (!counting)
        return paramErr;
    bool const day = definition.flags & tc24HourMax;
    bool negative = frame < 0;
    if (negative && !(definition.flags & tcNegTimesOK)) {
        // Under the 24-hour flag the day before ends at 23:59:59.
        if (!day)
            return paramErr;
        // At 25 frames a day has 2160000, so frame -1 becomes 2159999, which is 23:59:59:24. A
        // frame of exactly minus one day comes out as a whole day here.
        frame = (frame % counting->perDay()) + counting->perDay();
        negative = false;
    }
    // Past 255 hours no label holds it (and nothing below overflows).
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(frame) : static_cast<std::uint64_t>(frame);
    // Wraps times past midnight, and also brings the whole day left by the step above back to 0.
    if (day)
        magnitude %= static_cast<std::uint64_t>(counting->perDay());
    // The hours go into one byte, so 256 hours is the first value that does not fit.
    if (magnitude >= static_cast<std::uint64_t>(counting->perHour()) * 256)
        return paramErr;
    auto const m = static_cast<std::int64_t>(magnitude);
    std::int64_t const hours = m / counting->perHour();
    std::int64_t const inHour = m % counting->perHour();
    std::int64_t minutes = 0;
    std::int64_t inMinute = 0;
    // Blocks of ten minutes all have the same length, so they are split off first. Inside a block
    // the first minute is full and the other nine are shorter, which one plain division could not
    // tell apart.
    if (counting->drop > 0) {
        std::int64_t const tens = inHour / counting->perTenMinutes();
        std::int64_t const inTens = inHour % counting->perTenMinutes();
        if (inTens < counting->perFullMinute()) {
            minutes = tens * 10;
            inMinute = inTens;
        } else {
            std::int64_t const after = inTens - counting->perFullMinute();
            // Frame 1800 at 30 frames is the first past the full minute: after is 0, the minute is
            // 1 and the position in it is 2, giving the label 00:01:00;02. Frame 17982 starts the
            // next block and is 00:10:00;00.
            minutes = tens * 10 + 1 + after / counting->perDroppingMinute();
            // The minute's labels start past the dropped ones.
            inMinute = after % counting->perDroppingMinute() + counting->drop;
        }
    } else {
        minutes = inHour / counting->perFullMinute();
        inMinute = inHour % counting->perFullMinute();
    }
    record.t.hours = static_cast<UInt8>(hours);
    // Minutes stay below 60, which leaves the byte's top bit free for the sign. Zero never gets
    // the sign, even when a negative whole day was wrapped to it.
    record.t.minutes = static_cast<UInt8>(minutes | (negative && m != 0 ? tctNegFlag : 0));
    record.t.seconds = static_cast<UInt8>(inMinute / counting->fps);
    record.t.frames = static_cast<UInt8>(inMinute % counting->fps);
    return noErr;
}

// The inverse of frameToLabel. It leaves the frame alone on failure, and refuses labels that the
// other direction would not produce for the definition.
HandlerError labelToFrame(TimeCodeRecord const& record, TimeCodeDef const& definition, std::int64_t& frame)
{
    // Counter and label are two readings of the same record; the definition's flag decides which
    // one holds.
    if (definition.flags & tcCounter) {
        if (record.c.counter < 0 && !(definition.flags & tcNegTimesOK))
            return paramErr;
        frame = record.c.counter;
        return noErr;
    }
    std::optional<Counting> const counting = countingOf(definition);
    if (!counting)
        return paramErr;
    bool const negative = record.t.minutes & tctNegFlag;
    std::int64_t const hours = record.t.hours;
    // The sign bit is taken out before the range check, or every negative label would seem to have
    // too many minutes.
    std::int64_t const minutes = record.t.minutes & ~tctNegFlag;
    std::int64_t const seconds = record.t.seconds;
    std::int64_t const frames = record.t.frames;
    if ((negative && !(definition.flags & tcNegTimesOK)) || minutes >= 60 || seconds >= 60 ||
        frames >= counting->fps || ((definition.flags & tc24HourMax) && hours >= 24))
        return paramErr;
    // Dropped labels do not exist.
    if (frames < counting->drop && seconds == 0 && minutes % 10 != 0)
        return paramErr;
    // Minutes since zero, needed to count how many of them dropped labels: all but each tenth.
    std::int64_t const totalMinutes = hours * 60 + minutes;
    // Counts as if no label were missing, then subtracts the dropped ones. At 30 frames
    // 01:00:00;00 gives 108000 - 2 * (60 - 6) = 107892, and 00:01:00;02 gives 1802 - 2 = 1800, the
    // frame that frameToLabel turns into this label.
    std::int64_t const count = ((hours * 3600 + minutes * 60 + seconds) * counting->fps + frames) -
                               counting->drop * (totalMinutes - totalMinutes / 10);
    frame = negative ? -count : count;
    return noErr;
}

// Copies the bytes out because a byte vector promises no alignment for the struct. The fields are
// taken in host order, unlike the atoms after the record, and the description must hold the whole
// record.
TimeCodeDef definitionOf(Bytes const& description)
{
    TimeCodeDef definition{};
    std::memcpy(&definition, description.data() + offsetof(TimeCodeDescription, timeCodeDef), sizeof definition);
    return definition;
}

// The source reference atoms of a description as user data: text items
// ('name' and the like) of 16-bit length, 16-bit language and text.
UserData sourceReference(Bytes const& description)
{
    UserData list = nullptr;
    if (NewUserData(&list) != noErr)
        return nullptr;
    // The atoms begin behind the fixed record. The description must be at least that long, since
    // the loop's unsigned difference would wrap otherwise.
    std::size_t at = detail::recordSize(detail::DescriptionKind::TimeCode, description);
    while (description.size() - at >= 8) {
        std::uint32_t const size = detail::loadBE32(description.data() + at);
        // A size below 8 cannot cover the atom's own header, and a larger one than is left would
        // run past the end. Either ends the walk; atoms already read are kept.
        if (size < 8 || size > description.size() - at)
            break;
        detail::UserDataItem item;
        item.type = detail::loadBE32(description.data() + at + 4);
        item.isText = true;
        std::size_t inside = at + 8;
        // Each text has a 4-byte header. A 16-byte atom with a text of 4 bytes has 8 left after
        // its own header, and the text uses them up exactly.
        while (at + size - inside >= 4) {
            std::size_t const length = detail::loadBE16(description.data() + inside);
            // A text that claims more than the atom has left ends this atom only; the texts before
            // it stay and the outer loop goes on with the next atom.
            if (length > at + size - inside - 4)
                break;
            auto const language = static_cast<SInt16>(detail::loadBE16(description.data() + inside + 2));
            auto const text = description.begin() + static_cast<std::ptrdiff_t>(inside + 4);
            item.texts.push_back(detail::UserDataText{language, Bytes(text, text + static_cast<std::ptrdiff_t>(length))});
            inside += 4 + length;
        }
        list->items.push_back(std::move(item));
        at += size;
    }
    // The caller owns the list and disposes it. It may be empty when the description has no atoms.
    return list;
}

} // namespace

// The media is only checked for its type: counting follows the definition passed in, not the one
// in the media's description. The frame number is written on success only.
HandlerError TCTimeCodeToFrameNumber(MediaHandler mh, TimeCodeDef* tcdef, TimeCodeRecord* tcrec, long* frameNumber)
{
    HandlerError status = noErr;
    if (timeCodeMedia(mh, status) == nullptr)
        return status;
    if (tcdef == nullptr || tcrec == nullptr || frameNumber == nullptr)
        return paramErr;
    std::int64_t frame = 0;
    status = labelToFrame(*tcrec, *tcdef, frame);
    if (status == noErr)
        *frameNumber = static_cast<long>(frame);
    return status;
}

// The definition is input here despite its pointer type, and the record stays as it was when the
// number has no label.
HandlerError TCFrameNumberToTimeCode(MediaHandler mh, long frameNumber, TimeCodeDef* tcdef, TimeCodeRecord* tcrec)
{
    HandlerError status = noErr;
    if (timeCodeMedia(mh, status) == nullptr)
        return status;
    if (tcdef == nullptr || tcrec == nullptr)
        return paramErr;
    return frameToLabel(frameNumber, *tcdef, *tcrec);
}

// The three plain outputs may be null and are written only after every step that can fail, so an
// error leaves them untouched.
HandlerError TCGetTimeCodeAtTime(MediaHandler mh, TimeValue movieTime, long* frameNum, TimeCodeDef* tcdef,
                                 TimeCodeRecord* tcdata, UserData* srcRefH)
{
    HandlerError status = noErr;
    MediaRecord const* const media = timeCodeMedia(mh, status);
    if (media == nullptr)
        return status;
    // Cleared early, so that a later failure does not leave the caller with an old pointer to
    // dispose.
    if (srcRefH != nullptr)
        *srcRefH = nullptr;
    TrackRecord const& track = *media->track;
    MovieRecord const& movie = *track.movie;
    // The edit that shows the movie time, and the media time it shows.
    std::int64_t editStart = 0;
    std::optional<std::int64_t> mediaTime;
    // Edits lie end to end from movie time 0, so their starts are found by adding up durations.
    for (detail::Edit const& edit : track.edits) {
        // The end is exclusive: a time where two edits meet belongs to the later one, and an edit
        // of no duration is never chosen.
        if (movieTime >= editStart && movieTime - editStart < edit.trackDuration) {
            // A negative media time marks an empty edit. It shows no media, so the search ends
            // without a time and the call returns timeNotInTrack.
            if (edit.mediaTime >= 0) {
                // Scales the distance into the edit from movie to media units and applies the
                // 16.16 rate. At rate 1, 300 units of a 600 scale become 15000 of a 30000 scale.
                // The product may exceed 64 bits, hence the wider type.
                __int128 const into = static_cast<__int128>(movieTime - editStart) * media->timeScale * edit.rate /
                                      (static_cast<__int128>(movie.timeScale) * fixed1);
                mediaTime = edit.mediaTime + static_cast<std::int64_t>(into);
            }
            break;
        }
        editStart += edit.trackDuration;
    }
    if (!mediaTime)
        return timeNotInTrack;
    detail::SampleStore const& samples = media->samples;
    std::optional<std::uint64_t> const sample = samples.sampleAtDecodeTime(*mediaTime);
    if (!sample)
        return timeNotInMedia;
    Bytes bytes;
    if (OSErr const read = detail::readSampleBytes(*media, *sample, 1, bytes); read != noErr)
        return read;
    // The sample starts with a 32-bit frame number, so fewer than four bytes cannot be read as
    // timecode.
    if (bytes.size() < 4)
        return invalidMedia;
    // Description indexes start at 1, the vector at 0.
    Bytes const& description = media->descriptions[samples.descriptionIndexOf(*sample) - 1];
    TimeCodeDef definition = definitionOf(description);
    // Both values divide or scale the elapsed time below; a zero duration would divide by zero.
    if (definition.fTimeScale <= 0 || definition.frameDuration <= 0)
        return paramErr;
    // Frames elapsed since the sample began, counted in the definition's
    // frame duration.
    std::int64_t const intoSample = *mediaTime - samples.decodeTimeOf(*sample);
    // Only whole frames count. With both scales 30000 and a frame duration of 1001, 15000 units
    // into the sample are 14 frames; the fifteenth is reached at 15015.
    auto const elapsed = static_cast<std::int64_t>(static_cast<__int128>(intoSample) * definition.fTimeScale /
                                                   (static_cast<__int128>(media->timeScale) * definition.frameDuration));
    // The stored number is read as signed, so a negative start stays negative. The sum is taken in
    // 64 bits and cannot overflow at the 32-bit limit; frameToLabel judges whether it has a label.
    std::int64_t const frame = static_cast<std::int32_t>(detail::loadBE32(bytes.data())) + elapsed;
    TimeCodeRecord record{};
    status = frameToLabel(frame, definition, record);
    if (status != noErr)
        return status;
    if (frameNum != nullptr)
        *frameNum = static_cast<long>(frame);
    if (tcdef != nullptr)
        *tcdef = definition;
    if (tcdata != nullptr)
        *tcdata = record;
    // Built last, so no failure after it can leave a list without an owner. It can be null
    // although the call succeeds, when no list could be made.
    if (srcRefH != nullptr)
        *srcRefH = sourceReference(description);
    return noErr;
}

HandlerError TCGetCurrentTimeCode(MediaHandler mh, long* frameNum, TimeCodeDef* tcdef, TimeCodeRecord* tcrec,
                                  UserData* srcRefH)
{
    HandlerError status = noErr;
    MediaRecord const* const media = timeCodeMedia(mh, status);
    if (media == nullptr)
        return status;
    std::int64_t const now = media->track->movie->currentTime;
    // The movie keeps its time in 64 bits but the lookup takes 32. A time beyond that is reported
    // as not in the track instead of being cut to some other time.
    if (now < INT32_MIN || now > INT32_MAX)
        return timeNotInTrack;
    return TCGetTimeCodeAtTime(mh, static_cast<TimeValue>(now), frameNum, tcdef, tcrec, srcRefH);
}

// Reads the description passed in, not the media's own. Unlike TCGetTimeCodeAtTime, it reports a
// list that could not be made as memFullErr.
HandlerError TCGetSourceRef(MediaHandler mh, TimeCodeDescriptionHandle tcdH, UserData* srefH)
{
    HandlerError status = noErr;
    if (timeCodeMedia(mh, status) == nullptr)
        return status;
    if (srefH == nullptr)
        return paramErr;
    *srefH = nullptr;
    Bytes const bytes = detail::descriptionBytes(reinterpret_cast<SampleDescriptionHandle>(tcdH));
    // The check comes before the atoms are read, because sourceReference relies on a complete
    // record in front of them.
    if (detail::checkDescription(detail::DescriptionKind::TimeCode, bytes) != noErr)
        return paramErr;
    *srefH = sourceReference(bytes);
    return *srefH != nullptr ? OSErr{noErr} : OSErr{memFullErr};
}

HandlerError TCGetDisplayOptions(MediaHandler mh, TCTextOptionsPtr textOptions)
{
    HandlerError status = noErr;
    MediaRecord const* const media = timeCodeMedia(mh, status);
    if (media == nullptr)
        return status;
    if (textOptions == nullptr)
        return paramErr;
    // The fourth member of the options has no counterpart in what is kept and is returned as 0.
    // The font's name is kept too but has no place in the options.
    detail::TimeCodeDisplay const& display = media->timeCodeDisplay;
    *textOptions = TCTextOptions{display.textFont, display.textFace, display.textSize, 0, display.foreColor,
                                 display.backColor};
    return noErr;
}

HandlerError TCSetDisplayOptions(MediaHandler mh, TCTextOptionsPtr textOptions)
{
    HandlerError status = noErr;
    MediaRecord* const media = timeCodeMedia(mh, status);
    if (media == nullptr)
        return status;
    if (textOptions == nullptr)
        return paramErr;
    detail::TimeCodeDisplay& display = media->timeCodeDisplay;
    // The comparison needs the old number, so it precedes the assignment. An unchanged number
    // keeps the name already stored, which need not be what a lookup would give.
    if (display.textFont != textOptions->txFont)
        display.fontName = FontNameForNumber(textOptions->txFont);
    display.textFont = textOptions->txFont;
    display.textFace = textOptions->txFace;
    display.textSize = textOptions->txSize;
    display.foreColor = textOptions->foreColor;
    display.backColor = textOptions->backColor;
    return noErr;
}

// Changes only the bits in the mask: kept 1 with flags 2 and mask 3 becomes 2, and with mask 2 it
// becomes 3.
HandlerError TCSetTimeCodeFlags(MediaHandler mh, long flags, long flagsMask)
{
    HandlerError status = noErr;
    MediaRecord* const media = timeCodeMedia(mh, status);
    if (media == nullptr)
        return status;
    long& kept = media->timeCodeDisplay.flags;
    // The atom that keeps them holds 24 bits.
    kept = ((kept & ~flagsMask) | (flags & flagsMask)) & 0xFFFFFF;
    return noErr;
}

// Returns the display flags as TCSetTimeCodeFlags merged them, not those of a timecode definition.
HandlerError TCGetTimeCodeFlags(MediaHandler mh, long* flags)
{
    HandlerError status = noErr;
    MediaRecord const* const media = timeCodeMedia(mh, status);
    if (media == nullptr)
        return status;
    if (flags == nullptr)
        return paramErr;
    *flags = media->timeCodeDisplay.flags;
    return noErr;
}

} // namespace QuickTime
