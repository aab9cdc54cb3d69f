/*
 * Reads the edit units of one or several MXF files and writes them as picture, sound and timecode
 * samples of a QuickTime movie. convertToFile turns exceptions into a status and deletes a failed
 * movie; convertToFileImpl checks the request, creates the storage and media, reads, then trims
 * and closes. A second thread reads ahead while the calling thread converts the units in order,
 * and processEssenceImpl consults the delegate and appends the samples. The running picture count
 * total64_ numbers the frames for the delegate and timecodes, and gives the corrections for
 * pictures outside the presented clip.
 */
#include "ConverterLibrary/LumoConverter.h"

#include "ConverterLibrary/ApertureModes.h"
#include "ConverterLibrary/EngineSupport.h"
#include "ConverterLibrary/EssenceBytes.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "ConverterLibrary/LumoVolumeUtilities.h"
#include "ConverterLibrary/MovieFormats.h"
#include "ConverterLibrary/OutputMetadata.h"

#include "Foundation/RunLoop.h"
#include "IO/PaldFileStream.h"
#include "ObjectAPI/PaldMXFUserMetadata.h"
#include "QuickTime/Environment.h"
#include "QuickTime/TimeCode.h"
#include "QuickTime/UserData.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <thread>
#include <utility>

using namespace QuickTime;
namespace Accessors = PaldMXFUserMetadataAccessors;

namespace {

constexpr char PictureReference[] = "picture";
constexpr char SoundReference[] = "sound";
constexpr char TimecodeReference[] = "timecode";

template <class... Values>
std::string formatted(char const* format, Values... values)
{
    // snprintf cuts a message at 159 characters and still ends it with a null, so a long one is
    // shortened and cannot overrun the buffer.
    char text[160];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// The end minus the start plus one, wrapping as the unsigned numbers would:
// only a count that overflows can be positive with the end before the start.
std::int64_t countOf(FrameRange range)
{
    // Both ends are included: 10 to 19 counts 10, and 0 to -1 counts 0. The arithmetic is unsigned
    // because signed overflow would be undefined.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(range.end) - static_cast<std::uint64_t>(range.start) +
                                     1);
}

// Reads a file on a thread of its own, a few edit units ahead of their
// conversion, so that reading the next units and writing this one's samples
// overlap. `read` runs the toolkit's reader with the delegate it is given,
// on the reading thread, which also runs `prepare` (when there is one) on
// every unit as it arrives; `convert` takes every edit unit in order, with
// what `prepare` answered for it, on the calling thread until it answers
// false, which stops the reading. The essence dictionaries are copies whose
// bytes are shared with the reader's, not copied. A failure of either side
// reaches the caller once the reading thread has ended; one of the reader
// after the conversion stopped is of units nobody asked for, and is
// dropped. A failing `prepare` only leaves its unit unprepared.
//
// The threads wake each other as seldom as they can: a side is woken only
// when it waits, never while the waker holds the lock, and a reader that
// filled the queue is woken once half of it is free, to read the rest in
// one go. Waking it for every unit taken made the two threads take turns on
// one processor, the reader's work on the converter's time, when the
// scheduler put the woken reader where its waker ran.
class ReadAhead final : public PaldMXFReaderDelegate {
public:
    using Prepare = std::function<std::shared_ptr<void>(Foundation::Dictionary const&)>;
    using Convert = std::function<bool(Foundation::Dictionary const&, std::shared_ptr<void>)>;

    static void run(std::function<void(PaldMXFReaderDelegate&)> const& read, Prepare prepare, Convert const& convert)
    {
        ReadAhead queue;
        queue.prepare_ = std::move(prepare);
        std::thread reader([&] {
            std::exception_ptr failure;
            // An exception that left the thread's function would end the program, so it is carried
            // to the calling thread in failure_.
            try {
                read(queue);
            } catch (...) {
                failure = std::current_exception();
            }
            {
                std::lock_guard lock(queue.mutex_);
                // The failure is stored in the same locked step as finished_, so a converter that
                // sees the end of the reading finds the failure already in place.
                queue.failure_ = failure;
                queue.finished_ = true;
                // The notification below is sent whether or not the converter waits, so the flag
                // is settled here.
                queue.converterWaits_ = false;
            }
            queue.unitsReady_.notify_one();
        });
        bool stopped = false;
        try {
            // Declared outside the loop so that each converted unit can be handed back through
            // next(), which passes it to the reading thread for release.
            std::optional<Unit> unit;
            while (!stopped) {
                unit = queue.next(std::move(unit));
                if (!unit)
                    break;
                stopped = !convert(unit->essence, std::move(unit->prepared));
            }
        } catch (...) {
            // The reader must be stopped and joined before the exception leaves: it refers to this
            // frame's queue, and destroying a joinable std::thread ends the program. Stopping
            // comes first, since a reader waiting for room would otherwise never return and join()
            // would hang.
            queue.stop();
            reader.join();
            throw;
        }
        // After a normal end this changes nothing for the reader. After convert answered false it
        // makes the reader's next editUnitDidEnd answer false, which is how the reading stops.
        queue.stop();
        reader.join();
        // The join above orders the reader's writes before this read, so no lock is needed.
        if (queue.failure_ && !stopped)
            std::rethrow_exception(queue.failure_);
    }

    // Runs on the reading thread, as the reader's delegate. Preparing happens before the lock is
    // taken, so a slow `prepare` does not keep the converter from taking units already queued.
    // False tells the reader to stop.
    bool editUnitDidEnd(Foundation::Dictionary const& essence) override
    {
        std::shared_ptr<void> prepared;
        if (prepare_) {
            try {
                prepared = prepare_(essence);
            } catch (...) {
                // The converting thread does the work itself, and meets the
                // failure there if it is one.
            }
        }
        bool wake = false;
        // Released after the lock, on this thread.
        std::deque<Unit> spent;
        {
            std::unique_lock lock(mutex_);
            spent.swap(spent_);
            // Two thresholds are at work: the reader stops at 16 queued units and goes on only at
            // 8 or fewer. The loop tests again after every wake, because a condition variable may
            // wake without cause and stop() wakes it too.
            if (units_.size() >= Depth)
                while (!stopped_ && units_.size() > Depth / 2) {
                    // Set again on each turn of the loop, since the waker clears the flag when it
                    // decides to notify.
                    readerWaits_ = true;
                    roomMade_.wait(lock);
                }
            if (stopped_)
                return false;
            units_.push_back({essence, std::move(prepared)});
            // Reading and clearing the flag in one step under the lock gives one notification for
            // each wait, however many units are added before the converter runs.
            wake = std::exchange(converterWaits_, false);
        }
        if (wake)
            unitsReady_.notify_one();
        return true;
    }

private:
    // Units read ahead at most: enough to keep both threads busy. The
    // converting thread spends its time writing chunks, a chunk at a time,
    // and takes the units between two writes in a burst: the queue holds
    // more than a chunk's pictures (a GOP of long-GOP pictures, 12 and more;
    // 7 or 8 of DV or D-10), so that the units of the next chunk are read
    // while one is written instead of after it.
    static constexpr std::size_t Depth = 16;

