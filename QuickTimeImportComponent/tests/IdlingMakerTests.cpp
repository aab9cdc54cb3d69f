// The idling makers driven as the importer drives them: their load states,
// batches and placeholder; their failures on the reader thread and in idles;
// the importer's movie-changed throttle on its clock; the dispatcher's guard.
#include "FakeImporters.h"
#include "IndexTables.h"
#include "WriterTestSupport.h"

#include "ConverterLibrary/IdlingIndexMovieMaker.h"
#include "ConverterLibrary/ImportComponent/ImportDispatcher.h"
#include "ConverterLibrary/LumoConverter.h"
#include "QuickTimeImportComponent/Kavimer.h"

#include "IO/PaldFileStream.h"
#include "QuickTime/MovieImport.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace QuickTime;

namespace {

using Clock = std::chrono::steady_clock;

// Waits for what another thread does; fails the test after half a minute.
template <class Condition>
bool eventually(Condition condition)
{
    // The deadline is set once, on the steady clock, so a change of the system time cannot stretch
    // or cut the wait. The condition is tested before the clock, so it runs at least once, and it
    // may have effects: some callers pass one that idles a maker.
    Clock::time_point const deadline = Clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

long tracksOf(Movie movie, OSType type)
{
    long count = 0;
    // Track indexes start at 1, so count + 1 asks for the next track. With two such tracks the
    // third call asks for index 3, gets null and leaves count at 2.
    while (GetMovieIndTrackType(movie, count + 1, type, movieTrackMediaType) != nullptr)
        ++count;
    return count;
}

// A file stream whose reads on threads other than the one that made it
// wait, while the gate is shut, until it opens: a clip whose index is still
// being read on the maker's thread.
class GatedStream : public PaldMXFStream {
public:
    explicit GatedStream(std::string const& path) : file_(PaldFileStreamFactory::streamWithFile(path)) {}

    void shut()
    {
        // No notification here: nobody waits for the gate to shut. A read that has already passed
        // the gate goes on; the next one on another thread is held.
        std::lock_guard<std::mutex> const lock(mutex_);
        shut_ = true;
    }
    void open()
    {
        std::lock_guard<std::mutex> const lock(mutex_);
        shut_ = false;
        // Readers and waitUntilAReadWaits sleep on the same condition variable, so all of them are
        // woken and each tests its own predicate again.
        changed_.notify_all();
    }
    bool waitUntilAReadWaits()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Gives the predicate's value at the end, so false means that no read was held within 30
        // seconds. The flag stays true after the gate opens until another read on a foreign thread
        // sets it anew.
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return waiting_; });
    }

    long long read(char* buffer, long long count) override
    {
        // The making thread passes freely even when the gate is shut. It is the test's own thread,
        // the one that opens the gate, so holding it here would leave nobody to let it out.
        if (std::this_thread::get_id() != owner_) {
            std::unique_lock<std::mutex> lock(mutex_);
            // A read that finds the gate open clears the flag. One that finds it shut sets it with
            // the mutex held until the wait below gives it up, so whoever sees the flag true knows
            // that the reader is already parked.
            waiting_ = shut_;
            changed_.notify_all();
            changed_.wait(lock, [&] { return !shut_; });
        }
        // The lock ended with the block above, so the file is read without it and shut() and
        // open() do not have to wait for the disk.
        return file_->read(buffer, count);
    }
    long long seek(long long offset, int whence) override { return file_->seek(offset, whence); }
    long long fileSize() override { return file_->fileSize(); }
    int optimalBufferSize() override { return file_->optimalBufferSize(); }
    void close() override { file_->close(); }
    void reopen() override { file_->reopen(); }
    // Takes no lock, so it can be called while a reader is parked, but it does not open the gate:
    // that reader stays in read() until open() is called.
    void kill() override { file_->kill(); }
    // Offers no whole-file bytes, which would be a way to the clip's data round the gate in
    // read().
    std::optional<std::vector<std::uint8_t>> contents() override { return std::nullopt; }
    // The copy is one of the plain file, without a gate: reads from it are not held.
    std::shared_ptr<PaldMXFStream> copy() const override { return file_->copy(); }

private:
    std::shared_ptr<PaldFileStream> file_;
    // Taken when the stream is constructed, so the free thread is the one that ran the stream
    // factory.
    std::thread::id const owner_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::condition_variable changed_;
    bool shut_ = false;
    bool waiting_ = false;
};

