// A clip's full-resolution movie: the data handler its reference needs, the
// idled import on the main loop, the cache file per UMID that a later
// request opens, and the synchronous import of worker threads.
#include "ConverterApplication/core/media/movies/LumoMovieImporter.h"
#include "ConverterApplication/TestSupport/FakeFileSource.h"

#include "ConverterLibrary/LumoMovieUtilities.h"
#include "DataHandlers/Frame/LumoQuickTimeComponent.h"
#include "Devices/TestSupport/FakeMounts.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/RunLoop.h"
#include "QuickTime/MovieImport.h"
#include "QuickTime/Player.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/Probes.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

using namespace QuickTime;
using Foundation::Dictionary;
using Foundation::Value;

namespace {

// A source whose clips' data reference may be of another type.
class FullResReferenceSource : public FakeFileSource {
public:
    using FakeFileSource::FakeFileSource;
    // Settable after the clip was made, since it is read at each request. Any value but "alis"
    // gives a reference of that type.
    std::string referenceType = "alis";
    std::shared_ptr<QTDataReference> dataReferenceForClip(LumoMediaObject const& clip) const override
    {
        if (referenceType == "alis")
            return FakeFileSource::dataReferenceForClip(clip);
        // The bytes are the same for every other type, as the tests choose by type and not by
        // content. The path has 15 characters, which with its closing null fill the 16 bytes.
        Handle const data = NewHandle(16);
        std::memcpy(*data, "/Clip/C0001.MXF", 16);
        std::shared_ptr<QTDataReference> reference = QTDataReference::dataReferenceWithDataRef(data, referenceType);
        DisposeHandle(data);
        return reference;
    }
};

// The names the importer registers, answered by the components folder
// unless taken out.
struct FullResLoaderRecord {
    // Every name asked for, in order, including those then refused, so a test sees what was looked
    // up and not just what was loaded.
    std::vector<std::string> names;
    // Runs parallel to the names: whether the request at the same index came in on the main
    // thread.
    std::vector<bool> onMain;
    // Names in here are answered as not loadable, without a try at loading them.
    std::set<std::string> missing;
    // Requests may come from a worker's import as well as from the main thread, so the callback
    // changes the lists under this lock.
    std::mutex lock;

