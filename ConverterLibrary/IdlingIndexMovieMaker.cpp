/*
 * Splits the making of a movie between a detached reader thread and the client's idle calls. In
 * the incremental maker the two sides meet in the sample queues, which syncString_ guards; the
 * one-hit maker hands over through loadState_ alone. Preparation has to precede start(), because
 * the reader routines throw when movie_, file_ or converter_ is null. An exception on the thread
 * is kept as a number in errorStatus_ and thrown again by the next idle, so failures of both sides
 * end in failed(). The factory functions at the end choose which maker a client gets.
 */
#include "ConverterLibrary/IdlingIndexMovieMaker.h"

#include "ConverterLibrary/EngineSupport.h"
#include "ConverterLibrary/LumoConverter.h"

#include "QuickTime/Alias.h"
#include "QuickTime/Environment.h"
#include "QuickTime/MovieImport.h"
#include "QuickTime/Samples.h"

#include <sys/stat.h>

#include <mutex>
#include <thread>

using namespace QuickTime;

namespace {

std::mutex compositionLock;
std::optional<std::string> compositionPath;

// Throws and never returns, so callers need no return statement after it.
[[noreturn]] void fail(long status, std::string const& reason)
{
    Pald::throwMovieConversionException(status, reason);
}

void check(bool condition, char const* step)
{
    if (!condition)
        fail(paramErr, step);
}

} // namespace

void IdlingIndexMovieMaker::setLoadingComposition(std::optional<std::string> path)
{
    std::lock_guard<std::mutex> const lock(compositionLock);
    compositionPath = std::move(path);
}

std::optional<std::string> IdlingIndexMovieMaker::loadingComposition()
{
    // The string is copied out under the lock, so a later setLoadingComposition cannot change what
    // the caller holds.
    std::lock_guard<std::mutex> const lock(compositionLock);
    return compositionPath;
}

// The file is loaded first because the placeholder takes its size, timescale and length from
// converter_. The video and audio media are prepared here, before any thread runs, so that idles
// have something to add samples to.
void IdlingIndexMovieMaker::prepareInternal()
{
    loadFile();
    addPlaceholderTrack();
    addTimecodeTrack();
    prepareVideoMedia();
    if (wantAudio_)
        prepareAudioMedia();
}

TimeValue IdlingIndexMovieMaker::maxLoadedTime() const
{
    // The length of the whole clip, not of the part added so far: 100 frames of sample duration
    // 1001 give 100100. It is 0 while there is no converter.
    return converter_ ? static_cast<TimeValue>(totalVideoFrames_ * converter_->getMovieSampleDuration()) : 0;
}

void IdlingIndexMovieMaker::runOnThread(void (IdlingIndexMovieMaker::*routine)())
{
    // An exception that left a thread's function would end the process, so everything is caught
    // here and reduced to a status.
    try {
        (this->*routine)();
    } catch (...) {
        // A killed stream's failure carries no status.
        int const status = statusOf(std::current_exception());
        // Zero means "no failure" in errorStatus_, so a failure whose status is 0 is stored as
        // -19; a status such as -50 is stored unchanged.
        errorStatus_.store(status == 0 ? -19 : status);
    }
}

void IdlingIndexMovieMaker::detachReader(void (IdlingIndexMovieMaker::*routine)())
{
    // The captured shared pointer keeps the maker alive until the routine ends, even if the client
    // lets go of it earlier. shared_from_this needs a maker that is already owned by a shared_ptr,
    // as the factory's are.
    std::thread([self = shared_from_this(), routine] { self->runOnThread(routine); }).detach();
}

void IdlingIndexMovieMaker::start()
{
    // Stored before the thread exists; stored afterwards, it could overwrite a later state set by
    // the thread.
    loadState_.store(kMovieLoadStateLoading);
    detachReader(&IdlingIndexMovieMaker::processIndexOnThread);
}

void IdlingIndexMovieMaker::processIndexOnThread()
{
    if (movie_ == nullptr || file_ == nullptr || converter_ == nullptr)
        fail(paramErr, "processIndexOnThread");
    // Set before the index is read. This state (20000) passes idle's test against
    // kMovieLoadStateLoaded (2000), so idles begin to collect records while the thread is still
    // producing them.
    loadState_.store(kMovieLoadStatePlaythroughOK);
    readIndex();
    processingFinished_.store(false);
    processIndexTable();
}

void IdlingIndexMovieMaker::processIndexTable()
{
    if (!sampleTable_ || converter_ == nullptr)
        fail(paramErr, "processIndexTable");
    std::int64_t const count = sampleTable_->indexCount();
    // An index without entries is a failure; otherwise idle would find nothing pending and report
    // an empty movie as complete.
    if (count <= 0)
        fail(-19, "processIndexTable: empty index table");
    for (std::int64_t i = 0; i < count; ++i) {
        auto const index = static_cast<std::uint32_t>(i);
        // Locked anew for each entry, not around the loop, so that an idle can get in between two
        // entries.
        std::lock_guard<std::recursive_mutex> const lock(syncString_);
        // An entry may yield no video record and is then skipped for video, while each sound media
        // still gets one audio record for it.
        if (std::optional<IndexMovieVideoSample> const sample = videoSampleAtIndex(index))
            videoSamples_.push_back(*sample);
        if (wantAudio_)
            for (std::size_t k = 0; k < soundMedia_.size(); ++k)
                audioSamples_[k].push_back(audioSampleAtIndex(index, k));
    }
    // Set after the last locked step: an idle that sees it and finds
    // nothing pending may complete the movie.
    processingFinished_.store(true);
}

