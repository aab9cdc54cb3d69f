/*
 * Builds preview movies, import lists and display texts for single clips and for takes joined from
 * several clips, whose parts may lie on different cards. A clip reads metadata from its XML file
 * and makes its movie from its path; a take resolves its references to clips when asked and joins
 * them into a compound movie. Both keep one preview movie and a dirty flag: going offline drops
 * the movie, coming online marks it for rebuilding. A spanned take also observes card
 * notifications, because parts on other cards can appear or move without its own source changing.
 */
#include "ConverterApplication/core/media/clips/LumoKlobClipMedia.h"

#include "ConverterApplication/core/media/clips/LumoClipProperties.h"

#include "ConverterApplication/core/media/movies/LumoCompoundMovieMaker.h"
#include "ConverterApplication/core/media/movies/LumoKlobImporter.h"
#include "ConverterApplication/core/media/movies/LumoReferenceMovieBuilder.h"
#include "ConverterApplication/core/media/sources/MXFKlobFileSource.h"
#include "ConverterLibrary/LumoMovieUtilities.h"
#include "ConverterLibrary/MovieFormats.h"
#include "QuickTimeImportComponent/Dovin/LumoKlobMovieMaker.h"
#include "DataHandlers/Frame/LumoQuickTimeComponent.h"
#include "ConverterApplication/core/support/LumoLocalized.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"
#include "ConverterLibrary/ImageExtensions.h"
#include "Foundation/RunLoop.h"
#include "ObjectAPI/PaldMXFUserMetadata.h"

#include <algorithm>

using Foundation::Dictionary;
using Foundation::Value;

// --- the clip ---------------------------------------------------------------------------

std::shared_ptr<LumoKlobClipMedia> LumoKlobClipMedia::clipWithPath(std::optional<std::string> path)
{
    return std::make_shared<LumoKlobClipMedia>(std::move(path));
}

std::optional<std::string> LumoKlobClipMedia::displayType() const
{
    return lumoLocalized("<not localized - Clip>");
}

std::uint32_t LumoKlobClipMedia::codec() const
{
    // The codec is worked out from the metadata, so it is 0 until there is some.
    std::optional<Dictionary> const md = metadata();
    return md ? LumoKlobCodec::movieCodecForMetadata(*md) : 0;
}

std::shared_ptr<LumoConverter> LumoKlobClipMedia::converterWithMetadata()
{
    std::optional<Dictionary> md = metadata();
    return md ? LumoKlobConverterFactory::createWithMetadata(std::move(*md)) : nullptr;
}

std::shared_ptr<LumoConverter> LumoKlobClipMedia::converterWithImporters(std::vector<std::shared_ptr<PaldMXF>> const& importers)
{
    return LumoKlobConverterFactory::createWithImporters(importers);
}

std::shared_ptr<DataHandlers::LumoQuickTimeComponent> LumoKlobClipMedia::importComponent() const
{
    return std::make_shared<DataHandlers::LumoQuickTimeComponent>(
        DataHandlers::LumoQuickTimeComponent::componentWithName("Dovin"));
}

// An owner given through setOwnerUmid() wins over the one in the metadata package. The lock covers
// only the kept value and is released before the package is asked for. An "OwnerUmid" that is not
// a string counts as none.
std::optional<std::string> LumoKlobClipMedia::ownerUmid() const
{
    {
        std::lock_guard lock(monitor_);
        if (ownerUmid_)
            return ownerUmid_;
    }
    LumoMetadataPackage const package = const_cast<LumoKlobClipMedia&>(*this).metadataPackage();
    if (!package.klobMetadata)
        return std::nullopt;
    Value const& owner = Foundation::valueForKey(*package.klobMetadata, "OwnerUmid");
    return owner.is<std::string>() ? std::optional(owner.as<std::string>()) : std::nullopt;
}

void LumoKlobClipMedia::setOwnerUmid(std::optional<std::string> umid)
{
    {
        std::lock_guard lock(monitor_);
        // An unchanged owner returns early, which spares reading the XML again. The lock ends with
        // this block, before the fetch, because fetchClipMetadata() takes monitor_ itself.
        if (ownerUmid_ == umid)
            return;
        ownerUmid_ = std::move(umid);
    }
    fetchTakePartMetadata();
}