    struct Unit {
        Foundation::Dictionary essence;
        std::shared_ptr<void> prepared;
    };

    // The next unit, or nothing once the reader has ended and all are taken.
    // The unit converted before, if any, goes back to the reading thread,
    // which releases it: its essence is the reader's buffers, given back to
    // the reader's pool, and that work need not wait on the converting
    // thread.
    std::optional<Unit> next(std::optional<Unit> converted)
    {
        std::optional<Unit> unit;
        bool wake = false;
        {
            std::unique_lock lock(mutex_);
            if (converted)
                spent_.push_back(std::move(*converted));
            // The end of the reading is tested together with the queue: units read before the
            // reader finished are still delivered, and only an empty queue after the end answers
            // nothing.
            while (units_.empty() && !finished_) {
                converterWaits_ = true;
                unitsReady_.wait(lock);
            }
            if (units_.empty())
                return std::nullopt;
            unit = std::move(units_.front());
            units_.pop_front();
            // The same limit as in the reader's wait. If the two differed, the reader could be
            // woken too early and go back to sleep with its flag set, or stay asleep longer than
            // its own condition asks.
            if (units_.size() <= Depth / 2)
                wake = std::exchange(readerWaits_, false);
        }
        if (wake)
            roomMade_.notify_one();
        return unit;
    }

    void stop()
    {
        {
            // Changing the flag under the lock closes the gap in which the reader has tested it
            // but does not wait yet; the notification could otherwise be lost.
            std::lock_guard lock(mutex_);
            stopped_ = true;
            // Units read but not converted are dropped, because the conversion has stopped or
            // failed.
            units_.clear();
        }
        roomMade_.notify_one();
    }

    std::mutex mutex_;
    // The converting thread waits on the first, the reading thread on the
    // second; each flag says that its thread waits and nobody woke it yet.
    std::condition_variable unitsReady_;
    std::condition_variable roomMade_;
    bool converterWaits_ = false;
    bool readerWaits_ = false;
    Prepare prepare_;
    std::deque<Unit> units_;
    // Converted units the reading thread has yet to release.
    std::deque<Unit> spent_;
    // Set by the converting side to end the reading, while finished_ is set by the reading side
    // when it has ended. Both are guarded by mutex_ while the two threads run.
    bool stopped_ = false;
    bool finished_ = false;
    std::exception_ptr failure_;
};

// Gives a reader the converter back as its delegate when the read ahead
// ends, however it ends: a reader kept after it (the random reader) never
// points at the queue that is gone.
template <class Reader>
struct DelegateRestored {
    Reader& reader;
    PaldMXFReaderDelegate* delegate;
    ~DelegateRestored() { reader.setDelegate(delegate); }
};

// A new handle holding the bytes; the out-of-memory exception of pictures
// when there is no room.
template <class Record>
UniqueHandle<Record> handleHolding(std::vector<std::uint8_t> const& bytes)
{
    // NewHandleWithBytes makes a copy, so the answer does not depend on the vector afterwards; the
    // caller owns the handle through the UniqueHandle.
    Handle const handle = NewHandleWithBytes(bytes.data(), static_cast<Size>(bytes.size()));
    if (handle == nullptr)
        Pald::ThrowOOMConverterPictureEssence();
    return UniqueHandle<Record>(reinterpret_cast<Record**>(handle));
}

} // namespace

// For converting: the files are in clip order, and the first stands for the clip where a single
// file is asked for.
LumoConverter::LumoConverter(Importers importers) : importers_(std::move(importers)) {}

// For answering questions from metadata alone: there is no file, so importer() is null and
// convertToFileImpl refuses to run.
LumoConverter::LumoConverter(Foundation::Dictionary metadata) : userMetadata_(std::move(metadata)) {}

LumoConverter::~LumoConverter()
{
    // Writers first: a picture writer released while its storage is still
    // open writes what it holds.
    releaseOutput();
}

// Both ends are included. The numbers are stored as signed, so an end of the largest unsigned
// value becomes -1; with a start of 0 that counts no frames, which convertToFileImpl takes as the
// whole clip.
void LumoConverter::setSelection(std::uint64_t start, std::uint64_t end)
{
    selection_ = {static_cast<std::int64_t>(start), static_cast<std::int64_t>(end)};
}

// Null when there are no files, and also when the first entry is itself null.
std::shared_ptr<PaldMXF> LumoConverter::importer() const
{
    return importers_.empty() ? nullptr : importers_.front();
}

std::optional<Foundation::Dictionary> const& LumoConverter::userMetadata()
{
    if (!userMetadata_) {
        // The first file that is present and no placeholder speaks for the clip. The answer is
        // kept once it holds a dictionary; if that file has none, the next call asks again and
        // later files are not tried.
        for (auto const& file : importers_)
            if (file && !file->placeholder()) {
                userMetadata_ = file->userMetadata();
                break;
            }
    }
    return userMetadata_;
}

std::shared_ptr<PaldMXFRandomReader> LumoConverter::randomReader()
{
    // Made on first use, over the first file. processUsingRandomReader replaces it with the reader
    // of the file being converted.
    if (!randomReader_ && importer())
        randomReader_ = importer()->createRandomReader();
    return randomReader_;
}

// Drains the list: each reference is given out once. The lock is recursive because a delegate may
// call this from inside processEssenceImpl, on the thread that already holds it.
std::vector<LumoMediaReference> LumoConverter::mediaReferences()
{
    std::lock_guard<std::recursive_mutex> lock(mediaReferencesLock_);
    std::vector<LumoMediaReference> references;
    references.swap(mediaReferences_);
    return references;
}

std::optional<std::string> LumoConverter::firstFilePath() const
{
    std::shared_ptr<PaldMXF> const first = importer();
    if (!first)
        return std::nullopt;
    // The file's own path comes first; failing that, the path of its stream if the stream has one.
    if (first->path())
        return first->path();
    if (std::shared_ptr<PaldMXFStream> const stream = first->stream())
        if (auto const* named = dynamic_cast<PaldMXFStreamPath const*>(stream.get()))
            return named->path();
    return std::nullopt;
}

std::string LumoConverter::makeDotMovPath(std::string const& path)
{
    return ::makeDotMovPath(path);
}

void LumoConverter::cancel()
{
    // Set before the files are told, so a unit that still arrives finds the flag and is not
    // converted. convertToFile also uses it to report userCanceledErr in place of the status
    // carried by an exception.
    cancelled_ = true;
    for (auto const& file : importers_)
        if (file)
            file->cancel();
}

