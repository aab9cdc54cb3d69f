/*
 * Work items that fill in what is shown for a clip: its metadata, then a thumbnail taken from a
 * proxy movie. The user info item runs a metadata item and a preview item as its children,
 * directly within its own perform(), and each step relies on what the one before left in the clip.
 * The UMID ties them together, as it names the scratch movie and is the key for cached proxies and
 * thumbnails. Reading is done where the item runs, while changes to the clip are handed to the
 * main thread. The Jotcard variants differ only in taking the metadata from the clip's XML
 * document.
 */
#include "ConverterApplication/core/store/cache/LumoPersistentCache.h"
#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/support/LumoReadWriteLockable.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"
#include "ConverterApplication/core/media/tasks/LumoClipWorkItems.h"
#include "ConverterApplication/core/media/tasks/LumoConversionWorker.h"
#include "ConverterLibrary/LumoMovieUtilities.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/RunLoop.h"
#include "Pald/ObjectAPI/PaldMXFNRTMetadata.h"
#include "Pald/ObjectAPI/PaldMXFUserMetadata.h"

#include <QImage>

#include <cmath>
#include <exception>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::string fileNameOf(std::optional<std::string> const& path)
{
    return path ? fs::path(*path).filename().string() : std::string();
}

// A clip without a source counts as unavailable, so the items below end quietly for it instead of
// raising.
bool sourceIsAvailable(LumoMediaObject const& clip)
{
    MXFFileSource* const source = clip.source();
    return source != nullptr && source->isAvailable();
}

// The poster's pixels in an image of their own.
QImage imageOfPicture(QuickTime::Image const& picture)
{
    // The buffer must hold four bytes for each pixel, so 1920 by 1080 needs 8,294,400. The sizes
    // are widened before multiplying so that the product is not cut to int, and the sign test
    // comes first because a negative int would turn into a huge unsigned number.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgba.size() < std::size_t(picture.width) * std::size_t(picture.height) * 4)
        return QImage();
    // A QImage built on outside memory only points at it; copy() gives the result its own pixels,
    // which outlive the picture.
    return QImage(picture.rgba.data(), picture.width, picture.height, picture.width * 4, QImage::Format_RGBA8888)
        .copy();
}

// Removes a file when the scope ends, however it ends.
struct RemoveOnExit {
    // While this is empty the destructor removes nothing, so the guard can be set up before it is
    // known whether there is a file to delete.
    std::optional<std::string> path;
    ~RemoveOnExit()
    {
        if (path) {
            // With an error code the removal does not throw on a file system error; an exception
            // leaving a destructor would end the program.
            std::error_code ignored;
            fs::remove(*path, ignored);
        }
    }
};

// hadBoth tells whether the clip had a persistent ID and a UMID before the merge. The caller must
// work it out beforehand, since afterwards the old state can no longer be seen. Only a clip that
// lacked one of them gets its UMID recorded here.
void clipInfoMergeInOneCommit(LumoMediaObject& clip, LumoMetadataPackage package, bool hadBoth)
{
    // The merge and the UMID's record write several rows, each of which
    // would otherwise commit (and wait for the disk) on its own: one
    // transaction around them commits once. What raises keeps what was
    // written before it, as the separate commits did; without a catalogue
    // to open, each write meets that as it did before.
    LumoDatabase* database = nullptr;
    try {
        database = &LumoDatabase::sharedDatabase();
        database->beginExclusiveTransaction();
    } catch (std::exception const&) {
        // Null marks that no transaction was begun, so neither commit below is tried.
        database = nullptr;
    }
    try {
        clip.mergeMetadataPackage(std::move(package));
        // The UMID is read after the merge, so one that arrived with the package is recorded too.
        // An empty one is not written.
        if (!hadBoth && LumoDefaults::sharedDefaults().enablePersistentCache())
            if (std::optional<std::string> const umid = clip.umidString(); umid && !umid->empty())
                LumoDatabase::sharedDatabase().setMediaInfoUMID(umid, clip.persistentMediaID());
    } catch (...) {
        // The transaction must be ended on this path as well, before the exception goes on to the
        // caller; otherwise it would stay open.
        if (database != nullptr)
            database->commitTransaction();
        throw;
    }
    if (database != nullptr)
        database->commitTransaction();
}

} // namespace