LumoMetadataPackage LumoKlobClipMedia::fetchClipMetadata()
{
    std::optional<std::string> const xml = physicalXmlPath();
    std::optional<LumoMetadataPackage> package =
        xml ? MXFFileMetadata::fetchMetadataForXMLPath(*xml) : std::nullopt;
    if (!package)
        return {};
    std::lock_guard lock(monitor_);
    // The kept owner is put into the new package, replacing its klobMetadata, so that a merge
    // carries the owner along with what the XML held. Without a kept owner the package stays as
    // read.
    if (ownerUmid_)
        package->klobMetadata = Dictionary{{"OwnerUmid", Value(*ownerUmid_)}};
    return *package;
}

void LumoKlobClipMedia::fetchTakePartMetadata()
{
    LumoMetadataPackage package = fetchClipMetadata();
    // A package with neither kind of metadata is dropped, so a missing or unreadable XML path
    // leaves the metadata already held as it was.
    if (package.mxfMetadata || package.nrtMetadata)
        mergeMetadataPackage(std::move(package));
}

// Starts from 1920 by 1080 and replaces each side separately when the metadata has it, so one
// missing value does not discard the other. The results are 16.16 fixed point numbers, the form
// the placeholder track is made with.
std::pair<std::int32_t, std::int32_t> LumoKlobClipMedia::placeholderTrackDimensions() const
{
    namespace Md = PaldMXFUserMetadataAccessors;
    std::int64_t width = 1920;
    std::int64_t height = 1080;
    if (std::optional<Dictionary> const md = metadata()) {
        if (Value const& display = Md::displayWidth(*md); !display.isNull()) {
            width = display.integerValue();
            // Stored width becomes shown width by the pixel aspect: 1440 with an aspect of 4 to 3
            // gives 1440 * 4 / 3 = 1920. Multiplying first keeps the integer division from losing
            // more than a fraction of a pixel. The test on vSpacing prevents a division by zero.
            if (Pald::PixelAspectRatio const* aspect = Klob::PixelAspectRatioForCodec(LumoKlobCodec::movieCodecForMetadata(*md));
                aspect != nullptr && aspect->vSpacing > 0)
                width = width * aspect->hSpacing / aspect->vSpacing;
        }
        // For material that is not progressive the metadata height is doubled, so 540 becomes
        // 1080.
        if (Value const& display = Md::displayHeight(*md); !display.isNull())
            height = display.integerValue() * (Md::progressive(*md) ? 1 : 2);
    }
    // Within what a 16.16 size holds.
    auto const fixed = [](std::int64_t pixels) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(pixels, 0, 32767) * 65536); };
    // 1920 becomes 125829120. The clamp ends at 32767 because 32768 * 65536 would be one more than
    // a signed 32-bit number can hold.
    return {fixed(width), fixed(height)};
}

// --- the take ---------------------------------------------------------------------------

std::shared_ptr<LumoKlobTakeMedia> LumoKlobTakeMedia::takeWithPath(std::optional<std::string> path)
{
    return std::make_shared<LumoKlobTakeMedia>(std::move(path));
}

std::optional<std::vector<LumoOmbraClipListReference>> LumoKlobTakeMedia::references() const
{
    return const_cast<LumoKlobTakeMedia&>(*this).clipReferences();
}

std::shared_ptr<LumoConverter> LumoKlobTakeMedia::converterWithMetadata()
{
    std::optional<Dictionary> md = metadata();
    return md ? LumoKlobConverterFactory::createWithMetadata(std::move(*md)) : nullptr;
}

std::shared_ptr<LumoConverter> LumoKlobTakeMedia::converterWithImporters(std::vector<std::shared_ptr<PaldMXF>> const& importers)
{
    return LumoKlobConverterFactory::createWithImporters(importers);
}

LumoObject LumoKlobTakeMedia::clipForUMID(std::string const& umid) const
{
    return referenceUMIDAsClip(umid);
}

// Looks the references up again at each call and leaves out those with no clip found, so the
// answer follows cards as they come and go. The returned pointers keep the parts alive while the
// caller walks them.
std::vector<std::shared_ptr<LumoMediaObject>> LumoKlobTakeMedia::partsFoundNow() const
{
    std::vector<std::shared_ptr<LumoMediaObject>> parts;
    if (std::optional<std::vector<LumoOmbraClipListReference>> const refs = references())
        for (LumoOmbraClipListReference const& reference : *refs)
            if (std::shared_ptr<LumoMediaObject> clip = clipReferenceAsClip(reference))
                parts.push_back(std::move(clip));
    return parts;
}

bool LumoKlobTakeMedia::anyPartFoundAnswers(bool (LumoMediaObject::*ask)() const) const
{
    // No parts found answers false. The check stops at the first part that answers true.
    return std::ranges::any_of(partsFoundNow(), [&](std::shared_ptr<LumoMediaObject> const& clip) {
        return (clip.get()->*ask)();
    });
}