// ---- the user metadata ----------------------------------------------------------

Foundation::Value const& LumoConverter::metadataValue(std::string const& key)
{
    static Foundation::Value const none;
    std::optional<Foundation::Dictionary> const& metadata = userMetadata();
    return metadata ? Foundation::valueForKey(*metadata, key) : none;
}

std::int64_t LumoConverter::metadataInteger(std::string const& key)
{
    return metadataValue(key).integerValue();
}

std::int64_t LumoConverter::origin()
{
    return metadataInteger("Origin");
}

// -1 marks a missing format, since 0 is a real one.
int LumoConverter::essenceFormat()
{
    Foundation::Value const& format = metadataValue("EssenceFormat");
    return format.isNull() ? -1 : static_cast<int>(format.integerValue());
}

namespace {

// Runs an accessor on the metadata, or on an empty dictionary when there is none, so the getters
// below need no test of their own. The result is returned by value.
template <class Read>
auto readMetadata(std::optional<Foundation::Dictionary> const& metadata, Read read)
{
    static Foundation::Dictionary const empty;
    return read(metadata ? *metadata : empty);
}

} // namespace

int LumoConverter::getMovieWidth()
{
    return movieDimension(
        readMetadata(userMetadata(), [](auto const& m) { return Accessors::displayWidth(m); }).integerValue(),
        "Picture width out of range");
}

// Narrows a 64-bit number from the file to int. One that does not fit raises paramErr with the
// text given; a negative one that fits passes unchanged.
int LumoConverter::movieDimension(std::int64_t value, char const* refusal)
{
    if (value < INT_MIN || value > INT_MAX)
        Pald::throwMovieConversionException(paramErr, refusal);
    return static_cast<int>(value);
}

int LumoConverter::getMovieHeight()
{
    std::int64_t const height =
        readMetadata(userMetadata(), [](auto const& m) { return Accessors::displayHeight(m); }).integerValue();
    // A field's height from the file, doubled for an interlaced picture: one
    // past what a movie's dimensions hold is refused rather than wrapped.
    std::int64_t frame = height;
    // An interlaced field height of 540 gives a frame of 1080; a progressive height is taken as it
    // is. This check covers the doubling, and movieDimension then covers the narrowing to int.
    if (!getProgressive() && __builtin_mul_overflow(height, 2, &frame))
        Pald::throwMovieConversionException(paramErr, "Picture height out of range");
    return movieDimension(frame, "Picture height out of range");
}

int LumoConverter::getMovieTimescale()
{
    return Pald::GetTimescaleFromMovieFormat(getMovieFormat());
}

int LumoConverter::getMovieSampleDuration()
{
    return Pald::GetSampleDurationFromMovieFormat(getMovieFormat());
}

bool LumoConverter::getDropFrame()
{
    return readMetadata(userMetadata(), [](auto const& m) { return Accessors::dropFrame(m); });
}

bool LumoConverter::getProgressive()
{
    return readMetadata(userMetadata(), [](auto const& m) { return Accessors::progressive(m); });
}

bool LumoConverter::getVBR()
{
    return readMetadata(userMetadata(), [](auto const& m) { return Accessors::vbr(m); });
}

bool LumoConverter::getHalfHeight()
{
    return readMetadata(userMetadata(), [](auto const& m) { return Accessors::halfHeight(m); });
}

unsigned long LumoConverter::getBitRate()
{
    // A negative rate counts as 0; cast directly, it would become a huge unsigned number.
    return static_cast<unsigned long>(std::max<std::int64_t>(0, metadataInteger("BitRate")));
}

std::int64_t LumoConverter::getTotalDuration()
{
    std::int64_t total = 0;
    // The length of the clip over all its files, placeholders included; a null entry adds nothing.
    for (auto const& file : importers_)
        if (file)
            total += file->duration();
    return total;
}

bool LumoConverter::isAnamorphic()
{
    // The two numbers are compared as they stand, not as a ratio: 32 over 18 does not count.
    return metadataInteger("AspectRatioNumerator") == 16 && metadataInteger("AspectRatioDenominator") == 9;
}

int LumoConverter::getMovieFormat()
{
    return Pald::GetMovieFormatFromEditRate(static_cast<int>(metadataInteger("EditRateNumerator")),
                                            static_cast<int>(metadataInteger("EditRateDenominator")));
}

float LumoConverter::getMovieEditRate()
{
    return static_cast<float>(metadataValue("EditRate").realValue());
}

// ---- spanned files ------------------------------------------------------------------

std::shared_ptr<PaldMXF> LumoConverter::importerForDisplayFrame(std::int64_t frame) const
{
    // Each file covers its start up to, but not including, the start of the next. With files of
    // 100 and 50 frames, frame 99 is in the first, 100 in the second, and 150 in neither, which
    // answers null.
    std::int64_t start = 0;
    for (auto const& file : importers_) {
        std::int64_t const duration = file ? file->duration() : 0;
        if (frame >= start && frame < start + duration)
            return file;
        start += duration;
    }
    return nullptr;
}

// The sum of the durations before the file: 100 for the second of files of 100 and 50 frames. A
// file that is not in the list gets the total length, 150 here.
std::int64_t LumoConverter::startDisplayFrameForImporter(PaldMXF const* importer) const
{
    std::int64_t start = 0;
    for (auto const& file : importers_) {
        if (file.get() == importer)
            break;
        start += file ? file->duration() : 0;
    }
    return start;
}

FrameRange LumoConverter::displayToDecodeFrameRange(FrameRange display)
{
    // The origin is the file's word: a range it moves past 64 bits is no
    // range of the file.
    std::int64_t const shift = origin();
    // Decode frames are counted from the first stored picture, so display frames move up by the
    // origin: with an origin of 2, display 0 to 99 is decode 2 to 101.
    FrameRange decode = display;
    if (__builtin_add_overflow(display.start, shift, &decode.start) ||
        __builtin_add_overflow(display.end, shift, &decode.end))
        Pald::throwMovieConversionException(paramErr, "Origin out of range");
    return decode;
}

LumoConverter::DecodeRange LumoConverter::decodeRangeForDisplay(FrameRange display)
{
    // The corrections travel beside the range and are not applied to it; the caller combines them.
    DecodeRange answer;
    answer.range = displayToDecodeFrameRange(display);
    answer.insertStartFrameCorrection = insertStartFrameCorrection_;
    answer.durationCorrection = durationCorrection_;
    return answer;
}

// ---- converting -----------------------------------------------------------------------

