/*
 * Serves the clips of a mounted disc from its media profile, matching them by lower-cased UMID.
 * clipsPathContentsForUpdate must run before addNewFilesFromDisc, since it leaves the materials
 * that method works from. currentMediaPro keeps the last profile that parsed and leaves an empty
 * one to a timer on the main run loop, which synchronises again. documentsMutex_ guards the
 * documents and the retry state; the source's own lock is taken before it and the profile's walk
 * mutex after it. Edited disc metadata is written by applying the shown values to a fresh reading
 * of DISCMETA.XML and replacing the file.
 */
#include "ConverterApplication/core/media/sources/MXFOmbraLyrnSource.h"

#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/media/clips/LumoOmbraClipMedia.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/support/LumoLocalized.h"
#include "ConverterApplication/core/media/sources/LumoFileReaders.h"
#include "ConverterApplication/core/media/sources/LumoLayoutPaths.h"
#include "ConverterApplication/core/media/sources/LumoSourceDisplayMetadata.h"
#include "ConverterApplication/core/media/sources/LumoXmlAccessors.h"
#include "ConverterApplication/core/media/tasks/LumoClipWorkItems.h"
#include "ConverterApplication/core/media/tasks/LumoConversionWorker.h"
#include "ConverterLibrary/Drawing/LumoGraphicsUtilities.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "ConverterLibrary/LumoVolumeUtilities.h"
#include "Devices/Volumes.h"
#include "Foundation/AtomicFile.h"
#include "Foundation/Bundle.h"
#include "Foundation/Exception.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/PathStrings.h"

#include <QImage>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