void LumoKlobTakeMedia::mergeMetadataPackage(LumoMetadataPackage package)
{
    // Off the main thread the list sends the call there, where it comes
    // back here.
    bool const here = Foundation::RunLoop::isMainThread();
    LumoClipListBase::mergeMetadataPackage(std::move(package));
    if (!here)
        return;
    fixupSubclipTimecodes();
    // Metadata can be merged many times, but one observation is enough; a second would announce
    // each change twice.
    if (inOutPointsObservation_)
        return;
    if (std::shared_ptr<LumoClipProperties> const props = properties()) {
        // The observer holds the take weakly, so the take's own observation does not keep it
        // alive. It is needed because isAvailableForImport() depends on the in and out points, and
        // bound views learn of a new answer only through these change messages.
        std::weak_ptr<LumoMediaObject> const weak = weak_from_this();
        inOutPointsObservation_ = props->addObserver("inOutPoints", [weak](Foundation::Observable::Change const& change) {
            std::shared_ptr<LumoMediaObject> const take = weak.lock();
            if (!take || change.prior)
                return;
            take->willChangeValueForKey("isAvailableForImport");
            take->didChangeValueForKey("isAvailableForImport");
        });
    }
}

void LumoKlobTakeMedia::prepareForMetadataRefresh(bool clearMetadata)
{
    LumoClipListBase::prepareForMetadataRefresh(clearMetadata);
    // Parts are refreshed after the take itself, and only those whose source is available, since
    // their XML cannot be read otherwise. Clearing comes before fetching, so that the new metadata
    // is not wiped again.
    for (std::shared_ptr<LumoMediaObject> const& part : partsFoundNow())
        if (auto* const clip = dynamic_cast<LumoKlobClipMedia*>(part.get());
            clip != nullptr && clip->source() != nullptr && clip->source()->isAvailable()) {
            clip->prepareForMetadataRefresh(clearMetadata);
            clip->fetchTakePartMetadata();
        }
}

void LumoKlobTakeMedia::sourceWasRemoved()
{
    // The take's source is noted before the base class handles the removal. Only parts on that
    // same source are told; parts on other cards are still there and must keep their source.
    MXFFileSource* const own = source();
    for (std::shared_ptr<LumoMediaObject> const& part : partsFoundNow())
        if (own != nullptr && part->source() == own)
            part->sourceWasRemoved();
    LumoClipListBase::sourceWasRemoved();
}

std::shared_ptr<QuickTime::QTMovie> LumoKlobTakeMedia::movieForUMID(std::string const&, bool cachedOnly)
{
    // The UMID plays no part, as the take's movie covers its parts together. With cachedOnly and
    // no kept movie the placeholder is answered, which avoids building the compound movie.
    if (cachedOnly && !proxyMovieDontCreate())
        return placeholderMovie();
    return proxyMovie();
}

bool LumoKlobTakeMedia::isSupported() const
{
    return LumoClipListBase::isSupported() || anyPartFoundAnswers(&LumoMediaObject::isSupported);
}

bool LumoKlobTakeMedia::isSupportedWithoutOverride() const
{
    return LumoClipListBase::isSupportedWithoutOverride() ||
           anyPartFoundAnswers(&LumoMediaObject::isSupportedWithoutOverride);
}

std::optional<std::string> LumoKlobTakeMedia::displayType() const
{
    std::string const clip = lumoLocalized("<not localized - Clip>");
    // Take parts A and B on this card and C on another. Seen from this card the take is spanned
    // and its last part is missing, so it reads as incomplete; seen from C's card it is spanned
    // too, but complete.
    if (isSpanned() && !isComplete())
        return lumoLocalized("<not localized - %@ (Incomplete)>", clip);
    return clip;
}

bool LumoKlobTakeMedia::isSpanned() const
{
    std::optional<std::vector<LumoOmbraClipListReference>> const refs = references();
    if (!refs || refs->size() < 2 || source() == nullptr)
        return false;
    // One reference without a UMID, or whose file is not on the take's own source, makes the take
    // spanned. A single reference never does.
    return std::ranges::any_of(*refs, [&](LumoOmbraClipListReference const& reference) {
        return !reference.umid || !source()->containsFileWithUMID(*reference.umid);
    });
}

bool LumoKlobTakeMedia::isComplete() const
{
    std::optional<std::vector<LumoOmbraClipListReference>> const refs = references();
    if (!refs || refs->empty() || source() == nullptr)
        return false;
    // Only the last reference counts: a take whose earlier parts lie elsewhere is still complete
    // when its final part is on its own source.
    return refs->back().umid && source()->containsFileWithUMID(*refs->back().umid) != nullptr;
}

