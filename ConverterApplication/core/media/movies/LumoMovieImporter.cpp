/*
 * Brings a clip's movie in through its QuickTime import component, either in one blocking call or
 * in steps idled on the main loop, and stores a finished idled movie as one file per UMID. Both
 * routes register the data handler before the component reads the clip's data reference. While
 * idling, the registry entry holds the importer, the importer holds its movie and the movie holds
 * the component, whereas the timer has only a weak reference, so releasing the last outside owner
 * ends the import. The helpers raise on failure: the idled route turns that into a notification,
 * the blocking one passes it on. The component loader and the registry are shared between threads,
 * each under its own lock.
 */
#include "ConverterApplication/core/media/movies/LumoMovieImporter.h"

#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterLibrary/LumoVolumeUtilities.h"
#include "DataHandlers/Frame/LumoQuickTimeComponent.h"
#include "Foundation/Bundle.h"
#include "Foundation/Exception.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/RunLoop.h"
#include "QuickTime/Environment.h"
#include "QuickTime/MovieFile.h"
#include "QuickTime/MovieImport.h"
#include "QuickTime/Player.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <unistd.h>
#include <utility>

namespace {

// Movie import flags: make the tracks; and import while the client idles.
constexpr long importCreatesTracks = 1;
// With the idle flag the component may return before the import is finished and ask for idles in
// its result flags. The blocking route passes only importCreatesTracks.
constexpr long importWithIdling = importCreatesTracks | QuickTime::movieImportWithIdle;
// New-movie flag: the movie may be filled in by an import the client idles.
constexpr long importerNewMovieIdleImportOK = 1 << 10;
constexpr auto importerIdleInterval = std::chrono::milliseconds(500);
constexpr char importerIdleFailure[] =
    "<not localized - That clip could not be played back full screen because an error occurred>";

// Used for error texts only, so a clip without a path gives "(null)" here instead of raising a
// second error.
std::string importedClipPath(LumoMediaObject const& clip)
{
    return clip.pathNoValidate().value_or("(null)");
}

std::mutex& importerLoaderLock()
{
    static std::mutex lock;
    return lock;
}

LumoMovieImporter::ComponentLoader& importerLoader()
{
    static LumoMovieImporter::ComponentLoader loader;
    return loader;
}

// Asks the replaced loader if one is set, otherwise the components folder. An empty function
// counts as not set, which is how setting null restores the default.
bool importerLoadsComponent(std::string const& name)
{
    LumoMovieImporter::ComponentLoader loader;
    {
        // Only the copy is made under the lock. The loader runs after it is released, so a loader
        // that itself calls setComponentLoader does not deadlock and a slow load holds up no other
        // thread.
        std::lock_guard lock(importerLoaderLock());
        loader = importerLoader();
    }
    return loader ? loader(name) : DataHandlers::LumoQuickTimeComponent::loadComponent(name);
}

void importerLoadDataHandler(std::string const& name)
{
    if (!importerLoadsComponent(name))
        Foundation::throwString("Can't find " + name + " component");
}

// The import into the movie with the component; raises the system's text.
long importerRunImport(LumoMediaObject& clip, DataHandlers::LumoQuickTimeComponent const& component,
                       QuickTime::Movie movie, long flags)
{
    std::shared_ptr<QuickTime::QTDataReference> const reference = clip.dataReference();
    long resultFlags = 0;
    // A clip without a data reference takes the same failure path as a refused import: the status
    // becomes paramErr and the text raised below ends in "(-50)". The null and 0 arguments mean no
    // target track, an insert at time 0, and no interest in the used track or the added duration.
    QuickTime::ComponentResult const status =
        reference ? QuickTime::MovieImportDataRef(component.component(), reference->dataRef(),
                                                  QuickTime::OSTypeFromString(reference->dataRefType()), movie,
                                                  nullptr, nullptr, 0, nullptr, flags, &resultFlags)
                  : QuickTime::ComponentResult{QuickTime::paramErr};
    if (status != QuickTime::noErr)
        Foundation::throwString("Failed to import movie for file at " + importedClipPath(clip) + " (" +
                                std::to_string(status) + ")");
    // The caller learns from these flags whether the component still needs idles and whether the
    // movie is complete; the two are separate bits and have to be tested separately.
    return resultFlags;
}

// The same failure goes out in two forms: as the typed error in the payload and as a plain
// dictionary under "error". A change to one has to be made to the other, or observers will
// disagree on what failed.
void postImportFailure(void const* object, long code, std::string const& reason)
{
    Foundation::Error const error{kLumoOSStatusErrorDomain,
                                  code,
                                  {{"NSLocalizedDescription", Foundation::Value(reason)}}};
    Foundation::Dictionary described{{"domain", Foundation::Value(error.domain)},
                                     {"code", Foundation::Value(std::int64_t{code})},
                                     {"NSLocalizedDescription", Foundation::Value(reason)}};
    Foundation::NotificationCenter::defaultCenter().post(Foundation::Notification{
        kLumoFullResMovieImportFailed, object, {{"error", Foundation::Value(std::move(described))}}, error});
}

// The map owns its importers, so an entry alone is enough to keep an import running. Hold the lock
// for every access to the map.
struct FullResImporters {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<LumoMovieImporter>> byUMID;
};

FullResImporters& fullResImporters()
{
    static FullResImporters shared;
    return shared;
}

// The clip's UMID names a file in the scratch folder: only a plain name.
bool fullResNameIsSafe(std::string const& umid)
{
    // The length 2 makes the NUL part of the searched set; built from the bare literal the string
    // would end after "/". A NUL must be refused because the path is later passed on through
    // c_str(), which would cut it there. So "a/b", ".." and an empty UMID are refused, and
    // "060A2B" passes.
    return !umid.empty() && umid != "." && umid != ".." && umid.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

} // namespace

// --- the importing movie ------------------------------------------------------------

std::shared_ptr<LumoImportingMovie> LumoImportingMovie::movieWithImporter(Component importer, std::string umid)
{
    QuickTime::Movie const movie = QuickTime::NewMovie(importerNewMovieIdleImportOK);
    if (movie == nullptr)
        return nullptr;
    return std::make_shared<LumoImportingMovie>(movie, std::move(importer), std::move(umid));
}

LumoImportingMovie::LumoImportingMovie(QuickTime::Movie movie, Component importer, std::string umid)
    : QTMovie(movie, true), importer_(std::move(importer)), umid_(std::move(umid))
{
}

// Reached with the timer still running when the last owner lets go in the middle of an import. The
// timer repeats until it is invalidated, so it has to be stopped here.
LumoImportingMovie::~LumoImportingMovie()
{
    stopImporting();
}

void LumoImportingMovie::takeImporterLoadState(long otherwise)
{
    long loadState = otherwise;
    // A failed query may have written to loadState, so the fallback is put back instead of
    // trusting what was left there. Once the importer is closed, the fallback is used directly.
    if (importer_ && importer_->component() != nullptr)
        if (QuickTime::MovieImportGetLoadState(importer_->component(), &loadState) != QuickTime::noErr)
            loadState = otherwise;
    QuickTime::SetMovieLoadState(quickTimeMovie(), loadState);
}

void LumoImportingMovie::startIdling()
{
    // A second start keeps the running timer and leaves the load state reached so far; resetting
    // it to loading would set a half-imported movie back.
    if (timer_)
        return;
    // Whoever waits for the complete movie (the full-screen hand-over) waits
    // for the idles, not for what a new movie says of itself.
    takeImporterLoadState(QuickTime::kMovieLoadStateLoading);
    // This needs the movie to be owned by a shared_ptr already, as movieWithImporter arranges. In
    // a constructor the weak pointer would be empty and the timer would never idle anything.
    std::weak_ptr<QTMovie> const weak = weak_from_this();
    timer_ = Foundation::RunLoop::main().scheduleTimer(
        importerIdleInterval,
        [weak] {
            // The lock keeps the movie alive for the length of the idle. The cast holds because
            // the weak pointer was taken from this very object, whose type is known.
            if (std::shared_ptr<QTMovie> const movie = weak.lock())
                static_cast<LumoImportingMovie&>(*movie).idleImporter();
        },
        true, Foundation::DefaultRunLoopMode);
}

void LumoImportingMovie::stopIdling()
{
    // The member is emptied before the timer is invalidated, so isIdling() is already false by
    // then and a repeated stop does nothing. Repeats do happen: an idle that ends the import stops
    // it, and the importer's destructor stops it again.
    if (std::optional<std::uint64_t> const timer = std::exchange(timer_, std::nullopt))
        Foundation::RunLoop::main().invalidate(*timer);
}

void LumoImportingMovie::idleImporter()
{
    if (!importer_ || importer_->component() == nullptr)
        return;
    // Dropping the entry below may release the last other owner.
    std::shared_ptr<QTMovie> const keep = shared_from_this();
    QuickTime::ComponentInstance const instance = importer_->component();
    long resultFlags = 0;
    QuickTime::ComponentResult const status = QuickTime::MovieImportIdle(instance, 0, &resultFlags);
    // The player tells how far the movie may play from this.
    takeImporterLoadState(QuickTime::GetMovieLoadState(quickTimeMovie()));
    // An error ends the import, and so does a result that no longer asks for idles, complete or
    // not. With no error and the need-idles bit set, the timer simply runs on; with both bits
    // clear, the import stops and no file is written.
    bool const done = status != QuickTime::noErr || (resultFlags & QuickTime::movieImportResultNeedIdles) == 0;
    // The file is written before the registry entry is dropped, so a worker asking by UMID finds
    // at least one of the two at any moment of a successful finish.
    if (status == QuickTime::noErr && (resultFlags & QuickTime::movieImportResultComplete) != 0)
        LumoFullResMovieCache::setMovie(keep, umid_);
    if (done) {
        stopImporting();
        LumoFullResMovieCache::setImporter(nullptr, umid_);
    }
    // Posted last, when the component is closed and the entry gone, so an observer that starts the
    // clip again is not undone by this import's own clean-up. The movie is still alive as the
    // notification's object because keep holds it.
    if (status != QuickTime::noErr)
        postImportFailure(static_cast<QTMovie const*>(this), status, Foundation::Bundle::main().localizedString(importerIdleFailure));
}

void LumoImportingMovie::closeImporter()
{
    importer_.reset();
}

void LumoImportingMovie::stopImporting()
{
    stopIdling();
    closeImporter();
}

// --- the importer ------------------------------------------------------------------

LumoMovieImporter::~LumoMovieImporter()
{
    // The movie may outlive its importer, for example while a player shows it, so the import is
    // stopped explicitly and not left to the movie's destructor.
    if (movie_)
        movie_->stopImporting();
}

void LumoMovieImporter::setComponentLoader(ComponentLoader loader)
{
    std::lock_guard lock(importerLoaderLock());
    importerLoader() = std::move(loader);
}

void LumoMovieImporter::prepareForFile(LumoMediaObject& clip)
{
    std::shared_ptr<QuickTime::QTDataReference> const reference = clip.dataReference();
    std::string const type = reference ? reference->dataRefType() : std::string("(null)");
    if (type == QuickTime::QTDataReferenceTypeFile) {
        // Clip files on a disc file-system volume read through the disc
        // data handler's cache; on any other volume the file handler does.
        std::optional<std::string> const path = clip.pathNoValidate();
        // On other volumes, or without a path, nothing is registered and the call still succeeds.
        if (path && LumoVolumeUtilities::volumeIsGlimmer(*path))
            importerLoadDataHandler("Discvalve");
    } else if (type == "zENT") {
        importerLoadDataHandler("Zentvalve");
    } else {
        Foundation::throwString("Unsupported data reference " + type);
    }
}

// Everything that can raise runs inside the try block, so callers watch for the notification and
// need no handler of their own. The order matters: the data handler is registered before the
// import reads the reference, and the movie exists before the component fills it.
std::shared_ptr<LumoMovieImporter> LumoMovieImporter::movieImporterWithFile(LumoMediaObject& clip)
{
    std::shared_ptr<LumoMovieImporter> importer;
    try {
        std::shared_ptr<DataHandlers::LumoQuickTimeComponent> component = clip.importComponent();
        if (!component || component->component() == nullptr)
            Foundation::throwString("Can't find Import component for file at " + importedClipPath(clip));
        prepareForFile(clip);
        // A clip without a UMID still imports, under an empty one. The cache refuses an empty name
        // for its file, so such a movie is not stored.
        std::string const umid = clip.umidString().value_or(std::string());
        std::shared_ptr<LumoImportingMovie> const movie = LumoImportingMovie::movieWithImporter(component, umid);
        if (!movie)
            Foundation::throwString("Failed to import movie for file at " + importedClipPath(clip) + " (" +
                                    std::to_string(QuickTime::GetMoviesError()) + ")");
        importer = std::make_shared<LumoMovieImporter>(movie);
        long const flags = importerRunImport(clip, *component, movie->quickTimeMovie(), importWithIdling);
        // Tested before completeness: a component that still wants idles keeps its instance open,
        // and the file is then written by the idle that reports the movie complete.
        if ((flags & QuickTime::movieImportResultNeedIdles) != 0) {
            movie->startIdling();
            // The registry entry keeps the import going even if the caller drops the returned
            // importer, as the timer itself owns nothing.
            LumoFullResMovieCache::setImporter(importer, umid);
        } else {
            // Complete within the call, or refused to idle: nothing more
            // comes of the instance.
            movie->closeImporter();
            if ((flags & QuickTime::movieImportResultComplete) != 0)
                LumoFullResMovieCache::setMovie(movie, umid);
        }
    } catch (std::exception const& failure) {
        // Failures of this route are all posted under paramErr; the system's own status, where
        // there was one, is found only in the reason text.
        postImportFailure(&kLumoFullResMovieImportFailed, QuickTime::paramErr, failure.what());
    }
    return importer;
}

namespace {

// Lives on the stack of the calling thread and is filled in on the main thread. That works only
// because the caller waits for the main thread to finish before it reads the component.
struct LumoImporterPreparation {
    LumoMediaObject* clip = nullptr;
    std::shared_ptr<DataHandlers::LumoQuickTimeComponent> component;
};

void prepareImporterForClipOnMainThread(LumoImporterPreparation& preparation)
{
    // On a worker the function sends itself to the main thread, where this test fails and the real
    // work below runs. Calls already on the main thread go straight on and do not wait for
    // themselves.
    if (!Foundation::RunLoop::isMainThread()) {
        // What the main thread raises is raised again here: a worker never
        // imports without its data handler.
        Foundation::performOnMain([&preparation] { prepareImporterForClipOnMainThread(preparation); }, true);
        return;
    }
    preparation.component = preparation.clip->importComponent();
    if (preparation.component)
        LumoMovieImporter::prepareForFile(*preparation.clip);
}

} // namespace

std::shared_ptr<DataHandlers::LumoQuickTimeComponent> LumoMovieImporter::prepareImporterForClip(LumoMediaObject* clip)
{
    if (clip == nullptr)
        return nullptr;
    LumoImporterPreparation preparation{clip, nullptr};
    prepareImporterForClipOnMainThread(preparation);
    return preparation.component;
}

QuickTime::Movie LumoMovieImporter::importMovieFromFile(LumoMediaObject& clip)
{
    std::shared_ptr<DataHandlers::LumoQuickTimeComponent> const component = prepareImporterForClip(&clip);
    if (!component || component->component() == nullptr)
        Foundation::throwString("Can't find Import component for file at " + importedClipPath(clip));
    QuickTime::Movie const movie = QuickTime::NewMovie(0);
    try {
        importerRunImport(clip, *component, movie, importCreatesTracks);
    } catch (...) {
        // The movie is a bare handle with no owner yet, so it must be disposed of here before the
        // error goes on to the caller. On success that duty passes to the caller.
        QuickTime::DisposeMovie(movie);
        throw;
    }
    return movie;
}

// --- the cache -------------------------------------------------------------------------

std::optional<std::string> LumoFullResMovieCache::cacheLocation()
{
    return LumoDefaults::sharedDefaults().scratchDirectory();
}

std::optional<std::string> LumoFullResMovieCache::cachePathForUMID(std::string const& umid)
{
    std::optional<std::string> const folder = cacheLocation();
    // Both reasons for no path look alike to callers: reading then finds no movie and writing does
    // nothing. UMID "ABC" gives "<folder>/FullRes-ABC.mov".
    if (!folder || !fullResNameIsSafe(umid))
        return std::nullopt;
    return *folder + "/FullRes-" + umid + ".mov";
}

std::shared_ptr<QuickTime::QTMovie> LumoFullResMovieCache::movieForUMID(std::string const& umid)
{
    std::optional<std::string> const path = cachePathForUMID(umid);
    // Most lookups in a fresh folder have no file, and testing first avoids building a data
    // reference for them.
    if (!path || ::access(path->c_str(), F_OK) != 0)
        return nullptr;
    std::shared_ptr<QuickTime::QTDataReference> const reference =
        QuickTime::QTDataReference::dataReferenceWithReferenceToFile(*path);
    QuickTime::Movie movie = nullptr;
    QuickTime::OSErr const status =
        reference ? QuickTime::NewMovieFromDataRef(
                        &movie,
                        static_cast<short>(QuickTime::newMovieDontResolveDataRefs |
                                           QuickTime::newMovieDontAskUnresolvedDataRefs),
                        nullptr, reference->dataRef(), QuickTime::OSTypeFromString(reference->dataRefType()))
                  : QuickTime::OSErr(QuickTime::fnfErr);
    // Only the two statuses that mean the content is no movie delete the file. After other errors
    // it stays, since a later request may still open it.
    if (status != QuickTime::noErr || movie == nullptr) {
        // A file that holds no movie is no entry: the clip imports again.
        if (status == QuickTime::noMovieFound || status == QuickTime::badPublicMovieAtom)
            ::unlink(path->c_str());
        return nullptr;
    }
    return QuickTime::QTMovie::movieWithQuickTimeMovie(movie, true, false, nullptr);
}

namespace {

// Whether this process has written a movie into the cache: its folder is
// the process's own scratch folder, made for it and no one else's, so until
// then there is no file to remove, and the folder is not made to find that
// out (a listing's every clip drops its movie as the program ends).
std::atomic<bool> fullResMovieWritten{false};

} // namespace

void LumoFullResMovieCache::setMovie(std::shared_ptr<QuickTime::QTMovie> const& movie, std::string const& umid)
{
    // Applies to removals only. A real movie always goes on to the path lookup, which may make the
    // folder.
    if (!movie && !fullResMovieWritten.load())
        return;
    std::optional<std::string> const path = cachePathForUMID(umid);
    if (!path)
        return;
    if (!movie) {
        ::unlink(path->c_str());
        return;
    }
    // Set before the write is tried, so a later removal looks for the file even if this write
    // fails part way.
    fullResMovieWritten.store(true);
    // Written beside and renamed into place: an interrupted write never
    // leaves a cut file that a later request would open.
    std::string const beside = *path + ".part";
    // Starts as a failure so that an open that does not succeed reaches the logging and clean-up
    // below without a branch of its own.
    int status = QuickTime::ioErr;
    int const file = ::open(beside.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (file >= 0) {
        status = QuickTime::PutMovieIntoDataFork64(movie->quickTimeMovie(), file, 0, 0);
        // The close stands first in the condition so that the descriptor is closed even after a
        // failed write. Its own failure counts too, because a file system may report a delayed
        // write error only then.
        if (::close(file) != 0 && status == QuickTime::noErr)
            status = QuickTime::ioErr;
        if (status == QuickTime::noErr && std::rename(beside.c_str(), path->c_str()) != 0)
            status = QuickTime::ioErr;
    }
    // A failed write also removes the earlier file under the final name, so the clip is imported
    // again instead of being shown from an older version.
    if (status != QuickTime::noErr) {
        Foundation::log("Failed to cache the full-resolution movie for %s: %d", umid.c_str(), status);
        ::unlink(beside.c_str());
        ::unlink(path->c_str());
    }
}

std::shared_ptr<LumoMovieImporter> LumoFullResMovieCache::importerForUMID(std::string const& umid)
{
    // The shared_ptr is copied while the lock is held, so the importer stays valid for the caller
    // even if another thread removes the entry right afterwards.
    std::lock_guard lock(fullResImporters().lock);
    auto const found = fullResImporters().byUMID.find(umid);
    return found == fullResImporters().byUMID.end() ? nullptr : found->second;
}

void LumoFullResMovieCache::setImporter(std::shared_ptr<LumoMovieImporter> importer, std::string const& umid)
{
    // Released after the lock: ending an import closes its component.
    std::shared_ptr<LumoMovieImporter> dropped;
    // Locals are destroyed in reverse order, so the guard, declared after dropped, unlocks first.
    // Swapping the two declarations would run the importer's destructor under this lock, and
    // anything it led to that asked the registry again would deadlock.
    std::lock_guard lock(fullResImporters().lock);
    if (importer) {
        // For a new UMID the subscript makes an empty slot and nothing is dropped. For a known one
        // the earlier importer comes out, and its import ends unless someone else still holds it.
        dropped = std::exchange(fullResImporters().byUMID[umid], std::move(importer));
    } else if (auto const found = fullResImporters().byUMID.find(umid); found != fullResImporters().byUMID.end()) {
        dropped = std::move(found->second);
        fullResImporters().byUMID.erase(found);
    }
}