int LumoConverter::convertToFile(std::string const& path)
{
    // What every picture may say is said once, with its count at the end.
    Pald::RepeatedLogScope const repeatedLog;
    // Remembers whether this call entered QuickTime on this thread, so that leaving is paired with
    // it. When entering fails nothing has been opened yet, and the status is returned at once.
    bool entered = false;
    if (!Foundation::RunLoop::isMainThread()) {
        OSErr const status = EnterMoviesOnThread(0);
        if (status != noErr)
            return status;
        entered = true;
    }
    int result = noErr;
    // No exception may leave from here on: the output must be released or deleted and
    // ExitMoviesOnThread called on every path, and both happen below.
    try {
        convertToFileImpl(path);
    } catch (Foundation::Exception const& failure) {
        if (cancelled_) {
            result = userCanceledErr;
        } else {
            // The exception's own status is the result when it can be one. Zero would read as
            // success and a number outside int would be cut to another, so both become paramErr.
            std::int64_t const status = Foundation::valueForKey(failure.userInfo(), "status").integerValue();
            bool const fits = status >= std::numeric_limits<int>::min() && status <= std::numeric_limits<int>::max();
            result = status == 0 || !fits ? paramErr : static_cast<int>(status);
        }
        setException(failure);
    } catch (...) {
        result = paramErr;
    }
    // The output is given up before ExitMoviesOnThread, while QuickTime may still be used on this
    // thread to close it.
    if (result != noErr)
        discardOutput();
    else
        releaseOutput();
    if (entered)
        ExitMoviesOnThread();
    return result;
}

// Does the work and reports failure only by throwing. The checks come before the output is
// created, so a refused request leaves no movie file behind.
void LumoConverter::convertToFileImpl(std::string const& path)
{
    // Counters are reset for each run, so a converter used twice does not compare its reading with
    // the counts of the run before.
    total64_ = 0;
    editUnitsRead_ = 0;
    stoppedByDelegate_ = false;
    if (!importer())
        Pald::throwMovieConversionException(paramErr, "Invalid file; no file has been set in the converter");
    std::int64_t const count = countOf(selection_);
    // Catches the wrapped counts only: an end of 2 before a start of 5 counts -2 and is taken as
    // the whole clip below.
    if (count > 0 && selection_.end < selection_.start)
        Pald::throwMovieConversionException(paramErr, "Invalid selection; end frame is before start frame");
    if (!userMetadata())
        Pald::throwMovieConversionException(paramErr, "The media file contains no metadata");
    if (std::optional<std::string> const refusal = formatRefusal())
        Pald::throwMovieConversionException(paramErr, *refusal);

    durationCorrection_ = 0;
    std::int64_t const total = getTotalDuration();
    FrameRange decode;
    bool partialFile = false;
    // An empty selection asks for everything. The selection itself is rewritten, so that later
    // uses, such as the timecode shift, see the frames converted.
    if (count <= 0) {
        selection_ = {0, total - 1};
        decode = selection_;
    } else {
        FrameRange display = selection_;
        std::int64_t last = 0;
        if (__builtin_add_overflow(origin(), total - 1, &last))
            Pald::throwMovieConversionException(paramErr, "Origin out of range");
        if (display.end > last)
            display.end = last;
        // A long-GOP clip on an optical disc is read through a window over
        // the selection only.
        std::optional<std::string> streamPath;
        if (std::shared_ptr<PaldMXFStream> const stream = importer()->stream())
            if (auto const* named = dynamic_cast<PaldMXFStreamPath const*>(stream.get()))
                streamPath = named->path();
        if (importers_.size() == 1 && essenceFormat() == 2 && streamPath &&
            LumoVolumeUtilities::volumeIsGlimmer(*streamPath)) {
            partialFile = true;
            // The range stays in display frames here, because readEditUnits opens the stream's
            // window from the selection and not from this range.
            decode = display;
        } else {
            decode = displayToDecodeFrameRange(display);
        }
    }

    // The storage and its media must exist before anything is read, since processEssenceImpl
    // appends to them without a test. The metadata goes into the movie that this call creates.
    createOutputMediaAtLocation(path);
    addOutputMetadata();
    // From here on both numbers are decode frames, or display frames when a window is used.
    index64_ = static_cast<std::uint64_t>(decode.start);
    // A selection that begins past the clip reads nothing.
    duration64_ = decode.end >= decode.start ? static_cast<std::uint64_t>(countOf(decode)) : 0;
    total64_ = 0;
    storage_->beginEditingSession();
    readEditUnits(partialFile, count <= 0, decode);
    storage_->endEditingSession();
    // Runs after the editing session has ended, when it is settled which tracks received samples;
    // the movie is written out and closed only after that.
    storage_->trimEmptyTracks();
    Pald::SetMovieApertureMode(storage_->movie(), fourCC("prod"));
    storage_->updateMovieStorage();
    storage_->closeMovieStorage();
    // A cancelled movie is closed first and then refused, which makes convertToFile delete it. A
    // stop asked for by the delegate does not throw, and the shortened movie is kept.
    if (cancelled_)
        Pald::throwMovieConversionException(userCanceledErr, "Import cancelled");
}

void LumoConverter::readEditUnits(bool partialFile, bool wholeClip, FrameRange decode)
{
    if (partialFile) {
        std::shared_ptr<PaldMXF> const first = importer();
        std::shared_ptr<PaldMXFStream> const stream = first->stream();
        // The reference cast cannot fail here: partialFile is set only when this same cast found a
        // path on the stream.
        std::string const path = dynamic_cast<PaldMXFStreamPath const&>(*stream).path();
        // The stream is closed before another one is opened on the same path, limited to the
        // selected frames.
        stream->close();
        first->setStream(PaldFileStreamFactory::streamWithFile(path, static_cast<std::uint32_t>(selection_.start),
                                                               static_cast<std::uint32_t>(countOf(selection_))));
        processUsingSequentialReader(*first, true);
    } else if (importers_.size() == 1) {
        // The whole clip of a single file is read from start to end. Only format 2 has its start
        // and length corrected afterwards, from what was actually read.
        if (wholeClip) {
            processUsingSequentialReader(*importers_.front(), essenceFormat() == 2);
        } else {
            // The first decode frame, from which synthesisedTimecodeForFrame numbers the pictures
            // of this read.
            synthesisedTimecodeStartFrame_ = decode.start;
            processUsingRandomReader(*importers_.front(), static_cast<std::uint64_t>(decode.start), duration64_);
        }
    } else {
        synthesisedTimecodeStartFrame_ = decode.start;
        // The range is cut into one part for each file. With files of 100 and 50 frames and a
        // range of 90 to 119, the first is read from 90 for 10 frames and the second from 0 for
        // 20.
        std::int64_t offset = 0;
        for (auto const& file : importers_) {
            // Without this test the next file would be opened after a stop, and its units
            // converted into a movie meant to end here.
            if (cancelled_ || stoppedByDelegate_)
                break;
            std::int64_t const duration = file->duration();
            FrameRange const part = FrameRange{offset, offset + duration - 1}.intersect(decode);
            // A part whose end lies before its start means that the file is outside the range. A
            // placeholder inside it has nothing to read, and its frames are passed to
            // standInForPlaceholder so they are still accounted for.
            if (part.end >= part.start && !file->placeholder())
                processUsingRandomReader(*file, static_cast<std::uint64_t>(part.start - offset),
                                         static_cast<std::uint64_t>(countOf(part)));
            else if (part.end >= part.start)
                standInForPlaceholder(static_cast<std::uint64_t>(countOf(part)));
            offset += duration;
        }
    }
}