// --- metadata ---------------------------------------------------------------------------

std::shared_ptr<LumoMetadataWorkItem> LumoMetadataWorkItem::workItemWithFile(std::shared_ptr<LumoMediaObject> clip)
{
    return std::make_shared<LumoMetadataWorkItem>(std::move(clip));
}

std::optional<std::string> LumoMetadataWorkItem::workItemDescription() const
{
    return "Fetching metadata for '" + (file() ? file()->displayFilename() : std::string()) + "'";
}

// A package without MXF metadata counts as no result, which perform() turns into the "Invalid
// File" exception.
std::optional<LumoMetadataPackage> LumoMetadataWorkItem::fetchMetadataForClip(LumoMediaObject& clip)
{
    LumoMetadataPackage package = clip.fetchClipMetadata();
    if (!package.mxfMetadata)
        return std::nullopt;
    return package;
}

void LumoMetadataWorkItem::perform()
{
    std::shared_ptr<LumoMediaObject> const clip = file();
    // Having nothing to do is not an error: a clip whose metadata is already complete, or whose
    // source is away, returns without raising.
    if (cancelled() || !clip || !sourceIsAvailable(*clip) || !clip->hasIncompleteMetadata() || !clip->path())
        return;
    std::optional<LumoMetadataPackage> package;
    {
        // The reading scope covers only the fetch and ends with this block, so it is not held
        // while this thread waits for the main thread below.
        LumoLockScope const lock(*clip, LumoLockScope::reading);
        std::optional<std::string> const path = clip->path();
        try {
            package = fetchMetadataForClip(*clip);
        } catch (Foundation::Exception const&) {
            // Passed on unchanged, so its own name and reason reach the caller instead of the
            // general "Invalid File".
            throw;
        } catch (std::exception const& failure) {
            // Other failures are only logged here; the emptied package then raises "Invalid File"
            // below, as a fetch that found nothing does.
            Foundation::log("Exception fetching clip metadata: %s", failure.what());
            package.reset();
        }
        if (!package)
            throw Foundation::Exception("Invalid File",
                                        "Couldn't retrieve any properties from '" + fileNameOf(path) + "'");
    }
    // Both values are taken before the merge, which may change them.
    std::optional<std::string> const umidBefore = clip->umidString();
    bool const hadBoth = clip->persistentMediaID() != 0 && umidBefore.has_value();
    // The lambda refers to this function's locals, so the call has to wait until it has run. The
    // wait also means the clip is already merged when perform() returns, which the user info item
    // counts on.
    Foundation::performOnMain([&] { clipInfoMergeInOneCommit(*clip, std::move(*package), hadBoth); }, true);
}

std::shared_ptr<LumoJotcardMetadataWorkItem> LumoJotcardMetadataWorkItem::workItemWithFile(
    std::shared_ptr<LumoMediaObject> clip)
{
    return std::make_shared<LumoJotcardMetadataWorkItem>(std::move(clip));
}

// Reads the XML document alone. A clip without one yields nothing, so the inherited perform()
// raises "Invalid File" for it.
std::optional<LumoMetadataPackage> LumoJotcardMetadataWorkItem::fetchMetadataForClip(LumoMediaObject& clip)
{
    std::optional<std::string> const xml = clip.physicalXmlPath();
    if (!xml)
        return std::nullopt;
    return MXFFileMetadata::fetchMetadataForXMLPath(*xml);
}

// --- initial user information ----------------------------------------------------------------

std::shared_ptr<LumoInitialUserInfoWorkItem> LumoInitialUserInfoWorkItem::workItemWithFile(
    std::shared_ptr<LumoMediaObject> clip)
{
    return std::make_shared<LumoInitialUserInfoWorkItem>(std::move(clip));
}