// A virtual clip served through a gated stream, a composition to show while
// it loads, and a movie.
class IdlingImport : public testing::Test {
protected:
    void SetUp() override
    {
        composition_ = folder_.path() + "/Loading.qtz";
        // The temporary stream is destroyed at the end of this statement, so the file is written
        // and closed before a maker can look for it.
        std::ofstream(composition_) << "loading";
        IdlingIndexMovieMaker::setLoadingComposition(composition_);
        std::string const clip = fixturePath("conv_d10_50_4ch.mxf");
        // Each call replaces stream_, so a test must use it after the maker it means has been
        // made. The clip's path is captured by value, because the factory runs after SetUp has
        // returned.
        IndexMovieMaker::setVirtualClipStreamFactory([this, clip](std::string const& path) {
            stream_ = std::make_shared<GatedStream>(clip);
            if (shut_)
                stream_->shut();
            return path == "/virtual/clip.mxf" ? stream_ : nullptr;
        });
    }
    void TearDown() override
    {
        // The factory holds a pointer to this fixture and is kept in static state, so it must be
        // taken out before the fixture is destroyed.
        IndexMovieMaker::setVirtualClipStreamFactory({});
        IdlingIndexMovieMaker::setLoadingComposition(std::nullopt);
        DisposeMovie(movie_);
    }

    TemporaryFolder folder_;
    std::string composition_;
    // Shared with whoever asked the factory for the stream, so the test can work the gate while a
    // maker reads.
    std::shared_ptr<GatedStream> stream_;
    // Streams are made shut.
    bool shut_ = false;
    Movie movie_ = NewMovie(0);
};

// A maker in memory with a made-up index.
struct MadeUpClip {
    std::shared_ptr<FakeImporter> file = std::make_shared<FakeImporter>();

    // The index's entries and the duration the metadata claims are set apart, so that a test can
    // make them disagree: (0, 10) is a clip that claims ten pictures and has an empty index.
    MadeUpClip(long long entries, int duration)
    {
        ClipShape shape;
        shape.essenceFormat = 2;
        shape.rateNumerator = 25;
        shape.rateDenominator = 1;
        shape.channels = 0;
        shape.duration = duration;
        shape.width = 1440;
        shape.displayHeight = shape.storedHeight = 540;
        file->metadata = clipMetadata(shape);
        auto index = std::make_shared<MadeUpIndexTable>();
        index->count = entries;
        file->index = index;
    }
};

} // namespace

TEST_F(IdlingImport, OneHitMakerAddsTheMovieInTheIdleAfterTheIndexIsRead)
{
    std::shared_ptr<IndexMovieMaker> const made =
        MovieMakerFactory::movieMakerForFile("/virtual/clip.mxf", movie_, true, true);
    auto const maker = std::dynamic_pointer_cast<OneHitIdlingIndexMovieMaker>(made);
    ASSERT_TRUE(maker);
    EXPECT_EQ(maker->loadState(), kMovieLoadStateError);
    ASSERT_EQ(maker->prepare(), 0);
    // Preparation puts in the placeholder, over the whole clip, and the
    // timecode only.
    EXPECT_EQ(tracksOf(movie_, kQTQuartzComposerMediaType), 1);
    EXPECT_EQ(tracksOf(movie_, TimeCodeMediaType), 1);
    EXPECT_EQ(tracksOf(movie_, VideoMediaType), 0);
    ASSERT_NE(maker->placeholderTrack(), nullptr);
    // The clip has 60 edit units, each one sample long in the movie's time; the same 60 comes back
    // below as loaded time and as the video's sample count.
    EXPECT_EQ(GetTrackDuration(maker->placeholderTrack()), 60 * maker->converter()->getMovieSampleDuration());

    // The gate must shut before start(), or the reader could finish the index first and the
    // loading state checked below would depend on timing.
    stream_->shut();
    maker->start();
    EXPECT_EQ(maker->loadState(), kMovieLoadStateLoading);
    // With the reader known to be parked, the next idle is sure to come before the end of the
    // index.
    ASSERT_TRUE(stream_->waitUntilAReadWaits());
    IdleAnswer const reading = maker->idle();
    EXPECT_EQ(reading.error, 0);
    EXPECT_EQ(reading.outFlags, movieImportResultNeedIdles);
    EXPECT_EQ(maker->loadState(), kMovieLoadStateLoading);
    EXPECT_EQ(maker->maxLoadedTime(), 0);

    stream_->open();
    // Only the load state is polled, without idling, so the tracks checked below can be put down
    // to the single idle that follows.
    ASSERT_TRUE(eventually([&] { return maker->loadState() == kMovieLoadStateLoaded; }));
    IdleAnswer const done = maker->idle();
    EXPECT_EQ(done.error, 0);
    EXPECT_EQ(done.outFlags, movieImportResultComplete);
    EXPECT_EQ(maker->loadState(), kMovieLoadStateComplete);
    EXPECT_EQ(maker->maxLoadedTime(), 60 * maker->converter()->getMovieSampleDuration());
    EXPECT_EQ(tracksOf(movie_, VideoMediaType), 1);
    EXPECT_EQ(tracksOf(movie_, SoundMediaType), 1);
    EXPECT_EQ(tracksOf(movie_, TimeCodeMediaType), 1);
    // The placeholder is gone: the tracks are those of a movie made at once.
    EXPECT_EQ(maker->placeholderTrack(), nullptr);
    EXPECT_EQ(tracksOf(movie_, kQTQuartzComposerMediaType), 0);
    EXPECT_EQ(GetMovieTrackCount(movie_), 3);
    // A later idle adds nothing more.
    EXPECT_EQ(maker->idle().outFlags, movieImportResultComplete);
    // Still 60 and not 120: the second idle did not add the samples again.
    EXPECT_EQ(GetMediaSampleCount(GetTrackMedia(maker->videoTrack())), 60);
}