void IdlingIndexMovieMaker::raiseThreadFailure() const
{
    // The status is not cleared, so each later idle throws the same failure again.
    if (int const status = errorStatus_.load(); status != 0)
        fail(status, "Error occurred while processing MXF file");
}

IdleAnswer IdlingIndexMovieMaker::failed(std::exception_ptr failure)
{
    IdleAnswer answer;
    // Read before the clean-up, so that an exception thrown while closing or removing tracks
    // cannot replace the status to report.
    int const status = statusOf(failure);
    try {
        closeVideoMedia();
        if (wantAudio_)
            closeAudioMedia();
        removeVideoTrack();
        removeAudioTracks();
    } catch (...) {
        // The failure to report is the first one.
    }
    answer.error = status == 0 ? -19 : status;
    loadState_.store(kMovieLoadStateError);
    answer.outFlags = movieImportResultComplete;
    return answer;
}

IdleAnswer IdlingIndexMovieMaker::idle()
{
    IdleAnswer answer{0, movieImportResultNeedIdles};
    try {
        raiseThreadFailure();
        std::lock_guard<std::recursive_mutex> const lock(syncString_);
        if (loadState_.load() >= kMovieLoadStateLoaded) {
            addVideoSamplesToMedia();
            if (wantAudio_ && anyAudioSamplesRemaining())
                addAudioSamplesToMedia();
        }
        // The flag is read under the lock and is set after the last record was queued, so true
        // together with empty queues means that no more samples can arrive.
        if (processingFinished_.load() && videoSamples_.empty() && !anyAudioSamplesRemaining()) {
            closeVideoMedia();
            if (wantAudio_)
                closeAudioMedia();
            removePlaceholderTrack();
            loadState_.store(kMovieLoadStateComplete);
            answer.outFlags = movieImportResultComplete;
        }
    } catch (...) {
        return failed(std::current_exception());
    }
    return answer;
}