std::string LumoKlobTakeMedia::incompleteClipLocation() const
{
    std::optional<std::vector<LumoOmbraClipListReference>> const refs = references();
    if (!refs || refs->empty() || isComplete())
        return std::string();
    std::shared_ptr<LumoMediaObject> const last = clipReferenceAsClip(refs->back());
    if (!last)
        return lumoLocalized("<not localized - (Continues on another card)>");
    std::string text = lumoLocalized("<not localized - (Continues with %@ on %@)>");
    std::string const values[] = {last->displayNameUsingShowTitleDefault(),
                                  last->source() ? last->source()->displayName() : std::string()};
    // The search goes on behind each inserted value, so a clip name that itself contains "%@" is
    // not taken for the place of the source name.
    std::size_t from = 0;
    for (std::string const& value : values)
        if (std::size_t const at = text.find("%@", from); at != std::string::npos) {
            text.replace(at, 2, value);
            from = at + value.size();
        }
    return text;
}

std::optional<std::vector<std::shared_ptr<LumoMediaObject>>> LumoKlobTakeMedia::clipReferencesAsClips()
{
    // A spanned take leaves out forward references and parts not found, so the list can be shorter
    // than the references and its positions do not match theirs.
    if (!isSpanned())
        return LumoClipListBase::clipReferencesAsClips();
    std::optional<std::vector<LumoOmbraClipListReference>> const refs = references();
    std::vector<std::shared_ptr<LumoMediaObject>> found;
    for (LumoOmbraClipListReference const& reference : refs.value_or(std::vector<LumoOmbraClipListReference>()))
        if (!reference.isForwardReference())
            if (std::shared_ptr<LumoMediaObject> clip = clipReferenceAsClip(reference))
                found.push_back(std::move(clip));
    return found;
}

// Answers a list that mixes clips and frame counts. A part whose source is available goes in as a
// clip, even for a forward reference. An unavailable part becomes its duration, so the time it
// fills is not lost, while an unavailable forward reference is left out.
std::vector<LumoKlobTakeMedia::ImportPart> LumoKlobTakeMedia::clipReferencesAsClipsForImport()
{
    std::vector<ImportPart> parts;
    for (LumoOmbraClipListReference const& reference : references().value_or(std::vector<LumoOmbraClipListReference>())) {
        std::shared_ptr<LumoMediaObject> clip = clipReferenceAsClip(reference);
        if (clip && clip->source() != nullptr && clip->source()->isAvailable())
            parts.emplace_back(std::move(clip));
        else if (!reference.isForwardReference())
            parts.emplace_back(reference.clipDuration());
    }
    return parts;
}

std::vector<std::shared_ptr<PaldMXF>> LumoKlobTakeMedia::mediaImporters()
{
    std::vector<std::shared_ptr<PaldMXF>> importers;
    for (ImportPart const& part : clipReferencesAsClipsForImport()) {
        if (std::int64_t const* gap = std::get_if<std::int64_t>(&part)) {
            importers.push_back(LumoKlobImporterFactory::standinImporterWithDuration(*gap));
            continue;
        }
        std::shared_ptr<LumoMediaObject> const& clip = std::get<std::shared_ptr<LumoMediaObject>>(part);
        std::optional<std::string> const path = clip->pathNoValidate();
        if (std::shared_ptr<PaldMXF> importer = path ? clip->source()->createMediaImporter(*path) : nullptr)
            importers.push_back(std::move(importer));
    }
    return importers;
}

// Walks the parts with a running offset and answers false once the asked range touches an
// unavailable one. Reaching a forward reference ends the walk with true, without looking at what
// follows.
bool LumoKlobTakeMedia::subclipHasAvailableMedia(std::uint64_t frameIn, std::uint64_t frameOut)
{
    std::uint64_t offset = 0;
    for (LumoOmbraClipListReference const& reference : references().value_or(std::vector<LumoOmbraClipListReference>())) {
        if (reference.isForwardReference())
            return true;
        std::shared_ptr<LumoMediaObject> const clip = clipReferenceAsClip(reference);
        if (!clip || clip->source() == nullptr || !clip->source()->isAvailable()) {
            std::uint64_t const begin = offset + (reference.clipBegin ? reference.clipBegin->absoluteFrame() : 0);
            std::uint64_t const end = offset + (reference.clipEnd ? reference.clipEnd->absoluteFrame() : 0);
            // Both ranges hold their ends.
            if (std::max(begin, frameIn) <= std::min(end, frameOut))
                return false;
        }
        // A negative duration counts as 0, because adding it to the unsigned offset would wrap
        // round.
        offset += static_cast<std::uint64_t>(std::max<std::int64_t>(reference.clipDuration(), 0));
    }
    return true;
}