TEST_F(IdlingImport, AReadEndedByStopFailsTheNextIdleAndKeepsPlaceholderAndTimecode)
{
    // The importer drives the import; closing it while the index is read
    // kills the stream, and the reader thread ends and lets the maker go.
    shut_ = true;
    // A weak pointer, so that the test can see the maker go without keeping it alive itself.
    std::weak_ptr<IdlingIndexMovieMaker> left;
    {
        Kavimer importer;
        VirtualFileHelper clip(std::string("/virtual/clip.mxf"));
        Handle const reference = clip.dataReference()->dataRef();
        long flags = 0;
        ASSERT_EQ(importer.importDataReference(reference, fourCC("zENT"), movie_, movieImportWithIdle, &flags), 0);
        EXPECT_EQ(flags, movieImportResultNeedIdles);
        left = importer.movieMaker();
        // The scope may end only once the reader is parked; otherwise the index might already be
        // read and closing the importer would interrupt nothing.
        ASSERT_TRUE(stream_->waitUntilAReadWaits());
    }
    // The reader is still held in read(). Only an open gate lets it return, end its thread and
    // drop its hold on the maker.
    stream_->open();
    ASSERT_TRUE(eventually([&] { return left.expired(); }));

    // What the next idle of such an import answers.
    auto const maker = std::dynamic_pointer_cast<IdlingIndexMovieMaker>(
        MovieMakerFactory::movieMakerForFile("/virtual/clip.mxf", movie_, true, true));
    // This maker has a new stream, shut as well because shut_ is still set. Preparation gets
    // through since it reads on the thread that made the stream.
    ASSERT_EQ(maker->prepare(), 0);
    maker->start();
    ASSERT_TRUE(stream_->waitUntilAReadWaits());
    // Stopped before the gate opens, so the reader cannot complete the index between the two
    // calls.
    maker->stop();
    stream_->open();
    ASSERT_TRUE(eventually([&] { return maker->idle().outFlags != movieImportResultNeedIdles; }));
    EXPECT_EQ(maker->loadState(), kMovieLoadStateError);
    // The failure lasts: an idle after the failed one gives the same status and is complete again,
    // instead of asking for more idles.
    IdleAnswer const again = maker->idle();
    EXPECT_EQ(again.error, -19);
    EXPECT_EQ(again.outFlags, movieImportResultComplete);
    EXPECT_EQ(tracksOf(movie_, VideoMediaType), 0);
    EXPECT_EQ(tracksOf(movie_, SoundMediaType), 0);
    // At least one rather than exactly one, because both imports were prepared into the same movie
    // and each may have left its tracks there.
    EXPECT_GE(tracksOf(movie_, kQTQuartzComposerMediaType), 1);
    EXPECT_GE(tracksOf(movie_, TimeCodeMediaType), 1);
}