void LumoConverter::processUsingSequentialReader(PaldMXF& importer, bool fixup)
{
    std::shared_ptr<PaldMXFSequentialReader> const reader = importer.createSequentialReader();
    std::uint64_t const before = total64_;
    // Declared before the read ahead so that its destructor runs after it, on the way out of an
    // exception as well.
    DelegateRestored<PaldMXFSequentialReader> const restored{*reader, this};
    ReadAhead::run(
        [&](PaldMXFReaderDelegate& queue) {
            // The queue takes the converter's place as delegate for the length of the read; units
            // reach the converter through the second function below, on the calling thread.
            reader->setDelegate(&queue);
            reader->startReading();
        },
        essencePreparation(), [this](Foundation::Dictionary const& essence, std::shared_ptr<void> prepared) {
            return editUnitDidEndPrepared(essence, std::move(prepared));
        });
    // A whole file counts its pictures: one an edit unit, except where the
    // format packs several into one.
    checkReadComplete(total64_ - before, duration64_);
    // A cancelled read stopped at an arbitrary picture, so its count says nothing about pictures
    // beyond the clip and must not become a correction.
    if (fixup && (delegate_ == nullptr || !delegate_->cancelled()))
        correctMediaInsertTimeAndDuration(*reader);
}

void LumoConverter::processUsingRandomReader(PaldMXF& importer, std::uint64_t from, std::uint64_t duration)
{
    // A reader of its own for each file of a span. It is also made the converter's random reader,
    // so that randomReader() answers for the file being read.
    std::shared_ptr<PaldMXFRandomReader> const reader = importer.createRandomReader();
    setRandomReader(reader);
    // Counts edit units, not pictures: the duration asked for is in edit units, and a unit may
    // give several pictures or none.
    std::uint64_t const before = editUnitsRead_;
    DelegateRestored<PaldMXFRandomReader> const restored{*reader, this};
    ReadAhead::run(
        [&](PaldMXFReaderDelegate& queue) {
            reader->setDelegate(&queue);
            reader->getEssenceStartingAtIndex(from, duration);
        },
        essencePreparation(), [this](Foundation::Dictionary const& essence, std::shared_ptr<void> prepared) {
            return editUnitDidEndPrepared(essence, std::move(prepared));
        });
    checkReadComplete(editUnitsRead_ - before, duration);
}

void LumoConverter::checkReadComplete(std::uint64_t delivered, std::uint64_t expected) const
{
    // A short read is an error only when nobody asked for it. With nothing expected there is
    // nothing to miss, and more than expected is accepted.
    if (stoppedByDelegate_ || cancelled_ || expected == 0 || delivered >= expected)
        return;
    Pald::throwMovieConversionException(readErr, formatted("The media file ended after %lld of %lld edit units",
                                                           static_cast<long long>(delivered),
                                                           static_cast<long long>(expected)));
}

void LumoConverter::correctMediaInsertTimeAndDuration(PaldMXFSequentialReader const& reader)
{
    std::optional<Foundation::Dictionary> const& metadata = reader.userMetadata();
    if (!metadata)
        return;
    // Without either number no correction can be worked out, and the media keep those set when
    // they were created.
    Foundation::Value const& origin = Accessors::origin(*metadata);
    Foundation::Value const& duration = Accessors::duration(*metadata);
    if (origin.isNull() || duration.isNull())
        return;
    auto const start = static_cast<std::uint64_t>(origin.integerValue());
    insertStartFrameCorrection_ = static_cast<std::int32_t>(start);
    // What was read beyond the origin and the duration: 105 pictures, an origin of 2 and a
    // duration of 100 leave 105 - 102 = 3 pictures after the clip, while the 2 before it become
    // the start correction.
    durationCorrection_ =
        static_cast<std::int64_t>(total64_ - (start + static_cast<std::uint64_t>(duration.integerValue())));
    // The media received their corrections when they were created, before the counts were known,
    // so they are given them again.
    setMediaInsertTimeAndDurationCorrections();
}

// ---- the output ----------------------------------------------------------------------

void LumoConverter::createOutputMediaAtLocation(std::string const& path)
{
    // The file's real name may differ from the path given, as makeDotMovPath is applied to it;
    // discardOutput therefore asks the storage for it.
    storage_ = MXFMovieStorageFactory::storageWithPath(makeDotMovPath(path), this);
    if (!storage_)
        Pald::throwMovieConversionException(paramErr, "Couldn't create QuickTime storage for converted file");
    SetMovieTimeScale(storage_->movie(), getMovieTimescale());

    // The plain class stays for a format without a case below. The three variables only name what
    // to make; the storage makes the media further down.
    MXFMediaClass video = MXFMedia::make<MXFMedia>;
    MXFMediaClass sound = MXFMedia::make<MXFMedia>;
    MXFMediaClass timecode = MXFMedia::make<MXFMedia>;
    switch (essenceFormat()) {
    case 0:
        video = MXFMedia::make<RUZU10VideoMedia>;
        sound = MXFMedia::make<RUZU10SoundMedia>;
        timecode = MXFMedia::make<RUZU10TimecodeMedia>;
        break;
    case 1:
        video = MXFMedia::make<MXFDVVideoMedia>;
        sound = MXFMedia::make<MXFDVSoundMedia>;
        timecode = MXFMedia::make<MXFDVTimecodeMedia>;
        break;
    case 2: {
        unsigned long const bitRate = getBitRate();
        // Half height is tested before variable bit rate, so a file that is both gets a class from
        // the first branch. Within each branch the exact bit rate picks the class, and any other
        // rate takes the last one.
        if (getHalfHeight())
            video = bitRate == 17500000  ? MXFMedia::make<MXFMPEGHDVideoMedia>
                    : bitRate == 8750000 ? MXFMedia::make<MXFMPEGHDHalfHeight875VideoMedia>
                                         : MXFMedia::make<MXFMPEGHDHalfHeightVideoMedia>;
        else if (getVBR())
            video = bitRate == 17500000 ? MXFMedia::make<MXFMPEGHDFullHeightVBR175MbsVideoMedia>
                                        : MXFMedia::make<MXFMPEGHDFullHeightVBR35MbsVideoMedia>;
        else
            video = MXFMedia::make<MXFMPEGHDVideoMedia>;
        sound = MXFMedia::make<MXFMPEGHDSoundMedia>;
        timecode = MXFMedia::make<MXFMPEGHDTimecodeMedia>;
        break;
    }
    default:
        break;
    }

    int const timescale = getMovieTimescale();
    videoMedia_ =
        storage_->createVideoMediaOfWidth(getMovieDisplayWidth(), getMovieDisplayHeight(), timescale,
                                          getMovieSampleDuration(), video);
    // Null when the picture media does not write in chunks; sound and timecode are then left
    // independent of it.
    auto const chunked = std::dynamic_pointer_cast<MXFChunkedMedia>(videoMedia_);
    int const channels = getMovieSoundChannelCount();
    // One sound media a channel here, in channel order: processEssenceImpl matches sounds to media
    // by position.
    for (int channel = 0; channel < channels; ++channel) {
        soundMedia_.push_back(storage_->createSoundMediaOfSampleRate(getMovieSoundSampleRate(), sound));
        if (chunked)
            chunked->addDependentChunkedMedia(soundMedia_.back());
    }
    timecodeMedia_ = storage_->createTimecodeWithTimescale(timescale, timecode);
    if (chunked)
        chunked->addDependentChunkedMedia(timecodeMedia_);
    setMediaInsertTimeAndDurationCorrections();
}