bool LumoKlobTakeMedia::isAvailableForImport()
{
    if (!LumoClipListBase::isAvailableForImport())
        return false;
    // One enabled in and out range with its media present is enough. Null entries and disabled
    // ranges are passed over, and with no enabled range the answer is false.
    for (std::shared_ptr<LumoSubclip> const& point : properties()->inOutPoints())
        if (point && point->enabledAsBool() && subclipHasAvailableMedia(point->frameInAsLongLong(), point->frameOutAsLongLong()))
            return true;
    return false;
}

// --- the clip's movies ------------------------------------------------------------------

namespace {

bool klobSourceGoingOffline(MXFFileSource const* source)
{
    // The cast answers null for a null source and for other kinds of source, and both count as not
    // going offline.
    auto const* card = dynamic_cast<MXFKlobFileSource const*>(source);
    return card != nullptr && card->isSourceGoingOffline();
}

} // namespace

std::shared_ptr<QuickTime::QTMovie> LumoKlobClipMedia::buildReferenceMovie()
{
    std::optional<std::string> const path = pathNoValidate();
    if (!path)
        return nullptr;
    std::shared_ptr<QuickTime::QTMovie> const movie = LumoKlobMovieMakerFactory::movieMakerWithPath(*path)->referenceMovie();
    if (!movie)
        return nullptr;
    auto const [width, height] = placeholderTrackDimensions();
    std::int64_t const duration = durationFromMetadata();
    // The duration has to fit QuickTime's TimeValue before the cast. When it is 0, negative or too
    // large, the movie is answered without the "Loading" track.
    if (duration > 0 && duration <= std::numeric_limits<QuickTime::TimeValue>::max()) {
        QuickTime::Track loading = nullptr;
        Lumo::AddPlaceholderTrackToMovie(movie->quickTimeMovie(), width, height,
                                         static_cast<QuickTime::TimeValue>(duration), "Loading",
                                         *Lumo::handleDataReference(), &loading);
    }
    return movie;
}

std::shared_ptr<QuickTime::QTMovie> LumoKlobClipMedia::proxyMovie() const
{
    auto& self = const_cast<LumoKlobClipMedia&>(*this);
    MXFFileSource* const owner = source();
    // While the card is going offline no movie is opened from it, and a kept one is not handed out
    // either. This test comes first so that nothing below touches the card's files.
    if (klobSourceGoingOffline(owner))
        return self.placeholderMovie();
    if (isSupportedWithoutOverride() && owner != nullptr && owner->isAvailable()) {
        std::shared_ptr<QuickTime::QTMovie> kept = proxyMovieDontCreate();
        if (!kept || previewMovieIsDirty_) {
            // Cleared before building, so a change that marks the movie dirty during the build is
            // not lost. A failed build stores null, and the next call tries again because there is
            // no kept movie.
            previewMovieIsDirty_ = false;
            try {
                kept = self.buildReferenceMovie();
            } catch (std::exception const& failure) {
                Foundation::log("Could not open the card clip %s: %s", pathNoValidate().value_or("").c_str(),
                                failure.what());
                kept = nullptr;
            }
            self.setProxyMovie(kept);
        }
        if (kept)
            return kept;
    }
    return self.placeholderMovie();
}

void LumoKlobClipMedia::resetProxyMovieDataReferences()
{
    // Works on the kept movie if there is one and does not build one just for this; a movie built
    // later takes its references from the path of that time.
    if (std::shared_ptr<QuickTime::QTMovie> const kept = proxyMovieDontCreate())
        LumoDataReferenceHelper::resetMovieDataReferences(*kept, {shared_from_this()});
}

std::shared_ptr<QuickTime::QTMovie> LumoKlobClipMedia::fullResMovie()
{
    // A new movie is built for each call and not kept, so the preview movie stays untouched.
    return canSupportFullScreen() ? buildReferenceMovie() : nullptr;
}

Foundation::Array LumoKlobClipMedia::loadedProxyMoviePortions() const
{
    bool const playable = source() != nullptr && source()->isAvailable() && isSupportedWithoutOverride();
    std::optional<Dictionary> const md = metadata();
    std::int64_t const frames = md ? PaldMXFUserMetadataAccessors::duration(*md).integerValue() : 0;
    // One range starting at 0: its length is the full duration in frames when the clip can be
    // played, else 0. Missing metadata gives 0 as well.
    return {Value(Dictionary{{"start", Value(0)}, {"length", Value(playable ? frames : 0)}})};
}