TEST(IdlingMaker, IncrementalMakerAddsOneBatchAnIdle)
{
    TemporaryFolder folder;
    std::string const composition = folder.path() + "/Loading.qtz";
    std::ofstream(composition) << "loading";
    IdlingIndexMovieMaker::setLoadingComposition(composition);
    MadeUpClip clip(50000, 50000);
    Movie const movie = NewMovie(0);
    {
        // The maker lives in an inner block so that the test's hold on it ends before the movie is
        // disposed of.
        auto const maker = std::make_shared<IdlingIndexMovieMaker>(std::make_shared<FakeFile>(clip.file), movie);
        EXPECT_EQ(maker->loadState(), kMovieLoadStateError);
        ASSERT_EQ(maker->prepare(), 0);
        maker->start();
        // A lower bound only, since the reader is already running and may have moved the state on.
        EXPECT_GE(maker->loadState(), kMovieLoadStateLoading);
        // Waits without idling until the whole index is in. The batches then depend on the batch
        // size alone and not on how far the reader had come at each idle.
        ASSERT_TRUE(eventually([&] { return maker->processingFinished(); }));
        EXPECT_EQ(maker->loadState(), kMovieLoadStatePlaythroughOK);
        auto const sampleDuration = static_cast<TimeValue>(maker->converter()->getMovieSampleDuration());
        std::vector<TimeValue> loaded;
        IdleAnswer answer;
        // At most ten idles where three are expected, so a maker that never completes fails the
        // test instead of hanging it.
        do {
            answer = maker->idle();
            EXPECT_EQ(answer.error, 0);
            loaded.push_back(maker->maxLoadedTime());
            // While the movie fills, the placeholder shows behind the
            // pictures.
            if (answer.outFlags == movieImportResultNeedIdles) {
                ASSERT_NE(maker->placeholderTrack(), nullptr);
                EXPECT_TRUE(GetTrackEnabled(maker->placeholderTrack()));
                // In QuickTime a lower layer number lies nearer the viewer, so layer 0 covers
                // layer 1.
                EXPECT_EQ(GetTrackLayer(maker->placeholderTrack()), 1);
                EXPECT_EQ(GetTrackLayer(maker->videoTrack()), 0);
            }
        } while (answer.outFlags == movieImportResultNeedIdles && loaded.size() < 10);
        EXPECT_EQ(answer.outFlags, movieImportResultComplete);
        // The loaded times are running totals: batches of 20000, 20000 and 10000 samples end at
        // 20000, 40000 and 50000.
        EXPECT_EQ(loaded, (std::vector<TimeValue>{20000 * sampleDuration, 40000 * sampleDuration,
                                                  50000 * sampleDuration}));
        EXPECT_EQ(maker->videoBatches(), (std::vector<long>{20000, 20000, 10000}));
        EXPECT_EQ(maker->loadState(), kMovieLoadStateComplete);
        // Complete: the placeholder is gone.
        EXPECT_EQ(maker->placeholderTrack(), nullptr);
        EXPECT_EQ(tracksOf(movie, kQTQuartzComposerMediaType), 0);
    }
    DisposeMovie(movie);
    IdlingIndexMovieMaker::setLoadingComposition(std::nullopt);
}

TEST(IdlingMaker, PlaceholderLengthAndAbsence)
{
    // A clip of duration 0 gets a placeholder one sample long; without the
    // composition there is no placeholder and the import goes on.
    TemporaryFolder folder;
    std::string const composition = folder.path() + "/Loading.qtz";
    std::ofstream(composition) << "loading";
    struct Case {
        std::optional<std::string> composition;
        // The duration the metadata claims. The index has 5 entries in each case, so a placeholder
        // of 7 samples shows that its length follows the metadata and not the index.
        int duration;
        long placeholderSamples;
    } const cases[] = {
        {composition, 0, 1},
        {composition, 7, 7},
        {folder.path() + "/missing.qtz", 7, 0},
        {std::nullopt, 7, 0},
    };
    for (Case const& c : cases) {
        IdlingIndexMovieMaker::setLoadingComposition(c.composition);
        MadeUpClip clip(5, c.duration);
        Movie const movie = NewMovie(0);
        // The maker is prepared but not started, so whatever the movie holds here comes from
        // prepare() alone.
        auto const maker = std::make_shared<OneHitIdlingIndexMovieMaker>(std::make_shared<FakeFile>(clip.file), movie);
        EXPECT_EQ(maker->prepare(), 0);
        long const unit = maker->converter()->getMovieSampleDuration();
        Track const placeholder = maker->placeholderTrack();
        EXPECT_EQ(placeholder != nullptr, c.placeholderSamples > 0) << c.duration;
        if (placeholder != nullptr) {
            EXPECT_EQ(GetTrackDuration(placeholder), c.placeholderSamples * unit) << c.duration;
            EXPECT_TRUE(GetTrackEnabled(placeholder));
        }
        EXPECT_EQ(tracksOf(movie, kQTQuartzComposerMediaType), c.placeholderSamples > 0 ? 1 : 0);
        DisposeMovie(movie);
    }
    // The setting is static and would otherwise outlast this test and its temporary folder.
    IdlingIndexMovieMaker::setLoadingComposition(std::nullopt);
}

