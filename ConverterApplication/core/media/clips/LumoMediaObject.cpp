#include "ConverterApplication/core/media/clips/LumoMediaObject.h"

#include "ConverterApplication/core/store/cache/LumoPersistentCache.h"
#include "ConverterApplication/core/store/catalogue/LumoCatalogueArchives.h"
#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/store/catalogue/LumoDatabaseColumns.h"
#include "ConverterApplication/core/media/clips/LumoEssenceMark.h"
#include "ConverterApplication/core/media/clips/LumoLibrary.h"
#include "ConverterApplication/core/media/movies/LumoMovieImporter.h"
#include "ConverterApplication/core/media/movies/LumoReferenceMovieBuilder.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/support/LumoRecordAccessors.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"
#include "ConverterApplication/core/media/tasks/LumoWorkItem.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "ConverterLibrary/LumoMovieUtilities.h"
#include "ConverterLibrary/LumoTimecode.h"
#include "ConverterLibrary/LumoTimecodeTrackBuilder.h"
#include "ConverterLibrary/MovieFormats.h"
#include "DataHandlers/Frame/LumoQuickTimeComponent.h"
#include "Foundation/Bundle.h"
#include "Foundation/PathStrings.h"
#include "Foundation/RunLoop.h"
#include "ObjectAPI/PaldMXFNRTMetadata.h"
#include "ObjectAPI/PaldMXFUserMetadata.h"

#include <QImage>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Foundation::Dictionary;
using Foundation::Value;

