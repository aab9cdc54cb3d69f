/*
 * Produces a clip's preview, either as a proxy converted into a file or as a reference movie over
 * the full-resolution media. privatePerform first looks for a cached proxy, then opens the clip's
 * readers, whose essence format decides between the two forms. For a conversion it prepares the
 * converter, reserves the UMID, converts, and then keeps the file or removes it. Meanwhile the
 * converter calls the nested Delegate, which records progress in the item, passes new media
 * references to the worker and stops the work on a cancel.
 */
#include "ConverterApplication/core/media/tasks/LumoProxyConversionWorkItem.h"

#include "ConverterApplication/core/store/cache/LumoPersistentCache.h"
#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/media/movies/LumoMovieImporter.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/support/LumoLocalized.h"
#include "ConverterApplication/core/support/LumoReadWriteLockable.h"
#include "ConverterApplication/core/media/sources/LumoFileReaders.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"
#include "ConverterApplication/core/media/tasks/LumoConversionWorker.h"
#include "ConverterLibrary/LumoConverter.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/RunLoop.h"
#include "Foundation/UTF8.h"
#include "Pald/ObjectAPI/PaldMXFUserMetadata.h"
#include "QuickTime/Kit.h"
#include "QuickTime/Movies.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The essence format that is converted into a proxy file; a first reader with another format, or
// without metadata, leads to the reference movie.
constexpr std::int64_t DiscProxyEssenceFormat = 3;

std::string proxyFileNameOf(std::optional<std::string> const& path)
{
    return path ? fs::path(*path).filename().string() : std::string();
}

// "%1$@" and "%2$d" of a localised format.
std::string conversionFailure(std::string const& file, int status)
{
    // Each marker is searched for separately, so a translation may order them freely or leave one
    // out. Both are four characters long, hence the 4 in the replacements.
    std::string text = lumoLocalized("<not localized - Failed to convert the proxy at '%1$@' (%2$d)>");
    if (std::size_t const at = text.find("%1$@"); at != std::string::npos)
        text.replace(at, 4, file);
    if (std::size_t const at = text.find("%2$d"); at != std::string::npos)
        text.replace(at, 4, std::to_string(status));
    return text;
}

void removeFile(std::string const& path)
{
    // Errors are dropped because either name may not exist. Both are tried since the converter is
    // given the plain path, while the finished movie is looked for under the makeDotMovPath name.
    std::error_code ignored;
    fs::remove(path, ignored);
    fs::remove(LumoConverter::makeDotMovPath(path), ignored);
}

} // namespace

// Connects the converter's callbacks to one item. The item owns the delegate through delegate_, so
// the plain reference back creates no ownership cycle.
class LumoProxyConversionWorkItem::Delegate : public LumoConversionDelegate {
public:
    explicit Delegate(LumoProxyConversionWorkItem& item) : item_(item) {}

    bool willProcessFrame(std::uint64_t, std::uint64_t, std::shared_ptr<PaldMXFTimecode> const&) override
    {
        // A limit of 0 means no limit. privatePerform turns a limit into a converter selection and
        // zeroes it, which leaves the cancel test below to decide there.
        if (item_.frameLimit() != 0 && item_.frameCount() >= item_.frameLimit())
            return false;
        return !item_.cancelled();
    }
    void didProcessFrame(std::uint64_t frame, std::uint64_t of) override
    {
        // The count is stored even when notify is off, because willProcessFrame compares it with
        // the limit.
        item_.setFrameCount(frame);
        // The test of the total prevents a division by zero. The percent is a whole number capped
        // at 100: frame 50 of 200 gives 25, and frame 210 of 200 gives 100 instead of 105.
        if (item_.notify() && of > 0)
            item_.setProgress(float(std::min<std::uint64_t>(100, frame * 100 / of)));
    }
    // Those written since the last drain go to the worker's observers, who
    // grow the clip's reference movie with them: each reference is told
    // once, so the movie never repeats a segment.
    void didAddMediaReferences(int) override
    {
        std::shared_ptr<LumoConversionWorker> const worker = item_.worker();
        if (!item_.notify() || !worker || !item_.proxyConverter_)
            return;
        auto references = std::make_shared<std::vector<LumoMediaReference>>(item_.proxyConverter_->mediaReferences());
        // shared_from_this requires the item to be held by a shared_ptr, as workItemWithFile
        // creates it.
        if (!references->empty())
            worker->postWorkItemSampleReferenceNotification(item_.shared_from_this(), std::move(references));
    }
    bool cancelled() override { return item_.cancelled(); }

private:
    LumoProxyConversionWorkItem& item_;
};