// Turns the corrections from pictures into media time and hands them to all the media. Called when
// the media are made and again once a sequential read has shown the real counts.
void LumoConverter::setMediaInsertTimeAndDurationCorrections()
{
    int const duration = getMovieSampleDuration();
    // The corrections come from the file's origin and duration; the media
    // take them as 32-bit times.
    std::int64_t insertTime = 0;
    std::int64_t durationTime = 0;
    // Two tests: the product must fit 64 bits, and then survive the cast to 32. A correction of 2
    // pictures of 1001 units is 2002; one that fails either test raises paramErr.
    if (__builtin_mul_overflow(std::int64_t{insertStartFrameCorrection_}, duration, &insertTime) ||
        insertTime != static_cast<std::int32_t>(insertTime))
        Pald::throwMovieConversionException(paramErr, "Origin out of range");
    if (__builtin_mul_overflow(durationCorrection_, duration, &durationTime) ||
        durationTime != static_cast<std::int32_t>(durationTime))
        Pald::throwMovieConversionException(paramErr, "Duration out of range");
    for (auto const& media : {videoMedia_, timecodeMedia_})
        if (media) {
            media->setInsertTimeCorrection(static_cast<std::int32_t>(insertTime));
            media->setDurationCorrection(static_cast<std::int32_t>(durationTime));
        }
    // Sound corrections are in sound samples, not movie units. At 48,000 samples a second, a time
    // scale of 30,000 and pictures of 1001 units, a picture is 1601.6 samples, and 2 pictures
    // truncate to 3203.
    float const perPicture = static_cast<float>(getMovieSoundSampleRate()) / static_cast<float>(getMovieTimescale()) *
                             static_cast<float>(duration);
    for (auto const& media : soundMedia_) {
        media->setInsertTimeCorrection(static_cast<long>(perPicture * static_cast<float>(insertStartFrameCorrection_)));
        media->setDurationCorrection(static_cast<long>(perPicture * static_cast<float>(durationCorrection_)));
    }
}

void LumoConverter::addOutputMetadata()
{
    Lumo::OutputMetadataSources sources;
    sources.userMetadata = userMetadata();
    sources.documentText = xmlDataString_;
    // The document of the first file only is passed on, even for a clip of several files.
    if (std::shared_ptr<PaldMXF> const first = importer())
        sources.fileDocument = first->nrtMetadata();
    sources.sourceMediaId = sourceMediaId_;
    Lumo::addOutputMetadata(storage_->movie(), sources);
}

void LumoConverter::releaseOutput()
{
    // The media go before the storage they write to; reversed, a writer could have no open storage
    // left for its last samples.
    videoMedia_.reset();
    soundMedia_.clear();
    timecodeMedia_.reset();
    storage_.reset();
}

void LumoConverter::discardOutput()
{
    // A failure before the storage was made leaves no file to delete.
    if (!storage_)
        return;
    // The storage's own file, never the path the caller gave: that may be
    // the clip itself.
    std::string const path = storage_->path();
    try {
        storage_->closeMovieStorage();
    } catch (std::exception const&) {
        // The file goes all the same.
    }
    releaseOutput();
    ::unlink(path.c_str());
}

// ---- edit units ------------------------------------------------------------------------

bool LumoConverter::editUnitDidEnd(Foundation::Dictionary const& essence)
{
    // Counts the unit before it is converted, so one refused or stopped is still counted as
    // delivered.
    ++editUnitsRead_;
    // The two functions answer opposite questions: processEssenceWithinEditSession says whether to
    // stop, while a reader's delegate says whether to go on.
    return !processEssenceWithinEditSession(essence);
}

// Leaves what the reading thread prepared in preparedEssence_ for the conversion of this one unit.
bool LumoConverter::editUnitDidEndPrepared(Foundation::Dictionary const& essence, std::shared_ptr<void> prepared)
{
    preparedEssence_ = std::move(prepared);
    // Clears the member when the function ends, also by an exception, so that one unit's
    // preparation is never taken for the next unit's.
    struct Forget {
        std::shared_ptr<void>& prepared;
        ~Forget() { prepared.reset(); }
    } const forget{preparedEssence_};
    return editUnitDidEnd(essence);
}

// Answers true to stop. Cancelling is tested before the unit, to skip its work, and after it, so
// that a cancel arriving meanwhile does not wait for another unit.
bool LumoConverter::processEssenceWithinEditSession(Foundation::Dictionary const& essence)
{
    if (cancelled_)
        return true;
    bool proceed = false;
    {
        // Held for the whole unit, delegate calls included, so another thread draining the
        // references waits until the unit is complete.
        std::lock_guard<std::recursive_mutex> lock(mediaReferencesLock_);
        proceed = processEssenceImpl(essence);
    }
    return !proceed || cancelled_;
}