    FullResLoaderRecord()
    {
        // The callback holds a pointer to this record, so the record has to stay where it is until
        // the destructor takes the callback out again.
        LumoMovieImporter::setComponentLoader([this](std::string const& name) {
            std::lock_guard guard(lock);
            names.push_back(name);
            onMain.push_back(Foundation::RunLoop::isMainThread());
            return !missing.contains(name) && DataHandlers::LumoQuickTimeComponent::loadComponent(name);
        });
    }
    ~FullResLoaderRecord() { LumoMovieImporter::setComponentLoader(nullptr); }
};

// Collects the import failures posted while it lives and checks that the payload and the
// dictionary form agree. The observation is the last member, so both lists exist before a
// notification can arrive.
struct FullResFailures {
    std::vector<Foundation::Error> errors;
    std::vector<void const*> objects;
    Foundation::NotificationCenter::Observation observation =
        Foundation::NotificationCenter::defaultCenter().addObserver(
            kLumoFullResMovieImportFailed, nullptr, [this](Foundation::Notification const& n) {
                // Stored first, because the checks below compare the dictionary with the last
                // error in the list. The cast throws if the payload is anything but an Error.
                errors.push_back(std::any_cast<Foundation::Error>(n.payload));
                objects.push_back(n.object);
                // The dictionary form says the same.
                Dictionary const& error = n.userInfo.at("error").as<Dictionary>();
                EXPECT_EQ(error.at("code"), Value(std::int64_t{errors.back().code}));
                EXPECT_EQ(error.at("domain"), Value(std::string(kLumoOSStatusErrorDomain)));
            });
    // Throws if there is no failure at that index or it carries no description, so tests check the
    // count first.
    std::string reason(std::size_t i) const
    {
        return errors.at(i).userInfo.at("NSLocalizedDescription").as<std::string>();
    }
};

// A house clip copied into a folder of its own, as a clip of a source that
// plays full screen.
struct FullResHouseClip {
    // The fixture is copied, so a test may move or rename the file. The clip joins its source
    // before its metadata is fetched, and the UMID is read last, as it comes with that metadata.
    explicit FullResHouseClip(std::string const& folder)
    {
        file = folder + "/house_dv25_625.mxf";
        std::filesystem::copy_file(fixturePath("house_dv25_625.mxf"), file);
        source = std::make_shared<FullResReferenceSource>(folder);
        source->fullScreen = true;
        clip = std::make_shared<FakeClip>(file);
        source->addClip(clip);
        clip->setMetadataPackage(clip->fetchClipMetadata());
        umid = clip->umidString().value_or("");
    }
    // The import is stopped before the cache file is dropped; one still running could write the
    // file again on completion. A test that wants to keep the file clears the UMID first, since an
    // empty one has no cache file to drop.
    ~FullResHouseClip()
    {
        clip->stopImportingFullResMovie();
        LumoFullResMovieCache::setMovie(nullptr, umid);
    }
    std::string file;
    std::shared_ptr<FullResReferenceSource> source;
    std::shared_ptr<FakeClip> clip;
    std::string umid;
};

// The main loop on a clock the test moves, restored afterwards.
struct FullResManualLoop {
    std::shared_ptr<Foundation::ManualRunLoopClock> clock = std::make_shared<Foundation::ManualRunLoopClock>();
    // Read while the members are set up, which is before the constructor's body puts the manual
    // clock in.
    std::shared_ptr<Foundation::RunLoopClock> previous = Foundation::RunLoop::main().clock();
    FullResManualLoop() { Foundation::RunLoop::main().setClock(clock); }
    ~FullResManualLoop() { Foundation::RunLoop::main().setClock(previous); }
    // Moves the clock by half a second and runs what has come due, without waiting. The scripted
    // tests count on one import idle per call.
    void idleOnce()
    {
        clock->advance(std::chrono::milliseconds(500));
        Foundation::RunLoop::main().runPending();
    }
};

// A UMID that has no cache path at all counts as having no file.
bool fullResCacheFileExists(std::string const& umid)
{
    std::optional<std::string> const path = LumoFullResMovieCache::cachePathForUMID(umid);
    return path && std::filesystem::exists(*path);
}

// An import component that answers as the test says: the import's status
// and flags, then one answer per idle with the load state it reaches.
struct FullResScript {
    // The defaults describe an import that starts well and asks for idles. Assigning a new script
    // resets the position and the counts, so a test does that before each import it follows.
    long importStatus = noErr;
    long importFlags = movieImportResultNeedIdles;
    struct Idle {
        long status;
        long flags;
        long loadState;
    };
    std::vector<Idle> idles;
    // The index of the next answer and so also the number of idles answered, which shows whether
    // an import was idled after it was stopped.
    std::size_t next = 0;
    long loadState = 0;
    // Compared with the closes to show that an import lets go of its component however it ends.
    int opens = 0;
    int closes = 0;
};
// Global because the component's entry point is a plain function that is given no pointer to a
// test's data.
FullResScript fullResScript;

// Plays the import component: counts opens and closes, starts the import with the script's status
// and flags, and takes one scripted answer per idle. It reads no file and adds no tracks.
ComponentResult fullResScriptedImporter(ComponentParameters* params, Handle)
{
    FullResScript& script = fullResScript;
    switch (params->what) {
    case kComponentOpenSelect:
        ++script.opens;
        return noErr;
    case kComponentCloseSelect:
        ++script.closes;
        return noErr;
    // The ninth parameter of the call points to the result flags. The script's flags are added to
    // those already there.
    case kMovieImportDataRefSelect:
        *reinterpret_cast<long*>(params->params[8]) |= script.importFlags;
        return static_cast<ComponentResult>(script.importStatus);
    case kMovieImportIdleSelect: {
        // An idle beyond the script fails the import, so one idle too many turns up as a posted
        // failure.
        if (script.next >= script.idles.size())
            return paramErr;
        FullResScript::Idle const idle = script.idles[script.next++];
        // Kept for the load state request, which thus answers with the state of the last idle, a
        // failed one included.
        script.loadState = idle.loadState;
        *reinterpret_cast<long*>(params->params[1]) |= idle.flags;
        return static_cast<ComponentResult>(idle.status);
    }
    case kMovieImportGetLoadStateSelect:
        *reinterpret_cast<long*>(params->params[0]) = script.loadState;
        return noErr;
    default:
        // The usual answer for a call that a component does not implement.
        return badComponentSelector;
    }
}

// A clip whose import component is the scripted one, so the importer's own steps can be followed
// without a real import.
class FullResScriptedClip : public FakeClip {
public:
    using FakeClip::FakeClip;
    std::shared_ptr<DataHandlers::LumoQuickTimeComponent> importComponent() const override
    {
        // A static, so the component is registered once for the whole run, however many clips ask
        // for it.
        static QuickTime::Component const registered = [] {
            ComponentDescription description{MovieImportType, fourCC("tFRs"), fourCC("Test"), 0, 0};
            return RegisterComponent(&description, fullResScriptedImporter, 0, nullptr, nullptr, nullptr);
        }();
        // Opening calls the entry point with the open selector, which is where the script's count
        // of opens goes up. If it fails, a null instance is wrapped.
        ComponentInstance instance = nullptr;
        if (OpenAComponent(registered, &instance) != noErr)
            instance = nullptr;
        return std::make_shared<DataHandlers::LumoQuickTimeComponent>(instance, true);
    }
};

} // namespace