LumoProxyConversionWorkItem::LumoProxyConversionWorkItem(std::shared_ptr<LumoMediaObject> clip)
    : LumoPreviewWorkItem(std::move(clip)), delegate_(std::make_unique<Delegate>(*this))
{
}

LumoProxyConversionWorkItem::~LumoProxyConversionWorkItem() = default;

std::shared_ptr<LumoProxyConversionWorkItem> LumoProxyConversionWorkItem::workItemWithFile(
    std::shared_ptr<LumoMediaObject> clip)
{
    return std::make_shared<LumoProxyConversionWorkItem>(std::move(clip));
}

std::optional<std::string> LumoProxyConversionWorkItem::workItemDescription() const
{
    return "Importing proxy for '" + (file() ? file()->displayFilename() : std::string()) + "'";
}

bool LumoProxyConversionWorkItem::preflight() const
{
    std::shared_ptr<LumoMediaObject> const& clip = file();
    // The order matters: the clip and its source are tested for null before anything is called on
    // them. Success also means the metadata was present, which privatePerform relies on when it
    // reads the duration.
    return !cancelled() && clip && clip->source() != nullptr && clip->source()->isAvailable() && clip->metadata() &&
           clip->pathNoValidate();
}

void LumoProxyConversionWorkItem::perform()
{
    // The guard refers to the member itself, so the converter is released on every way out,
    // exceptions included, and a later run does not reuse it.
    struct ReleaseConverter {
        std::shared_ptr<LumoConverter>& converter;
        ~ReleaseConverter() { converter.reset(); }
    } const release{proxyConverter_};
    privatePerform();
}