namespace {

// Brings UMIDs to one form, so that the profile, the listed clips and the order table can be
// compared by plain equality.
std::string lyrnLowercased(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Replaces each "%@" in turn.
std::string lyrnFormat(std::string text, std::initializer_list<std::string> arguments)
{
    // The search resumes after the inserted text, so a "%@" inside an argument is not replaced.
    // With "%@ on %@" and "3 clips", the search goes on from 7 and finds the second mark at 11.
    // Arguments beyond the marks are dropped, and marks beyond the arguments stay.
    std::size_t from = 0;
    for (std::string const& argument : arguments) {
        std::size_t const at = text.find("%@", from);
        if (at == std::string::npos)
            break;
        text.replace(at, 2, argument);
        from = at + argument.size();
    }
    return text;
}

// The reason posted when an empty profile has used up its retries.
constexpr char lyrnEmptyMediaPro[] = "The MEDIAPRO.XML file is empty.";

} // namespace

std::shared_ptr<LumoMediaObject> MXFOmbraLyrnSourceClipFactory::createMediaObjectForPath(
    std::optional<std::string> const& path)
{
    return path ? std::make_shared<LumoOmbraClipMedia>(*path) : std::make_shared<LumoOmbraClipMedia>();
}

// --- creation ---------------------------------------------------------------------------------

MXFOmbraLyrnSource::MXFOmbraLyrnSource() : MXFOmbraLyrnSource(Unlocated{}) {}

MXFOmbraLyrnSource::MXFOmbraLyrnSource(Unlocated) : MXFOmbraFileSource(std::string(), std::nullopt) {}

// The members are set up by the delegated constructor, so the object already counts as built here:
// if something below throws, the destructor still runs and stops the worker.
MXFOmbraLyrnSource::MXFOmbraLyrnSource(std::string const& volume) : MXFOmbraLyrnSource(Unlocated{})
{
    std::optional<std::string> const mountPoint = LumoVolumeUtilities::volumeMountPoint(volume);
    // Probing needs the medium: a source made for a volume is online.
    online_ = true;
    // A volume without a known mount point is taken as the path itself. The online flag must be
    // set by now, because setPath tests writability and the naming mode only while online.
    setPath(mountPoint.value_or(volume));
    MXFSource::setName(displayFileSystemName());
    // Set after setPath, which looks the device up from the mount point; the volume the source was
    // made for has the last word.
    devicePath_ = LumoVolumeUtilities::volumeDevicePath(volume);
}

MXFOmbraLyrnSource::~MXFOmbraLyrnSource()
{
    // The worker's items call into this source's own members: they end
    // before the first of them goes.
    stopWorkerAndWait();
    // Taken after the worker has ended: its items take this lock too, so holding it while waiting
    // for them could block both sides for good.
    std::lock_guard lock(documentsMutex_);
    if (retryTimer_)
        Foundation::RunLoop::main().invalidate(*retryTimer_);
}

// --- state ------------------------------------------------------------------------------------

bool MXFOmbraLyrnSource::isOnline() const
{
    std::lock_guard lock(documentsMutex_);
    return online_;
}

void MXFOmbraLyrnSource::setIsOnline(bool online)
{
    {
        // The lock ends with this block because clearVolumeMetadata takes it again, and the
        // binding calls should not run observers under it.
        std::lock_guard lock(documentsMutex_);
        online_ = online;
    }
    if (!online)
        clearVolumeMetadata();
    // The icon is faded and the description says "Offline" according to this flag, so both are
    // announced along with it.
    bindingChangedForKey("isOnline");
    bindingChangedForKey("image");
    bindingChangedForKey("sourceDescription");
}

std::optional<std::string> MXFOmbraLyrnSource::displayType() const
{
    return lumoLocalized("<not localized - Glimmer Disc>");
}

bool MXFOmbraLyrnSource::canSupportFullScreen() const
{
    return LumoDefaults::sharedDefaults().enableFullscreenPlaybackFromLyrnDevices();
}

bool MXFOmbraLyrnSource::clipFileLocked(LumoMediaObject const& clip) const
{
    // A clip without a physical path counts as locked, so it can be neither deleted nor renamed.
    std::optional<std::string> const path = physicalPathForClip(clip);
    return !path || LumoExtensions::isLocked(*path);
}

bool MXFOmbraLyrnSource::canDeleteClip(LumoMediaObject const& clip)
{
    // The writable flag is the one checkPathIsWritable stored, not a new test of the disc; the
    // lock on the clip's file is looked up at each call.
    return isAvailable() && pathIsWritable() && !clipFileLocked(clip);
}

bool MXFOmbraLyrnSource::canRenameClip(LumoMediaObject const& clip) const
{
    // Renaming asks for more than deleting: the disc must also carry ALIAS.XML, as
    // checkArbitraryFilenameMode found it.
    return isAvailable() && pathIsWritable() && arbitraryFilenameMode() && !clipFileLocked(clip);
}

std::string MXFOmbraLyrnSource::sourceUniqueIdentifier() const
{
    // An empty identifier means that the disc metadata could not be had or names no id; callers
    // must not treat it as the id of one particular disc.
    return deviceMediaId().value_or(std::string());
}

std::optional<std::string> MXFOmbraLyrnSource::deviceMediaId() const
{
    // The document is read on first use and kept.
    std::shared_ptr<Foundation::XMLDocument> const discMeta = const_cast<MXFOmbraLyrnSource*>(this)->discMetaXML();
    return discMeta ? LumoDiscMetaXmlAccessors::discMetaMidunIdRef(*discMeta) : std::nullopt;
}

std::string MXFOmbraLyrnSource::deviceModelName()
{
    // The profile is fetched before the walk lock is taken. displayOrderForClip holds
    // documentsMutex_ when it takes the walk lock, so fetching inside the walk lock would take the
    // two in the opposite order and could deadlock.
    std::shared_ptr<Foundation::XMLDocument> const mediaPro = mediaProXML();
    std::unique_lock lock(mediaProWalkMutex());
    std::optional<std::string> const kind =
        mediaPro ? LumoMediaProXmlAccessors::mediaProSystemKind(*mediaPro) : std::nullopt;
    lock.unlock();
    return kind && !kind->empty() ? *kind : lumoLocalized("<not localized - Ombra>");
}

std::string MXFOmbraLyrnSource::deviceVolumeName()
{
    std::optional<std::string> name;
    // This kind of medium is named by the user disc id in its metadata, any other by the display
    // name of its path. A missing or empty name becomes the localized "Untitled", which
    // applyChangesToDiscMeta recognises again when saving.
    if (isJotcard()) {
        std::shared_ptr<Foundation::XMLDocument> const discMeta = discMetaXML();
        name = discMeta ? LumoDiscMetaXmlAccessors::discMetaUserDiscId(*discMeta) : std::nullopt;
    } else if (std::optional<std::string> const path = pathNoValidate()) {
        name = LumoExtensions::displayName(*path);
    }
    return name && !name->empty() ? *name : lumoLocalized("<not localized - Untitled>");
}

std::optional<std::string> MXFOmbraLyrnSource::displayFileSystemName() const
{
    std::string const name = const_cast<MXFOmbraLyrnSource*>(this)->deviceVolumeName();
    return name.empty() ? MXFOmbraFileSource::displayFileSystemName() : name;
}

QImage MXFOmbraLyrnSource::image() const
{
    bool const faded = !isOnline();
    QImage icon = sourceIcon("Ombra", faded);
    return icon.isNull() ? sourceIcon("SourceFolder", faded) : icon;
}

std::string MXFOmbraLyrnSource::sourceDescription()
{
    // With no clips listed the count comes from countOfflineFiles, so a disc that is out can still
    // show how many clips are known.
    std::int64_t count = std::int64_t(files().size());
    if (count == 0)
        count = countOfflineFiles();
    std::string text = count == 1 ? lumoLocalized("<not localized - 1 clip>")
                                  : lumoLocalized("<not localized - %qd clips>");
    // The number is put in by hand: a count of 12 turns "%qd clips" into "12 clips". A translation
    // without the mark is shown as it is.
    if (std::size_t const at = text.find("%qd"); at != std::string::npos)
        text.replace(at, 3, std::to_string(count));
    if (!isOnline())
        return lumoLocalized("<not localized - %@, Offline>", text);
    return lyrnFormat(lumoLocalized("<not localized - %@ on %@>"), {text, deviceModelName()});
}

std::string MXFOmbraLyrnSource::sourceToolTip() const
{
    std::optional<std::string> const path = pathNoValidate();
    if (!isOnline() || !path)
        return std::string();
    std::shared_ptr<LumoGlimmerInfo> const info = LumoVolumeUtilities::glimmerInfo(*path);
    if (!info)
        return std::string();
    // Missing and empty values are treated alike: with neither known and four channels the tip
    // reads "Unknown Codec, Unknown Frequency, 4ch".
    std::string const codec = info->systemCodec().value_or(std::string());
    std::string const frequency = info->systemFrequency().value_or(std::string());
    return (codec.empty() ? std::string("Unknown Codec") : codec) + ", " +
           (frequency.empty() ? std::string("Unknown Frequency") : frequency) + ", " +
           std::to_string(info->audioChannels()) + "ch";
}

std::vector<LumoMaterialInfo> MXFOmbraLyrnSource::materialOnDisc()
{
    // Asks in the raising way, so a missing profile can surface as an exception here. A profile
    // that is merely not available gives an empty list, which looks like an empty disc;
    // clipsPathContentsForUpdate has to tell the two apart and asks currentMediaPro itself.
    std::shared_ptr<Foundation::XMLDocument> const mediaPro = currentMediaPro(true);
    std::lock_guard walking(mediaProWalkMutex());
    return mediaPro ? LumoMediaProXmlAccessors::mediaProMaterial(*mediaPro) : std::vector<LumoMaterialInfo>();
}

// --- paths and documents ------------------------------------------------------------------------

void MXFOmbraLyrnSource::setPath(std::optional<std::string> const& path)
{
    // The base class takes the path first, since the checks and the documents below are found
    // through it.
    MXFOmbraFileSource::setPath(path);
    checkPathIsWritable();
    checkArbitraryFilenameMode();
    initialiseVolumeMetadata();
    // Named after the documents are in place, because the name may come from the disc metadata.
    MXFSource::setName(displayFileSystemName());
    // Without a path the old device is kept, so recoverPath can still find the medium when it is
    // mounted again.
    if (path)
        devicePath_ = LumoVolumeUtilities::volumeDevicePath(*path);
    std::optional<std::string> const clips = pathToClipDirectory();
    std::lock_guard lock(documentsMutex_);
    // A change in "Clip" makes currentMediaPro read the profile again even when the profile's own
    // stamp looks unchanged.
    clipDirTracker_ = clips ? std::make_unique<LumoFileTrackingInfo>(*clips) : nullptr;
}

void MXFOmbraLyrnSource::checkPathIsWritable()
{
    std::optional<std::string> const general = pathToGeneralDirectory();
    // The "General" folder stands for the whole disc here: offline, or without that folder, the
    // disc counts as read-only.
    pathIsWritable_ = isOnline() && general && LumoVolumeUtilities::directoryIsWritable(*general);
}

void MXFOmbraLyrnSource::checkArbitraryFilenameMode()
{
    std::optional<std::string> const alias = pathToAliasXML();
    // It is the presence of ALIAS.XML that allows clips to be renamed; its contents are not read
    // here.
    arbitraryFilenameMode_ = isOnline() && alias && LumoExtensions::fileExists(*alias);
}

void MXFOmbraLyrnSource::initialiseVolumeMetadata()
{
    std::optional<std::string> const discMeta = pathToDiscMetaXML();
    std::optional<std::string> const mediaPro = pathToMediaProXML();
    // Readers that never wait: an empty media profile is looked at again
    // by a timer, not by a sleeping thread.
    setDocuments(discMeta ? std::make_unique<LumoOmbraXMLDocument>(documentReader(*discMeta)) : nullptr,
                 mediaPro ? std::make_unique<LumoOmbraXMLDocument>(documentReader(*mediaPro)) : nullptr);
}

std::shared_ptr<LumoCachingFileContentsReader> MXFOmbraLyrnSource::documentReader(std::string const& path) const
{
    return std::make_shared<LumoCachingFileContentsReader>(path);
}

void MXFOmbraLyrnSource::setDocuments(std::unique_ptr<LumoOmbraXMLDocument> discMeta,
                                      std::unique_ptr<LumoOmbraXMLDocument> mediaPro)
{
    std::lock_guard lock(documentsMutex_);
    discmeta_ = std::move(discMeta);
    mediaproDocument_ = std::move(mediaPro);
}

void MXFOmbraLyrnSource::clearVolumeMetadata()
{
    std::lock_guard lock(documentsMutex_);
    // The next look may raise the message about a missing profile again.
    checkedForMediaPro_ = false;
    // The documents are emptied, not dropped: currentMediaPro takes the path for a new reading
    // from the held document's reader.
    if (discmeta_)
        discmeta_->clear();
    if (mediaproDocument_)
        mediaproDocument_->clear();
}

std::shared_ptr<Foundation::XMLDocument> MXFOmbraLyrnSource::discMetaXML()
{
    // Asked before documentsMutex_ is taken, in the lock order that currentMediaPro keeps as well.
    bool const located = pathNoValidate().has_value();
    std::lock_guard lock(documentsMutex_);
    if (!discmeta_)
        return nullptr;
    // Offline or without a path the disc is not touched; what was parsed earlier, if anything, is
    // the answer.
    if (!located || !online_)
        return discmeta_->xmlDocumentWithoutFetching();
    try {
        return discmeta_->xmlDocument();
    } catch (std::exception const& failure) {
        Foundation::log("Could not read the disc metadata of %s: %s", displayName().c_str(), failure.what());
        // A failed reading is logged and not raised; callers get the document still held, or null.
        return discmeta_->xmlDocumentWithoutFetching();
    }
}

void MXFOmbraLyrnSource::checkMediaProExists(bool force)
{
    std::optional<std::string> const mediaPro = pathToMediaProXML();
    std::optional<std::string> const root = pathNoValidate();
    {
        std::lock_guard lock(documentsMutex_);
        if (!online_ || !mediaPro)
            return;
        if (!force && checkedForMediaPro_)
            return;
        // Marked before the test, so a missing profile is raised once and later unforced calls
        // pass quietly, until clearVolumeMetadata resets the mark or a forced call comes.
        checkedForMediaPro_ = true;
    }
    // The root must still be a folder: when the disc itself has gone, its firmware is not blamed
    // for the missing file.
    if (::access(mediaPro->c_str(), R_OK) != 0 && root && LumoExtensions::isDirectory(*root))
        Foundation::throwString(
            lumoLocalized("<not localized - The MEDIAPRO.XML file cannot be found. This is most likely due to out of "
                          "date firmware on the Ombra device. Please update the firmware to the latest version.>"));
}

// The quiet variant: a missing profile is not raised here, and callers work with null or with the
// last document that parsed.
std::shared_ptr<Foundation::XMLDocument> MXFOmbraLyrnSource::mediaProXML() const
{
    return const_cast<MXFOmbraLyrnSource*>(this)->currentMediaPro(false);
}

// Decides under documentsMutex_ whether the profile needs a new reading, and acts on the outcome
// after the lock is gone. With `raising` the message about a missing file is passed on to the
// caller; read and parse failures are posted as a notification in either case.
std::shared_ptr<Foundation::XMLDocument> MXFOmbraLyrnSource::currentMediaPro(bool raising)
{
    std::optional<std::string> failure;
    std::shared_ptr<Foundation::XMLDocument> answer;
    bool retry = false;
    // The source's own lock before the documents', never inside them.
    bool const located = pathNoValidate().has_value();
    if (located && isOnline()) {
        try {
            checkMediaProExists(false);
        } catch (...) {
            if (raising)
                throw;
        }
    }
    {
        std::lock_guard lock(documentsMutex_);
        if (!mediaproDocument_)
            return nullptr;
        if (!located || !online_)
            return mediaproDocument_->xmlDocumentWithoutFetching();
        // Four things lead to a new look: nothing parsed yet, a changed file, a changed "Clip"
        // folder, or a count of empty looks that is still running. Otherwise the held document is
        // answered without reading the disc.
        std::shared_ptr<Foundation::XMLDocument> const held = mediaproDocument_->xmlDocumentWithoutFetching();
        bool const clipsChanged = clipDirTracker_ && clipDirTracker_->changed();
        // Looked at again while a retry is under way, whatever the stamp.
        if (!held || mediaproDocument_->changed() || clipsChanged || mediaProLooks_ > 0) {
            // A fresh reader: the file is examined once, never waited for.
            auto fresh =
                std::make_unique<LumoOmbraXMLDocument>(documentReader(mediaproDocument_->reader().path()));
            std::optional<Foundation::Data> const bytes = fresh->reader().contents();
            if (!bytes || bytes->empty()) {
                // Still being written, or gone: looked at again by a timer,
                // counted once while one is due. The look that counts marks
                // the retry due at once, under this lock: a worker's look
                // between it and the timer's scheduling would count again.
                if (!mediaProRetryDue_ && !mediaProGaveUp_) {
                    // With a limit of 3, the first three empty looks each ask for a retry; the
                    // fourth resets the count, gives up and reports the failure.
                    if (++mediaProLooks_ > MediaProRetries) {
                        mediaProLooks_ = 0;
                        // Blocks further counting and further messages until a profile parses or
                        // someone other than the timer synchronises; otherwise each later look at
                        // the empty file would start the retries over.
                        mediaProGaveUp_ = true;
                        failure = lyrnEmptyMediaPro;
                    } else {
                        retry = true;
                        mediaProRetryDue_ = true;
                    }
                }
            } else {
                try {
                    fresh->xmlDocument();
                    // The new document takes over only after it has parsed. An empty or damaged
                    // profile therefore leaves the previous one in use, and with it the clips
                    // already listed.
                    mediaproDocument_ = std::move(fresh);
                    mediaProLooks_ = 0;
                    mediaProGaveUp_ = false;
                    warnedMediaPro_ = false;
                } catch (std::exception const& error) {
                    // A profile that has bytes but does not parse is reported at once; no retry is
                    // scheduled for it.
                    failure = error.what();
                }
            }
        }
        // This can be the older document, or null when none has parsed so far.
        answer = mediaproDocument_->xmlDocumentWithoutFetching();
    }
    // Both calls wait until the lock is released: scheduling takes it again, and observers of the
    // failure may ask this source for its documents.
    if (retry)
        scheduleMediaProRetry();
    if (failure)
        postMediaProFailure(*failure);
    return answer;
}

void MXFOmbraLyrnSource::scheduleMediaProRetry()
{
    std::lock_guard lock(documentsMutex_);
    // One timer at a time; a second would run the synchronisation twice for the same empty
    // profile.
    if (retryTimer_)
        return;
    // The timer holds a bare pointer to the source, so this token tells it whether the source is
    // still there before any member is touched.
    std::weak_ptr<int> const alive = alive_;
    retryTimer_ = Foundation::RunLoop::main().scheduleTimer(MediaProRetryDelay, [this, alive] {
        if (alive.expired())
            return;
        {
            std::lock_guard lock(documentsMutex_);
            // Cleared before synchronising, so that a profile that is still empty can count this
            // look and schedule the next timer. The block ends first because synchronise takes the
            // same lock.
            retryTimer_.reset();
            mediaProRetryDue_ = false;
        }
        // Tells synchronise that the timer is calling, so the given-up mark stays as it is and the
        // retries come to an end.
        retrying_ = true;
        try {
            synchronise();
        } catch (std::exception const& failure) {
            Foundation::log("Exception synchronising source %s: %s", displayName().c_str(), failure.what());
        }
        retrying_ = false;
    });
}

void MXFOmbraLyrnSource::postMediaProFailure(std::string const& reason)
{
    Foundation::log("Could not read the media profile of %s: %s", displayName().c_str(), reason.c_str());
    Foundation::NotificationCenter::defaultCenter().post(kMXFOmbraLyrnSourceMediaProFailure, this,
                                                         {{"exception", Foundation::Value(reason)}});
}

// --- clips ----------------------------------------------------------------------------------------

std::optional<std::string> MXFOmbraLyrnSource::clipPathForUri(std::string const& uri) const
{
    std::optional<std::string> const root = rootPath();
    if (!root || uri.empty())
        return std::nullopt;
    // The uri comes from the medium; one that does not resolve below the root gives nothing, and
    // callers then leave the clip alone.
    return LumoLayoutPaths::resolve(*root, uri);
}

std::optional<std::vector<std::string>> MXFOmbraLyrnSource::clipsPathContentsForUpdate()
{
    // Raises a missing profile to the caller, so that a synchronisation does not go on without
    // one.
    std::shared_ptr<Foundation::XMLDocument> const mediaPro = currentMediaPro(true);
    // No profile read at all is no empty disc: nothing is removed.
    if (!mediaPro)
        return std::nullopt;
    std::unique_lock lock(mediaProWalkMutex());
    std::vector<LumoMaterialInfo> materials = LumoMediaProXmlAccessors::mediaProMaterial(*mediaPro);
    lock.unlock();
    std::vector<std::string> umids;
    // Materials without a UMID are left out, since they could not be matched to a clip. The lower
    // case is what removeMissingFilesFromDisc expects in its list.
    for (LumoMaterialInfo const& material : materials)
        if (material.umid && !material.umid->empty())
            umids.push_back(lyrnLowercased(*material.umid));
    // Kept with their uris for addNewFilesFromDisc, so adding and removing work from the same
    // reading of the profile.
    syncMaterials_ = std::move(materials);
    return umids;
}

LumoMediaObjectFactory* MXFOmbraLyrnSource::mediaObjectFactoryForMediaType(int type)
{
    // Just the plain clips differ from the folder source; clip lists keep its factory.
    if (type != 0)
        return MXFOmbraFileSource::mediaObjectFactoryForMediaType(type);
    std::lock_guard lock(documentsMutex_);
    if (!lyrnClipFactory_)
        lyrnClipFactory_ = std::make_unique<MXFOmbraLyrnSourceClipFactory>();
    return lyrnClipFactory_.get();
}

std::optional<std::string> MXFOmbraLyrnSource::recoverPath()
{
    // The device stays the same when a medium comes back at another mount point, so it is matched
    // and not the old path.
    if (!devicePath_)
        return std::nullopt;
    for (Devices::RemovableMedium const& medium : Devices::mountedRemovableMedia())
        if (medium.devicePath == *devicePath_)
            return medium.mountPoint;
    return std::nullopt;
}

std::optional<std::string> MXFOmbraLyrnSource::recoverPathForClip(LumoMediaObject& clip)
{
    std::optional<std::string> const umid = clip.umidString();
    if (!umid || umid->empty())
        return std::nullopt;
    // The parsed documents are forgotten first, so that materialOnDisc looks at what the disc
    // names now, not at what was there when the clip was lost.
    clearVolumeMetadata();
    std::string const wanted = lyrnLowercased(*umid);
    for (LumoMaterialInfo const& material : materialOnDisc())
        if (material.umid && lyrnLowercased(*material.umid) == wanted && material.uri) {
            // Only a uri that stays on the disc; the answer is relative to
            // the root, as the clip's relative path is.
            std::optional<std::string> const path = clipPathForUri(*material.uri);
            std::optional<std::string> const root = rootPath();
            // A uri that does not resolve ends the search; no later material with the same UMID is
            // tried.
            if (!path || !root)
                return std::nullopt;
            // With root /media/disc, /media/disc/Clip/C0001.MXF becomes /Clip/C0001.MXF; the
            // leading slash stays.
            return path->substr(root->size());
        }
    return std::nullopt;
}

std::optional<std::size_t> MXFOmbraLyrnSource::displayOrderForClip(LumoMediaObject const& clip)
{
    std::optional<std::string> const umid = clip.umidString();
    // A clip without a UMID is a caller's mistake and raises, while a UMID the profile does not
    // name simply gives no order.
    if (!umid || umid->empty())
        Foundation::throwString("-displayOrderForClip: called with an empty umid");
    std::shared_ptr<Foundation::XMLDocument> const mediaPro = mediaProXML();
    if (!mediaPro)
        return std::nullopt;
    // Taken after mediaProXML, which takes this lock itself.
    std::lock_guard lock(documentsMutex_);
    // Comparing pointers is enough to notice a new parse: orderDocument_ keeps the old document
    // alive, so its address cannot be used for another one.
    if (orderDocument_ != mediaPro) {
        // Once per parsed document, not once per clip.
        orderOfUmid_.clear();
        std::size_t position = 0;
        std::unique_lock walking(mediaProWalkMutex());
        std::vector<LumoMaterialInfo> const materials = LumoMediaProXmlAccessors::mediaProMaterial(*mediaPro);
        walking.unlock();
        for (LumoMaterialInfo const& material : materials) {
            // Counted from 1, and materials without a UMID count too: if the second of three has
            // none, the others get 1 and 3. When a UMID appears twice, emplace keeps the first
            // position.
            ++position;
            if (material.umid)
                orderOfUmid_.emplace(lyrnLowercased(*material.umid), position);
        }
        orderDocument_ = mediaPro;
    }
    auto const found = orderOfUmid_.find(lyrnLowercased(*umid));
    return found != orderOfUmid_.end() ? std::optional(found->second) : std::nullopt;
}

std::optional<std::string> MXFOmbraLyrnSource::xmlPathFromClipPath(std::optional<std::string> const& clipPath) const
{
    if (!clipPath)
        return std::nullopt;
    // Clips of any file name find their documents through the profile.
    if (std::shared_ptr<Foundation::XMLDocument> const mediaPro = mediaProXML()) {
        std::unique_lock lock(mediaProWalkMutex());
        std::optional<std::string> const mapped = LumoMediaProXmlAccessors::mediaProClipPathToXMLPath(*mediaPro, *clipPath);
        lock.unlock();
        // A mapping that leads off the disc or to no file is ignored, and the folder source's name
        // rule answers instead.
        if (std::optional<std::string> const inside = mappedPathInsideRoot(*clipPath, mapped))
            return inside;
    }
    return MXFOmbraFileSource::xmlPathFromClipPath(clipPath);
}

void MXFOmbraLyrnSource::synchronise()
{
    // Asked for anew (not by the retry timer): an empty media profile is
    // looked at again from the start.
    if (!retrying_) {
        std::lock_guard lock(documentsMutex_);
        mediaProGaveUp_ = false;
    }
    // Forced, so a missing profile raises at each synchronisation. It comes before the base class
    // does any work, so no clip is removed on account of a file that is not there.
    checkMediaProExists(true);
    MXFOmbraFileSource::synchronise();
}

// Follows files renamed on the disc: a listed clip whose UMID the profile now gives another uri is
// pointed at that path. No clips are added or removed here.
void MXFOmbraLyrnSource::synchroniseClipnames()
{
    std::vector<LumoMaterialInfo> const materials = materialOnDisc();
    for (LumoMaterialInfo const& material : materials) {
        if (!material.uri || !material.umid || material.umid->empty())
            continue;
        std::shared_ptr<LumoMediaObject> const clip = containsFileWithUMID(*material.umid);
        if (!clip)
            continue;
        std::optional<std::string> const path = clipPathForUri(*material.uri);
        if (!path) {
            // Never moved to a place off the disc.
            Foundation::log("invalid uri for %s", material.umid->c_str());
            continue;
        }
        // An unchanged path is skipped, which saves the writing lock and the catalogue write for
        // clips that did not move.
        if (clip->pathNoValidate() == *path)
            continue;
        {
            LumoLockScope lock(*this, LumoLockScope::writing);
            // The relative path, the file properties and the catalogue's
            // media row follow.
            clip->setPathNoLock(*path);
        }
        // Saved after the writing lock has ended, so readers of the source do not wait for the
        // catalogue.
        clip->savePropertiesToDatabase();
    }
}

// The UMIDs passed in are not used, because adding needs the uris as well; those come from the
// materials that clipsPathContentsForUpdate stored.
MXFFileSource::Clips MXFOmbraLyrnSource::addNewFilesFromDisc(std::vector<std::string> const&)
{
    Clips added;
    for (LumoMaterialInfo const& material : syncMaterials_) {
        std::string const umid = lyrnLowercased(material.umid.value_or(std::string()));
        // A material is skipped when it has no UMID or uri, or when a clip with its UMID is
        // already listed, which also covers a UMID the profile names twice.
        if (umid.empty() || containsFileWithUMID(umid) || !material.uri || material.uri->empty())
            continue;
        std::optional<std::string> const path = clipPathForUri(*material.uri);
        if (!path) {
            Foundation::log("invalid uri for %s", umid.c_str());
            continue;
        }
        if (std::shared_ptr<LumoMediaObject> const clip = addFileWithPath(*path, umid, std::nullopt))
            added.push_back(clip);
    }
    return added;
}

MXFFileSource::Clips MXFOmbraLyrnSource::removeMissingFilesFromDisc(std::vector<std::string> const& umids)
{
    // The given UMIDs must already be lower case, since only the clip's own is converted for the
    // comparison.
    std::set<std::string> const present(umids.begin(), umids.end());
    Clips missing;
    for (std::shared_ptr<LumoMediaObject> const& clip : files()) {
        std::optional<std::string> const umid = clip->umidString();
        // A clip without a UMID is kept: there is nothing to look up in the profile, so its
        // absence cannot be shown.
        if (umid && !umid->empty() && !present.contains(lyrnLowercased(*umid)))
            missing.push_back(clip);
    }
    // Collected first and removed together, so the list is not changed while it is being walked.
    return removeClips(missing);
}

// Schedules the missing metadata, information and previews of the listed clips. The items go to
// the worker in one batch grouped by kind: for clips A and B that is metadata A and B, then
// information A and B, then previews A and B.
void MXFOmbraLyrnSource::populateCache()
{
    // The clips in the order of the profile. A clip whose UMID appears twice is taken once, so it
    // does not get two items of the same kind.
    Clips ordered;
    for (LumoMaterialInfo const& material : materialOnDisc())
        if (material.umid && !material.umid->empty())
            if (std::shared_ptr<LumoMediaObject> clip = containsFileWithUMID(*material.umid);
                clip && std::ranges::find(ordered, clip) == ordered.end())
                ordered.push_back(std::move(clip));
    std::shared_ptr<LumoConversionWorker> const worker = this->worker();
    LumoWorkItems metadata;
    LumoWorkItems information;
    LumoWorkItems previews;
    for (std::shared_ptr<LumoMediaObject> const& clip : ordered) {
        // The item is made by the source the clip belongs to, which need not be this one; a clip
        // without a source is handled here.
        MXFFileSource* const owner = clip->source() ? clip->source() : this;
        // An item of this kind already queued for the clip is not queued again, so populating
        // twice does not double the work.
        if (shouldFetchMetadataForFile(*clip) &&
            worker->hasWorkItemOfClass(&LumoMetadataWorkItem::itemClass, clip.get()) == 0)
            if (std::shared_ptr<LumoWorkItem> item = owner->createMetadataTaskForClip(*clip))
                metadata.push_back(std::move(item));
    }
    for (std::shared_ptr<LumoMediaObject> const& clip : ordered) {
        MXFFileSource* const owner = clip->source() ? clip->source() : this;
        if (shouldFetchThumbnailForFile(*clip) &&
            worker->hasWorkItemOfClass(&LumoClipInfoWorkItem::itemClass, clip.get()) == 0)
            if (std::shared_ptr<LumoWorkItem> item = owner->createClipInfoTaskForClip(*clip)) {
                // The metadata items above read it.
                if (auto const info = std::dynamic_pointer_cast<LumoClipInfoWorkItem>(item))
                    info->setShouldFetchMetadata(false);
                information.push_back(std::move(item));
            }
    }
    // Previews are fetched ahead only when the user's setting asks for it.
    if (LumoDefaults::sharedDefaults().fetchProxiesAutomatically())
        for (std::shared_ptr<LumoMediaObject> const& clip : ordered) {
            MXFFileSource* const owner = clip->source() ? clip->source() : this;
            if (shouldFetchProxyForFile(*clip) &&
                worker->hasWorkItemOfClass(&LumoPreviewWorkItem::itemClass, clip.get()) == 0)
                if (std::shared_ptr<LumoWorkItem> item = owner->createPreviewerForClip(*clip))
                    previews.push_back(std::move(item));
        }
    LumoWorkItems items = std::move(metadata);
    items.insert(items.end(), information.begin(), information.end());
    items.insert(items.end(), previews.begin(), previews.end());
    if (!items.empty())
        worker->scheduleWorkItems(items);
}

std::optional<LumoMetadataPackage> MXFOmbraLyrnSource::fetchMetadataForClip(LumoMediaObject& clip)
{
    // A list reads its own documents; a clip its metadata document first.
    if (clip.type() != 0)
        return std::nullopt;
    std::optional<std::string> const xml = clip.physicalXmlPath();
    if (!xml)
        return std::nullopt;
    std::optional<LumoMetadataPackage> package = MXFFileMetadata::fetchMetadataForXMLPath(*xml);
    // A package without its MXF part counts as no metadata at all, the same answer as for a clip
    // without a document path. A missing package is passed on as it is.
    if (package && !package->mxfMetadata)
        return std::nullopt;
    return package;
}

// --- writing back ---------------------------------------------------------------------------------

bool MXFOmbraLyrnSource::canSaveChanges() const
{
    auto& self = const_cast<MXFOmbraLyrnSource&>(*this);
    return isAvailable() && pathIsWritable() && (self.countChangedClips() > 0 || self.hasUnsavedChanges());
}

std::unique_ptr<Foundation::XMLDocument> MXFOmbraLyrnSource::applyChangesToDiscMeta(
    Foundation::XMLDocument const& document)
{
    // The changes go into a copy made by writing the document out and parsing it again, so the
    // caller's document stays as it was. If that fails the answer is null, and
    // saveMetadataChangesToDisc then writes nothing.
    std::unique_ptr<Foundation::XMLDocument> copy = Foundation::XMLDocument::parse(document.xmlString());
    if (!copy)
        return nullptr;
    LumoSourceDisplayMetadata& shown = displayMetadata();
    auto const text = [&](std::string const& key) -> std::optional<std::string> {
        LumoDisplayMetadata::OptionalValue const value = shown.valueForKey(key);
        // A value that is absent or is not text is treated as not given.
        if (!value || !value->is<std::string>())
            return std::nullopt;
        return value->as<std::string>();
    };
    for (std::string const& key : shown.searchableMetadataKeys()) {
        // The two subtitle keys are left out, as is any key too short to have something after its
        // first six characters, which are cut off next.
        if (key == "SourceAsciiSubtitle" || key == "SourceInternationalSubtitle" || key.size() <= 6)
            continue;
        // The six letters of "Source" are swapped for the document's prefix:
        // "SourceInternationalTitle" becomes "DiscMetaInternationalTitle".
        std::string const documentKey = "DiscMeta" + key.substr(6);
        std::optional<LumoDiscMetaXmlAccessors::FieldIndex> const field =
            LumoDiscMetaXmlAccessors::fieldForKey(documentKey);
        // Shown values that have no field in the document are passed over.
        if (!field)
            continue;
        std::optional<std::string> value;
        if (*field == LumoDiscMetaXmlAccessors::AsciiTitle) {
            // The ASCII title is the international one when that is plain
            // ASCII of at most 63 characters; else empty.
            value = text("SourceInternationalTitle");
            // A title of exactly 63 characters is still copied; one of 64, or one with an accented
            // letter, is stored as an empty ASCII title while the international title keeps it
            // whole.
            if (value && (value->size() > 63 ||
                          std::ranges::any_of(*value, [](char c) { return static_cast<unsigned char>(c) > 0x7f; })))
                value = std::string();
        } else {
            value = text(key);
        }
        // "Untitled" is the name deviceVolumeName shows when the disc has no id. It is not written
        // back, or merely saving would give such a disc that id.
        if (*field == LumoDiscMetaXmlAccessors::UserDiscId && !LumoDiscMetaXmlAccessors::discMetaUserDiscId(*copy) &&
            value == lumoLocalized("<not localized - Untitled>"))
            continue;
        LumoDiscMetaXmlAccessors::setValue(*copy, *field, value);
    }
    return copy;
}

void MXFOmbraLyrnSource::saveMetadataChangesToDisc()
{
    std::optional<std::string> const path = pathToDiscMetaXML();
    if (!path)
        Foundation::throwString(std::strerror(ENOENT));
    // The file is read again instead of using the parsed document held in memory, so the changes
    // are applied to what is on the disc now.
    std::optional<Foundation::Data> const bytes = LumoFileReading::readWholeFile(*path);
    std::string error;
    std::unique_ptr<Foundation::XMLDocument> const document =
        bytes ? Foundation::XMLDocument::parse(
                    std::string_view(reinterpret_cast<char const*>(bytes->data()), bytes->size()), &error)
              : nullptr;
    if (!document)
        Foundation::throwString(bytes ? "Failed to parse DISCMETA.XML (" + error + ")"
                                      : "Failed to read xml document at " + *path);
    std::unique_ptr<Foundation::XMLDocument> const changed = applyChangesToDiscMeta(*document);
    if (!changed)
        return;
    std::string const text = changed->xmlString();
    // Stops before the file is touched; writing empty text would replace the disc's metadata with
    // nothing.
    if (text.empty())
        Foundation::throwString(lumoLocalized("<not localized - The xml metadata was not encoded before saving.>"));
    // Written beside and renamed over: a full disc or a drive unplugged
    // mid-write leaves the old document, never a cut one.
    if (::access(path->c_str(), W_OK) != 0)
        Foundation::throwString(std::strerror(errno));
    // For /d/DISCMETA.XML this is /d/.DISCMETA.XML.saving: it is in the same folder, so the rename
    // stays within one file system.
    std::string const beside =
        PathStrings::deletingLastPathComponent(*path) + "/." + PathStrings::lastPathComponent(*path) + ".saving";
    // Cleared so that an error left over from an earlier call is not reported as the reason; a
    // failure that sets none is reported as an input/output error.
    errno = 0;
    if (!Foundation::replaceFile(
            *path, std::span(reinterpret_cast<std::uint8_t const*>(text.data()), text.size()), beside)) {
        int const failure = errno != 0 ? errno : EIO;
        Foundation::throwString(std::strerror(failure));
    }
    // Reached only after the file was replaced. Each failure above raises first, so the edits stay
    // marked as unsaved and can be saved again.
    displayMetadata().setHasMetadataEdits(false);
    // An id of 0 is not passed to the catalogue; for any other the changed mark is cleared there
    // too, in step with the file.
    if (persistentSourceID() != 0)
        LumoDatabase::sharedDatabase().clearChangedFlagForDiscID(persistentSourceID());
}