// Converts one unit in a fixed order: pictures, sound, timecode. Pictures come first because they
// move total64_ on, which the delegate calls at the end report.
bool LumoConverter::processEssenceImpl(Foundation::Dictionary const& essence)
{
    std::shared_ptr<PaldMXFTimecode> timecode;
    if (auto const timecodes = PaldMXFEssenceAccessors::timecodes(essence); timecodes && !timecodes->empty())
        timecode = timecodes->front();
    // Essence without a timecode of its own gets one from the generator, if there is one. It is
    // only shown to the delegate; the timecode track is written from the essence.
    if (!timecode)
        timecode = synthesisedTimecodeForFrame(total64_);
    // Asked before any conversion: a refusal leaves this unit out of the movie altogether. The
    // flag keeps the short count from being reported as a read error.
    if (delegate_ != nullptr && !delegate_->willProcessFrame(total64_, duration64_, timecode)) {
        stoppedByDelegate_ = true;
        return false;
    }
    // Taken after willProcessFrame, so references drained from there do not disturb the count of
    // those added here.
    std::size_t const referencesBefore = mediaReferences_.size();

    std::vector<PictureSample> pictures = convertEssenceToPictureSamplesAndDescriptions(essence);
    // Must be set before the count moves on: the timecode conversion below needs the number of the
    // unit's first picture, not of the next unit's.
    editUnitFirstFrame_ = total64_;
    total64_ += pictures.size();
    for (PictureSample& picture : pictures)
        addReference(PictureReference, videoMedia_->appendPictureSample(std::move(picture)), std::nullopt);

    std::vector<SoundSample> sounds = convertEssenceToSoundSamplesAndDescriptions(essence);
    // Sounds beyond the number of tracks are dropped. Bit i of the bitmap lets track i in: a value
    // of 5 keeps tracks 0 and 2. The limit of 32 keeps the shift in range, and tracks past it are
    // left out.
    for (std::size_t i = 0; i < sounds.size() && i < soundMedia_.size(); ++i)
        if (i < 32 && (audioImportBitmap_ >> i & 1) != 0)
            addReference(SoundReference, soundMedia_[i]->appendSoundSample(std::move(sounds[i])),
                         static_cast<int>(i));

    for (TimecodeSample& sample : convertEssenceToTimecodesAndDescriptions(essence))
        addReference(TimecodeReference, timecodeMedia_->appendTimecodeSample(std::move(sample)), std::nullopt);

    if (delegate_ != nullptr) {
        delegate_->didProcessFrame(total64_, duration64_);
        // Compared rather than subtracted at once, since didProcessFrame may have drained the list
        // and left it shorter than before.
        if (mediaReferences_.size() > referencesBefore)
            delegate_->didAddMediaReferences(static_cast<int>(mediaReferences_.size() - referencesBefore));
    }
    return true;
}

// Keeps a reference only when there is a delegate to collect it; otherwise the list would grow for
// the whole conversion. An append that answered no record adds nothing.
void LumoConverter::addReference(char const* type, std::optional<MediaReferenceRecord> record,
                                 std::optional<int> index)
{
    if (delegate_ != nullptr && record)
        mediaReferences_.push_back({type, std::move(*record), index});
}

std::vector<std::shared_ptr<MXFMedia>> LumoConverter::outputMedia() const
{
    std::vector<std::shared_ptr<MXFMedia>> media{videoMedia_};
    media.insert(media.end(), soundMedia_.begin(), soundMedia_.end());
    media.push_back(timecodeMedia_);
    // Media not created yet are left out, so before a conversion the answer is empty.
    std::erase(media, nullptr);
    return media;
}

std::shared_ptr<PaldMXFTimecode> LumoConverter::synthesisedTimecodeForFrame(std::uint64_t frame)
{
    if (timecodeGenerator_ == nullptr)
        return nullptr;
    // Back from decode to display frames: a read from decode frame 12 with an origin of 2 numbers
    // its first picture 10. The unsigned arithmetic makes a passing negative result wrap without
    // being undefined.
    std::uint64_t const display = static_cast<std::uint64_t>(synthesisedTimecodeStartFrame_) -
                                  static_cast<std::uint64_t>(origin()) + frame;
    return timecodeGenerator_->timecodeForFrame(display, *this);
}

// ---- descriptions and timecodes -------------------------------------------------------

UniqueHandle<ImageDescription> LumoConverter::getPictureSampleDescription(Foundation::Dictionary const* essence)
{
    std::uint32_t const codec = getMovieCodec();
    // The description is built once and kept as bytes. Later calls only copy it, so the virtual
    // properties are not asked again for each picture.
    if (pictureDescription_.empty()) {
        UniqueHandle<ImageDescription> description =
            EssenceBytes::clearedHandle<ImageDescription>(sizeof(ImageDescription), Pald::ThrowOOMConverterPictureEssence);
        ImageDescription& record = **description;
        record.idSize = sizeof(ImageDescription);
        record.cType = codec;
        record.version = imageDataVersion();
        record.revisionLevel = codecRevisionLevel();
        record.vendor = fourCC("appl");
        record.temporalQuality = 512;
        record.spatialQuality = 512;
        record.width = static_cast<SInt16>(getMovieWidth());
        record.height = static_cast<SInt16>(getMovieHeight());
        record.hRes = IntToFixed(72);
        record.vRes = IntToFixed(72);
        record.frameCount = 1;
        // A Pascal string of at most 31 bytes; the names are plain ASCII.
        if (std::optional<std::string> const name = codecName()) {
            std::size_t const length = std::min<std::size_t>(name->size(), 31);
            record.name[0] = static_cast<UInt8>(length);
            std::memcpy(record.name + 1, name->data(), length);
        }
        record.depth = 24;
        record.clutID = -1;
        // Copied into 32-bit variables because the property calls take that size, and because
        // adding properties may resize the handle, after which `record` must not be used.
        SInt32 const width = record.width;
        SInt32 const height = record.height;
        ICMImageDescriptionSetProperty(description.get(), kQTPropertyClass_ImageDescription,
                                       kICMImageDescriptionPropertyID_EncodedWidth, sizeof width, &width);
        ICMImageDescriptionSetProperty(description.get(), kQTPropertyClass_ImageDescription,
                                       kICMImageDescriptionPropertyID_EncodedHeight, sizeof height, &height);
        // The optional parts: one that answers nothing adds no extension to the description.
        std::pair<QTPropertyID, std::optional<std::vector<std::uint8_t>>> const extensions[] = {
            {kICMImageDescriptionPropertyID_CleanAperture, cleanAperture()},
            {kICMImageDescriptionPropertyID_PixelAspectRatio, pixelAspectRatio()},
            {kICMImageDescriptionPropertyID_NCLCColorInfo, nclcColorInfo()},
            {kICMImageDescriptionPropertyID_FieldInfo, fieldInfo()},
        };
        for (auto const& [property, bytes] : extensions)
            if (bytes)
                ICMImageDescriptionSetProperty(description.get(), kQTPropertyClass_ImageDescription, property,
                                               bytes->size(), bytes->data());
        Handle const made = reinterpret_cast<Handle>(description.get());
        // Copied only after the last property was set, with the size the handle has then, so that
        // the extensions are included.
        pictureDescription_.assign(*made, *made + GetHandleSize(made));
    }
    if (essence != nullptr) {
        // Tested on every call with essence, cached description or not. A different codec in the
        // pictures is only logged; the description keeps the codec of the converter. Zero means
        // that the essence does not tell.
        std::uint32_t const fromEssence = getCodecFromPictureEssence(*essence);
        if (fromEssence != 0 && fromEssence != codec) {
            std::string const file = firstFilePath().value_or("(null)");
            Pald::logRepeatable("Codec mismatch: '%s' vs. '%s' for file %s",
                            LumoExtensions::ostypeToString(fromEssence).c_str(),
                            LumoExtensions::ostypeToString(codec).c_str(), file.c_str());
        }
    }
    // A new handle on each call, owned by the caller, so changing or disposing of it leaves the
    // kept bytes alone.
    return handleHolding<ImageDescription>(pictureDescription_);
}