namespace {

std::atomic<std::uint32_t> lastTransientFileID{0};

std::string lowercase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string colonsAsSlashes(std::string text)
{
    std::replace(text.begin(), text.end(), ':', '/');
    return text;
}

std::optional<std::string> textOf(std::optional<Value> const& value)
{
    if (!value || !value->is<std::string>())
        return std::nullopt;
    return value->as<std::string>();
}

bool isShownName(std::optional<std::string> const& text)
{
    return text && !text->empty() && *text != "---";
}

std::shared_ptr<LumoPersistentCache> cache()
{
    return LumoCache::sharedCache();
}

// Holds the source's lock for a scope; a clip without a source has none.
struct SourceLock {
    SourceLock(LumoMediaObject const& clip, bool writing) : source(clip.source())
    {
        if (source == nullptr)
            return;
        if (writing)
            source->acquireWriteLock();
        else
            source->acquireReadLock();
    }
    ~SourceLock()
    {
        if (source != nullptr)
            source->releaseReadWriteLock();
    }
    SourceLock(SourceLock const&) = delete;
    SourceLock& operator=(SourceLock const&) = delete;
    MXFFileSource* source;
};

// The class-wide state of the display load: touched on the main thread only.
struct DisplayLoad {
    std::vector<std::shared_ptr<LumoMediaObject>> pending;
    std::optional<Foundation::RunLoop::TimerId> timer;
};

DisplayLoad& displayLoad()
{
    static DisplayLoad load;
    return load;
}

// Replaces the document at `path` whole: the new bytes go to a file beside
// it in the same folder, reach the disk, take the old file's mode and are
// renamed over it. Answers 0, or the errno of the step that failed (the
// old file then stays as it was).
int replaceDocument(std::string const& path, std::string const& bytes)
{
    struct stat old {};
    if (::stat(path.c_str(), &old) != 0)
        return errno;
    // One name for the part, so that a save cut short is written over by
    // the next and leaves nothing behind once one succeeds.
    std::string const beside =
        PathStrings::deletingLastPathComponent(path) + "/." + PathStrings::lastPathComponent(path) + ".saving";
    int const file = ::open(beside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (file < 0)
        return errno;
    int failure = 0;
    for (std::size_t done = 0; failure == 0 && done < bytes.size();) {
        ssize_t const count = ::write(file, bytes.data() + done, bytes.size() - done);
        if (count > 0)
            done += static_cast<std::size_t>(count);
        else if (count < 0 && errno != EINTR)
            failure = errno;
        else if (count == 0)
            failure = EIO;
    }
    if (failure == 0 && ::fchmod(file, old.st_mode & 07777) != 0)
        failure = errno;
    if (failure == 0 && ::fsync(file) != 0)
        failure = errno;
    if (::close(file) != 0 && failure == 0)
        failure = errno;
    if (failure == 0 && std::rename(beside.c_str(), path.c_str()) != 0)
        failure = errno;
    if (failure != 0) {
        ::unlink(beside.c_str());
        return failure;
    }
    // The rename reaches the disk with its folder.
    int const folder = ::open(PathStrings::deletingLastPathComponent(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return 0;
}

// 0 when the document may be replaced: the file may be written, and so may
// the folder its replacement is made in; else the errno that says why not.
int documentWritability(std::string const& path)
{
    if (::access(path.c_str(), W_OK) != 0)
        return errno;
    if (::access(PathStrings::deletingLastPathComponent(path).c_str(), W_OK | X_OK) != 0)
        return errno;
    return 0;
}


// The full-resolution movie's cache file goes when the source goes offline,
// the transient data is purged and the edits are saved.
void mediaObjectDropCachedFullResMovie(LumoMediaObject const& clip)
{
    if (std::optional<std::string> const umid = clip.umidString(); umid && !umid->empty())
        LumoFullResMovieCache::setMovie(nullptr, *umid);
}

} // namespace

// --- creation ------------------------------------------------------------------------

LumoMediaObject::LumoMediaObject(std::optional<std::string> path)
    : path_(std::move(path)), displayCache_(std::make_unique<LumoClipDisplayCache>()),
      transientFileID_(lastTransientFileID.fetch_add(1) + 1)
{
    std::weak_ptr<int> const alive = lifetime_;
    showTitleObservation_ = LumoDefaults::sharedDefaults().addObserver(
        "ImageOptionsShowTitle", [this, alive](Foundation::UserDefaults::Change const&) {
            if (!alive.expired())
                bindingChangedForKey("displayNameUsingShowTitleDefault");
        });
}

LumoMediaObject::~LumoMediaObject() = default;

std::string LumoMediaObject::description() const
{
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<void const*>(this));
    return "LumoMediaObject:" + std::string(address) + " [" + std::to_string(transientFileID_) + "] " +
           path_.value_or("(null)");
}

int LumoMediaObject::type() const
{
    throw Foundation::Exception("Unimplemented Media Type", "-[LumoMediaObject type] should not be called");
}

std::string LumoMediaObject::standardExtension() const
{
    throw Foundation::Exception("Unimplemented Standard Extension",
                                "-[LumoMediaObject standardExtension] should not be called");
}

std::optional<std::string> LumoMediaObject::displayType() const
{
    throw Foundation::Exception("Unimplemented Display Type", "-[LumoMediaObject displayType] should not be called");
}

std::span<Foundation::Observable::KeyDependency const> LumoMediaObject::keyDependencies() const
{
    static KeyDependency const dependencies[] = {
        {"statusPackage", "proxyConversionStatus"},
        {"statusPackage", "fullResConversionStatus"},
        {"statusPackage", "conversionProgress"},
        {"hasCompleteMetadata", "metadata"},
        {"hasCompleteMetadata", "nrtMetadata"},
        {"hasCompleteMetadata", "displayMetadata"},
        {"clipProperties.soundChannelBalance", "proxyMovie"},
        {"clipProperties.soundChannelEnabled0", "proxyMovie"},
        {"clipProperties.soundChannelEnabled1", "proxyMovie"},
        {"clipProperties.soundChannelEnabled2", "proxyMovie"},
        {"clipProperties.soundChannelEnabled3", "proxyMovie"},
        {"soundChannelVisible0", "proxyMovie"},
        {"soundChannelVisible1", "proxyMovie"},
        {"soundChannelVisible2", "proxyMovie"},
        {"soundChannelVisible3", "proxyMovie"},
        {"displayEssenceMarksWithParentClip", "displayEssenceMarks"},
    };
    return dependencies;
}

LumoObject LumoMediaObject::selfReference() const
{
    auto* self = const_cast<LumoMediaObject*>(this);
    return LumoObject(std::shared_ptr<void>(), static_cast<LumoMediaObjectProtocol*>(self));
}

// --- identity --------------------------------------------------------------------------

std::optional<std::string> LumoMediaObject::umidString() const
{
    if (umidString_)
        return lowercase(*umidString_);
    std::lock_guard lock(monitor_);
    readPendingPackage();
    if (!metadataPackage_.mxfMetadata)
        return std::nullopt;
    std::optional<std::string> const umid = PaldMXFUserMetadataAccessors::umidString(*metadataPackage_.mxfMetadata);
    return umid ? std::optional<std::string>(lowercase(*umid)) : std::nullopt;
}

bool LumoMediaObject::setUmidString(std::optional<std::string> const& umid)
{
    umidString_ = umid ? std::optional<std::string>(lowercase(*umid)) : std::nullopt;
    return true;
}

// --- source and paths ---------------------------------------------------------------------

void LumoMediaObject::acquireReadLock()
{
    if (source_ != nullptr)
        source_->acquireReadLock();
}

void LumoMediaObject::acquireWriteLock()
{
    if (source_ != nullptr)
        source_->acquireWriteLock();
}

void LumoMediaObject::releaseReadWriteLock()
{
    if (source_ != nullptr)
        source_->releaseReadWriteLock();
}

std::optional<std::string> LumoMediaObject::path() const
{
    SourceLock const lock(*this, false);
    if (source_ != nullptr) {
        source_->validatePath();
        if (path_)
            source_->validatePathForClip(*const_cast<LumoMediaObject*>(this));
    }
    return path_;
}

void LumoMediaObject::setPath(std::optional<std::string> const& path)
{
    SourceLock const lock(*this, true);
    setPathNoLock(path);
}

namespace {

std::atomic<std::uint64_t> pathChanges{0};

} // namespace

std::uint64_t LumoMediaObject::pathChangeCount()
{
    return pathChanges.load();
}

void LumoMediaObject::setPathNoLock(std::optional<std::string> const& path)
{
    if (path == path_)
        return;
    path_ = path;
    pathChanges.fetch_add(1);
    refreshFileProperties();
    if (path_)
        displayMetadata().setValue(Value(PathStrings::lastPathComponent(*path_)), "clipFilename");
    std::optional<std::string> const root = source_ != nullptr ? source_->rootPath() : std::nullopt;
    if (root && path_) {
        setRelativePath(path_->size() >= root->size() ? path_->substr(root->size()) : std::string());
        if (persistentMediaID_ != 0)
            LumoDatabase::sharedDatabase().setMediaInfoPath(relativePath_, persistentMediaID_);
    }
}

std::optional<std::string> LumoMediaObject::pathNoValidate() const
{
    return path_;
}

std::optional<std::string> LumoMediaObject::relativePath() const
{
    return relativePath_;
}

void LumoMediaObject::setRelativePath(std::optional<std::string> path)
{
    relativePath_ = std::move(path);
}

std::optional<std::string> LumoMediaObject::physicalPath() const
{
    return source_ != nullptr ? source_->physicalPathForClip(*this) : std::nullopt;
}

std::optional<std::string> LumoMediaObject::displayPath() const
{
    return source_ != nullptr ? source_->displayPathForClip(*this) : std::nullopt;
}

std::shared_ptr<QuickTime::QTDataReference> LumoMediaObject::dataReference() const
{
    return source_ != nullptr ? source_->dataReferenceForClip(*this) : nullptr;
}

std::optional<std::string> LumoMediaObject::physicalXmlPath() const
{
    return source_ != nullptr ? source_->xmlPathFromClipPath(path_) : std::nullopt;
}

bool LumoMediaObject::mediaObjectFileExists() const
{
    std::optional<std::string> const physical = physicalPath();
    return physical && LumoExtensions::fileExists(*physical);
}

// --- the metadata package ---------------------------------------------------------------

void LumoMediaObject::loadMetadataFromPersistentStore()
{
    if (displayMetadataLoadedFromPersistentStore_ || umidID_ == 0)
        return;
    if (std::optional<LumoDatabaseRow> record = LumoDatabase::sharedDatabase().mediaMetadataForUMIDID(umidID_)) {
        displayMetadataLoadedFromPersistentStore_ = true;
        setMetadataPackageFromArchiveForm(std::move(*record));
    }
}

void LumoMediaObject::readPendingPackage() const
{
    if (!packageArchive_)
        return;
    std::shared_ptr<Foundation::Data const> const archive = std::move(packageArchive_);
    packageArchive_.reset();
    metadataPackage_ = LumoCatalogueArchives::unarchiveClipPackage(*archive);
}

LumoMetadataPackage LumoMediaObject::metadataPackage()
{
    std::lock_guard lock(monitor_);
    loadMetadataFromPersistentStore();
    readPendingPackage();
    return metadataPackage_;
}

void LumoMediaObject::setMetadataPackage(LumoMetadataPackage package)
{
    std::lock_guard lock(monitor_);
    metadataPackage_ = std::move(package);
    packageArchive_.reset();
}

std::optional<Dictionary> LumoMediaObject::metadata() const
{
    std::lock_guard lock(monitor_);
    readPendingPackage();
    return metadataPackage_.mxfMetadata;
}

std::shared_ptr<PaldMXFNRTMetadata> LumoMediaObject::nrtMetadata() const
{
    std::lock_guard lock(monitor_);
    readPendingPackage();
    return metadataPackage_.nrtMetadata;
}

LumoMetadataPackage LumoMediaObject::fetchClipMetadata()
{
    // A source that reads its clips another way (a volume's virtual files,
    // a disc's metadata documents) answers first.
    if (source_ != nullptr)
        if (std::optional<LumoMetadataPackage> package = source_->fetchMetadataForClip(*this))
            return std::move(*package);
    return MXFFileMetadata::fetchMetadataForPath(path_.value_or(std::string()));
}

Value LumoMediaObject::metadataPackageArchiveForm()
{
    Dictionary form{{"Properties", LumoCatalogueArchives::packageForm(metadataPackage())}};
    form["DisplayProperties"] = Value(displayMetadata().displayMetadata());
    return Value(std::move(form));
}

void LumoMediaObject::setMetadataPackageFromArchiveForm(Dictionary record)
{
    auto const archive = record.find("METADATAARCHIVE");
    if (archive == record.end() || !archive->second.is<Foundation::Data>())
        return;
    auto kept = std::make_shared<Foundation::Data const>(std::move(archive->second.as<Foundation::Data>()));
    // The display properties of a clip that shows none yet are read from the
    // archive as they are wanted (a listing wants a few), the package when
    // it is first asked for: one archive kept for both.
    LumoClipDisplayMetadata& shown = displayMetadata();
    bool const byKey = shown.displayMetadata().empty() && LumoCatalogueArchives::clipDisplayPropertiesReadByKey(*kept);
    std::optional<Dictionary> display;
    if (!byKey && !(display = LumoCatalogueArchives::unarchiveClipDisplayProperties(*kept)))
        return;
    {
        std::lock_guard lock(monitor_);
        metadataPackage_ = LumoMetadataPackage{};
        packageArchive_ = kept;
    }
    // The searchable columns: the record without its id and archive.
    record.erase(archive);
    record.erase("ID");
    if (!byKey) {
        setDisplayPropertiesFromDictionary(std::move(*display), std::move(record), true);
        return;
    }
    willChangeValueForKey("displayProperties");
    shown.setDisplayMetadataFromArchive(std::move(kept), std::move(record));
    didChangeValueForKey("displayProperties");
    displayCache_->setProgressThumbnail(LumoCellImages());
    proxyCacheToAsk_ = true;
}

Dictionary LumoMediaObject::catalogueEdits(LumoMetadataPackage const& package) const
{
    std::optional<std::string> umid = umidString();
    if ((!umid || umid->empty()) && package.mxfMetadata)
        umid = PaldMXFUserMetadataAccessors::umidString(*package.mxfMetadata);
    if (!umid || umid->empty() || !LumoDatabase::databaseLocation())
        return {};
    try {
        LumoDatabase& database = LumoDatabase::sharedDatabase();
        std::optional<std::int64_t> const umidID = database.knownUMIDIDForUMID(*umid);
        std::optional<LumoDatabaseRow> const row = umidID ? database.mediaMetadataForUMIDID(*umidID) : std::nullopt;
        if (!row || !LumoClipMetadataAccessors::clipChanged(*row))
            return {};
        Dictionary edits;
        for (auto const& [column, value] : *row)
            if (column == "CHANGED" || (column != "FILENAME" && LumoDatabaseColumns::contains(
                                                                    LumoDatabaseColumns::clipMetadataSearchable, column)))
                edits[column] = value;
        return edits;
    } catch (std::exception const& failure) {
        Foundation::log("The catalogue's edits of %s could not be read: %s", umid->c_str(), failure.what());
        return {};
    }
}

void LumoMediaObject::mergeMetadataPackage(LumoMetadataPackage package)
{
    if (!Foundation::RunLoop::isMainThread()) {
        std::shared_ptr<LumoMediaObject> const self = shared_from_this();
        Foundation::performOnMain([self, package = std::move(package)]() mutable {
            self->mergeMetadataPackage(std::move(package));
        }, false);
        return;
    }
    {
        std::lock_guard lock(monitor_);
        LumoClipDisplayMetadata& shown = displayMetadata();
        // What the medium gave is newer than the catalogue's copy: a lazy
        // read after the merge must not put the older package back.
        displayMetadataLoadedFromPersistentStore_ = true;
        setMetadataPackage(package);
        Dictionary display = shown.displayMetadata();
        Dictionary searchable = shown.searchable();
        // A clip not yet read from the catalogue: the user's edits it holds
        // for this material (set by another command, or under another
        // source) stand over what the medium says until the user changes
        // them, and the first commit writes them back as they were.
        if (!searchable.contains("CHANGED"))
            for (auto& [column, value] : catalogueEdits(package))
                searchable.try_emplace(column, std::move(value));
        for (auto& [key, value] : MXFFileMetadata::displayPropertiesUsingMetadata(package))
            display[key] = std::move(value);
        fixupDisplayProperties(display);
        setDisplayPropertiesFromDictionary(std::move(display), std::move(searchable), true);
        if (source_ != nullptr)
            source_->addUmidToClipIndex(*this);
        metadataNeedsFirstCommit_ = true;
        ++mergeCount_;
    }
    clipMetadataWasChangedForKeyPath("");
    for (char const* key : {"displayMetadata", "clipProperties", "soundChannelVisible0", "soundChannelVisible1",
                            "soundChannelVisible2", "soundChannelVisible3", "displayMetadataEditable"})
        bindingChangedForKey(key);
    properties()->syncProperties();
    displayCache_->invalidateEssenceMarks();
    LumoClipDisplayCache::RawMarks const marks = rawEssenceMarks();
    std::optional<std::string> const umid = umidString();
    if (marks && !marks->empty() && umid && !umid->empty()) {
        std::vector<Dictionary> rows;
        for (std::shared_ptr<PaldEssenceMark> const& mark : *marks)
            rows.push_back(PaldEssenceMarkDatabaseAdaptor::databaseForm(*mark));
        LumoDatabase::sharedDatabase().setMarkers(rows, *umid, true);
        bindingChangedForKey("displayEssenceMarks");
        bindingChangedForKey("displayEssenceMarksWithParentClip");
    }
}

int LumoMediaObject::formatFromMetadata() const
{
    std::optional<Dictionary> const md = metadata();
    std::int64_t const numerator = md ? PaldMXFUserMetadataAccessors::editRateNumerator(*md).integerValue() : 0;
    std::int64_t const denominator = md ? PaldMXFUserMetadataAccessors::editRateDenominator(*md).integerValue() : 0;
    int const format = Pald::GetMovieFormatFromEditRate(int(numerator), int(denominator));
    if (format == 0)
        Foundation::log("Unknown clip format (%d, %d)", int(numerator), int(denominator));
    return format;
}

std::int64_t LumoMediaObject::timescaleFromMetadata() const
{
    return Pald::GetTimescaleFromMovieFormat(formatFromMetadata());
}

std::int64_t LumoMediaObject::sampleDurationFromMetadata() const
{
    return Pald::GetSampleDurationFromMovieFormat(formatFromMetadata());
}

std::int64_t LumoMediaObject::durationFromMetadata() const
{
    std::optional<Dictionary> const md = metadata();
    std::int64_t const frames = md ? PaldMXFUserMetadataAccessors::duration(*md).integerValue() : 0;
    std::int64_t const sample = sampleDurationFromMetadata();
    // No count from a medium is trusted to fit: a duration whose ticks
    // overflow is no duration.
    std::int64_t ticks = 0;
    if (__builtin_mul_overflow(frames, sample, &ticks)) {
        Foundation::log("The clip's duration of %lld frames is out of range", (long long)frames);
        return 0;
    }
    return ticks;
}

std::shared_ptr<PaldMXFNRTMetadata> LumoMediaObject::nrtMetadataWithEdits()
{
    std::shared_ptr<PaldMXFNRTMetadata> const nrt = metadataPackage().nrtMetadata;
    return nrt ? displayMetadata().applyChangesToNRT(*nrt) : nullptr;
}

int LumoMediaObject::channelCount() const
{
    std::optional<Dictionary> const md = metadata();
    return md ? int(PaldMXFUserMetadataAccessors::channelCount(*md).integerValue()) : 0;
}

// --- display -------------------------------------------------------------------------------

LumoClipDisplayMetadata& LumoMediaObject::displayMetadata()
{
    std::lock_guard lock(monitor_);
    if (!displayMetadata_) {
        displayMetadata_ = std::make_unique<LumoClipDisplayMetadata>();
        displayMetadata_->setClip(this);
        loadMetadataFromPersistentStore();
    }
    return *displayMetadata_;
}

void LumoMediaObject::setDisplayPropertiesFromDictionary(Dictionary display, std::optional<Dictionary> searchable,
                                                         bool merge)
{
    LumoClipDisplayMetadata& shown = displayMetadata();
    willChangeValueForKey("displayProperties");
    shown.setDisplayMetadata(std::move(display), std::move(searchable), this, merge);
    didChangeValueForKey("displayProperties");
    displayCache_->setProgressThumbnail(LumoCellImages());
    proxyCacheToAsk_ = true;
}

void LumoMediaObject::resetDisplayProperties()
{
    std::optional<Value> const order = displayMetadata().valueForKey("clipDisplayOrder");
    setDisplayPropertiesFromDictionary({}, std::nullopt, false);
    refreshFileProperties();
    if (order)
        displayMetadata().setValue(order, "clipDisplayOrder");
    resetMetadataPackage();
    resetDisplayEssenceMarks();
}

std::string LumoMediaObject::displayName()
{
    std::optional<std::string> const title = textOf(displayMetadata().valueForKey("clipTitle"));
    return isShownName(title) ? *title : displayFilename();
}

std::string LumoMediaObject::displayFilename()
{
    std::optional<std::string> const name = textOf(displayMetadata().valueForKey("clipFilename"));
    if (isShownName(name))
        return colonsAsSlashes(*name);
    if (path_ && !PathStrings::lastPathComponent(*path_).empty())
        return colonsAsSlashes(PathStrings::lastPathComponent(*path_));
    return "---";
}

std::string LumoMediaObject::displayNameUsingShowTitleDefault() const
{
    auto* self = const_cast<LumoMediaObject*>(this);
    return LumoDefaults::sharedDefaults().imageOptionsShowTitle() ? self->displayName() : self->displayFilename();
}

std::optional<std::string> LumoMediaObject::displayDuration() const
{
    return textOf(const_cast<LumoMediaObject*>(this)->displayMetadata().valueForKey("clipDuration"));
}

std::optional<std::string> LumoMediaObject::displayStartTimecode() const
{
    return textOf(const_cast<LumoMediaObject*>(this)->displayMetadata().valueForKey("clipStartTimecode"));
}

std::optional<std::string> LumoMediaObject::displayEndTimecode() const
{
    return textOf(const_cast<LumoMediaObject*>(this)->displayMetadata().valueForKey("clipEndTimecode"));
}

std::optional<Value> LumoMediaObject::valueForClipsKeyPath(std::string const&) const
{
    return std::nullopt;
}

void LumoMediaObject::clipMetadataWasChangedForKeyPath(std::string const& keyPath)
{
    if (source_ != nullptr)
        source_->clipMetadataWasChanged(*this, keyPath);
    invalidateCachedImages();
}

void LumoMediaObject::revertDisplayMetadata()
{
    LumoClipDisplayMetadata& shown = displayMetadata();
    std::optional<Value> const keyFrame = shown.valueForKey("clipKeyFrame");
    shown.revertDisplayMetadata();
    if (shown.valueForKey("clipKeyFrame") != keyFrame)
        Foundation::NotificationCenter::defaultCenter().post(kLumoClipPropertiesPosterIndexUpdated, this);
}

// --- file properties -----------------------------------------------------------------------

std::optional<Dictionary> LumoMediaObject::fileProperties()
{
    if (source_ == nullptr)
        return std::nullopt;
    try {
        return source_->fetchFilePropertiesForClip(*this);
    } catch (std::exception const&) {
        return std::nullopt;
    }
}

void LumoMediaObject::fetchFileProperties()
{
    if (!path_)
        return;
    LumoClipDisplayMetadata& shown = displayMetadata();
    shown.setObjectIfChanged(Value(PathStrings::lastPathComponent(*path_)), "MXFClipDisplayFilename");
    if (source_ == nullptr || !source_->clipExistsOnDisc(*this) || !source_->isAvailable())
        return;
    if (std::optional<Dictionary> const properties = fileProperties())
        for (auto const& [key, value] : *properties)
            shown.setObjectIfChanged(value, key);
}

void LumoMediaObject::refreshFileProperties()
{
    {
        std::lock_guard lock(monitor_);
        fetchFileProperties();
    }
    displayCache_->invalidateCachedImages();
    displayCache_->invalidateEssenceMarks();
}

// --- clip properties and subclips -------------------------------------------------------------

std::shared_ptr<LumoClipProperties> LumoMediaObject::properties()
{
    std::lock_guard lock(monitor_);
    if (!clipProperties_) {
        clipProperties_ = createClipProperties();
        clipProperties_->restoreClipPropertiesFromDatabase();
    }
    return clipProperties_;
}

std::shared_ptr<LumoSubclipOwner> LumoMediaObject::clipProperties() const
{
    return const_cast<LumoMediaObject*>(this)->properties();
}

std::shared_ptr<LumoClipProperties> LumoMediaObject::createClipProperties()
{
    return std::make_shared<LumoClipProperties>(this, true);
}

void LumoMediaObject::clipPropertiesWereChanged()
{
    if (source_ != nullptr)
        source_->clipPropertiesWereChanged(*this);
    invalidateCachedImages();
}

void LumoMediaObject::subclipEnabledStateChanged()
{
    properties()->subclipEnabledStateChanged();
}

LumoObject LumoMediaObject::clipForProxyUMID(std::string const& umid) const
{
    return source_ != nullptr ? LumoObject(source_->containsFileWithProxyUMID(umid)) : nullptr;
}

LumoObject LumoMediaObject::clipForUMID(std::string const& umid) const
{
    return source_ != nullptr ? LumoObject(source_->containsFileWithUMID(umid)) : nullptr;
}

std::shared_ptr<LumoSubclip> LumoMediaObject::wholeClipSelection() const
{
    std::optional<Dictionary> const md = metadata();
    if (!md || PaldMXFUserMetadataAccessors::duration(*md).isNull())
        return nullptr;
    std::int64_t const duration = PaldMXFUserMetadataAccessors::duration(*md).integerValue();
    std::shared_ptr<LumoSubclip> whole = LumoTimecodeUtilities::wholeClipSubclipForClip(*this);
    if (!whole)
        return nullptr;
    whole->setObject(Value(0), LumoSubclipKeys::kMarkFrameInKey);
    whole->setObject(Value(duration > 0 ? duration - 1 : 0), LumoSubclipKeys::kMarkFrameOutKey);
    whole->setClip(selfReference());
    whole->setEnabledWithBool(true);
    whole->setEditableWithBool(false);
    whole->setOwner(selfReference());
    return whole;
}

std::uint64_t LumoMediaObject::subclipDisplayOrder(LumoSubclip const& subclip) const
{
    if (subclip.wholeClipAsBool())
        return 0;
    std::shared_ptr<LumoClipProperties> const props = const_cast<LumoMediaObject*>(this)->properties();
    LumoClipProperties::Points const& points = props->inOutPoints();
    if (!subclip.editableAsBool())
        return points.size();
    for (std::size_t i = 0; i < points.size(); ++i)
        if (points[i].get() == &subclip)
            return i + 1;
    return 0;
}

std::string LumoMediaObject::displayNameForSubclip(LumoSubclip const& subclip) const
{
    if (subclip.wholeClipAsBool())
        return displayNameUsingShowTitleDefault();
    std::string const format = Foundation::Bundle::main().localizedString("<not localized - Subclip %d>");
    std::string text = format;
    if (std::size_t const at = text.find("%d"); at != std::string::npos)
        text.replace(at, 2, std::to_string(subclip.indexAsInt()));
    return text;
}

// --- essence marks ---------------------------------------------------------------------------

LumoClipDisplayCache::RawMarks LumoMediaObject::rawEssenceMarks()
{
    if (LumoClipDisplayCache::RawMarks const cached = displayCache_->rawEssenceMarks())
        return cached;
    std::lock_guard lock(monitor_);
    auto marks = std::make_shared<PaldEssenceMarks>();
    if (umidID_ != 0)
        if (LumoDatabaseRows const rows = LumoDatabase::sharedDatabase().markersForUMIDID(umidID_))
            for (Dictionary const& row : *rows)
                if (std::shared_ptr<PaldEssenceMark> mark = PaldEssenceMarkDatabaseAdaptor::fromDatabaseForm(row))
                    marks->push_back(std::move(mark));
    if (marks->empty())
        if (std::shared_ptr<PaldMXFNRTMetadata> const nrt = metadataPackage().nrtMetadata)
            if (std::optional<PaldEssenceMarks> shown =
                    LumoEssenceMarkUtilities::filterForDisplayableEssenceMarks(nrt->essenceMarks()))
                *marks = std::move(*shown);
    displayCache_->setRawEssenceMarks(marks);
    return marks;
}

LumoClipDisplayCache::Marks LumoMediaObject::displayEssenceMarks()
{
    if (LumoClipDisplayCache::Marks const cached = displayCache_->displayEssenceMarks())
        return cached;
    std::optional<Dictionary> const md = metadata();
    std::int64_t const duration = md ? Foundation::valueForKey(*md, "Duration").integerValue() : 0;
    auto marks = std::make_shared<std::vector<std::shared_ptr<LumoEssenceMark>>>(
        LumoEssenceMarkUtilities::clipMarkersForEssenceMarks(*rawEssenceMarks(), duration).value_or(
            std::vector<std::shared_ptr<LumoEssenceMark>>{}));
    for (std::shared_ptr<LumoEssenceMark> const& mark : *marks) {
        mark->setClip(selfReference());
        mark->setWholeClipWithBool(false);
    }
    displayCache_->setDisplayEssenceMarks(marks);
    return marks;
}

std::vector<std::shared_ptr<LumoEssenceMark>> LumoMediaObject::displayEssenceMarksWithParentClip()
{
    std::vector<std::shared_ptr<LumoEssenceMark>> marks = *displayEssenceMarks();
    if (marks.empty())
        return marks;
    std::optional<Dictionary> const md = metadata();
    std::int64_t const duration = md ? PaldMXFUserMetadataAccessors::duration(*md).integerValue() : 0;
    auto whole = std::make_shared<LumoEssenceMark>(LumoProperties{
        {LumoSubclipKeys::kMarkFrameInKey, Value(0)},
        {LumoSubclipKeys::kMarkFrameOutKey, Value(duration - 1)},
        {LumoSubclipKeys::kMarkCommentKey, Value("")},
        {LumoSubclipKeys::kMarkDisplayInKey, Value(displayStartTimecode().value_or(""))},
        {LumoSubclipKeys::kMarkDisplayOutKey, Value(displayEndTimecode().value_or(""))},
        {LumoSubclipKeys::kMarkDisplayDurationKey, Value(displayDuration().value_or(""))},
        {LumoSubclipKeys::kMarkNameKey, Value(displayNameUsingShowTitleDefault())}});
    whole->setClip(selfReference());
    whole->setWholeClipWithBool(true);
    marks.insert(marks.begin(), std::move(whole));
    return marks;
}

void LumoMediaObject::resetDisplayEssenceMarks()
{
    displayCache_->invalidateEssenceMarks();
    if (std::optional<std::string> const umid = umidString(); umid && !umid->empty())
        LumoDatabase::sharedDatabase().setMarkers({}, *umid, false);
}

// --- conversion state and work items ------------------------------------------------------------

std::int32_t LumoMediaObject::proxyConversionStatus() const
{
    if (proxyCacheToAsk_.exchange(false)) {
        std::int32_t seen = proxyConversionStatus_.load();
        // A status set meanwhile (a conversion starting) stands.
        if (seen != 2 && cachedProxyMoviePath() && proxyConversionStatus_.compare_exchange_strong(seen, 2))
            displayCache_->invalidateCachedImages();
    }
    return proxyConversionStatus_.load();
}

void LumoMediaObject::setProxyConversionStatus(std::int32_t status)
{
    proxyCacheToAsk_ = false;
    proxyConversionStatus_ = status;
    invalidateCachedImages();
}

void LumoMediaObject::setFullResConversionStatus(std::int32_t status)
{
    fullResConversionStatus_ = status;
    invalidateCachedImages();
}

void LumoMediaObject::addTaskToClip(LumoWorkItem* item)
{
    if (item == nullptr)
        return;
    std::lock_guard lock(monitor_);
    if (std::find(tasks_.begin(), tasks_.end(), item) == tasks_.end())
        tasks_.push_back(item);
}

void LumoMediaObject::removeTaskFromClip(LumoWorkItem* item)
{
    if (item == nullptr)
        return;
    std::lock_guard lock(monitor_);
    std::erase(tasks_, item);
}

std::size_t LumoMediaObject::countTasks() const
{
    std::lock_guard lock(monitor_);
    return tasks_.size();
}

bool LumoMediaObject::hasActiveTask() const
{
    std::lock_guard lock(monitor_);
    return std::any_of(tasks_.begin(), tasks_.end(), [](LumoWorkItem const* item) { return item->current(); });
}

float LumoMediaObject::activeTaskProgress() const
{
    std::lock_guard lock(monitor_);
    for (LumoWorkItem const* item : tasks_)
        if (item->current())
            return item->progress();
    return 0.0f;
}

std::vector<std::int32_t> LumoMediaObject::workItemIDs() const
{
    std::lock_guard lock(monitor_);
    std::vector<std::int32_t> ids;
    for (LumoWorkItem const* item : tasks_)
        ids.push_back(item->workItemID());
    return ids;
}

std::vector<std::shared_ptr<LumoMediaObject>> LumoMediaObject::mediaObjects()
{
    return {shared_from_this()};
}

namespace {

std::vector<std::shared_ptr<PaldMXF>> importersOf(std::vector<std::shared_ptr<LumoMediaObject>> const& objects,
                                                  bool proxies)
{
    std::vector<std::shared_ptr<PaldMXF>> importers;
    for (std::shared_ptr<LumoMediaObject> const& object : objects) {
        MXFFileSource* const source = object->source();
        std::optional<std::string> path = object->pathNoValidate();
        if (source == nullptr || !path)
            continue;
        if (proxies)
            if (std::optional<std::string> const proxy = source->proxyPathFromClipPath(path);
                proxy && source->proxyExistsOnDisc(*proxy))
                path = proxy;
        if (std::shared_ptr<PaldMXF> importer = source->createMediaImporter(*path))
            importers.push_back(std::move(importer));
    }
    return importers;
}

} // namespace

std::vector<std::shared_ptr<PaldMXF>> LumoMediaObject::mediaImporters()
{
    return importersOf(mediaObjects(), false);
}

std::vector<std::shared_ptr<PaldMXF>> LumoMediaObject::proxyMediaImporters()
{
    return importersOf(mediaObjects(), true);
}

// --- movies ------------------------------------------------------------------------------------

namespace {

std::int64_t movieMetadataNumber(std::optional<Dictionary> const& metadata, Value const& (*field)(Dictionary const&))
{
    return metadata ? field(*metadata).integerValue() : 0;
}

} // namespace

std::shared_ptr<QuickTime::QTMovie> LumoMediaObject::proxyMovie() const
{
    // Answering the proxy loads it, or makes the placeholder, on first use.
    auto& self = const_cast<LumoMediaObject&>(*this);
    if (proxyReferenceMovieBuilder_ && proxyReferenceMovieBuilder_->referenceMovie())
        return proxyReferenceMovieBuilder_->referenceMovie()->movie();
    if (!proxyMovie_) {
        std::optional<std::string> const umid = umidString();
        if (!umid || umid->empty())
            return nullptr;
        std::shared_ptr<LumoPersistentCache> const persistent = cache();
        std::shared_ptr<QuickTime::QTMovie> movie = persistent ? persistent->proxyForUMID(*umid) : nullptr;
        if (!movie)
            return self.placeholderMovie();
        self.setProxyMovie(std::move(movie));
    }
    LumoMovieUtilities::setApertureDimensionsAndMode(*proxyMovie_, "production");
    return proxyMovie_;
}

void LumoMediaObject::setProxyMovie(std::shared_ptr<QuickTime::QTMovie> movie)
{
    bool const changed = movie != proxyMovie_;
    if (changed) {
        bool const hadMovie = proxyMovie_ != nullptr;
        proxyMovie_ = movie;
        std::shared_ptr<LumoClipProperties> const clipProperties = properties();
        clipProperties->setProxyMovie(movie);
        if (hadMovie)
            clipProperties->syncProperties();
        bindingChangedForKey("proxyMovie");
    }
    if (changed || !movie)
        proxyReferenceMovieBuilder_.reset();
}

std::shared_ptr<QuickTime::QTMovie> LumoMediaObject::proxyMovieDontCreate() const
{
    if (proxyReferenceMovieBuilder_ && proxyReferenceMovieBuilder_->referenceMovie())
        return proxyReferenceMovieBuilder_->referenceMovie()->movie();
    if (proxyMovie_)
        LumoMovieUtilities::setApertureDimensionsAndMode(*proxyMovie_, "production");
    return proxyMovie_;
}

Foundation::Array LumoMediaObject::loadedProxyMoviePortions() const
{
    std::shared_ptr<QuickTime::QTMovie> const movie = proxyMovie();
    std::int64_t const frames = movie ? LumoMovieUtilities::frameCount(*movie) : 0;
    return {Value(Dictionary{{"start", Value(0)}, {"length", Value(frames)}})};
}

bool LumoMediaObject::canFetchProxy() const
{
    if (source_ == nullptr || !source_->isAvailable())
        return false;
    std::optional<std::string> const proxy = source_->proxyPathFromClipPath(path_);
    return proxy && source_->proxyExistsOnDisc(*proxy);
}

std::shared_ptr<QuickTime::QTMovie> LumoMediaObject::placeholderMovie()
{
    if (!placeholderMovie_) {
        // A clip of no known rate has no time scale: its placeholder takes
        // the one a new movie has.
        std::int64_t const timeScale = timescaleFromMetadata();
        placeholderMovie_ = LumoPlaceholderMovie::placeholderMovie(
            timeScale > 0 ? static_cast<QuickTime::TimeScale>(timeScale) : QuickTime::TimeScale{600});
        if (!placeholderMovie_)
            return nullptr;
        auto const [width, height] = placeholderTrackDimensions();
        std::int64_t const duration = std::max<std::int64_t>(durationFromMetadata(), 100);
        placeholderMovie_->addQuartzTrackWithResourceName(
            "NoMedia", width, height,
            static_cast<QuickTime::TimeValue>(std::min<std::int64_t>(duration, std::numeric_limits<std::int32_t>::max())));
        addMovieTimecodeTrack(*placeholderMovie_->movie());
    }
    return placeholderMovie_->movie();
}

std::pair<std::int32_t, std::int32_t> LumoMediaObject::placeholderTrackDimensions() const
{
    auto const fixed = [](int pixels) { return static_cast<std::int32_t>(pixels * 65536); };
    std::optional<Dictionary> const md = metadata();
    std::int64_t const numerator = movieMetadataNumber(md, PaldMXFUserMetadataAccessors::aspectRatioNumerator);
    std::int64_t const denominator = movieMetadataNumber(md, PaldMXFUserMetadataAccessors::aspectRatioDenominator);
    bool const wide = denominator != 0 && numerator * 9 == denominator * 16;
    switch (formatFromMetadata()) {
    case Pald::MovieFormat23_976:
    case Pald::MovieFormat29_97:
    case Pald::MovieFormat59_94:
        return {fixed(wide ? 427 : 320), fixed(240)};
    case Pald::MovieFormat25:
    case Pald::MovieFormat50:
        return {fixed(wide ? 513 : 385), fixed(288)};
    default:
        return {fixed(352), fixed(288)};
    }
}

bool LumoMediaObject::proxyIsPlaceholder(QuickTime::QTMovie const* movie) const
{
    return movie != nullptr && placeholderMovie_ && placeholderMovie_->movie().get() == movie;
}

std::shared_ptr<LumoReferenceMovieBuilder> LumoMediaObject::proxyReferenceMovieBuilderWithReferences(
    std::vector<LumoMediaReference> const& references)
{
    if (!proxyReferenceMovieBuilder_) {
        std::int64_t const frames = movieMetadataNumber(metadata(), PaldMXFUserMetadataAccessors::duration);
        proxyReferenceMovieBuilder_ = LumoReferenceMovieBuilder::builderWithReferences(references, frames);
        if (!proxyReferenceMovieBuilder_)
            return nullptr;
        std::shared_ptr<QuickTime::QTMovie> const movie = proxyReferenceMovieBuilder_->referenceMovie()->movie();
        addMovieTimecodeTrack(*movie);
        bindingChangedForKey("proxyMovie");
        properties()->setProxyMovie(movie);
    }
    return proxyReferenceMovieBuilder_;
}

void LumoMediaObject::resetProxyReferenceMovieBuilder(bool addBackground)
{
    if (std::shared_ptr<LumoReferenceMovieBuilder> const builder = proxyReferenceMovieBuilder_) {
        std::shared_ptr<LumoReferenceMovie> const reference = builder->referenceMovie();
        if (std::shared_ptr<QuickTime::QTMovie> const movie = reference ? reference->movie() : nullptr) {
            QuickTime::Movie const quickTimeMovie = movie->quickTimeMovie();
            QuickTime::Track const own = reference->timecodeTrack();
            for (long index = QuickTime::GetMovieTrackCount(quickTimeMovie); index >= 1; --index) {
                QuickTime::Track const track = QuickTime::GetMovieIndTrack(quickTimeMovie, index);
                QuickTime::Media const media = QuickTime::GetTrackMedia(track);
                QuickTime::OSType type = 0;
                if (media != nullptr)
                    QuickTime::GetMediaHandlerDescription(media, &type, nullptr, nullptr);
                if (type == QuickTime::TimeCodeMediaType && track != own)
                    QuickTime::DisposeMovieTrack(track);
            }
            reference->removeBackgroundTrack();
            if (addBackground)
                reference->addBackgroundTrack("NoMedia", static_cast<QuickTime::TimeValue>(std::min<std::int64_t>(
                                                              durationFromMetadata(), std::numeric_limits<std::int32_t>::max())));
            setProxyMovie(movie);
        }
    }
    proxyReferenceMovieBuilder_.reset();
    placeholderMovie_.reset();
}

void LumoMediaObject::addMovieTimecodeTrack(QuickTime::QTMovie& movie)
{
    std::shared_ptr<PaldMXFNRTMetadata> const nrt = nrtMetadata();
    std::optional<Dictionary> const md = metadata();
    if (!nrt || !md)
        return;
    PaldLtcChanges table = nrt->ltcChanges();
    Value const& numerator = PaldMXFUserMetadataAccessors::editRateNumerator(*md);
    Value const& denominator = PaldMXFUserMetadataAccessors::editRateDenominator(*md);
    if (table.empty() || numerator.isNull() || denominator.isNull())
        return;
    try {
        LumoMovieUtilities::removeTimecodeTracks(movie);
        LumoTimecodeHelpers::addTimecodeTrackUsingLtcChanges(
            movie, std::move(table), int(numerator.integerValue()), int(denominator.integerValue()),
            PaldMXFUserMetadataAccessors::duration(*md).integerValue());
    } catch (std::exception const& failure) {
        Foundation::log("LumoMediaObject: no timecode track for %s: %s", description().c_str(), failure.what());
    }
}

std::string LumoMediaObject::displayTimecodeForFrame(std::int64_t frame) const
{
    // The loaded proxy first; proxyMovie falls back to the placeholder,
    // which carries the clip's timecode too.
    std::shared_ptr<QuickTime::QTMovie> movie = proxyMovieDontCreate();
    if (!movie)
        movie = proxyMovie();
    std::int64_t const sampleDuration = sampleDurationFromMetadata();
    if (!movie || frame < 0 || sampleDuration <= 0 ||
        frame > std::numeric_limits<QuickTime::TimeValue>::max() / sampleDuration)
        return kUnknownTimecode;
    return LumoTimecodeUtilities::timecodeDisplayString(movie->quickTimeMovie(),
                                                        static_cast<QuickTime::TimeValue>(frame * sampleDuration));
}

std::string LumoMediaObject::displayTimecodeForDuration(std::int64_t frames) const
{
    std::optional<Dictionary> const md = metadata();
    return md ? LumoTimecodeUtilities::timecodeDurationFromDuration(frames, *md) : std::string(kUnknownTimecode);
}

std::shared_ptr<QuickTime::QTMovie> LumoMediaObject::fullResMovie()
{
    if (!canSupportFullScreen())
        return nullptr;
    std::optional<std::string> const umid = umidString();
    if (!umid || umid->empty())
        return nullptr;
    if (std::shared_ptr<QuickTime::QTMovie> const cached = LumoFullResMovieCache::movieForUMID(*umid)) {
        // The medium may be mounted elsewhere now.
        if (std::shared_ptr<QuickTime::QTDataReference> const reference = dataReference()) {
            LumoMovieUtilities::setMovie(cached->quickTimeMovie(), *reference, QuickTime::VideoMediaType);
            LumoMovieUtilities::setMovie(cached->quickTimeMovie(), *reference, QuickTime::SoundMediaType);
        }
        return cached;
    }
    std::shared_ptr<LumoMovieImporter> importer = LumoFullResMovieCache::importerForUMID(*umid);
    if (!importer)
        importer = LumoMovieImporter::movieImporterWithFile(*this);
    return importer ? importer->movie() : nullptr;
}

void LumoMediaObject::stopImportingFullResMovie()
{
    if (std::optional<std::string> const umid = umidString(); umid && !umid->empty())
        LumoFullResMovieCache::setImporter(nullptr, *umid);
}


std::shared_ptr<DataHandlers::LumoQuickTimeComponent> LumoMediaObject::importComponent() const
{
    return std::make_shared<DataHandlers::LumoQuickTimeComponent>(
        DataHandlers::LumoQuickTimeComponent::componentWithName("Kavim"));
}

QImage LumoMediaObject::proxyThumbnail()
{
    std::lock_guard lock(monitor_);
    if (!proxyThumbnail_) {
        std::shared_ptr<LumoPersistentCache> const persistent = cache();
        std::optional<std::string> const umid = umidString();
        if (persistent && umid && !umid->empty()) {
            QImage const image = persistent->thumbnailForUMID(*umid);
            if (!image.isNull())
                setProxyThumbnail(image);
        }
    }
    return proxyThumbnail_ ? *proxyThumbnail_ : QImage();
}

QImage LumoMediaObject::proxyThumbnailDontCreate() const
{
    std::lock_guard lock(monitor_);
    return proxyThumbnail_ ? *proxyThumbnail_ : QImage();
}

void LumoMediaObject::setProxyThumbnail(QImage const& image)
{
    {
        std::lock_guard lock(monitor_);
        if (image.isNull())
            proxyThumbnail_.reset();
        else if (!proxyThumbnail_ || *proxyThumbnail_ != image)
            proxyThumbnail_ = std::make_shared<QImage>(image);
        invalidateCachedImages();
    }
    // The grid's cell redraws; observers may be told on a worker's thread.
    bindingChangedForKey("proxyThumbnail");
}

QImage LumoMediaObject::proxyThumbnailCG()
{
    std::lock_guard lock(monitor_);
    if (!proxyThumbnailCG_) {
        if (std::optional<std::string> const file = cachedProxyThumbnailPath()) {
            QImage image;
            if (image.load(QString::fromStdString(*file)))
                proxyThumbnailCG_ = std::make_shared<QImage>(std::move(image));
        }
    }
    return proxyThumbnailCG_ ? *proxyThumbnailCG_ : QImage();
}

// --- persistence -----------------------------------------------------------------------------------

void LumoMediaObject::savePropertiesToDatabaseUsingTransaction(bool useTransaction)
{
    std::optional<std::string> const umid = umidString();
    if (!umid || umid->empty())
        Foundation::throwString("Attempting to save properties to the database for a clip with no umid");
    LumoDatabase& database = LumoDatabase::sharedDatabase();
    LumoClipDisplayMetadata& shown = displayMetadata();
    if (metadataNeedsFirstCommit_) {
        database.setMediaMetadata(metadataPackageArchiveForm(), shown.searchableMetadata(), *umid, useTransaction);
        // Cleared once kept: a first commit that rolls back is made again.
        std::uint64_t const merged = mergeCount_;
        std::weak_ptr<int> const alive = lifetime_;
        database.whenTransactionEnds(
            [this, merged, alive] {
                if (!alive.expired() && mergeCount_ == merged)
                    metadataNeedsFirstCommit_ = false;
            },
            {});
    }
    // An edit made before the first commit is saved as an edit too: the
    // whole write above carries its value but not the changed flag, and a
    // clip whose flag is clear takes the medium's values at its next merge
    // (a later command over the folder would empty the user's title).
    if (shown.hasUnsavedChanges()) {
        shown.saveChangesToDatabase(useTransaction);
        invalidateCachedImages();
    }
    if (clipProperties_ && clipProperties_->hasUnsavedChanges())
        clipProperties_->saveChangesToDatabase(useTransaction);
}

void LumoMediaObject::populateFromOfflineCacheUsingUMIDID(std::int64_t umidID)
{
    std::optional<std::string> umid;
    if (std::optional<LumoDatabaseRow> const row = LumoDatabase::sharedDatabase().umidForUMIDID(umidID)) {
        Value const& text = Foundation::valueForKey(*row, "UMID");
        if (text.is<std::string>())
            umid = text.as<std::string>();
    }
    populateFromOfflineCache(umidID, umid);
}

void LumoMediaObject::populateFromOfflineCache(std::int64_t umidID, std::optional<std::string> const& umid)
{
    umidID_ = umidID;
    if (umid)
        setUmidString(*umid);
    proxyCacheToAsk_ = true;
}

void LumoMediaObject::setMetadataFromPersistentStore(Dictionary record)
{
    std::lock_guard lock(monitor_);
    displayMetadataLoadedFromPersistentStore_ = true;
    setMetadataPackageFromArchiveForm(std::move(record));
}

std::optional<std::string> LumoMediaObject::cachedProxyMoviePath() const
{
    std::shared_ptr<LumoPersistentCache> const persistent = cache();
    std::optional<std::string> const umid = umidString();
    return persistent && umid && !umid->empty() ? persistent->cachedProxyForUMID(*umid) : std::nullopt;
}

std::optional<std::string> LumoMediaObject::cachedProxyThumbnailPath() const
{
    std::shared_ptr<LumoPersistentCache> const persistent = cache();
    std::optional<std::string> const umid = umidString();
    return persistent && umid && !umid->empty() ? persistent->cachedThumbnailForUMID(*umid) : std::nullopt;
}

void LumoMediaObject::clearPersistentCacheEntries(int mode)
{
    std::optional<std::string> const umid = umidString();
    std::shared_ptr<LumoPersistentCache> const persistent = cache();
    if (!umid || umid->empty() || !persistent)
        return;
    // Another listed source still shows the same clip.
    if (MXFSource::library().sourcesWithClipUMID(*umid).size() > 1)
        return;
    if (mode == 1)
        persistent->removeThumbnailForUMID(*umid);
    else if (mode == 2)
        persistent->removeProxyForUMID(*umid);
    else if (mode == 3)
        persistent->purgeCacheEntriesForUMID(*umid);
}

void LumoMediaObject::resetPresentationAttributes(int mode)
{
    if (mode == 1) {
        setProxyMovie(nullptr);
        setProxyConversionStatus(0);
        setProxyThumbnail(QImage());
    } else if (mode == 2) {
        setProxyThumbnail(QImage());
    }
}

namespace {

// What clearOfflineCache and prepareForMetadataRefresh share; `keep` keeps
// the proxy and the clip properties.
void emptyMetadata(LumoMediaObject& clip, bool clearMetadata, bool keep, bool bulk)
{
    clip.setUmidString(clip.umidString());
    clip.clearPersistentCacheEntries(keep ? 1 : 3);
    std::optional<std::string> const umid = clip.umidString();
    if (!umid || umid->empty() || !clearMetadata)
        return;
    LumoDatabase& database = LumoDatabase::sharedDatabase();
    database.setMediaMetadata(Value(Dictionary{}), clip.displayMetadata().emptySearchableMetadata(), *umid, !bulk);
    database.clearChangedFlagForMediaID(clip.persistentMediaID());
    if (!keep)
        clip.properties()->clearClipProperties();
    clip.resetPresentationAttributes(keep ? 2 : 1);
    clip.resetDisplayProperties();
}

} // namespace

void LumoMediaObject::clearOfflineCache(bool clearMetadata)
{
    emptyMetadata(*this, clearMetadata, false, bulkUpdateMode_);
}

void LumoMediaObject::prepareForMetadataRefresh(bool clearMetadata)
{
    emptyMetadata(*this, clearMetadata, true, bulkUpdateMode_);
}

void LumoMediaObject::enableBulkUpdateMode()
{
    bulkUpdateMode_ = true;
    properties()->enableBulkUpdateMode();
}

void LumoMediaObject::disableBulkUpdateMode()
{
    bulkUpdateMode_ = false;
    properties()->disableBulkUpdateMode();
}

// --- source state and the LRU ------------------------------------------------------------------------

void LumoMediaObject::sourceGoingOffline()
{
    mediaObjectDropCachedFullResMovie(*this);
    bindingChangedForKey("canSupportFullScreen");
}

void LumoMediaObject::sourceWentOffline()
{
    bindingChangedForKey("canSupportFullScreen");
}

void LumoMediaObject::sourceCameOnline()
{
    bindingChangedForKey("canSupportFullScreen");
}

void LumoMediaObject::thumbnailWasStoredNotification(Dictionary const& userInfo)
{
    // The cache names the UMID under its own key; "umid" is the older one.
    Value umid = Foundation::valueForKey(userInfo, kLumoCacheUMIDKey);
    if (umid.isNull())
        umid = Foundation::valueForKey(userInfo, "umid");
    std::optional<std::string> const own = umidString();
    if (umid.is<std::string>() && own && lowercase(umid.as<std::string>()) == *own)
        setProxyThumbnail(proxyThumbnail());
}

void LumoMediaObject::removedFromLRU(LumoLRU&)
{
    purgeTransientData();
}

void LumoMediaObject::purgeTransientData()
{
    if (proxyMovie_) {
        proxyMovie_.reset();
        if (clipProperties_)
            clipProperties_->setProxyMovie(nullptr);
    }
    purgeTransientDataForRefresh();
}

void LumoMediaObject::purgeTransientDataForRefresh()
{
    {
        std::lock_guard lock(monitor_);
        proxyReferenceMovieBuilder_.reset();
        proxyThumbnail_.reset();
        proxyThumbnailCG_.reset();
    }
    displayCache_->invalidateCachedImages();
    displayCache_->invalidateEssenceMarks();
    stopImportingFullResMovie();
    mediaObjectDropCachedFullResMovie(*this);
}

// --- key-value observing -----------------------------------------------------------------------

std::uint64_t LumoMediaObject::addObserver(std::string keyPath, Observer observer, bool wantsPrior)
{
    try {
        if (keyPath.starts_with("clipProperties."))
            properties();
        else if (keyPath.starts_with("displayProperties."))
            displayMetadata();
    } catch (std::exception const& failure) {
        Foundation::log("LumoMediaObject: preparing %s for an observer failed: %s", keyPath.c_str(), failure.what());
    }
    return Observable::addObserver(std::move(keyPath), std::move(observer), wantsPrior);
}

void LumoMediaObject::removeObserver(std::uint64_t token)
{
    try {
        Observable::removeObserver(token);
    } catch (std::exception const& failure) {
        Foundation::log("LumoMediaObject: removing an observer failed: %s", failure.what());
    }
}

// --- the display load ------------------------------------------------------------------------------

void LumoMediaObject::loadFromPersistentStore()
{
    if (loadingFromPersistentStore_)
        return;
    loadingFromPersistentStore_ = true;
    DisplayLoad& load = displayLoad();
    Foundation::RunLoop& loop = Foundation::RunLoop::main();
    if (load.timer)
        loop.invalidate(*load.timer);
    load.timer = loop.scheduleTimer(std::chrono::seconds(0), [] { triggerAsyncPropertiesLoad(); }, true,
                                    Foundation::CommonRunLoopModes);
    load.pending.push_back(shared_from_this());
}

void LumoMediaObject::triggerAsyncPropertiesLoad()
{
    DisplayLoad& load = displayLoad();
    if (load.pending.empty()) {
        if (load.timer)
            Foundation::RunLoop::main().invalidate(*load.timer);
        load.timer.reset();
        return;
    }
    for (int done = 0; done < 5 && !load.pending.empty(); ++done) {
        std::shared_ptr<LumoMediaObject> const clip = load.pending.front();
        load.pending.erase(load.pending.begin());
        clip->wasLoadedFromPersistentStore();
    }
}

void LumoMediaObject::wasLoadedFromPersistentStore()
{
    loadedFromPersistentStore_ = true;
    // A view drew the clip as not loaded yet ("Loading..."): it draws it
    // again now, though no thumbnail may come after (one already cached).
    invalidateCachedImages();
    bindingChangedForKey("loadedFromPersistentStore");
    postPropertiesFetchComplete();
}

void LumoMediaObject::postPropertiesFetchComplete()
{
    Foundation::NotificationCenter::defaultCenter().post(kLumoClipAsyncPropertiesFetchComplete, this);
}

std::size_t LumoMediaObject::pendingDisplayLoads()
{
    return displayLoad().pending.size();
}

bool LumoMediaObject::displayLoadTimerRunning()
{
    return displayLoad().timer.has_value();
}

// --- bindings --------------------------------------------------------------------------------------

bool LumoMediaObject::hasIncompleteMetadata() const
{
    std::optional<Dictionary> const md = metadata();
    return !md || md->size() <= 1;
}

bool LumoMediaObject::isAvailableForImport()
{
    if (hasIncompleteMetadata() || source_ == nullptr || !source_->isAvailable())
        return false;
    std::shared_ptr<LumoClipProperties> const props = properties();
    props->inOutPoints(); // with the whole-clip entry
    if (!props->hasEnabledInOutPoints())
        return false;
    return isSupported();
}

std::string LumoMediaObject::isSupportedColour() const
{
    return isSupported() ? "blackColor" : "darkGrayColor";
}

bool LumoMediaObject::canSupportFullScreen() const
{
    return source_ != nullptr && source_->canSupportFullScreen() && source_->isAvailable() &&
           source_->clipExistsOnDisc(*this) && isSupportedWithoutOverride();
}

bool LumoMediaObject::canSupportMarkInOutOverlay() const
{
    return cachedProxyMoviePath().has_value();
}

bool LumoMediaObject::hasInOutPoints()
{
    return properties()->hasInOutPoints();
}

bool LumoMediaObject::hasEditableInOutPoints()
{
    return hasInOutPoints() && properties()->hasEditableInOutPoints();
}

void LumoMediaObject::invalidateCachedImages()
{
    displayCache_->invalidateCachedImages();
}

Dictionary LumoMediaObject::statusPackage() const
{
    return Dictionary{{"proxystatus", Value(proxyConversionStatus())},
                      {"fullresstatus", Value(fullResConversionStatus_)},
                      {"progress", Value(double(activeTaskProgress()))},
                      {"textColour", Value(isSupportedColour())}};
}

bool LumoMediaObject::displayMetadataEditable()
{
    return !hasIncompleteMetadata() && displayMetadata().editable();
}

bool LumoMediaObject::filenameEditable() const
{
    return source_ != nullptr && source_->canRenameClip(*this);
}

// --- change management -------------------------------------------------------------------------------

bool LumoMediaObject::canSaveChanges()
{
    if (!canRevertChanges() || source_ == nullptr || !source_->canSaveChanges())
        return false;
    std::optional<std::string> const xml = physicalXmlPath();
    return xml && documentWritability(*xml) == 0;
}

void LumoMediaObject::saveChangesToDisc()
{
    std::shared_ptr<PaldMXFNRTMetadata> const edited = nrtMetadataWithEdits();
    std::optional<std::string> const text = edited ? edited->XMLString() : std::nullopt;
    if (!text || text->empty())
        Foundation::throwString(Foundation::Bundle::main().localizedString(
            "<not localized - The xml metadata was not encoded before saving.>"));
    std::optional<std::string> const xml = physicalXmlPath();
    if (!xml)
        Foundation::throwString(std::strerror(ENOENT));
    // The document is replaced, not written in place: one that may not be
    // written stays as it is, as it did when it was written in place.
    if (int const failure = documentWritability(*xml); failure != 0)
        Foundation::throwString(std::strerror(failure));
    if (int const failure = replaceDocument(*xml, *text); failure != 0)
        Foundation::throwString(std::strerror(failure));
    displayMetadata().setHasMetadataEdits(false);
    if (persistentMediaID_ != 0)
        LumoDatabase::sharedDatabase().clearChangedFlagForMediaID(persistentMediaID_);
    // Its references may no longer match the clip as saved.
    mediaObjectDropCachedFullResMovie(*this);
}