TEST(IdlingMaker, FailuresSurfaceInIdles)
{
    // An empty index fails on the reader thread: the next idle answers its
    // status, complete, with the picture track gone.
    MadeUpClip empty(0, 10);
    Movie const movie = NewMovie(0);
    auto const incremental = std::make_shared<IdlingIndexMovieMaker>(std::make_shared<FakeFile>(empty.file), movie);
    ASSERT_EQ(incremental->prepare(), 0);
    // This maker puts the video track in at preparation, unlike the one-hit maker, so a failure
    // has a track to take out again.
    EXPECT_EQ(tracksOf(movie, VideoMediaType), 1);
    incremental->start();
    IdleAnswer answer;
    ASSERT_TRUE(eventually([&] {
        // Each try stores its answer outside the lambda, so after the wait it holds the first
        // answer that no longer asks for idles.
        answer = incremental->idle();
        return answer.outFlags != movieImportResultNeedIdles;
    }));
    EXPECT_EQ(answer.error, -19);
    EXPECT_EQ(answer.outFlags, movieImportResultComplete);
    EXPECT_EQ(incremental->loadState(), kMovieLoadStateError);
    EXPECT_EQ(tracksOf(movie, VideoMediaType), 0);
    EXPECT_EQ(tracksOf(movie, TimeCodeMediaType), 1);
    DisposeMovie(movie);
}

TEST(Kavimer, ImportRefusalsAndAnswersWithoutAnImport)
{
    Kavimer importer;
    // A value put in beforehand, to show that a refused reference type leaves the caller's flags
    // alone.
    long flags = 0x1;
    Handle const url = NewHandleWithBytes("x", 1);
    EXPECT_EQ(importer.importDataReference(url, fourCC("url "), nullptr, movieImportWithIdle, &flags), paramErr);
    EXPECT_EQ(flags, 0x1);
    DisposeHandle(url);
    EXPECT_EQ(importer.importDataReference(nullptr, nullptr, 0, &flags), paramErr);
    EXPECT_EQ(importer.idleWithFlags(0, &flags), paramErr);
    // Both start at 5 so that the zeros below are seen to be written by the importer.
    long state = 5;
    TimeValue time = 5;
    EXPECT_EQ(importer.getLoadState(&state), noErr);
    EXPECT_EQ(importer.getMaxLoadedTime(&time), noErr);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(time, 0);
    EXPECT_EQ(importer.getLoadState(nullptr), paramErr);
    EXPECT_EQ(importer.getMaxLoadedTime(nullptr), paramErr);
    Boolean valid = true;
    EXPECT_EQ(importer.validate(std::nullopt, &valid), paramErr);

    // A file that is no clip: complete with the failure's status, with or
    // without idling; idles still reach the kept maker.
    TemporaryFolder folder;
    std::string const text = folder.path() + "/notes.mxf";
    std::ofstream(text) << "not a clip\n";
    for (long const inFlags : {0L, static_cast<long>(movieImportWithIdle)}) {
        Movie const movie = NewMovie(0);
        flags = 0;
        EXPECT_EQ(importer.importFile(text, movie, inFlags, &flags), paramErr) << inFlags;
        EXPECT_EQ(flags, movieImportResultComplete) << inFlags;
        DisposeMovie(movie);
    }
    flags = 0;
    // The same call gave paramErr above, before an import. Now the maker of the last failed import
    // is there to answer it.
    EXPECT_EQ(importer.idleWithFlags(0, &flags), noErr);
    EXPECT_EQ(importer.getLoadState(&state), noErr);
    EXPECT_EQ(state, kMovieLoadStateError);
}