void LumoKlobClipMedia::sourceGoingOffline()
{
    LumoClipBase::sourceGoingOffline();
    // Letting go of the kept movie keeps later callers from getting one whose files are going
    // away.
    setProxyMovie(nullptr);
}

void LumoKlobClipMedia::sourceCameOnline()
{
    LumoClipBase::sourceCameOnline();
    markPreviewMovieDirty();
}

// --- the take's movies ------------------------------------------------------------------

std::shared_ptr<QuickTime::QTMovie> LumoKlobTakeMedia::buildReferenceMovie()
{
    return LumoCompoundMovieMaker::compoundMovieMakerWithClip(shared_from_this())->referenceMovie();
}

std::shared_ptr<QuickTime::QTMovie> LumoKlobTakeMedia::proxyMovie() const
{
    auto& self = const_cast<LumoKlobTakeMedia&>(*this);
    // A kept, unmarked movie is answered at once. Otherwise the compound movie is rebuilt and
    // stored, and then the subclip timecodes are brought in line with it.
    std::shared_ptr<QuickTime::QTMovie> kept = proxyMovieDontCreate();
    if (kept && !previewMovieIsDirty_)
        return kept;
    previewMovieIsDirty_ = false;
    kept = self.buildReferenceMovie();
    self.setProxyMovie(kept);
    self.fixupSubclipTimecodes();
    // Only a spanned take depends on other cards. Both observations are made together, so testing
    // the first is enough to keep a later rebuild from adding them again.
    if (isSpanned() && !onlineObservation_.active()) {
        // Any card's change may concern a part: the handlers ask.
        std::weak_ptr<LumoMediaObject> const weak = self.weak_from_this();
        Foundation::NotificationCenter& center = Foundation::NotificationCenter::defaultCenter();
        onlineObservation_ = center.addObserver(kKlobSourceOnlineStateChangedNotification, nullptr,
                                                [weak](Foundation::Notification const& notification) {
                                                    // The weak pointer lets the take go while the
                                                    // notification centre still holds the handler.
                                                    // Locking it also keeps the take alive until the
                                                    // handler is done.
                                                    if (auto take = std::dynamic_pointer_cast<LumoKlobTakeMedia>(weak.lock()))
                                                        take->klobSourceOnlineStateChanged(notification.object);
                                                });
        pathObservation_ = center.addObserver(kKlobSourcePathChangedNotification, nullptr,
                                              [weak](Foundation::Notification const& notification) {
                                                  if (auto take = std::dynamic_pointer_cast<LumoKlobTakeMedia>(weak.lock()))
                                                      take->klobSourcePathChanged(notification.object);
                                              });
    }
    return kept;
}

void LumoKlobTakeMedia::resetProxyMovieDataReferences()
{
    if (std::shared_ptr<QuickTime::QTMovie> const kept = proxyMovieDontCreate())
        LumoDataReferenceHelper::resetMovieDataReferences(
            *kept, clipReferencesAsClips().value_or(std::vector<std::shared_ptr<LumoMediaObject>>()));
}

bool LumoKlobTakeMedia::canSupportFullScreenTake()
{
    // One part on an available source is enough; fullResMovie() then builds the whole compound
    // movie.
    for (std::shared_ptr<LumoMediaObject> const& clip :
         clipReferencesAsClips().value_or(std::vector<std::shared_ptr<LumoMediaObject>>()))
        if (clip->source() != nullptr && clip->source()->isAvailable())
            return true;
    return false;
}

std::shared_ptr<QuickTime::QTMovie> LumoKlobTakeMedia::fullResMovie()
{
    return canSupportFullScreenTake() ? buildReferenceMovie() : nullptr;
}

void LumoKlobTakeMedia::sourceGoingOffline()
{
    LumoClipListBase::sourceGoingOffline();
    setProxyMovie(nullptr);
}

void LumoKlobTakeMedia::sourceCameOnline()
{
    LumoClipListBase::sourceCameOnline();
    markPreviewMovieDirty();
}

bool LumoKlobTakeMedia::anyClipReferenceOnSource(void const* sender)
{
    for (std::shared_ptr<LumoMediaObject> const& clip :
         clipReferencesAsClips().value_or(std::vector<std::shared_ptr<LumoMediaObject>>()))
        if (clip->source() != nullptr && static_cast<MXFSource const*>(clip->source()) == sender)
            return true;
    return false;
}