std::optional<std::string> LumoInitialUserInfoWorkItem::workItemDescription() const
{
    return "Fetching clip info for '" + (file() ? file()->displayFilename() : std::string()) + "'";
}

std::shared_ptr<LumoMetadataWorkItem> LumoInitialUserInfoWorkItem::metadataWorkItemWithPath(
    std::shared_ptr<LumoMediaObject> clip)
{
    return LumoMetadataWorkItem::workItemWithFile(std::move(clip));
}

// A name of "abc" with a scratch folder of "/scratch" gives "/scratch/abc.mov"; with no scratch
// folder set there is no path.
std::optional<std::string> LumoInitialUserInfoWorkItem::tempProxyLocationUsing(std::string const& name)
{
    std::optional<std::string> const scratch = LumoDefaults::sharedDefaults().scratchDirectory();
    if (!scratch)
        return std::nullopt;
    return (fs::path(*scratch) / (name + ".mov")).string();
}

// Short clips are worth converting whole, longer ones get a single frame. With 250 frames at a
// rate of 25 the clip lasts 10 seconds and passes when the threshold is 10 or more.
bool LumoInitialUserInfoWorkItem::convertsWholeProxy(std::int64_t duration, double editRate, bool shouldFetchMetadata)
{
    LumoDefaults const& defaults = LumoDefaults::sharedDefaults();
    if (!shouldFetchMetadata || !defaults.fetchProxiesAutomatically())
        return false;
    double const seconds = double(duration) / editRate;
    // A rate of 0 gives infinity or NaN, which never passes.
    return std::isfinite(seconds) && seconds <= defaults.convertProxyThreshold();
}

void LumoInitialUserInfoWorkItem::perform()
{
    std::shared_ptr<LumoMediaObject> const clip = file();
    if (cancelled() || !clip || !sourceIsAvailable(*clip))
        return;
    if (shouldFetchMetadata()) {
        std::shared_ptr<LumoMetadataWorkItem> const metadata = metadataWorkItemWithPath(clip);
        addChildWorkItem(metadata);
        metadata->setOwner(owner());
        // Runs here and now, not through a queue. Nothing catches what it raises, so a failed
        // metadata fetch also ends this item before any preview is made.
        metadata->perform();
    }
    // Read only after the metadata step, which may have just supplied it. Without a UMID there is
    // no name for the scratch movie and no key for the cache, so the item stops.
    std::optional<std::string> const umid = clip->umidString();
    if (!umid || umid->empty() || cancelled())
        return;
    MXFFileSource* const source = clip->source();
    // A source that offers no previewer, or one of another kind, leaves this null; the thumbnail
    // can then still come from a proxy already in the cache.
    std::shared_ptr<LumoPreviewWorkItem> const preview =
        source ? std::dynamic_pointer_cast<LumoPreviewWorkItem>(source->createPreviewerForClip(*clip)) : nullptr;
    // The key-frame movie lives in the scratch folder only until this item
    // ends, also when it is cancelled after the preview.
    RemoveOnExit keyFrameMovie;
    if (preview) {
        addChildWorkItem(preview);
        std::optional<Foundation::Dictionary> const md = clip->metadata();
        // Missing metadata makes both values 0, and 0 / 0 is NaN, so such a clip takes the
        // single-frame branch.
        std::int64_t const duration = md ? PaldMXFUserMetadataAccessors::duration(*md).integerValue() : 0;
        double const editRate = md ? PaldMXFUserMetadataAccessors::editRate(*md).realValue() : 0;
        if (convertsWholeProxy(duration, editRate, shouldFetchMetadata())) {
            preview->setNotify(true);
            // Remembered for two later choices: the movie is not handed to the scratch clean-up,
            // and the worker announces the preview as finished.
            convertedProxyStraightToCache_ = true;
        } else {
            std::shared_ptr<PaldMXFNRTMetadata> const nrt = clip->nrtMetadata();
            std::optional<int> const keyFrame = nrt ? nrt->keyFrame() : std::nullopt;
            preview->setNotify(false);
            // The sign is tested before the cast, because -1 would become an enormous unsigned
            // frame number. A missing, zero or negative key frame starts at frame 0.
            preview->setStartFrame(keyFrame && *keyFrame > 0 ? std::uint64_t(*keyFrame) : 0);
            preview->setFrameLimit(1);
            preview->setProxyOutputPath(tempProxyLocationUsing(*umid));
            preview->setMoveToCacheOnceCompleted(false);
        }
        preview->setOwner(owner());
        preview->setWorker(worker());
        preview->setShouldFetchNonRealtime(shouldFetchMetadata());
        preview->setShouldSetReferenceMovieInClip(false);
        preview->perform();
        // Set before the cancel check, so that leaving there still deletes the scratch movie. A
        // whole proxy is left out, since deleting it would lose the converted result.
        if (!convertedProxyStraightToCache_)
            keyFrameMovie.path = preview->proxyOutputPath();
        if (cancelled())
            return;
    }
    std::optional<std::string> thumbnailSource = preview ? preview->proxyOutputPath() : std::nullopt;
    if (!thumbnailSource)
        if (std::shared_ptr<LumoPersistentCache> const cache = LumoCache::sharedCache())
            thumbnailSource = cache->cachedProxyForUMID(*umid);
    // The key-frame movie is still on disk at this point, as its guard deletes it only when
    // perform() returns.
    if (thumbnailSource)
        extractThumbnail(thumbnailSource);
    // Posted even when no thumbnail could be made, but not after the early returns above.
    Foundation::NotificationCenter::defaultCenter().post(kLumoUserInfoConversionWorkerCompleted, this);
    if (convertedProxyStraightToCache_)
        if (std::shared_ptr<LumoConversionWorker> const worker = this->worker())
            worker->postWorkItemsFinishedNotification({preview});
}