TEST_F(IdlingImport, MovieChangedFiresAtMostOnceASecond)
{
    // The importer's clock reads this variable by reference, so the test moves time by assigning
    // to it and does not sleep.
    Clock::time_point now = Clock::now();
    int fired = 0;
    AddMovieChangedObserver(movie_, [&](Movie) { ++fired; });
    std::weak_ptr<IdlingIndexMovieMaker> left;
    {
        Kavimer importer([&] { return now; });
        VirtualFileHelper clip(std::string("/virtual/clip.mxf"));
        Handle const reference = clip.dataReference()->dataRef();
        long flags = 0;
        ASSERT_EQ(importer.importDataReference(reference, fourCC("zENT"), movie_, movieImportWithIdle, &flags), 0);
        left = importer.movieMaker();
        Clock::time_point const start = now;
        struct Step {
            int milliseconds;
            // The gap must be more than a second: 1000 ms does not fire and 1001 does. The next
            // second counts from that firing, so 2001 is exactly 1000 ms later and stays silent,
            // while 2002 fires.
            int firedAfter;
        } const steps[] = {{500, 0}, {1000, 0}, {1001, 1}, {1900, 1}, {2001, 1}, {2002, 2}, {2500, 2}};
        for (Step const& step : steps) {
            now = start + std::chrono::milliseconds(step.milliseconds);
            long idleFlags = 0;
            // The index is read in real time, so the import may complete in whichever step; the
            // counts expected follow the set clock alone.
            importer.idleWithFlags(0, &idleFlags);
            EXPECT_EQ(fired, step.firedAfter) << step.milliseconds;
        }
    }
    // The reader thread may outlive the importer; waiting for the maker to go keeps TearDown from
    // disposing of the movie while that thread still holds it.
    ASSERT_TRUE(eventually([&] { return left.expired(); }));
}

namespace {

// Importing, idling and validating throw, while the other calls answer 0, so a failure seen
// through the dispatcher can be traced to the call that was made.
struct BrokenImporter : MovieImporter {
    long getMaxLoadedTime(TimeValue*) override { return 0; }
    long getLoadState(long*) override { return 0; }
    long setIdleManager(IdleManager) override { return 0; }
    long idleWithFlags(long, long*) override { throw std::runtime_error("idle broke"); }
    long importDataReference(std::shared_ptr<QTDataReference>, Movie, long, long*) override
    {
        throw std::runtime_error("import broke");
    }
    long validate(std::optional<std::string> const&, Boolean*) override { throw std::runtime_error("validate broke"); }
};

// What the dispatcher template needs from a handler: a way to make the importer, the name that its
// log line carries and the version it answers to clients.
struct BrokenFactory {
    static std::shared_ptr<MovieImporter> createMovieImporter() { return std::make_shared<BrokenImporter>(); }
    static char const* handlerName() { return "Broken"; }
    static long handlerVersion() { return 0x00020000; }
};

} // namespace

TEST(ImportDispatch, AnExceptionBelowAHandlerIsParamErrAndOneLogLine)
{
    ComponentDescription description{MovieImportType, fourCC("BRKN"), fourCC("Test"), 0, 0};
    Component const component =
        RegisterComponent(&description, &ImportDispatch<BrokenFactory>::dispatch, 0, nullptr, nullptr, nullptr);
    ASSERT_NE(component, nullptr);
    ComponentInstance instance = nullptr;
    ASSERT_EQ(OpenAComponent(component, &instance), noErr);
    EXPECT_EQ(CallComponentVersion(instance), 0x00020000);
    std::vector<std::uint8_t> const alias = NewAliasRecord("/tmp/clip.mxf");
    Handle const reference = NewHandleWithBytes(alias.data(), static_cast<Size>(alias.size()));
    long flags = 0;
    TimeValue added = 9;
    Movie const movie = NewMovie(0);
    // The capture encloses the import call alone, so the line count below covers what that one
    // call logs.
    testing::internal::CaptureStderr();
    ComponentResult const status = MovieImportDataRef(instance, reference, AliasDataHandlerSubType, movie, nullptr,
                                                      nullptr, 0, &added, 0, &flags);
    std::string const logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, paramErr);
    EXPECT_NE(logged.find("Exception in Broken.component: import broke"), std::string::npos) << logged;
    // One newline means one log line: the exception is reported once on its way to becoming a
    // status.
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
    // Validate answers false when the importer fails.
    FSSpec const file{"/tmp"};
    // Starts true, so the false below proves that the result is written even though the call
    // itself gives an error.
    Boolean valid = true;
    testing::internal::CaptureStderr();
    EXPECT_EQ(MovieImportValidate(instance, &file, nullptr, &valid), paramErr);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(valid);
    DisposeHandle(reference);
    DisposeMovie(movie);
    CloseComponent(instance);
}