void LumoKlobTakeMedia::klobSourceOnlineStateChanged(void const* sender)
{
    // The movie is marked only when a part found now lies on the sender's card. The marks are
    // dropped whatever the card, because a part just lost may no longer be found by that test.
    if (anyClipReferenceOnSource(sender))
        markPreviewMovieDirty();
    // Parts found or lost change the marks.
    displayCache().invalidateEssenceMarks();
}

void LumoKlobTakeMedia::klobSourcePathChanged(void const* sender)
{
    // A moved card changes where the files are but not what they hold, so the kept movie gets new
    // data references and is not rebuilt.
    if (anyClipReferenceOnSource(sender))
        resetProxyMovieDataReferences();
}

// --- the take's subclips and marks ------------------------------------------------------

namespace {

std::string klobFormatted(std::string text, std::vector<std::string> const& values)
{
    // Fills the "%@" places from left to right and searches behind each value put in, so inserted
    // text is not filled again. Values without a place left are ignored.
    std::size_t from = 0;
    for (std::string const& value : values) {
        std::size_t const at = text.find("%@", from);
        if (at == std::string::npos)
            break;
        text.replace(at, 2, value);
        from = at + value.size();
    }
    return text;
}

std::string klobNumbered(char const* key, int number)
{
    std::string text = lumoLocalized(key);
    // Only the first "%d" is replaced; a translation without one is answered as it stands.
    if (std::size_t const at = text.find("%d"); at != std::string::npos)
        text.replace(at, 2, std::to_string(number));
    return text;
}

} // namespace

std::shared_ptr<LumoSubclip> LumoKlobTakeMedia::referenceAsSubclip(LumoOmbraClipListReference const& reference,
                                                                   int index) const
{
    std::shared_ptr<LumoSubclip> subclip;
    if (reference.isForwardReference()) {
        // A forward reference gets a placeholder without extent: the in frame is the one before
        // its begin, so a begin of 500 gives 499, and the out frame is -1. A missing begin counts
        // as 0 and gives -1.
        std::int64_t const begin = reference.begin ? static_cast<std::int64_t>(reference.begin->absoluteFrame()) : 0;
        Dictionary form{{LumoSubclipKeys::kMarkFrameInKey, Value(begin - 1)},
                        {LumoSubclipKeys::kMarkFrameOutKey, Value(-1)}};
        if (reference.umid)
            form[LumoSubclipKeys::kMarkUMIDKey] = Value(*reference.umid);
        subclip = LumoSubclip::subclipWithDictionary(form);
        if (!subclip)
            return nullptr;
        // Held owning: the part belongs to another card's source, which can
        // go while this take's subclips stay.
        if (std::shared_ptr<LumoMediaObject> clip = clipReferenceAsClip(reference))
            subclip->setClip(LumoObject(std::move(clip)));
        subclip->setOwner(mediaObject());
        subclip->setPlaceholderWithBool(true);
        subclip->setIndexWithInt(index);
    } else {
        subclip = LumoClipListBase::referenceAsSubclip(reference, index);
        if (!subclip)
            return nullptr;
    }
    // Applies to both kinds: a part shows how the take is put together, so it starts out disabled
    // and cannot be edited. displayNameForSubclip() tells parts from the user's own ranges by the
    // editable flag.
    subclip->setEnabledWithBool(false);
    subclip->setEditableWithBool(false);
    subclip->setDisplayOwnerWithBool(true);
    return subclip;
}

std::string LumoKlobTakeMedia::displayNameForSubclip(LumoSubclip const& subclip) const
{
    if (subclip.wholeClipAsBool() || subclip.editableAsBool())
        return LumoClipListBase::displayNameForSubclip(subclip);
    // The part's clip as it is found now: a clip whose source went is
    // looked up again by its UMID.
    LumoObject const held = subclip.clip();
    auto const* clip = dynamic_cast<LumoMediaObject const*>(held.get());
    if (clip != nullptr && clip->source() == nullptr)
        clip = nullptr;
    // Declared outside the lookup because clip is a plain pointer: found keeps a newly found clip
    // alive until its name has been read.
    std::shared_ptr<LumoMediaObject> found;
    if (clip == nullptr)
        if (std::optional<Value> const umid = subclip.clipUmid(); umid && umid->is<std::string>())
            if ((found = referenceUMIDAsClip(umid->as<std::string>()))) {
                clip = found.get();
                // The found clip is stored in the subclip, so the next call need not look it up
                // again while that clip has a source.
                const_cast<LumoSubclip&>(subclip).setClip(LumoObject(found));
            }
    std::string suffix;
    if (clip != nullptr)
        suffix = clip->source() != nullptr
                     ? klobFormatted(lumoLocalized("<not localized - (%@ on %@)>"),
                                     {clip->displayNameUsingShowTitleDefault(), clip->source()->displayName()})
                     : klobFormatted(lumoLocalized("<not localized - (%@)>"), {clip->displayNameUsingShowTitleDefault()});
    // The name is the part's number, or the incomplete text for a placeholder. The suffix with the
    // clip's and source's names follows when a clip is known, and without one the name stands
    // alone, with no space after it.
    std::string const name = subclip.placeholderAsBool() ? lumoLocalized("<not localized - Incomplete>")
                                                         : klobNumbered("<not localized - Part %d>", subclip.indexAsInt());
    return suffix.empty() ? name : name + " " + suffix;
}