// The data handler each kind of reference needs, and what a missing one or
// an unknown kind gives: as a notification from the full-screen import, as
// an exception from the synchronous one.
TEST(FullResMovies, DataHandlerFollowsTheClipsReference)
{
    // The flag puts the clip's folder on a fake disc volume; an empty name under missing takes
    // nothing out. The loaded names are those asked for, found or not, and a null failure means
    // the import has to succeed.
    struct Case {
        char const* name;
        char const* referenceType;
        bool glimmer;
        char const* missing;
        std::vector<std::string> loaded;
        char const* failure;
    };
    // The start of the failure text also tells how far the import got: "Failed to import" comes
    // from the import itself, after the movie was made, the other two from preparing the data
    // handler before there is a movie.
    Case const cases[] = {
        {"plain folder", "alis", false, "", {}, nullptr},
        {"disc file-system volume", "alis", true, "", {"Discvalve"}, nullptr},
        {"disc file-system volume, no Discvalve", "alis", true, "Discvalve", {"Discvalve"},
         "Can't find Discvalve component"},
        {"virtual clip", "zENT", false, "", {"Zentvalve"}, "Failed to import movie for file at "},
        {"virtual clip, no Zentvalve", "zENT", false, "Zentvalve", {"Zentvalve"}, "Can't find Zentvalve component"},
        {"URL", "url ", false, "", {}, "Unsupported data reference url "},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder const media;
        Devices::Testing::FakeMounts mounts;
        // The volume has to be showing before the import asks where the clip's folder lies; that
        // alone makes an "alis" reference need Discvalve.
        if (c.glimmer) {
            Devices::Testing::FakeVolume volume;
            volume.folder = media.path();
            mounts.show(volume);
        }
        FullResHouseClip house(media.path());
        house.source->referenceType = c.referenceType;
        FullResLoaderRecord loader;
        if (*c.missing)
            loader.missing.insert(c.missing);
        FullResFailures failures;

        // The idled way is tried first. Its failures are posted within the call, so they can be
        // checked without turning the run loop.
        std::shared_ptr<LumoMovieImporter> const importer = LumoMovieImporter::movieImporterWithFile(*house.clip);
        EXPECT_EQ(loader.names, c.loaded);
        if (c.failure == nullptr) {
            ASSERT_NE(importer, nullptr);
            EXPECT_TRUE(failures.errors.empty());
        } else {
            ASSERT_EQ(failures.errors.size(), 1u);
            EXPECT_EQ(failures.errors[0].domain, "OSStatus");
            EXPECT_EQ(failures.errors[0].code, -50);
            EXPECT_TRUE(failures.reason(0).starts_with(c.failure)) << failures.reason(0);
            // A failure at the start names no movie: the object is the address of the
            // notification's own name. One that comes in an idle has the movie as its object, as
            // the next test shows.
            EXPECT_EQ(failures.objects[0], static_cast<void const*>(&kLumoFullResMovieImportFailed));
            // A failure before the movie was made answers nothing.
            EXPECT_EQ(importer != nullptr, std::string(c.failure).starts_with("Failed"));
        }
        // Ends the import that the successful cases leave running, so the synchronous import below
        // is the only one for the clip.
        house.clip->stopImportingFullResMovie();

        // Cleared to count the second import by itself: it has to look up its data handler anew
        // and ask for the same names.
        loader.names.clear();
        if (c.failure == nullptr) {
            Movie const movie = LumoMovieImporter::importMovieFromFile(*house.clip);
            EXPECT_GT(GetMovieDuration(movie), 0);
            DisposeMovie(movie);
        } else {
            try {
                // Should a movie come back against expectation, it is disposed of before the
                // missing exception is reported.
                DisposeMovie(LumoMovieImporter::importMovieFromFile(*house.clip));
                ADD_FAILURE() << "nothing raised";
            } catch (Foundation::Exception const& raised) {
                EXPECT_TRUE(raised.reason().starts_with(c.failure)) << raised.reason();
            }
        }
        EXPECT_EQ(loader.names, c.loaded);
    }
}