void IdlingIndexMovieMaker::addPlaceholderTrack()
{
    std::optional<std::string> const composition = loadingComposition();
    // Filled by stat below; its st_size later becomes the size of the placeholder's only sample.
    struct stat info {};
    // Without the composition there is nothing to refer to: the import goes
    // on without a placeholder.
    if (!composition || ::stat(composition->c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return;
    std::vector<std::uint8_t> const alias = NewAliasRecord(*composition);
    if (alias.empty())
        return;
    check(converter_ != nullptr && movie_ != nullptr, "addPlaceholderTrack");
    Fixed const width = IntToFixed(converter_->getMovieDisplayWidth());
    Fixed const height = IntToFixed(converter_->getMovieDisplayHeight());
    QuickTime::Track const track = NewMovieTrack(movie_, width, height, 0);
    if (track == nullptr)
        fail(GetMoviesError(), "NewMovieTrack");
    // The media's own reference is an empty handle; the samples refer to
    // the composition through its alias.
    std::shared_ptr<LumoHandle> const empty = LumoHandle::handleWithHandleSize(0);
    std::shared_ptr<QTDataReference> const handleReference =
        QTDataReference::dataReferenceWithReferenceToHandle(empty ? empty->handle() : nullptr);
    check(handleReference != nullptr, "addPlaceholderTrack");
    Media const media = NewTrackMedia(track, kQTQuartzComposerMediaType, converter_->getMovieTimescale(),
                                      handleReference->dataRef(), HandleDataHandlerSubType);
    if (media == nullptr)
        fail(GetMoviesError(), "NewTrackMedia");
    LumoHandle const aliasHandle(NewHandleWithBytes(alias.data(), static_cast<Size>(alias.size())));
    // AddMediaDataRef returns the index of the added reference here. The sample description
    // carries it, which makes the sample resolve to the composition file and not to the empty
    // handle.
    short aliasIndex = 0;
    if (OSErr const status = AddMediaDataRef(media, &aliasIndex, aliasHandle.handle(), AliasDataHandlerSubType);
        status != noErr)
        fail(status, "AddMediaDataRef");
    // QuickTime draws lower layer numbers in front, so layer 1 puts the placeholder behind tracks
    // on layer 0.
    SetTrackLayer(track, 1);
    SetTrackEnabled(track, true);
    SetTrackDimensions(track, width, height);

    LumoHandle const description(static_cast<long>(sizeof(SampleDescription)));
    check(description.handle() != nullptr, "addPlaceholderTrack");
    auto const descriptionHandle = reinterpret_cast<SampleDescriptionHandle>(description.handle());
    (**descriptionHandle).descSize = sizeof(SampleDescription);
    (**descriptionHandle).dataRefIndex = aliasIndex;

    std::int64_t frames = 0;
    if (std::optional<Foundation::Dictionary> const& metadata = converter_->userMetadata())
        frames = Foundation::valueForKey(*metadata, "Duration").integerValue();
    // At least one frame, so the sample never gets a zero duration. With a sample duration of 100,
    // a "Duration" of 250 gives 25000, and no metadata gives 100.
    if (frames <= 0)
        frames = 1;
    auto const duration = static_cast<TimeValue>(frames * converter_->getMovieSampleDuration());
    // One sample that starts at offset 0, spans the whole composition file and lasts for the whole
    // clip.
    if (OSErr const status = AddMediaSampleReference(media, 0, static_cast<unsigned long>(info.st_size), duration,
                                                     descriptionHandle, 1, 0, nullptr);
        status != noErr)
        fail(status, "AddMediaSampleReference");
    insertMediaIntoTrack(track, kQTQuartzComposerMediaType, 0, 0, GetMediaDuration(media));
    placeholderTrack_ = track;
    placeholderMedia_ = media;
}

void IdlingIndexMovieMaker::removePlaceholderTrack()
{
    // idle calls this with syncString_ already held, which works because the mutex is recursive.
    // The pointers are cleared afterwards, so a second call does nothing.
    std::lock_guard<std::recursive_mutex> const lock(syncString_);
    if (placeholderTrack_ != nullptr)
        DisposeMovieTrack(placeholderTrack_);
    placeholderTrack_ = nullptr;
    placeholderMedia_ = nullptr;
}

// --- one hit ------------------------------------------------------------------------

void OneHitIdlingIndexMovieMaker::prepareInternal()
{
    // No media is prepared here, unlike in the base class: squirtMXFIntoMovie adds the whole movie
    // later.
    loadFile();
    addPlaceholderTrack();
    addTimecodeTrack();
}

void OneHitIdlingIndexMovieMaker::start()
{
    loadState_.store(kMovieLoadStateLoading);
    // The cast to a base-class member pointer is valid because the routine is only run on this
    // object, which is a OneHitIdlingIndexMovieMaker.
    detachReader(static_cast<void (IdlingIndexMovieMaker::*)()>(&OneHitIdlingIndexMovieMaker::readIndexOnThread));
}

void OneHitIdlingIndexMovieMaker::readIndexOnThread()
{
    if (movie_ == nullptr || file_ == nullptr || converter_ == nullptr)
        fail(paramErr, "readIndexOnThread");
    loadState_.store(kMovieLoadStateLoading);
    readIndex();
    // Stored only after readIndex has returned, so an idle that sees this state finds the index
    // fully read.
    loadState_.store(kMovieLoadStateLoaded);
}

IdleAnswer OneHitIdlingIndexMovieMaker::idle()
{
    IdleAnswer answer{0, movieImportResultNeedIdles};
    try {
        raiseThreadFailure();
        // The movie is added once: a client that idles on after it is
        // complete gets the same answer.
        if (loadState_.load() == kMovieLoadStateComplete) {
            answer.outFlags = movieImportResultComplete;
            return answer;
        }
        // kMovieLoadStateComplete would pass this test too, which is why the early return above is
        // needed to keep the movie from being added twice.
        if (loadState_.load() >= kMovieLoadStateLoaded) {
            if (placeholderTrack_ != nullptr)
                SetTrackEnabled(placeholderTrack_, false);
            // The returned status is turned into an exception, so this failure takes the same way
            // through failed() as the others.
            if (int const status = squirtMXFIntoMovie(); status != 0)
                fail(status, "squirtMXFIntoMovie");
            loadState_.store(kMovieLoadStateComplete);
            answer.outFlags = movieImportResultComplete;
            removePlaceholderTrack();
        }
    } catch (...) {
        return failed(std::current_exception());
    }
    return answer;
}

// --- the factory --------------------------------------------------------------------

namespace MovieMakerFactory {

namespace {

// Idling clients get the one-hit maker; the incremental IdlingIndexMovieMaker is not created here.
std::shared_ptr<IndexMovieMaker> makerFor(std::shared_ptr<FileHelper> file, Movie movie, bool idle)
{
    if (idle)
        return std::make_shared<OneHitIdlingIndexMovieMaker>(std::move(file), movie);
    return std::make_shared<IndexMovieMaker>(std::move(file), movie);
}

} // namespace

std::shared_ptr<IndexMovieMaker> movieMakerForDataReference(std::shared_ptr<QTDataReference> dataReference,
                                                            Movie movie, bool idle)
{
    return makerFor(IndexMovieMaker::fileHelperForDataReference(std::move(dataReference)), movie, idle);
}

std::shared_ptr<IndexMovieMaker> movieMakerForFile(std::string const& path, Movie movie, bool idle, bool zENT)
{
    // Only the kind of file helper depends on zENT; both kinds are held through the FileHelper
    // base.
    std::shared_ptr<FileHelper> file =
        zENT ? std::make_shared<VirtualFileHelper>(path) : std::make_shared<FileHelper>(path);
    return makerFor(std::move(file), movie, idle);
}

} // namespace MovieMakerFactory