LumoClipDisplayCache::RawMarks LumoKlobTakeMedia::rawEssenceMarks()
{
    // The gathered marks are reused until the display cache is invalidated, as
    // klobSourceOnlineStateChanged() does when a card comes or goes.
    if (LumoClipDisplayCache::RawMarks const cached = displayCache().rawEssenceMarks())
        return cached;
    // The references are read before the lock is taken, so monitor_ is not held during that call.
    std::vector<LumoOmbraClipListReference> const refs = references().value_or(std::vector<LumoOmbraClipListReference>());
    std::lock_guard lock(monitor_);
    auto marks = std::make_shared<PaldEssenceMarks>();
    for (LumoOmbraClipListReference const& reference : refs) {
        if (reference.isForwardReference())
            continue;
        std::shared_ptr<LumoMediaObject> const clip = clipReferenceAsClip(reference);
        LumoClipDisplayCache::RawMarks const own = clip ? clip->rawEssenceMarks() : nullptr;
        if (!own)
            continue;
        // A part counts its marks from its own first frame, so its begin within the take is added:
        // a mark at 10 in a part beginning at 250 lands at 260. New marks are made, which leaves
        // the part's own ones unchanged for other users.
        unsigned long const begin = reference.begin ? static_cast<unsigned long>(reference.begin->absoluteFrame()) : 0;
        for (std::shared_ptr<PaldEssenceMark> const& mark : *own)
            if (mark)
                marks->push_back(PaldEssenceMark::essenceMarkWithLabel(mark->label(), mark->frameCount() + begin,
                                                                       mark->status()));
    }
    // A take without marks stores an empty list, not null, so that the next call finds it and does
    // not ask the parts again.
    displayCache().setRawEssenceMarks(marks);
    return marks;
}

// --- the hand-off to the editing application ----------------------------------------------

std::optional<Dictionary> LumoKlobTakeMedia::metadataForFinalCutProIntegration()
{
    // The answer describes the take as one clip: the first part's metadata supplies the base, and
    // values that concern the whole length come from the take. With no parts found, or no metadata
    // on one side, the other side's metadata is answered alone.
    std::vector<std::shared_ptr<LumoMediaObject>> const parts =
        clipReferencesAsClips().value_or(std::vector<std::shared_ptr<LumoMediaObject>>());
    std::optional<Dictionary> const own = metadata();
    if (parts.empty())
        return own;
    std::optional<Dictionary> merged = parts.front()->metadata();
    if (!merged || !own)
        return merged ? merged : own;
    // With a first part of 100 frames in a take of 250, "Duration" becomes 250. A key the take
    // lacks keeps the first part's value.
    for (char const* key : {"IsDropFrame", "MaterialPackageUID", "Duration", "StartTimecode", "EndTimecode"})
        if (Value const& value = Foundation::valueForKey(*own, key); !value.isNull())
            (*merged)[key] = value;
    Value const& ownDerived = Foundation::valueForKey(*own, "Derived");
    Value const& partDerived = Foundation::valueForKey(*merged, "Derived");
    // The part's derived values are copied, changed and written back whole, so those not named
    // below survive. The display texts must follow the plain values replaced above, or the shown
    // duration would be that of the first part.
    Dictionary derived = partDerived.is<Dictionary>() ? partDerived.as<Dictionary>() : Dictionary{};
    if (ownDerived.is<Dictionary>())
        for (char const* key : {"DurationDisplay", "StartTimecodeDisplay", "EndTimecodeDisplay"})
            if (Value const& value = Foundation::valueForKey(ownDerived.as<Dictionary>(), key); !value.isNull())
                derived[key] = value;
    // An empty dictionary is written only if the part had one, so "Derived" does not appear where
    // neither side gave a value.
    if (!derived.empty() || partDerived.is<Dictionary>())
        (*merged)["Derived"] = Value(std::move(derived));
    return merged;
}