// The idled import's life per UMID, with an import component that answers
// as scripted: the same movie while it runs, its load state taken over,
// no cache file until it is complete; then the file, the entry gone and
// the component closed. An import complete within the call writes the file
// at once; one stopped midway or failing in an idle leaves nothing.
TEST(FullResMovies, IdledImportLivesUntilItIsComplete)
{
    TemporaryFolder const media;
    std::string const file = media.path() + "/clip.mxf";
    // The text need not be a clip, as the scripted component answers without reading it.
    std::ofstream(file) << "clip";
    auto const source = std::make_shared<FakeFileSource>(media.path());
    source->fullScreen = true;
    auto const clip = std::make_shared<FullResScriptedClip>(file);
    source->addClip(clip);
    std::string const umid = "060a2b340101010501010d43130000001a2b3c4d5e6f708192a3b4c5d6e7f8ff";
    clip->setUmidString(umid);
    // In place before the first import, so that its idles wait for the test's clock and come when
    // idleOnce is called.
    FullResManualLoop loop;
    FullResFailures failures;

    // Idled to completion.
    fullResScript = FullResScript{};
    // Two idles that ask for more and a third that completes, each with a higher load state, so
    // each pass below can be told from the one before.
    fullResScript.idles = {{noErr, movieImportResultNeedIdles, kMovieLoadStatePlayable},
                           {noErr, movieImportResultNeedIdles, kMovieLoadStatePlaythroughOK},
                           {noErr, movieImportResultComplete, kMovieLoadStateComplete}};
    std::shared_ptr<QTMovie> const movie = clip->fullResMovie();
    ASSERT_NE(movie, nullptr);
    ASSERT_NE(LumoFullResMovieCache::importerForUMID(umid), nullptr);
    // The entry's movie and the clip's answer are one object. The entry gives it as the importing
    // kind, which can be asked whether it is idling.
    std::shared_ptr<LumoImportingMovie> const importing = LumoFullResMovieCache::importerForUMID(umid)->movie();
    ASSERT_EQ(importing, movie);
    EXPECT_TRUE(importing->isIdling());
    EXPECT_EQ(GetMovieLoadState(movie->quickTimeMovie()), 0) << "the importer's state before its first idle";
    EXPECT_EQ(clip->fullResMovie(), movie) << "the running import's movie";
    std::vector<long> loadStates;
    // The checks come before the idle, so the last pass still finds no file and a live entry just
    // ahead of the idle that completes the import.
    for (int pass = 0; pass < 3; ++pass) {
        EXPECT_FALSE(fullResCacheFileExists(umid)) << "pass " << pass;
        EXPECT_NE(LumoFullResMovieCache::importerForUMID(umid), nullptr);
        loop.idleOnce();
        loadStates.push_back(GetMovieLoadState(movie->quickTimeMovie()));
    }
    EXPECT_EQ(loadStates, (std::vector<long>{kMovieLoadStatePlayable, kMovieLoadStatePlaythroughOK,
                                             kMovieLoadStateComplete}));
    EXPECT_TRUE(fullResCacheFileExists(umid));
    EXPECT_EQ(LumoFullResMovieCache::importerForUMID(umid), nullptr);
    // The test still holds the movie, which has to work on without its importer.
    EXPECT_EQ(importing->importer(), nullptr);
    EXPECT_FALSE(importing->isIdling());
    EXPECT_EQ(fullResScript.closes, fullResScript.opens);
    std::shared_ptr<QTMovie> const cached = clip->fullResMovie();
    ASSERT_NE(cached, nullptr);
    EXPECT_NE(cached, movie) << "opened from the file";
    EXPECT_EQ(fullResScript.opens, 1) << "no new import";
    EXPECT_TRUE(failures.errors.empty());
    // Setting no movie removes the file. The second call finds nothing to remove and has to pass
    // quietly.
    LumoFullResMovieCache::setMovie(nullptr, umid);
    EXPECT_FALSE(fullResCacheFileExists(umid));
    LumoFullResMovieCache::setMovie(nullptr, umid);

    // Complete within the call.
    fullResScript = FullResScript{};
    // The complete flag without the one that asks for idles: the import is over when the call
    // returns, and the file has to be there without a turn of the loop.
    fullResScript.importFlags = movieImportResultComplete;
    std::shared_ptr<QTMovie> const atOnce = clip->fullResMovie();
    ASSERT_NE(atOnce, nullptr);
    EXPECT_TRUE(fullResCacheFileExists(umid));
    EXPECT_FALSE(std::static_pointer_cast<LumoImportingMovie>(atOnce)->isIdling());
    EXPECT_EQ(LumoFullResMovieCache::importerForUMID(umid), nullptr);
    EXPECT_EQ(fullResScript.closes, 1);
    // The clip drops the file when its source goes offline and when its
    // transient data goes.
    for (auto const drop : {&LumoMediaObject::sourceGoingOffline, &LumoMediaObject::purgeTransientData}) {
        // Written anew for each way of dropping it, since the round before removed the file.
        LumoFullResMovieCache::setMovie(atOnce, umid);
        ASSERT_TRUE(fullResCacheFileExists(umid));
        ((*clip).*drop)();
        EXPECT_FALSE(fullResCacheFileExists(umid));
    }

    // Stopped midway: the viewer moved on.
    fullResScript = FullResScript{};
    // The second answer would complete the import and write the file; the stop has to come between
    // the two.
    fullResScript.idles = {{noErr, movieImportResultNeedIdles, kMovieLoadStatePlayable},
                           {noErr, movieImportResultComplete, kMovieLoadStateComplete}};
    // The movie is not kept here. The entry in the cache carries the import on, as the idle below
    // still uses up an answer.
    EXPECT_NE(clip->fullResMovie(), nullptr);
    loop.idleOnce();
    clip->stopImportingFullResMovie();
    EXPECT_EQ(LumoFullResMovieCache::importerForUMID(umid), nullptr);
    EXPECT_EQ(fullResScript.closes, 1);
    // Time goes on after the stop: an idle left scheduled would take the second answer and bring
    // the position to 2.
    loop.idleOnce();
    EXPECT_EQ(fullResScript.next, 1u) << "no idle after the stop";
    EXPECT_FALSE(fullResCacheFileExists(umid));

    // An idle that fails.
    fullResScript = FullResScript{};
    // The first idle fails after the import had started well, so the clip has already answered a
    // movie when the failure is posted.
    fullResScript.idles = {{ioErr, 0, kMovieLoadStateError}};
    std::shared_ptr<QTMovie> const failing = clip->fullResMovie();
    loop.idleOnce();
    ASSERT_EQ(failures.errors.size(), 1u);
    EXPECT_EQ(failures.errors[0].code, ioErr);
    // The text stands in its unlocalized form and says nothing of the status, which is found in
    // the error's code.
    EXPECT_EQ(failures.reason(0),
              "<not localized - That clip could not be played back full screen because an error occurred>");
    EXPECT_EQ(failures.objects[0], static_cast<void const*>(failing.get()));
    EXPECT_EQ(LumoFullResMovieCache::importerForUMID(umid), nullptr);
    EXPECT_FALSE(fullResCacheFileExists(umid));
    EXPECT_EQ(fullResScript.closes, 1);

    // The import call fails: posted, with the movie's importer answered.
    fullResScript = FullResScript{};
    fullResScript.importStatus = invalidMovie;
    EXPECT_NE(LumoMovieImporter::movieImporterWithFile(*clip), nullptr);
    // The failures add up over the whole test: the first is the failed idle above, this one has
    // index 1.
    ASSERT_EQ(failures.errors.size(), 2u);
    EXPECT_EQ(failures.reason(1), "Failed to import movie for file at " + file + " (" +
                                      std::to_string(invalidMovie) + ")");
    EXPECT_EQ(LumoFullResMovieCache::importerForUMID(umid), nullptr);
    EXPECT_EQ(fullResScript.closes, 1);
}