void LumoProxyConversionWorkItem::privatePerform()
{
    std::shared_ptr<LumoMediaObject> const clip = file();
    std::optional<std::string> const umid = clip ? clip->umidString() : std::nullopt;
    if (!preflight() || !umid || umid->empty())
        return;
    std::shared_ptr<LumoPersistentCache> const cache = LumoCache::sharedCache();
    // The cache is asked only when no output path was set beforehand; a preset path leads on to a
    // conversion. A hit sets the same status, 2, as a finished conversion.
    if (!proxyOutputPath() && cache)
        if (std::optional<std::string> const cached = cache->cachedProxyForUMID(*umid)) {
            setProxyOutputPath(cached);
            clip->setProxyConversionStatus(2);
            return;
        }
    std::vector<std::shared_ptr<PaldMXF>> importers;
    {
        // The read lock covers opening the readers, reading the first one's metadata and making
        // the converter. It ends with this block, so the long conversion does not run under it.
        LumoLockScope const lock(*clip, LumoLockScope::reading);
        importers = clip->proxyMediaImporters();
        if (importers.empty())
            return;
        std::optional<Foundation::Dictionary> const& md = importers.front()->userMetadata();
        if (md && PaldMXFUserMetadataAccessors::essenceFormat(*md).integerValue() == DiscProxyEssenceFormat) {
            // A converter that is already set is kept; otherwise the clip makes one from the
            // readers.
            if (!proxyConverter_)
                proxyConverter_ = clip->converterWithImporters(importers);
            if (!proxyConverter_)
                throw Foundation::Exception(
                    lumoLocalized("<not localized - Cannot Convert>"),
                    lumoLocalized("<not localized - The file '%@' is currently unsupported>",
                                  proxyFileNameOf(clip->pathNoValidate())));
        } else {
            setProxyIsReferenceMovie(true);
        }
    }
    // Tested after the lock scope has ended, because importProxyFromFullRes waits for the main
    // thread and would otherwise hold the clip's read lock all that time. No file is written on
    // this path, so the output path is cleared.
    if (proxyIsReferenceMovie()) {
        importProxyFromFullRes(*clip);
        setProxyOutputPath(std::nullopt);
        return;
    }
    // The converter cannot be null here: the branch that leaves the reference flag unset either
    // has one or raises.
    proxyConverter_->setDelegate(delegate_.get());
    // The proxy counts from a timecode of its own; the preview, its in and
    // out points and the imported movie all count the clip's.
    if (std::optional<Foundation::Dictionary> const& md = clip->metadata()) {
        Foundation::Value const& start = Foundation::valueForKey(*md, "StartTimecode");
        // Without an integer start value no clip timecode is handed to the converter.
        if (start.is<std::int64_t>())
            proxyConverter_->setClipTimecode(LumoConverter::ClipTimecode{
                start.integerValue(), Foundation::valueForKey(*md, "IsDropFrame").boolValue()});
    }
    if (MXFSource* const owner = this->owner(); owner && !owner->displayName().empty())
        proxyConverter_->setSourceMediaName(owner->displayName());
    // The XML is optional: a missing path, unreadable contents or text that is not UTF-8 lets the
    // conversion go on without it.
    if (shouldFetchNonRealtime())
        if (std::optional<std::string> const xml = clip->physicalXmlPath())
            if (std::optional<Foundation::Data> const text = LumoFileContentsReader(*xml).contents())
                if (std::string document(text->begin(), text->end()); Foundation::isUTF8(document))
                    proxyConverter_->setXmlDataString(std::move(document));
    // A preset path wins. Otherwise a proxy meant for the cache is first written to the cache's
    // temporary path and stored after success; without that request, or without a cache, it goes
    // to the temporary location for the UMID.
    if (!proxyOutputPath())
        setProxyOutputPath(moveToCacheOnceCompleted() && cache ? cache->temporaryProxyPathForUMID(*umid)
                                                               : LumoInitialUserInfoWorkItem::tempProxyLocationUsing(*umid));
    setFrameCount(0);
    std::optional<std::string> const output = proxyOutputPath();
    if (!output)
        return;
    // Two items never write the same proxy.
    if (cache && !cache->acquireProxyReservation(*umid)) {
        // The clip's status is left alone here, since another holder of the reservation may be
        // reporting its own progress through it.
        setProxyOutputPath(std::nullopt);
        return;
    }
    // Releases the reservation on return and on an exception. It is created only after the acquire
    // succeeded, so an item that was refused never releases another's reservation.
    struct Reservation {
        std::shared_ptr<LumoPersistentCache> cache;
        std::string umid;
        ~Reservation()
        {
            if (cache)
                cache->releaseProxyReservation(umid);
        }
    } const reservation{cache, *umid};
    if (notify()) {
        setProgress(0);
        clip->setProxyConversionStatus(1);
    }
    // The selection (both ends included) bounds the work, also from frame
    // 0: a long-GOP proxy's pictures come a GOP at a time, so a limit the
    // delegate keeps would end the movie a GOP later than asked.
    if (startFrame() != 0 || frameLimit() != 0) {
        // The end is inclusive: start 100 with limit 50 gives 100 to 149. Without a limit the end
        // is the last frame, so a duration of 500 gives 499. The signed maximum keeps the end from
        // falling before the start: start 5 with duration 0 gives 5, not a wrapped -1.
        std::uint64_t const end = frameLimit() != 0 ? startFrame() + frameLimit() - 1
                                                    : std::uint64_t(std::max<std::int64_t>(
                                                          std::int64_t(startFrame()),
                                                          PaldMXFUserMetadataAccessors::duration(*clip->metadata())
                                                                  .integerValue() -
                                                              1));
        proxyConverter_->setSelection(startFrame(), end);
        // The selection now bounds the work, so the limit is cleared to keep the delegate from
        // cutting it a second time.
        setFrameLimit(0);
    }
    int const status = proxyConverter_->convertToFile(*output);
    std::string const written = LumoConverter::makeDotMovPath(*output);
    // A cancel can arrive although the converter reports 0, so both are tested before the file is
    // kept.
    if (status == 0 && !cancelled()) {
        std::optional<std::string> stored = written;
        // Without the cache step the written file is itself the result. With it, a store that
        // returns nothing falls through to the cleanup below.
        if (moveToCacheOnceCompleted())
            stored = cache ? cache->storeProxyAtPath(written, *umid) : std::nullopt;
        if (stored) {
            setProxyOutputPath(stored);
            if (notify())
                clip->setProxyConversionStatus(2);
            if (cache && moveToCacheOnceCompleted()) {
                // Only a single reader offers one UMID for the whole proxy; it is recorded under
                // the clip's persistent media ID.
                if (importers.size() == 1) {
                    std::optional<std::string> const proxyUMID =
                        importers.front()->userMetadata()
                            ? PaldMXFUserMetadataAccessors::umidString(*importers.front()->userMetadata())
                            : std::nullopt;
                    if (proxyUMID && !proxyUMID->empty())
                        LumoDatabase::sharedDatabase().setMediaInfoProxyUMID(proxyUMID, clip->persistentMediaID());
                } else {
                    Foundation::log("** Can't currently extract a proxy umid from a compound file");
                }
            }
            return;
        }
    }
    // A failed or cancelled conversion, or a store that kept nothing: no
    // proxy is claimed for a file that is not there.
    removeFile(*output);
    setProxyOutputPath(std::nullopt);
    if (notify())
        clip->setProxyConversionStatus(0);
    // A nonzero converter status is passed on as it is. Status 0 after a cancel gives 0 and raises
    // nothing; status 0 without a cancel means the store kept nothing, and -36 makes that raise
    // too. A status of -128 gets the same cleanup but no exception.
    int const failure = status != 0 ? status : (cancelled() ? 0 : -36);
    if (failure != 0 && failure != -128)
        throw Foundation::Exception(lumoLocalized("<not localized - Proxy Conversion Failed>"),
                                    conversionFailure(proxyFileNameOf(clip->pathNoValidate()), failure));
}

