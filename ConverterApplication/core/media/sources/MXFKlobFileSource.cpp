/*
 * Presents a card folder with a "Klob" directory as a source of clips and takes, driven by the
 * card's MEDIAPRO.XML. The umids listed in that profile are compared with the clips already held:
 * new entries are resolved to files and added, and vanished ones are removed together with the
 * parts of their take. The parsed profile is cached behind a mutex and tied to its path, so a path
 * change or a card going offline has to drop it. Clips owned by a take stay in the base class's
 * list but are hidden from files(). The mounted-card class adds the device path, which lets it
 * find the same medium under a new mount point.
 */
#include "ConverterApplication/core/media/sources/MXFKlobFileSource.h"

#include "ConverterApplication/core/media/clips/LumoKlobClipMedia.h"
#include "ConverterApplication/core/media/movies/LumoKlobImporter.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/support/LumoLocalized.h"
#include "ConverterApplication/core/media/sources/LumoFileReaders.h"
#include "ConverterApplication/core/media/sources/LumoLayoutPaths.h"
#include "ConverterApplication/core/media/sources/MXFOmbraFileSource.h"
#include "ConverterApplication/core/media/tasks/LumoConversionWorker.h"
#include "ConverterApplication/core/media/tasks/LumoKlobWorkItems.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "ConverterLibrary/LumoVolumeUtilities.h"
#include "Devices/Volumes.h"
#include "Foundation/Exception.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/PathStrings.h"
#include "Foundation/RunLoop.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace {

std::string klobUpperCased(std::string text)
{
    // The cast to unsigned char matters: std::toupper has undefined behaviour for negative values,
    // which a plain char holding a non-ASCII byte can have.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool klobSameName(std::string_view a, std::string_view b)
{
    // Names of different length are unequal. Taking the characters as unsigned char keeps
    // non-ASCII bytes within the range std::tolower accepts.
    return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// `relative` under `path`, found ignoring case, is a folder (or a file).
bool klobHasFolder(std::string const& path, std::string_view relative)
{
    std::optional<std::string> const found = LumoLayoutPaths::resolve(path, relative);
    return found && LumoExtensions::isDirectory(*found);
}

// A folder that happens to bear the file's name does not count, hence the extra directory test. A
// name that resolves to nothing gives false.
bool klobHasFile(std::string const& path, std::string_view relative)
{
    std::optional<std::string> const found = LumoLayoutPaths::resolve(path, relative);
    return found && LumoExtensions::fileExists(*found) && !LumoExtensions::isDirectory(*found);
}

} // namespace

std::shared_ptr<LumoMediaObject> MXFKlobSourceClipFactory::createMediaObjectForPath(std::optional<std::string> const& path)
{
    return LumoKlobClipMedia::clipWithPath(path);
}

std::shared_ptr<LumoMediaObject> MXFKlobSourceTakeFactory::createMediaObjectForPath(std::optional<std::string> const& path)
{
    return LumoKlobTakeMedia::takeWithPath(path);
}

// --- the card folder ------------------------------------------------------------------------

MXFKlobFileSource::MXFKlobFileSource() = default;

MXFKlobFileSource::MXFKlobFileSource(std::optional<std::string> name, std::optional<std::string> path)
    : MXFFileSource(std::move(name), std::move(path))
{
    // Replaces the name passed in. It runs after the base class has received the path.
    MXFSource::setName(displayFileSystemName());
}

MXFKlobFileSource::~MXFKlobFileSource()
{
    // The worker's items call into this source's own members: they end
    // before the first of them goes.
    stopWorkerAndWait();
}

MXFKlobCardSource::~MXFKlobCardSource()
{
    // This class's own members are destroyed before the base destructor runs, so waiting only
    // there would let a work item meet a card whose derived part is already gone.
    stopWorkerAndWait();
}

// Accepts the card's top folder, its "Klob" folder or the "CLPR" inside it, and gives the same
// root for all three: "/Volumes/A", "/Volumes/A/Klob" and "/Volumes/A/Klob/CLPR" all yield
// "/Volumes/A". The name is taken from the path given, not from the root. When the answer is
// false, both output arguments are left untouched.
bool MXFKlobFileSource::looksLikeKlob(std::string const& path, std::string& name, std::string& root)
{
    std::string found;
    std::string const parent = PathStrings::deletingLastPathComponent(path);
    std::string const last = PathStrings::lastPathComponent(path);
    if (klobHasFolder(path, "Klob/CLPR") && klobHasFile(path, "Klob/MEDIAPRO.XML")) {
        // The next two cases also ask that the parent differ from the path, since a path that is
        // its own parent has no card folder above it.
        found = path;
    } else if (klobSameName(last, "Klob") && parent != path && klobHasFolder(path, "CLPR") &&
               klobHasFile(path, "MEDIAPRO.XML")) {
        found = parent;
    } else if (klobSameName(last, "CLPR") && parent != path && LumoExtensions::isDirectory(path) &&
               klobSameName(PathStrings::lastPathComponent(parent), "Klob") && klobHasFile(parent, "MEDIAPRO.XML")) {
        // The folder above "Klob": only a "CLPR" inside a "Klob" folder is
        // the card's.
        found = PathStrings::deletingLastPathComponent(parent);
    } else {
        return false;
    }
    root = found;
    name = LumoExtensions::displayName(path);
    return true;
}

// Filters a copy, so hidden clips remain in the source. Code that must reach a take's parts as
// well has to call MXFFileSource::files().
MXFFileSource::Clips MXFKlobFileSource::files()
{
    Clips visible = MXFFileSource::files();
    std::erase_if(visible, [this](std::shared_ptr<LumoMediaObject> const& clip) { return !isListedOnItsOwn(*clip); });
    return visible;
}

bool MXFKlobFileSource::isListedOnItsOwn(LumoMediaObject const& clip) const
{
    // Only a single clip with an owner umid is hidden; takes and other kinds of media fail the
    // cast and are listed.
    auto const* card = dynamic_cast<LumoKlobClipMedia const*>(&clip);
    return card == nullptr || !card->ownerUmid().has_value();
}

void MXFKlobFileSource::setPath(std::optional<std::string> const& path)
{
    MXFFileSource::setPath(path);
    // Clears even when the same path is set again, so the next reader parses the profile afresh
    // instead of trusting a cache that is compared by path alone.
    if (path)
        clearMediaPro();
    postPathChangedNotification();
}

void MXFKlobFileSource::postPathChangedNotification()
{
    // Posted as an MXFSource pointer, as is the online state notification, so observers receive
    // one pointer type from both.
    Foundation::NotificationCenter::defaultCenter().post(kKlobSourcePathChangedNotification, static_cast<MXFSource*>(this));
}

void MXFKlobFileSource::postOnlineStateChangedNotification()
{
    Foundation::NotificationCenter::defaultCenter().post(kKlobSourceOnlineStateChangedNotification,
                                                         static_cast<MXFSource*>(this));
}

bool MXFKlobFileSource::canSaveChanges() const
{
    // The cast is needed because countChangedClips() is called on a non-const object. It stands
    // last so that the clips are counted only when the setting, availability and write access
    // already allow saving.
    auto& self = const_cast<MXFKlobFileSource&>(*this);
    return LumoDefaults::sharedDefaults().enableSaveChangesFromKlobSources() && isAvailable() && isWritable() &&
           self.countChangedClips() > 0;
}

bool MXFKlobFileSource::validateMedia()
{
    std::optional<std::string> const root = rootPath();
    std::string name;
    std::string found;
    // Tests the root folder again by layout alone; the name and root that come back are not used.
    return root && looksLikeKlob(*root, name, found);
}

void MXFKlobFileSource::sourceWillBeRemoved()
{
    // Observers are told before the base class handles the removal, while the source is still in
    // its previous state.
    postOnlineStateChangedNotification();
    MXFFileSource::sourceWillBeRemoved();
}

bool MXFKlobFileSource::sourceGoingOffline()
{
    // Set before the base call so that anything running inside it already sees the source as
    // leaving. The flag is cleared when the source has gone offline or comes back online.
    sourceGoingOffline_ = true;
    bool const answer = MXFFileSource::sourceGoingOffline();
    postOnlineStateChangedNotification();
    return answer;
}

void MXFKlobFileSource::sourceWentOffline()
{
    MXFFileSource::sourceWentOffline();
    sourceGoingOffline_ = false;
    postOnlineStateChangedNotification();
}

bool MXFKlobFileSource::sourceCameOnline()
{
    sourceGoingOffline_ = false;
    bool const answer = MXFFileSource::sourceCameOnline();
    postOnlineStateChangedNotification();
    return answer;
}

void MXFKlobFileSource::scheduleSourceMetadataTask()
{
    // The item keeps the source while it waits; a source not owned by a
    // shared pointer (never one the application lists) has no item.
    std::shared_ptr<MXFKlobFileSource> const self = weak_from_this().lock();
    if (!self)
        return;
    worker()->scheduleSuperHighPriorityWorkItem(std::make_shared<LumoKlobSourceInfoWorkItem>(self));
}

// --- the media profile ------------------------------------------------------------------------

std::optional<std::string> MXFKlobFileSource::pathToMediaPro() const
{
    std::optional<std::string> const root = rootPath();
    return root ? LumoLayoutPaths::resolve(*root, "Klob/MEDIAPRO.XML") : std::nullopt;
}

void MXFKlobFileSource::clearMediaPro()
{
    std::lock_guard lock(mediaProMutex_);
    mediapro_.reset();
    mediaproPath_.reset();
}

std::shared_ptr<Foundation::XMLDocument> MXFKlobFileSource::cardMediaPro()
{
    std::optional<std::string> const path = pathToMediaPro();
    // The lock is held through loading, so two threads asking at once do not both build the
    // document or see it paired with the wrong path.
    std::lock_guard lock(mediaProMutex_);
    // Reloads when nothing is cached or the path has changed, but only while the source is
    // available. An unavailable source answers with whatever is cached, or null if there is
    // nothing, and does not throw.
    if ((!mediapro_ || mediaproPath_ != path) && isAvailable()) {
        if (!path || !LumoExtensions::fileExists(*path))
            throw Foundation::Exception(
                "NSGenericException",
                lumoLocalized("<not localized - The memory card appears to be damaged as no MEDIAPRO.XML file can be found>"));
        // Reached only when the file exists; the throw above leaves the earlier cache as it was.
        mediapro_ = std::make_unique<LumoOmbraXMLDocument>(std::make_shared<LumoCachingFileContentsReader>(*path));
        mediaproPath_ = path;
    }
    return mediapro_ ? mediapro_->xmlDocument() : nullptr;
}

std::map<std::string, LumoKlobMediaEntry> MXFKlobFileSource::readContentsFromMediaPro()
{
    std::shared_ptr<Foundation::XMLDocument> const document = cardMediaPro();
    // No document gives an empty map, whereas an available card without a profile file makes the
    // call throw.
    return document ? LumoKlobMediaProXmlAccessors::mediaProKlobMedia(*document)
                    : std::map<std::string, LumoKlobMediaEntry>();
}

std::optional<std::string> MXFKlobFileSource::pathForMediaProUri(std::string const& uri) const
{
    std::optional<std::string> const root = rootPath();
    std::optional<std::string> const klob = root ? LumoLayoutPaths::resolve(*root, "Klob") : std::nullopt;
    if (!klob)
        return std::nullopt;
    // The profile's uris are relative to "Klob" and begin with "./".
    std::string_view relative = uri;
    // A loop, because the prefix may be repeated: "././CLPR/A.MP4" becomes "CLPR/A.MP4".
    while (relative.starts_with("./"))
        relative.remove_prefix(2);
    return LumoLayoutPaths::resolve(*klob, relative);
}

// --- synchronisation ------------------------------------------------------------------------------

std::optional<std::vector<std::string>> MXFKlobFileSource::clipsPathContentsForUpdate()
{
    // Returns the map's keys unchanged, so they can be looked up exactly in addNewFilesFromDisc.
    // Without a document the list is empty, not nullopt.
    std::vector<std::string> umids;
    for (auto const& [umid, entry] : readContentsFromMediaPro())
        umids.push_back(umid);
    return umids;
}

MXFFileSource::Clips MXFKlobFileSource::addNewFilesFromDisc(std::vector<std::string> const& umids)
{
    std::map<std::string, LumoKlobMediaEntry> const media = readContentsFromMediaPro();
    Clips added;
    for (std::string const& umid : umids) {
        // Skips umids already held, so repeating an update adds no second copy.
        if (containsFileWithUMID(umid))
            continue;
        // This lookup is exact, unlike the removal below, which ignores case. A umid that is not
        // in the profile, or whose entry has no uri, is passed over.
        auto const found = media.find(umid);
        if (found == media.end() || found->second.uri.empty())
            continue;
        LumoKlobMediaEntry const& entry = found->second;
        std::string file = entry.uri;
        // An MP4 entry is opened through the uri of its first component rather than its own;
        // without components there is no file to open and it is skipped. Other types use the
        // entry's uri.
        if (entry.type == "MP4") {
            if (entry.components.empty())
                continue;
            file = entry.components.front().uri;
        }
        std::optional<std::string> const path = pathForMediaProUri(file);
        if (!path) {
            Foundation::log("invalid uri for %s", umid.c_str());
            // Told with the card's other files: a name that leaves the card,
            // through a link or "..", or names nothing there.
            std::string_view relative = file;
            while (relative.starts_with("./"))
                relative.remove_prefix(2);
            // The file is reported under the root's "Klob" folder with the leading "./" removed,
            // and the loop goes on, so one bad entry does not stop the others.
            if (std::optional<std::string> const root = rootPath())
                noteRefusedFile(PathStrings::appendingPathComponent(*root, "Klob/" + std::string(relative)),
                                lumoLocalized("<not localized - the media profile names it, but it is not a file of "
                                              "the card>"));
            continue;
        }
        std::shared_ptr<LumoMediaObject> const clip = addFileWithPath(*path, umid, entry.take);
        if (!clip)
            continue;
        added.push_back(clip);
        // Marking the owner is what hides the clip from files(). The clip is still part of the
        // returned list, so callers see parts as well as takes.
        if (auto* card = dynamic_cast<LumoKlobClipMedia*>(clip.get()); card != nullptr && entry.take)
            card->setOwnerUmid(entry.take);
    }
    return added;
}

// Removes listed clips whose umid is not in the given list. An empty list therefore makes every
// listed clip with a umid a candidate.
MXFFileSource::Clips MXFKlobFileSource::removeMissingFilesFromDisc(std::vector<std::string> const& umids)
{
    // Cards write UMIDs in either case.
    std::set<std::string> present;
    for (std::string const& umid : umids)
        present.insert(klobUpperCased(umid));
    Clips removed;
    // Walks the filtered copy, so removing clips does not disturb the loop. Parts of takes are not
    // judged by their own umid here; they leave with their take.
    for (std::shared_ptr<LumoMediaObject> const& clip : files()) {
        std::optional<std::string> const umid = clip->umidString();
        // A clip without a umid cannot be matched with the profile, so it is kept.
        if (!umid || umid->empty() || present.contains(klobUpperCased(*umid)))
            continue;
        // The take's parts are looked up while it still has its source.
        auto* const take = dynamic_cast<LumoKlobTakeMedia*>(clip.get());
        std::vector<std::shared_ptr<LumoMediaObject>> const parts =
            take ? take->clipReferencesAsClips().value_or(std::vector<std::shared_ptr<LumoMediaObject>>())
                 : std::vector<std::shared_ptr<LumoMediaObject>>();
        // If the take itself cannot be removed, its parts stay too.
        if (!removeClip(*clip))
            continue;
        removed.push_back(clip);
        // Only this card's parts go with the take.
        for (std::shared_ptr<LumoMediaObject> const& part : parts)
            if (part->source() == this && removeClip(*part))
                removed.push_back(part);
    }
    return removed;
}

LumoMediaObjectFactory* MXFKlobFileSource::mediaObjectFactoryForPath(std::string const& path)
{
    // Dot files are refused before the extension is read; "._A.MP4" would otherwise pass as a
    // clip.
    if (PathStrings::lastPathComponent(path).starts_with("."))
        return nullptr;
    std::string const extension = PathStrings::pathExtension(path);
    if (klobSameName(extension, "mp4"))
        return mediaObjectFactoryForMediaType(0);
    if (klobSameName(extension, "smi"))
        return mediaObjectFactoryForMediaType(1);
    return nullptr;
}

// Type 0 gives the clip factory and type 1 the take factory; other values give null. Each is
// created on first use under the lock and stays owned by this source, so callers must not delete
// the pointer.
LumoMediaObjectFactory* MXFKlobFileSource::mediaObjectFactoryForMediaType(int type)
{
    std::lock_guard lock(factoryMutex_);
    if (type == 0) {
        if (!clipFactory_)
            clipFactory_ = std::make_unique<MXFKlobSourceClipFactory>();
        return clipFactory_.get();
    }
    if (type == 1) {
        if (!takeFactory_)
            takeFactory_ = std::make_unique<MXFKlobSourceTakeFactory>();
        return takeFactory_.get();
    }
    return nullptr;
}

// --- layout -------------------------------------------------------------------------------------------

std::optional<std::string> MXFKlobFileSource::xmlPathFromClipPath(std::optional<std::string> const& clipPath) const
{
    if (!clipPath)
        return std::nullopt;
    std::string const rule = MXFOmbraFileSource::xmlPathFromClipPathRule(*clipPath);
    std::string const folder = PathStrings::deletingLastPathComponent(rule);
    std::string const name = PathStrings::lastPathComponent(rule);
    // Looks for the rule's file name in its folder ignoring case, so a file written in another
    // case is found. When there is none, the rule's own path is returned, which means the result
    // need not exist.
    return LumoLayoutPaths::resolve(folder, name).value_or(rule);
}

std::optional<std::string> MXFKlobFileSource::xmlPathFromClipListPath(std::optional<std::string> const& listPath) const
{
    return xmlPathFromClipPath(listPath);
}

std::shared_ptr<LumoWorkItem> MXFKlobFileSource::createPreviewerForClip(LumoMediaObject& clip)
{
    // shared_from_this() requires that the clip already be owned by a shared pointer; otherwise it
    // throws.
    return std::make_shared<LumoKlobProxyConversionWorkItem>(clip.shared_from_this());
}

std::shared_ptr<PaldMXF> MXFKlobFileSource::createMediaImporter(std::string const& path)
{
    return klobSameName(PathStrings::pathExtension(path), "mp4") ? LumoKlobImporterFactory::importerWithPath(path)
                                                                 : nullptr;
}

// --- the mounted card ---------------------------------------------------------------------------------

MXFKlobCardSource::MXFKlobCardSource() = default;

// The base gets no path, because the path is first turned into the volume's mount point: a folder
// deep inside the card selects the whole card. Setting it here also runs this class's setPath,
// which records the device.
MXFKlobCardSource::MXFKlobCardSource(std::optional<std::string> name, std::optional<std::string> path)
    : MXFKlobFileSource(std::move(name), std::nullopt)
{
    if (path)
        setPath(LumoVolumeUtilities::volumeMountPoint(*path).value_or(*path));
    MXFSource::setName(displayFileSystemName());
}

std::optional<std::string> MXFKlobCardSource::displayType() const
{
    return lumoLocalized("<not localized - Tessel Memory Card>");
}

QImage MXFKlobCardSource::image() const
{
    return sourceIcon("Tlkz", !isAvailable());
}

std::string MXFKlobCardSource::sourceUniqueIdentifier() const
{
    // Reading the profile may throw when the file is missing, yet an identifier is still required.
    // A failure and a profile without a media id both fall through to the base class's identifier.
    try {
        std::shared_ptr<Foundation::XMLDocument> const profile = const_cast<MXFKlobCardSource&>(*this).cardMediaPro();
        if (std::optional<std::string> const id = profile ? LumoMediaProXmlAccessors::mediaProMediaId(*profile) : std::nullopt)
            return *id;
    } catch (...) {
    }
    return MXFKlobFileSource::sourceUniqueIdentifier();
}

void MXFKlobCardSource::setIsOnline(bool online)
{
    online_ = online;
    // The cache is checked by path only, so another card mounted at the same place would otherwise
    // be answered from the previous card's profile.
    if (!online)
        clearMediaPro();
}

void MXFKlobCardSource::setPath(std::optional<std::string> const& path)
{
    // Must be read before the base call replaces it.
    std::optional<std::string> const old = pathNoValidate();
    MXFKlobFileSource::setPath(path);
    // A null path leaves the last device path in place, so recoverPath() can still look for the
    // medium.
    if (path)
        devicePath_ = LumoVolumeUtilities::volumeDevicePath(*path);
    // The clips' movies follow their files to the new mount point, on the
    // main thread, where movies are touched.
    if (old && path && *old != *path && LumoExtensions::fileExists(*old) && LumoExtensions::fileExists(*path))
        Foundation::performOnMain(
            [clips = MXFFileSource::files()] {
                for (std::shared_ptr<LumoMediaObject> const& clip : clips) {
                    if (auto* card = dynamic_cast<LumoKlobClipMedia*>(clip.get()))
                        card->resetProxyMovieDataReferences();
                    else if (auto* take = dynamic_cast<LumoKlobTakeMedia*>(clip.get()))
                        take->resetProxyMovieDataReferences();
                }
            },
            true);
}

// Matches by device rather than by mount point: a card that was at "/Volumes/A" and returns as
// "/Volumes/A 1" is found if its device path is unchanged. The new mount point is only returned;
// the caller has to set it.
std::optional<std::string> MXFKlobCardSource::recoverPath()
{
    if (!devicePath_)
        return std::nullopt;
    for (Devices::RemovableMedium const& medium : Devices::mountedRemovableMedia())
        if (medium.devicePath == *devicePath_)
            return medium.mountPoint;
    return std::nullopt;
}