// A cache file that is cut or holds no movie is no entry; a write that
// fails is logged and leaves no file; a UMID that is no plain name has no
// file at all.
TEST(FullResMovies, CacheFilesAreWholeOrAbsent)
{
    // Differs from the UMID of the test above in its last digit, so the two share no cache file.
    std::string const umid = "060a2b340101010501010d43130000001a2b3c4d5e6f708192a3b4c5d6e7f8fe";
    std::optional<std::string> const path = LumoFullResMovieCache::cachePathForUMID(umid);
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, *LumoFullResMovieCache::cacheLocation() + "/FullRes-" + umid + ".mov");
    for (char const* bytes : {"", "\x00\x00\x00\x08moov", "\x00\x00\x00\x10mdat"}) {
        std::ofstream(*path, std::ios::binary) << bytes;
        // Asking for the movie also removes a file that does not open as one, so a later request
        // starts clean.
        EXPECT_EQ(LumoFullResMovieCache::movieForUMID(umid), nullptr);
        EXPECT_FALSE(std::filesystem::exists(*path));
    }

    Movie const movie = NewMovie(0);
    std::shared_ptr<QTMovie> const wrapper = QTMovie::movieWithQuickTimeMovie(movie, true, false, nullptr);
    // The cache writes to this name first. A directory in its place makes the write fail, and has
    // to be gone again before the second try.
    std::filesystem::create_directory(*path + ".part");
    testing::internal::CaptureStderr();
    LumoFullResMovieCache::setMovie(wrapper, umid);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed to cache the full-resolution movie for " + umid),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(*path));
    std::filesystem::remove(*path + ".part");
    LumoFullResMovieCache::setMovie(wrapper, umid);
    EXPECT_NE(LumoFullResMovieCache::movieForUMID(umid), nullptr);
    // After a good write the side file is gone and the movie stands under its final name, so a
    // reader does not meet a half-written one there.
    EXPECT_FALSE(std::filesystem::exists(*path + ".part"));
    LumoFullResMovieCache::setMovie(nullptr, umid);
    EXPECT_FALSE(std::filesystem::exists(*path));

    // The UMID becomes part of the file name as it stands, so a slash in it would lead into
    // another folder. Such names get no path, and neither do an empty one and the dots.
    for (char const* unsafe : {"", ".", "..", "../x", "a/b"})
        EXPECT_FALSE(LumoFullResMovieCache::cachePathForUMID(unsafe)) << unsafe;
}