QuickTime::MovieRecord* LumoProxyConversionWorkItem::importMovieFromFileSync(LumoMediaObject& clip)
{
    // A failure to open the movie is logged and becomes null, so the caller ends without a preview
    // instead of failing the item.
    try {
        return LumoMovieImporter::importMovieFromFile(clip);
    } catch (std::exception const& failure) {
        Foundation::log("Couldn't open the full-resolution movie of '%s': %s", clip.displayFilename().c_str(),
                        failure.what());
        return nullptr;
    }
}

void LumoProxyConversionWorkItem::importProxyFromFullRes(LumoMediaObject& clip)
{
    if (clip.durationFromMetadata() <= 0)
        return;
    QuickTime::Movie const movie = importMovieFromFileSync(clip);
    if (movie == nullptr)
        return;
    // The movie is detached here so that the main thread can attach it before using it.
    QuickTime::DetachMovieFromCurrentThread(movie);
    std::shared_ptr<LumoMediaObject> const shown = clip.shared_from_this();
    bool const setMovie = shouldSetReferenceMovieInClip();
    // Capturing by reference works because the call waits: the locals of this function outlive the
    // block.
    Foundation::performOnMain(
        [&] {
            QuickTime::AttachMovieToCurrentThread(movie);
            Foundation::Error error;
            std::shared_ptr<QuickTime::QTMovie> const wrapped =
                QuickTime::QTMovie::movieWithQuickTimeMovie(movie, true, false, &error);
            if (!wrapped) {
                // With no wrapper made, nothing else will dispose of the movie, so it is done
                // here, on the thread it is now attached to.
                QuickTime::DisposeMovie(movie);
                return;
            }
            Foundation::NotificationCenter::defaultCenter().post(Foundation::Notification{
                kLumoFullResolutionProxyImportStarted, shown.get(), {},
                LumoFullResolutionProxyImport{shown, wrapped, setMovie}});
        },
        true);
}
