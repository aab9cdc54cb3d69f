/*
 * Resolves the clips a clip list names, turns its references into subclips, and cuts one proxy
 * movie from the parts. References come from the metadata package or, failing that, from the
 * list's file; each UMID is looked up in the list's own source and, where allowed, in the library.
 * Once every clip is found the set is kept and observed, so a changed clip proxy marks the cut
 * movie and its loaded portions dirty. Shared fields are guarded by monitor_, which is released
 * before the referenced clips are asked, observed or released from observation.
 */
#include "ConverterApplication/core/media/clips/LumoClipListBase.h"

#include "ConverterApplication/core/store/cache/LumoPersistentCache.h"
#include "ConverterApplication/core/media/clips/LumoLibrary.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"
#include "ConverterLibrary/LumoMovieUtilities.h"
#include "ConverterLibrary/LumoTimecode.h"
#include "ConverterLibrary/MovieFormats.h"
#include "QuickTime/Kit.h"
#include "QuickTime/Movies.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/RunLoop.h"

#include <QImage>

#include <algorithm>
#include <cctype>
#include <limits>

using Foundation::Dictionary;
using Foundation::Value;

namespace {

std::string lowercasedUMID(std::string text)
{
    // The cast to unsigned char matters: tolower is undefined for negative values other than EOF,
    // which a plain char can hold.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The range a reference covers: in the clip, or with owner times on the
// list's own timeline. Nothing without the timecodes it needs.
std::optional<std::pair<LumoOmbraClipListTimecode, LumoOmbraClipListTimecode>> referenceRange(
    LumoOmbraClipListReference const& reference, bool useOwnerTimes)
{
    // Clip times need both ends, since nothing else here could supply a missing one.
    if (!useOwnerTimes) {
        if (!reference.clipBegin || !reference.clipEnd)
            return std::nullopt;
        return std::pair{*reference.clipBegin, *reference.clipEnd};
    }
    if (!reference.begin)
        return std::nullopt;
    if (reference.end)
        return std::pair{*reference.begin, *reference.end};
    if (!reference.clipBegin || !reference.clipEnd)
        return std::nullopt;
    // Without an end of its own, the reference gets one by shifting the clip's span to its begin.
    // Clip frames 100 to 149 with a begin at frame 1000 give a length of 49 and an end at frame
    // 1049; both ends belong to the range, which stays 50 frames long.
    std::int64_t const length = std::int64_t(reference.clipEnd->absoluteFrame()) -
                                std::int64_t(reference.clipBegin->absoluteFrame());
    // A length no day holds cannot be moved by: no range.
    if (length < INT32_MIN || length > INT32_MAX)
        return std::nullopt;
    std::optional<LumoOmbraClipListTimecode> const end =
        reference.begin->timecodeByAddingFrames(static_cast<std::int32_t>(length));
    // The addition may yield no timecode; the reference then has no range instead of half a one.
    if (!end)
        return std::nullopt;
    return std::pair{*reference.begin, *end};
}

} // namespace

LumoClipListBase::~LumoClipListBase()
{
    // The observers registered on the clips capture this list by plain pointer, so they must be
    // gone before its members are destroyed.
    stopObservingReferencedClips();
}

// --- what the referenced clips answer --------------------------------------------------

std::vector<std::shared_ptr<LumoMediaObject>> LumoClipListBase::mediaObjects()
{
    // Resolves the references if that has not been done yet; an unresolved list answers with an
    // empty vector, the same as one without clips.
    return clipReferencesAsClips().value_or(std::vector<std::shared_ptr<LumoMediaObject>>{});
}

namespace {

// The kept clips, copied under the list's lock: asking a clip takes its own
// lock, which must never wait while the list's is held.
std::vector<std::shared_ptr<LumoMediaObject>> keptClips(
    std::recursive_mutex& monitor, std::optional<std::vector<std::shared_ptr<LumoMediaObject>>> const& clips)
{
    std::lock_guard lock(monitor);
    return clips.value_or(std::vector<std::shared_ptr<LumoMediaObject>>{});
}

} // namespace

bool LumoClipListBase::isSupported() const
{
    // One supported clip is enough. Only clips already kept are asked and nothing is resolved
    // here, so a list whose clips have not been found yet answers false.
    return std::ranges::any_of(keptClips(monitor_, clips_), [](auto const& clip) { return clip->isSupported(); });
}

bool LumoClipListBase::isSupportedWithoutOverride() const
{
    return std::ranges::any_of(keptClips(monitor_, clips_),
                               [](auto const& clip) { return clip->isSupportedWithoutOverride(); });
}

int LumoClipListBase::channelCount() const
{
    // The first kept clip whose type is not 1 decides for the whole list; later clips are not
    // compared with it. The result is 0 when no such clip is kept.
    for (std::shared_ptr<LumoMediaObject> const& clip : keptClips(monitor_, clips_))
        if (clip->type() != 1)
            return clip->channelCount();
    return 0;
}

std::optional<std::string> LumoClipListBase::physicalXmlPath() const
{
    return source() != nullptr ? source()->xmlPathFromClipListPath(pathNoValidate()) : std::nullopt;
}

LumoMetadataPackage LumoClipListBase::fetchClipMetadata()
{
    return LumoClipListMetadata::fetchMetadataForClipPath(physicalPath(), physicalXmlPath().value_or(std::string()));
}

// --- references ----------------------------------------------------------------------------

LumoOmbraClipListReader const* LumoClipListBase::clipReferencesReader()
{
    // The lock is held across the check and the read, so two threads cannot both fill the reader.
    // The pointer returned leads into this object's member and must not outlive the list.
    std::lock_guard lock(monitor_);
    if (!clipReferencesReader_ && source() != nullptr && source()->isAvailable()) {
        LumoOmbraClipListReader reader = LumoOmbraClipListReader::readerWithPath(physicalPath());
        // An empty or unreadable file is read again next time.
        if (reader.references() && !reader.references()->empty())
            clipReferencesReader_ = std::move(reader);
    }
    return clipReferencesReader_ ? &*clipReferencesReader_ : nullptr;
}

std::optional<std::vector<LumoOmbraClipListReference>> LumoClipListBase::clipReferences()
{
    try {
        // References in the metadata package come first and need neither the file nor an available
        // source, so a list can still name its clips while its medium is away. The file's reader
        // is the fallback.
        LumoMetadataPackage const package = metadataPackage();
        if (package.clipListReferences)
            return LumoOmbraClipListReader::referencesFromForm(*package.clipListReferences);
        LumoOmbraClipListReader const* const reader = clipReferencesReader();
        return reader ? reader->references() : std::nullopt;
    } catch (...) {
        // A failure while reading the package, its form or the file counts as having no
        // references; callers handle only that one case.
        return std::nullopt;
    }
}

std::shared_ptr<LumoMediaObject> LumoClipListBase::referenceUMIDAsClip(std::string const& umid) const
{
    // The list's own source wins, so a copy of the clip elsewhere is not chosen while the list's
    // medium has one.
    if (source() != nullptr)
        if (std::shared_ptr<LumoMediaObject> clip = source()->containsFileWithUMID(umid))
            return clip;
    if (!checkForExternalClipUmids())
        return nullptr;
    // Among the other sources the first available file source is taken, otherwise the first file
    // source even though it is offline. With A offline, B and C available, the answer comes from
    // B; with A and B both offline, from A. Sources that are not file sources are passed over.
    LumoLibrary::Sources const sources = LumoLibrary::sharedLibrary().sourcesWithClipUMID(umid);
    MXFFileSource* chosen = nullptr;
    for (std::shared_ptr<MXFSource> const& listed : sources) {
        auto* const fileSource = dynamic_cast<MXFFileSource*>(listed.get());
        if (fileSource == nullptr)
            continue;
        if (chosen == nullptr)
            chosen = fileSource;
        if (fileSource->isAvailable()) {
            chosen = fileSource;
            break;
        }
    }
    return chosen != nullptr ? chosen->containsFileWithUMID(umid) : nullptr;
}

std::shared_ptr<LumoMediaObject> LumoClipListBase::clipReferenceAsClip(LumoOmbraClipListReference const& reference) const
{
    return reference.umid ? referenceUMIDAsClip(*reference.umid) : nullptr;
}

std::optional<std::vector<std::shared_ptr<LumoMediaObject>>> LumoClipListBase::clipReferencesAsClips()
{
    {
        // A kept set is returned as it is; the references are not read again once every clip has
        // been found.
        std::lock_guard lock(monitor_);
        if (clips_)
            return clips_;
    }
    std::optional<std::vector<LumoOmbraClipListReference>> const references = clipReferences();
    if (!references || references->empty())
        return std::nullopt;
    std::vector<std::shared_ptr<LumoMediaObject>> found;
    // The clips keep the order of the references, and a clip referenced twice appears twice.
    for (LumoOmbraClipListReference const& reference : *references) {
        std::shared_ptr<LumoMediaObject> clip = clipReferenceAsClip(reference);
        // One missing clip: nothing kept, the next request tries again.
        if (!clip)
            return std::nullopt;
        found.push_back(std::move(clip));
    }
    {
        // The search ran without the lock, so another thread may have finished first. Its set then
        // stays, and both callers return the same clips.
        std::lock_guard lock(monitor_);
        if (!clips_)
            clips_ = std::move(found);
    }
    // Must follow the keeping of the clips, because the observers are placed on clips_ and nothing
    // is observed while that is unset.
    observeReferencedClips();
    std::lock_guard lock(monitor_);
    return clips_;
}

bool LumoClipListBase::referencedClipsHaveProxies()
{
    // True only when every reference resolves and each clip reports conversion status 2. The check
    // for an empty set is needed because all_of is true for no clips.
    std::optional<std::vector<std::shared_ptr<LumoMediaObject>>> const clips = clipReferencesAsClips();
    return clips && !clips->empty() &&
           std::ranges::all_of(*clips, [](auto const& clip) { return clip->proxyConversionStatus() == 2; });
}

void LumoClipListBase::observeReferencedClips()
{
    std::vector<std::shared_ptr<LumoMediaObject>> clips;
    {
        std::lock_guard lock(monitor_);
        if (observingReferencedClips_ || !clips_)
            return;
        // Set under the same lock as the test, so a second caller leaves at once and no clip gets
        // its observers twice from concurrent calls. The registering itself runs on a copy,
        // outside the lock.
        observingReferencedClips_ = true;
        clips = *clips_;
    }
    for (std::shared_ptr<LumoMediaObject> const& clip : clips) {
        // The list removes these before it goes, so they may name it.
        std::uint64_t const proxy = clip->addObserver("proxyMovie", [this](Change const& change) {
            // The notice sent before a change is ignored: the clip still has its old movie then,
            // and a cut made from it would be stale.
            if (change.prior)
                return;
            std::lock_guard lock(monitor_);
            previewMovieIsDirty_ = true;
            loadedProxyMoviePortionsDirty_ = true;
        });
        std::uint64_t const supported = clip->addObserver("isSupported", [this](Change const& change) {
            if (change.prior)
                return;
            // The list's support is worked out from its clips and has no setter to announce it, so
            // the clip's change is passed on as a change of the list's own key.
            willChangeValueForKey("isSupported");
            didChangeValueForKey("isSupported");
        });
        std::lock_guard lock(monitor_);
        // The tokens are stored with weak pointers, so this record alone does not keep a clip
        // alive; a clip that has gone is skipped when the observers are removed.
        observations_.emplace_back(clip, proxy);
        observations_.emplace_back(clip, supported);
    }
}

void LumoClipListBase::stopObservingReferencedClips()
{
    std::vector<std::pair<std::weak_ptr<LumoMediaObject>, std::uint64_t>> observations;
    {
        // Swapping the record out under the lock hands each token to one caller only, and the
        // clips are then called with the lock released. Clearing the flag lets the list observe
        // its clips again later.
        std::lock_guard lock(monitor_);
        observations.swap(observations_);
        observingReferencedClips_ = false;
    }
    for (auto const& [clip, token] : observations)
        if (std::shared_ptr<LumoMediaObject> const observed = clip.lock())
            observed->removeObserver(token);
}

// --- subclips ----------------------------------------------------------------------------

std::shared_ptr<LumoSubclip> LumoClipListBase::referenceAsInOutPoint(LumoOmbraClipListReference const& reference,
                                                                     int index, bool useOwnerTimes)
{
    auto const range = referenceRange(reference, useOwnerTimes);
    if (!range)
        return nullptr;
    auto const& [begin, end] = *range;
    std::uint64_t const in = begin.absoluteFrame();
    std::uint64_t const out = end.absoluteFrame();
    // Equal ends are allowed and mean a single frame. The test also protects the unsigned
    // subtraction below, which would wrap for a reversed range.
    if (in > out)
        return nullptr;
    auto subclip = std::make_shared<LumoSubclip>();
    subclip->setObject(Value(static_cast<std::int64_t>(in)), LumoSubclipKeys::kMarkFrameInKey);
    subclip->setObject(Value(static_cast<std::int64_t>(out)), LumoSubclipKeys::kMarkFrameOutKey);
    subclip->setDisplayIn(LumoTimecodeUtilities::timecodeDisplayForHours(begin.hours(), begin.minutes(),
                                                                         begin.seconds(), begin.frame()));
    subclip->setDisplayOut(
        LumoTimecodeUtilities::timecodeDisplayForHours(end.hours(), end.minutes(), end.seconds(), end.frame()));
    // Both marks are part of the subclip, hence the added one: in 100 and out 149 last 50 frames,
    // not 49.
    subclip->setDisplayDuration(LumoTimecodeUtilities::timecodeDisplayForDuration(
        out - in + 1, end.editRateNumerator(), end.editRateDenominator(), end.dropFrame()));
    if (reference.umid)
        subclip->setObject(Value(*reference.umid), LumoSubclipKeys::kMarkUMIDKey);
    // The subclip is enabled but not editable, as its marks come from the list and not from the
    // user.
    subclip->setIndexWithInt(index);
    subclip->setEnabledWithBool(true);
    subclip->setEditableWithBool(false);
    return subclip;
}

std::shared_ptr<LumoSubclip> LumoClipListBase::referenceAsInOutPoint(
    LumoOmbraClipListReference const& reference, int index, QuickTime::QTMovie& movie,
    std::optional<Dictionary> const& ownerMetadata, bool useOwnerTimes)
{
    // The plain form makes the subclip first, with displays computed from the timecodes. The movie
    // then replaces only what it can tell, so a failed lookup below leaves a usable text in place.
    std::shared_ptr<LumoSubclip> const subclip = referenceAsInOutPoint(reference, index, useOwnerTimes);
    auto const range = referenceRange(reference, useOwnerTimes);
    if (!subclip || !range)
        return subclip;
    // The movie's time of a frame: its own pictures' duration, so that a
    // movie of any time scale shows its timecodes; the timecode's rate
    // where the movie has no picture to tell.
    LumoOmbraClipListTimecode const& end = range->second;
    std::int64_t sampleDuration = LumoMovieUtilities::sampleDuration(movie);
    if (LumoMovieUtilities::frameCount(movie) == 0)
        sampleDuration = Pald::GetSampleDurationFromMovieFormat(
            Pald::GetMovieFormatFromEditRate(end.editRateNumerator(), end.editRateDenominator()));
    auto const shown = [&](std::int64_t frame) -> std::optional<std::string> {
        // Keeps the product within TimeValue, a signed 32-bit type in QuickTime. With a sample
        // duration of 1001 the last frame that fits is 2145338; the next would overflow, so it
        // keeps the text computed from its timecode. A duration of zero or less is refused before
        // it is used as a divisor.
        if (sampleDuration <= 0 || frame > std::numeric_limits<QuickTime::TimeValue>::max() / sampleDuration)
            return std::nullopt;
        std::string text = LumoTimecodeUtilities::timecodeDisplayString(
            movie.quickTimeMovie(), static_cast<QuickTime::TimeValue>(frame * sampleDuration));
        if (text == kUnknownTimecode)
            return std::nullopt;
        return text;
    };
    std::int64_t const in = subclip->frameInAsLongLong();
    std::int64_t const out = subclip->frameOutAsLongLong();
    if (std::optional<std::string> text = shown(in))
        subclip->setDisplayIn(std::move(*text));
    if (std::optional<std::string> text = shown(out))
        subclip->setDisplayOut(std::move(*text));
    if (ownerMetadata)
        subclip->setDisplayDuration(LumoTimecodeUtilities::timecodeDurationFromDuration(out - in + 1, *ownerMetadata));
    return subclip;
}

void LumoClipListBase::fixupSubclipTimecodes()
{
    // Properties are fetched only when there are references, and without either there is nothing
    // to correct.
    std::optional<std::vector<LumoOmbraClipListReference>> const references = clipReferences();
    std::shared_ptr<LumoClipProperties> const props = references ? properties() : nullptr;
    if (!props)
        return;
    std::optional<Dictionary> const owner = metadata();
    // Each reference is made into a temporary subclip with its movie, and its three display texts
    // are copied to the stored points with the same UMID and frames. Marks, index and enabled
    // state of those points stay untouched, which is why the temporary index can be 0.
    for (LumoOmbraClipListReference const& reference : *references) {
        std::shared_ptr<QuickTime::QTMovie> const movie =
            reference.umid ? movieForUMID(*reference.umid, true) : nullptr;
        std::shared_ptr<LumoSubclip> const record =
            movie ? referenceAsInOutPoint(reference, 0, *movie, owner, useOwnerTimesInSubclips()) : nullptr;
        if (!record)
            continue;
        for (std::shared_ptr<LumoSubclip> const& point : props->inOutPoints())
            if (referenceEqualsInOutPoint(reference, *point, useOwnerTimesInSubclips())) {
                point->setDisplayIn(record->displayIn());
                point->setDisplayOut(record->displayOut());
                point->setDisplayDuration(record->displayDuration());
            }
    }
}

std::string LumoClipListBase::displayNameForSubclip(LumoSubclip const& subclip) const
{
    std::string name = LumoMediaObject::displayNameForSubclip(subclip);
    // A whole-clip entry stands for the list itself and has no single source clip to name in
    // brackets.
    if (subclip.wholeClipAsBool())
        return name;
    std::optional<Value> const umid = subclip.clipUmid();
    if (std::shared_ptr<LumoMediaObject> const clip =
            umid && umid->is<std::string>() ? referenceUMIDAsClip(umid->as<std::string>()) : nullptr)
        name += " (" + clip->displayNameUsingShowTitleDefault() + ")";
    return name;
}

std::optional<Value> LumoClipListBase::valueForClipsKeyPath(std::string const& keyPath) const
{
    // The clips as the list resolves them now: a take spread over cards
    // keeps none and finds its parts at each call.
    std::vector<std::shared_ptr<LumoMediaObject>> const clips =
        const_cast<LumoClipListBase&>(*this).clipReferencesAsClips().value_or(std::vector<std::shared_ptr<LumoMediaObject>>{});
    // A value counts only if every clip has it and all are equal: "A" and "A" give "A", while "A"
    // and "B", or "A" and nothing, give nothing. A list without resolved clips also gives nothing.
    std::optional<Value> agreed;
    for (std::shared_ptr<LumoMediaObject> const& clip : clips) {
        std::optional<Value> const value = clip->displayMetadata().valueForKey(keyPath);
        if (!value || (agreed && !(*agreed == *value)))
            return std::nullopt;
        agreed = value;
    }
    return agreed;
}

void LumoClipListBase::populateFromOfflineCache(std::int64_t umidID, std::optional<std::string> const& umid)
{
    LumoMediaObject::populateFromOfflineCache(umidID, umid);
    // Called for its effect, not its result: it keeps the clips and starts observing them. The
    // base must have loaded the cached data before this.
    clipReferencesAsClips();
    updateClipListProxyStatusAndKeyframe();
}

bool LumoClipListBase::referenceEqualsInOutPoint(LumoOmbraClipListReference const& reference,
                                                 LumoSubclip const& point, bool useOwnerTimes)
{
    std::optional<Value> const umid = point.clipUmid();
    // UMIDs are compared without regard to case. A missing UMID on either side, or one that is not
    // a text, never matches.
    if (!reference.umid || !umid || !umid->is<std::string>() ||
        lowercasedUMID(umid->as<std::string>()) != lowercasedUMID(*reference.umid))
        return false;
    // The marks are compared with the same range that made them, so useOwnerTimes must be the
    // choice used when the point was created; with the other one the frames generally differ and
    // the point is not recognised.
    auto const range = referenceRange(reference, useOwnerTimes);
    return range && range->first.absoluteFrame() == point.frameInAsLongLong() &&
           range->second.absoluteFrame() == point.frameOutAsLongLong();
}

LumoClipProperties::Points LumoClipListBase::referencesAsSubclips(
    std::vector<LumoOmbraClipListReference> const& references) const
{
    LumoClipProperties::Points points;
    // Numbers run from 1 without gaps, counting only the subclips made: if the second of three
    // references gives none, the others get 1 and 2.
    int index = 1;
    for (LumoOmbraClipListReference const& reference : references)
        if (std::shared_ptr<LumoSubclip> point = referenceAsSubclip(reference, index)) {
            points.push_back(std::move(point));
            ++index;
        }
    return points;
}

// --- movies ----------------------------------------------------------------------------------

std::shared_ptr<QuickTime::QTMovie> LumoClipListBase::movieForUMID(std::string const& umid, bool cachedOnly)
{
    // Only the list's own source is searched here, unlike referenceUMIDAsClip, which may go on to
    // the library.
    std::shared_ptr<LumoMediaObject> const clip =
        source() != nullptr ? source()->containsFileWithUMID(lowercasedUMID(umid)) : nullptr;
    if (!clip)
        return nullptr;
    // This path never asks the clip for its proxy movie: it takes the cached proxy, or else the
    // placeholder.
    if (cachedOnly) {
        std::shared_ptr<LumoPersistentCache> const cache = LumoCache::sharedCache();
        if (std::shared_ptr<QuickTime::QTMovie> cached = cache ? cache->proxyForUMID(lowercasedUMID(umid)) : nullptr)
            return cached;
        return clip->placeholderMovie();
    }
    // A clip that has a reference movie builder supplies its placeholder instead of its proxy
    // movie.
    return clip->proxyReferenceMovieBuilder() ? clip->placeholderMovie() : clip->proxyMovie();
}

std::shared_ptr<QuickTime::QTMovie> LumoClipListBase::proxyMovie() const
{
    auto& self = const_cast<LumoClipListBase&>(*this);
    // Asked again by an observer of the movie this call is setting: the
    // movie set is the answer, even one of no length, which would be cut
    // again below.
    thread_local LumoClipListBase const* cutting = nullptr;
    // The mark is kept per thread, so it stops only calls nested inside this thread's own cutting;
    // a request from another thread takes the normal path.
    if (cutting == this)
        return proxyMovieDontCreate();
    std::optional<std::string> const umid = umidString();
    bool dirty;
    {
        std::lock_guard lock(monitor_);
        dirty = previewMovieIsDirty_;
    }
    if (!dirty) {
        // A list has no placeholder of its own: only a loaded or cached proxy.
        std::shared_ptr<QuickTime::QTMovie> kept = proxyMovieDontCreate();
        if (!kept && umid && !umid->empty())
            if (std::shared_ptr<LumoPersistentCache> const cache = LumoCache::sharedCache())
                kept = cache->proxyForUMID(*umid);
        // A movie of no length is not accepted as a kept proxy, and the list is cut anew.
        if (kept && kept->duration().timeValue != 0) {
            if (kept != proxyMovieDontCreate())
                self.setProxyMovie(kept);
            return kept;
        }
    }
    std::optional<std::vector<LumoOmbraClipListReference>> const references = self.clipReferences();
    if (!umid || umid->empty() || !references || references->empty())
        return nullptr;
    struct Cutting {
        LumoClipListBase const* before;
        explicit Cutting(LumoClipListBase const* list) : before(cutting) { cutting = list; }
        // Restores the earlier mark on each way out, early returns and exceptions included; a mark
        // left behind would make later calls on this thread skip the cutting.
        ~Cutting() { cutting = before; }
        Cutting(Cutting const&) = delete;
        Cutting& operator=(Cutting const&) = delete;
    } const mark(this);
    std::shared_ptr<QuickTime::QTMovie> movie;
    try {
        movie = LumoOmbraClipListProxyBuilder::movieWithClipList(*references, &self);
    } catch (...) {
        // The dirty flag is cleared only after a movie has been built, so a failed cut leaves it
        // as it was and a later request tries again.
        return nullptr;
    }
    if (!movie)
        return nullptr;
    self.addMovieTimecodeTrack(*movie);
    QuickTime::SetMovieActive(movie->quickTimeMovie(), false);
    // Clean before it is told: an observer of the proxy (the preview loads
    // it) asks for it again at once, and is given this one.
    {
        std::lock_guard lock(monitor_);
        previewMovieIsDirty_ = false;
        loadedProxyMoviePortionsDirty_ = true;
    }
    self.setProxyMovie(movie);
    // Comes after the new movie is set: the subclip texts are brought in line with the clips'
    // movies, then the status and key frame notice follow.
    self.fixupSubclipTimecodes();
    self.updateClipListProxyStatusAndKeyframe();
    return movie;
}

// --- what changes with the referenced clips ---------------------------------------------

Foundation::Array LumoClipListBase::loadedProxyMoviePortions() const
{
    {
        // The kept portions hold until a referenced clip's proxy changes or a new movie is cut;
        // both set the dirty flag.
        std::lock_guard lock(monitor_);
        if (loadedProxyMoviePortions_ && !loadedProxyMoviePortionsDirty_)
            return *loadedProxyMoviePortions_;
    }
    auto* const self = const_cast<LumoClipListBase*>(this);
    Foundation::Array portions;
    for (LumoOmbraClipListReference const& reference : self->clipReferences().value_or(
             std::vector<LumoOmbraClipListReference>{})) {
        if (reference.isForwardReference() || !reference.begin || !reference.clipBegin)
            continue;
        std::shared_ptr<LumoMediaObject> const clip = clipReferenceAsClip(reference);
        if (!clip)
            continue;
        std::int64_t to = static_cast<std::int64_t>(reference.clipEnd->absoluteFrame());
        Foundation::Array const loaded = clip->loadedProxyMoviePortions();
        if (!loaded.empty() && loaded.front().is<Dictionary>())
            to = std::min(to, Foundation::valueForKey(loaded.front().as<Dictionary>(), "length").integerValue());
        std::int64_t const from = static_cast<std::int64_t>(reference.clipBegin->absoluteFrame());
        if (to - from > 0)
            portions.push_back(Value(Dictionary{
                {"start", Value(static_cast<std::int64_t>(reference.begin->absoluteFrame()))},
                {"length", Value(to - from + 1)}}));
    }
    std::lock_guard lock(monitor_);
    loadedProxyMoviePortions_ = portions;
    loadedProxyMoviePortionsDirty_ = false;
    return portions;
}

QImage LumoClipListBase::proxyThumbnail()
{
    QImage const own = LumoMediaObject::proxyThumbnail();
    if (!own.isNull())
        return own;
    try {
        std::shared_ptr<PaldMXFNRTMetadata> const nrt = nrtMetadata();
        std::optional<std::string> const umid = umidString();
        std::optional<std::vector<LumoOmbraClipListReference>> const references = clipReferences();
        std::shared_ptr<LumoPersistentCache> const cache = LumoCache::sharedCache();
        if (!cache || !umid || umid->empty() || !references || references->empty() || !references->front().umid)
            return QImage();
        // A key frame chosen for the list rules out borrowing the first clip's picture, which
        // would show a different frame.
        if (nrt && nrt->keyFrame().has_value())
            return QImage();
        QImage const first = cache->thumbnailForUMID(lowercasedUMID(*references->front().umid));
        if (first.isNull())
            return QImage();
        // The borrowed picture is stored under the list's own UMID, and the stored image is also
        // set on the list.
        QImage const stored = cache->storeThumbnail(first, *umid);
        setProxyThumbnail(stored);
        return stored;
    } catch (...) {
        return QImage();
    }
}

void LumoClipListBase::mergeMetadataPackage(LumoMetadataPackage package)
{
    // Off the main thread the base sends the call there, where it comes
    // back here.
    if (!Foundation::RunLoop::isMainThread()) {
        LumoMediaObject::mergeMetadataPackage(std::move(package));
        return;
    }
    // The references are put into the package before the base merges it. If the file gives none,
    // those already in the package are left alone.
    LumoOmbraClipListReader const* const reader = clipReferencesReader();
    std::optional<std::vector<LumoOmbraClipListReference>> const references =
        reader ? reader->references() : std::nullopt;
    if (references && !references->empty())
        package.clipListReferences = LumoOmbraClipListReader::referencesForm(*references);
    LumoMediaObject::mergeMetadataPackage(std::move(package));

    if (std::shared_ptr<LumoClipProperties> const props = properties()) {
        LumoClipProperties::Points const& points = props->inOutPoints();
        // A list that has only the whole-clip entry gets one subclip for each usable reference.
        // Where there are already other points they are kept, so a merge does not overwrite them.
        if (points.size() == 1 && points.front()->wholeClipAsBool() && references)
            props->setInOutPoints(referencesAsSubclips(*references));
        // Reading the points brings the whole-clip entry back.
        for (std::shared_ptr<LumoSubclip> const& point : props->inOutPoints())
            if (point->wholeClipAsBool())
                point->setEnabledWithBool(enableWholeClipInMergeMetadata());
    }
    clipReferencesAsClips();
    updateClipListProxyStatusAndKeyframe();
}

void LumoClipListBase::updateClipListProxyStatusAndKeyframe()
{
    // Nothing changes until every referenced clip has its proxy. The status is set only if it
    // differs, whereas the poster notice goes out at each call for a list with a key frame.
    if (!referencedClipsHaveProxies())
        return;
    if (proxyConversionStatus() != 2)
        setProxyConversionStatus(2);
    std::shared_ptr<PaldMXFNRTMetadata> const nrt = nrtMetadata();
    if (nrt && nrt->keyFrame().has_value())
        Foundation::NotificationCenter::defaultCenter().post(kLumoClipPropertiesPosterIndexUpdated, this);
}