// A house clip through Kavim on the main loop: the file written at
// completion holds the clip's frames by reference, and a later request for
// the clip, moved elsewhere meanwhile, plays from its new place.
TEST(FullResMovies, HouseClipImportsWhileIdledAndIsCached)
{
    TemporaryFolder const media;
    TemporaryFolder const moved;
    FullResManualLoop loop;
    std::string umid;
    {
        FullResHouseClip house(media.path());
        umid = house.umid;
        std::shared_ptr<QTMovie> const movie = house.clip->fullResMovie();
        ASSERT_NE(movie, nullptr);
        ASSERT_NE(LumoFullResMovieCache::importerForUMID(umid), nullptr);
        // The lowest load state seen, starting before the first idle; below complete, it proves
        // that the import really went on over idles.
        long firstState = GetMovieLoadState(movie->quickTimeMovie());
        // Measured in real time, as the loop's own clock moves only when the test moves it. If the
        // import hangs, the loop ends here and the check for the entry fails.
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (LumoFullResMovieCache::importerForUMID(umid) && std::chrono::steady_clock::now() < deadline) {
            EXPECT_FALSE(fullResCacheFileExists(umid));
            loop.idleOnce();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            firstState = std::min(firstState, GetMovieLoadState(movie->quickTimeMovie()));
        }
        ASSERT_EQ(LumoFullResMovieCache::importerForUMID(umid), nullptr);
        EXPECT_LT(firstState, kMovieLoadStateComplete);
        EXPECT_EQ(GetMovieLoadState(movie->quickTimeMovie()), kMovieLoadStateComplete);
        ASSERT_TRUE(fullResCacheFileExists(umid));
        std::string const cacheFile = *LumoFullResMovieCache::cachePathForUMID(umid);
        // The cache file refers to the frames in the MXF file, and ffprobe follows such references
        // only with enable_drefs. Counting frames makes it decode them, so a wrong offset would be
        // noticed too.
        std::map<std::string, std::string> const counted =
            ffprobeValues(cacheFile, "-enable_drefs 1 -count_frames -select_streams v:0 -show_streams");
        EXPECT_EQ(counted.at("streams.stream.0.nb_read_frames"), std::to_string(ffprobeVideoPacketCount(house.file)));
        // Moved after the count, which still needed the file in its old place. From here on the
        // path written in the cache file leads nowhere.
        std::filesystem::rename(house.file, moved.path() + "/house_dv25_625.mxf");
        house.clip->stopImportingFullResMovie();
        // Keeps the destructor at the end of this block from dropping the cache file that the
        // second half opens.
        house.umid.clear();
    }
    // The same clip, found in the other folder.
    auto const source = std::make_shared<FakeFileSource>(moved.path());
    source->fullScreen = true;
    auto const clip = std::make_shared<FakeClip>(moved.path() + "/house_dv25_625.mxf");
    source->addClip(clip);
    // Set by hand, without fetching metadata: the UMID is all that ties this clip to the cached
    // movie.
    clip->setUmidString(umid);
    std::shared_ptr<QTMovie> const cached = clip->fullResMovie();
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(LumoFullResMovieCache::importerForUMID(umid), nullptr) << "no new import";
    // A frame can be drawn only if the reference was led to the clip's new path, as nothing is
    // left at the old one.
    EXPECT_TRUE(cached->frameImageAtTime(QTMakeTime(0, 25)).has_value());
    // The cleanup that the house clip's destructor was kept from doing.
    LumoFullResMovieCache::setMovie(nullptr, umid);
}