void LumoInitialUserInfoWorkItem::extractThumbnail(std::optional<std::string> const& moviePath)
{
    std::shared_ptr<LumoMediaObject> const clip = file();
    std::optional<std::string> const umid = clip ? clip->umidString() : std::nullopt;
    if (!moviePath || !umid)
        return;
    std::shared_ptr<LumoPersistentCache> const cache = LumoCache::sharedCache();
    // A thumbnail stored earlier under this UMID spares opening the movie at all.
    if (cache && cache->cachedThumbnailForUMID(*umid))
        return;
    std::optional<MovieProperties> const properties = LumoMovieUtilities::getMovieProperties(*moviePath);
    std::optional<QuickTime::Image> const poster =
        properties ? LumoMovieUtilities::moviePoster(*properties) : std::nullopt;
    if (!poster)
        return;
    QImage image = imageOfPicture(*poster);
    if (image.width() >= 1 && image.height() >= 1 && cache) {
        // The image the cache hands back replaces the one made here and is what the clip will
        // show; a null one leaves the clip as it was.
        image = cache->storeThumbnail(image, *umid);
        if (image.isNull())
            return;
    }
    // The clip file's icon would be set here on the volumes whose files
    // carry one (none on this system): a media file is never changed as a
    // side effect of showing it.
    Foundation::performOnMain([&] { clip->setProxyThumbnail(image); }, true);
}

std::shared_ptr<LumoJotcardInitialUserInfoWorkItem> LumoJotcardInitialUserInfoWorkItem::workItemWithFile(
    std::shared_ptr<LumoMediaObject> clip)
{
    return std::make_shared<LumoJotcardInitialUserInfoWorkItem>(std::move(clip));
}

// The one step that differs from the general item: the child reads the XML document, and the
// preview and thumbnail steps stay the same.
std::shared_ptr<LumoMetadataWorkItem> LumoJotcardInitialUserInfoWorkItem::metadataWorkItemWithPath(
    std::shared_ptr<LumoMediaObject> clip)
{
    return LumoJotcardMetadataWorkItem::workItemWithFile(std::move(clip));
}