std::uint32_t LumoConverter::timecodeFrameNumber(PaldMXFTimecode const& timecode, TimeCodeDef definition)
{
    int const parts[] = {timecode.hours(), timecode.minutes(), timecode.seconds(), timecode.frame()};
    long frame = 0;
    HandlerError status = paramErr;
    // The record holds bytes, and a part of 256 would wrap to 0 and give a valid but wrong label.
    // Such a label skips the toolbox call and keeps the status paramErr, which leads to the log
    // below.
    if (std::all_of(std::begin(parts), std::end(parts), [](int part) { return part >= 0 && part < 256; })) {
        TimeCodeRecord record{};
        record.t = {static_cast<UInt8>(parts[0]), static_cast<UInt8>(parts[1]), static_cast<UInt8>(parts[2]),
                    static_cast<UInt8>(parts[3])};
        status = TCTimeCodeToFrameNumber(timecodeMedia_ ? timecodeMedia_->mediaHandler() : nullptr, &definition,
                                         &record, &frame);
    }
    // A label the definition does not count (a frame past the rate, a
    // dropped one) stands as frame 0, as the movie layer leaves it.
    if (status != noErr)
        Foundation::log("Timecode %d:%d:%d:%d has no frame number at %d frames a second (%d)", parts[0], parts[1],
                        parts[2], parts[3], definition.numFrames, static_cast<int>(status));
    return static_cast<std::uint32_t>(frame);
}

// Makes one sample for each timecode the unit carries, and none when it carries none. Relies on
// selection_ and on editUnitFirstFrame_, which processEssenceImpl sets just before.
std::vector<TimecodeSample> LumoConverter::convertEssenceToTimecodesAndDescriptions(Essence const& essence)
{
    std::vector<TimecodeSample> samples;
    std::optional<std::vector<std::shared_ptr<PaldMXFTimecode>>> const timecodes =
        PaldMXFEssenceAccessors::timecodes(essence);
    if (!timecodes || timecodes->empty())
        return samples;
    int const format = getMovieFormat();
    TimeCodeDef definition{};
    definition.flags = getDropFrame() ? tcDropFrame : 0;
    TimeCodeDef written{};
    definition.fTimeScale = getMovieTimescale();
    definition.frameDuration = getMovieSampleDuration();
    // Tested before the cast to a byte below and before the day is worked out, since zero frames a
    // second would give no usable definition.
    int const frames = Pald::GetTimecodeNumFramesFromMovieFormat(format);
    if (frames <= 0)
        throw Foundation::Exception(
            "Timecode error", formatted("Don't know what frame rate to use in timecode track (Movie Format=%d)", format));
    definition.numFrames = static_cast<UInt8>(frames);
    // Two definitions from here on: `definition` reads the file's own labels with the file's
    // drop-frame flag, while `written` goes into the track and may take the clip's flag instead.
    written = definition;
    if (clipTimecode_)
        written.flags = clipTimecode_->dropFrame ? tcDropFrame : 0;
    // A day of frames at the clip's count: 17,982 a ten minutes at 30 drop
    // frame.
    std::int64_t const day = (written.flags & tcDropFrame) ? std::int64_t{144} * 17982 * (frames / 30)
                                                           : std::int64_t{86400} * frames;
    MediaHandler const handler = timecodeMedia_ ? timecodeMedia_->mediaHandler() : nullptr;

    for (std::shared_ptr<PaldMXFTimecode> const& timecode : *timecodes) {
        if (!timecode)
            continue;
        // Both handles get an owner before either is tested, so when one allocation fails the
        // other is still disposed of as the exception leaves.
        Handle const descriptionHandle = NewHandleClear(sizeof(TimeCodeDescription));
        Handle const frameHandle = NewHandleClear(4);
        UniqueHandle<TimeCodeDescription> description(reinterpret_cast<TimeCodeDescriptionHandle>(descriptionHandle));
        UniqueHandle<> frame(frameHandle);
        if (!description || !frame)
            Pald::ThrowOOM("Out of memory while converting timecode");
        TimeCodeDescription& record = **description;
        record.descSize = sizeof(TimeCodeDescription);
        record.dataFormat = fourCC("tmcd");
        record.timeCodeDef = written;
        std::uint32_t number = timecodeFrameNumber(*timecode, definition);
        if (clipTimecode_ && day > 0) {
            // The first timecode met fixes the shift, and all later ones keep it, so gaps and
            // jumps in the file's labels survive. With a clip start of 1000, a selection from 50
            // and a first label of 90,000, the shift is 1050 - 90,000 = -88,950.
            if (!clipTimecodeShift_)
                clipTimecodeShift_ = clipTimecode_->startFrame + std::max<std::int64_t>(selection_.start, 0) +
                                     static_cast<std::int64_t>(editUnitFirstFrame_) - std::int64_t{number};
            // The remainder of a negative number is negative in C++, hence the day added before
            // the second remainder. At 25 frames the day is 2,160,000: label 90,001 becomes 1051,
            // and label 0 after midnight becomes 2,071,050 instead of -88,950.
            number = static_cast<std::uint32_t>(((std::int64_t{number} + *clipTimecodeShift_) % day + day) % day);
        }
        // The sample is written high byte first, whatever the processor's own order: 90,001 gives
        // the bytes 00 01 5F 91.
        for (int i = 0; i < 4; ++i)
            (*frame)[i] = static_cast<char>(number >> (24 - 8 * i));
        if (sourceMediaName_) {
            UserData reel = nullptr;
            // The source name is an extra: when the user data cannot be made, the timecode is
            // still written without it. The temporary name handle and user data are disposed of
            // here, once for each sample.
            if (NewUserData(&reel) == noErr) {
                Handle const name = NewHandleWithBytes(sourceMediaName_->data(), static_cast<Size>(sourceMediaName_->size()));
                if (name != nullptr) {
                    AddUserDataText(reel, name, fourCC("name"), 1, 0);
                    DisposeHandle(name);
                }
                TCSetSourceRef(handler, description.get(), reel);
                DisposeUserData(reel);
            }
        }
        TimecodeSample sample;
        sample.timecode = std::move(frame);
        sample.description = std::move(description);
        sample.duration = getMovieSampleDuration();
        samples.push_back(std::move(sample));
    }
    return samples;
}