// A worker's synchronous import: the component lookup and the data handler
// on the main thread while the worker waits; a data handler that cannot be
// loaded raises in the worker, and no movie is left behind.
TEST(FullResMovies, WorkersPrepareOnTheMainThread)
{
    TemporaryFolder const media;
    Devices::Testing::FakeMounts mounts;
    Devices::Testing::FakeVolume volume;
    volume.folder = media.path();
    // A clip on a disc volume needs Discvalve, which gives the worker something to have loaded on
    // the main thread.
    mounts.show(volume);
    FullResHouseClip house(media.path());
    FullResLoaderRecord loader;
    for (bool const missing : {false, true}) {
        SCOPED_TRACE(missing ? "no Discvalve" : "Discvalve");
        // Changed without the lock, as no worker is running between the rounds.
        loader.missing.clear();
        if (missing)
            loader.missing.insert("Discvalve");
        loader.names.clear();
        loader.onMain.clear();
        // Atomic because the main loop reads it while the worker runs. The text and the movie are
        // plain, since they are read after the join.
        std::atomic<bool> done = false;
        std::string raised;
        Movie movie = nullptr;
        std::thread worker([&] {
            // An exception that left the thread's function would end the program, so its text is
            // carried out to the test.
            try {
                movie = LumoMovieImporter::importMovieFromFile(*house.clip);
            } catch (std::exception const& failure) {
                raised = failure.what();
            }
            // Set before the wake-up, so the loop finds it true when it looks again.
            done = true;
            Foundation::RunLoop::main().wakeUp();
        });
        // The worker waits for work done on the main thread, so the loop has to run meanwhile;
        // joining at once would leave both waiting for each other.
        Foundation::RunLoop::main().runUntil(std::chrono::steady_clock::now() + std::chrono::seconds(60),
                                             [&] { return done.load(); });
        worker.join();
        // One lookup in each round, and on the main thread although the import was called on the
        // worker.
        EXPECT_EQ(loader.names, std::vector<std::string>{"Discvalve"});
        EXPECT_EQ(loader.onMain, std::vector<bool>{true});
        if (missing) {
            EXPECT_EQ(raised, "Can't find Discvalve component");
            // The import raised before it returned, so the variable still has its first value and
            // there is nothing to dispose of.
            EXPECT_EQ(movie, nullptr);
        } else {
            EXPECT_EQ(raised, "");
            ASSERT_NE(movie, nullptr);
            EXPECT_EQ(static_cast<unsigned long long>(GetMediaSampleCount(GetTrackMedia(
                          GetMovieIndTrackType(movie, 1, VideoMediaType, movieTrackMediaType)))),
                      ffprobeVideoPacketCount(house.file));
            DisposeMovie(movie);
        }
    }
}

