/*
 * Translates between the virtual clip paths that the sources hold, such as Clip/C0001.MXF, and the
 * real files of the drive layout, by asking a volume that each source mounts on first use and then
 * keeps. The file-local helpers and the MXFZentLayout functions hold the common logic, and the
 * folder source and the drive source mostly forward to them with their own volume, mutex and root.
 * In the path lookups a volume that raises becomes an empty answer, while file properties let the
 * exception through. Going offline lets the volume go, and the next request mounts it again.
 */
#include "ConverterApplication/core/media/sources/MXFZentFileSource.h"

#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/support/LumoLocalized.h"
#include "ConverterApplication/core/media/sources/LumoFileReaders.h"
#include "ConverterApplication/core/media/sources/LumoLayoutPaths.h"
#include "ConverterApplication/core/media/sources/LumoXmlAccessors.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "ConverterLibrary/LumoVolumeUtilities.h"
#include "ConverterLibrary/UTF16Text.h"
#include "Foundation/Exception.h"
#include "Foundation/PathStrings.h"
#include "ObjectAPI/PaldObjCAPI.h"
#include "QuickTime/Handles.h"
#include "QuickTime/Kit.h"
#include "ZentSDK/API/ZentStream.h"
#include "ZentSDK/API/ZentVolume.h"
#include "ZentSDK/API/ZentVolumeFactory.h"

#include <cstring>
#include <filesystem>

namespace {

// The entry of `name` under `folder`, found ignoring case, is a folder
// (or a file).
bool zentLayoutHasFolder(std::string const& folder, std::string_view name)
{
    std::optional<std::string> const found = LumoLayoutPaths::resolve(folder, name);
    return found && LumoExtensions::isDirectory(*found);
}

bool zentLayoutHasFile(std::string const& folder, std::string_view name)
{
    std::optional<std::string> const found = LumoLayoutPaths::resolve(folder, name);
    return found && LumoExtensions::fileExists(*found) && !LumoExtensions::isDirectory(*found);
}

bool zentSameName(std::string_view a, std::string_view b)
{
    // The sizes are compared first because std::equal reads b as far as a reaches. The unsigned
    // char parameters keep bytes above 127 from reaching tolower as negative values, which it does
    // not accept.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// The names in a folder of the layout, hidden ones passed over; nothing
// when it cannot be read.
std::optional<std::vector<std::string>> zentLayoutEntries(std::string const& root, std::string_view folder)
{
    std::optional<std::string> const path = LumoLayoutPaths::resolve(root, folder);
    // A missing folder counts as an empty one, so a layout without MIDUN/EDTR still lists its
    // clips. Only a read that fails gives nullopt, and the caller relies on that difference.
    if (!path || !LumoExtensions::isDirectory(*path))
        return std::vector<std::string>();
    std::error_code failure;
    std::vector<std::string> names;
    // The error_code forms report through failure instead of throwing. A listing that breaks off
    // midway ends the loop too, and the check after it discards the names gathered so far, so no
    // partial list is returned.
    for (std::filesystem::directory_iterator entry(*path, failure), end; !failure && entry != end;
         entry.increment(failure)) {
        std::string name = entry->path().filename().string();
        if (!name.empty() && name.front() != '.')
            names.push_back(std::move(name));
    }
    if (failure)
        return std::nullopt;
    // The directory iterator gives no fixed order; sorting makes two listings of the same folder
    // come out alike.
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> zentPhysicalPath(ZentVolume& volume, std::string const& path)
{
    // A volume raises for a path it cannot answer. Here that becomes nullopt, which the layout
    // rules below pass on, so they need no handlers of their own.
    try {
        return volume.physicalPathForVirtualClip(path);
    } catch (std::exception const&) {
        return std::nullopt;
    }
}

std::shared_ptr<ZentVolume> zentOpenVolume(std::mutex& mutex, std::shared_ptr<ZentVolume>& held,
                                           std::optional<std::string> const& path, bool arbitraryMode)
{
    // Held during the mount as well, so two threads asking at once share one volume. When the
    // factory raises, held stays null and the next call tries again.
    std::lock_guard lock(mutex);
    if (!held) {
        if (!path)
            Foundation::throwString("The drive has no path");
        held = ZentVolumeFactory::volumeWithPath(*path, arbitraryMode);
    }
    return held;
}

std::shared_ptr<ZentVolume> zentCloseVolume(std::mutex& mutex, std::shared_ptr<ZentVolume>& held)
{
    std::lock_guard lock(mutex);
    // Released outside the lock by the caller: a worker's stream may hold it
    // a little longer, and keeps it mounted until then.
    return std::exchange(held, nullptr);
}

// The reads both drive sources make through their volume; a volume that
// cannot be mounted answers nothing.
std::optional<std::string> zentPhysicalPathForClip(MXFZentVolumeSource& source, LumoMediaObject const& clip)
{
    std::optional<std::string> const path = clip.pathNoValidate();
    if (!path)
        return std::nullopt;
    try {
        ZentVolume& volume = *source.zentVolume();
        // Type 1 is a clip list, whose physical path is the volume's answer as it stands. Other
        // clips get the video file inside the folder the volume answers: .../C0001 becomes
        // .../C0001/C0001V01.MXF.
        return clip.type() == 1 ? MXFZentLayout::virtualClipListPathToPhysicalPath(*path, volume)
                                : MXFZentLayout::virtualClipPathToVideoPath(*path, volume);
    } catch (std::exception const&) {
        return std::nullopt;
    }
}

std::optional<std::string> zentFolderOf(std::optional<std::string> const& physical)
{
    // Takes off the file name: .../CLPR/C0001/C0001V01.MXF gives .../CLPR/C0001. No physical path
    // gives no folder.
    return physical ? std::optional(PathStrings::deletingLastPathComponent(*physical)) : std::nullopt;
}

std::optional<std::string> zentProxyPath(MXFZentVolumeSource& source, std::optional<std::string> const& clipPath)
{
    if (!clipPath)
        return std::nullopt;
    // Mounting may raise as well as the lookup, so both stand inside the try; to the caller, a
    // drive that cannot be mounted looks the same as a clip without a proxy.
    try {
        return MXFZentLayout::virtualClipPathToProxyPath(*clipPath, *source.zentVolume());
    } catch (std::exception const&) {
        return std::nullopt;
    }
}

std::optional<std::string> zentListXMLPath(MXFZentVolumeSource& source, std::optional<std::string> const& listPath)
{
    if (!listPath)
        return std::nullopt;
    try {
        return MXFZentLayout::virtualClipListPathToXMLPath(*listPath, *source.zentVolume());
    } catch (std::exception const&) {
        return std::nullopt;
    }
}

bool zentClipExists(MXFZentVolumeSource& source, LumoMediaObject const& clip)
{
    std::optional<std::string> const path = clip.pathNoValidate();
    if (!path)
        return false;
    try {
        // The volume knows its clips from the disc's index; the clip's folder
        // must be there too.
        ZentVolume& volume = *source.zentVolume();
        if (!volume.virtualClipExists(*path))
            return false;
    } catch (std::exception const&) {
        return false;
    }
    // For a clip this is its video file, so a clip that the volume lists but whose V01.MXF is gone
    // counts as absent. For a list it is the path the volume answers.
    std::optional<std::string> const physical = zentPhysicalPathForClip(source, clip);
    return physical && LumoExtensions::fileExists(*physical);
}

// The clip's importer is asked for the volume's virtual clip paths
// (Clip/C0001.MXF), the proxy conversion for the proxy's physical path in
// the drive's own layout (MIDUN/CLPR/C0001/C0001S01.MXF): each is opened as
// what it is. A physical path is read only as a regular file lying inside
// the source's folder, links resolved.
std::shared_ptr<PaldMXF> zentImporter(std::optional<std::string> const& root, std::string const& path,
                                      std::shared_ptr<ZentVolume> const& volume)
{
    std::error_code failure;
    // With an error_code, canonical gives an empty path on failure instead of throwing. The second
    // call is made only if the first succeeded, as it would otherwise reset failure and hide that
    // the root could not be resolved.
    std::string const folder = root ? std::filesystem::canonical(*root, failure).string() : std::string();
    std::string const file = failure ? std::string() : std::filesystem::canonical(path, failure).string();
    // A matching prefix is not enough: with the folder /V/D, the file /V/D2/a.MXF starts with the
    // same characters, but the one after them is 2 and not a slash, so it is refused. The size
    // test keeps that index inside the string. A virtual path normally names no real file, so
    // canonical fails and the path goes on to the volume's stream.
    if (!failure && !folder.empty() && file.size() > folder.size() && file.compare(0, folder.size(), folder) == 0 &&
        file[folder.size()] == '/' && std::filesystem::is_regular_file(file, failure))
        return PaldObjCAPI::createWithFile(file);
    if (!volume)
        return nullptr;
    return PaldObjCAPI::createWithStream(volume->streamWithVirtualClip(path));
}

} // namespace

// --- the layout's rules ---------------------------------------------------------------------------

std::string MXFZentLayout::virtualClipPathToPhysicalClipPath(std::string const& path, std::string const& suffix)
{
    std::string const base = PathStrings::lastPathComponent(PathStrings::deletingPathExtension(path));
    // Without a base name there is no clip folder to build, and the path goes back unchanged.
    if (base.empty())
        return path;
    // Two components come off, the file name and the folder it stands in: /R/Clip/C0001.MXF leaves
    // /R, and with the suffix V01.MXF the result is /R/MIDUN/CLPR/C0001/C0001V01.MXF.
    std::string const root = PathStrings::deletingLastPathComponent(PathStrings::deletingLastPathComponent(path));
    return PathStrings::appendingPathComponent(
        PathStrings::appendingPathComponent(PathStrings::appendingPathComponent(root, "MIDUN/CLPR"), base),
        base + suffix);
}

std::optional<std::string> MXFZentLayout::virtualClipPathToVideoPath(std::string const& path, ZentVolume& volume)
{
    std::optional<std::string> const folder = zentPhysicalPath(volume, path);
    if (!folder)
        return std::nullopt;
    // The file's stem is taken from the folder the volume answers and not from the virtual name,
    // so the result is right also where the two names differ.
    return PathStrings::appendingPathComponent(*folder, PathStrings::lastPathComponent(*folder) + "V01.MXF");
}

std::optional<std::string> MXFZentLayout::virtualClipPathToProxyPath(std::string const& path, ZentVolume& volume)
{
    std::optional<std::string> const folder = zentPhysicalPath(volume, path);
    if (!folder)
        return std::nullopt;
    // The answer may already be the proxy file and not its folder; a path ending in S01.MXF, in
    // upper or lower case, is returned as it is, since appending would name a file below a file.
    // The ending has 7 characters, and the size test keeps the subtraction from wrapping round on
    // a shorter path.
    if (folder->size() >= 7 && zentSameName(std::string_view(*folder).substr(folder->size() - 7), "S01.MXF"))
        return folder;
    return PathStrings::appendingPathComponent(*folder, PathStrings::lastPathComponent(*folder) + "S01.MXF");
}

std::optional<std::string> MXFZentLayout::virtualClipListPathToPhysicalPath(std::string const& path,
                                                                            ZentVolume& volume)
{
    return zentPhysicalPath(volume, path);
}

std::optional<std::string> MXFZentLayout::virtualClipListPathToXMLPath(std::string const& path, ZentVolume& volume)
{
    std::optional<std::string> const physical = zentPhysicalPath(volume, path);
    // The naming rule is applied to the physical path and not to the virtual one, so the document
    // is looked for beside the real list file.
    return physical ? std::optional(MXFOmbraFileSource::xmlPathFromClipListPathRule(*physical)) : std::nullopt;
}

std::shared_ptr<QuickTime::QTDataReference> MXFZentLayout::dataReferenceForClip(LumoMediaObject const& clip)
{
    std::optional<std::string> const path = clip.pathNoValidate();
    if (!path)
        return nullptr;
    std::u16string const units = UTF16Text::fromUTF8(*path);
    // Two bytes for each UTF-16 unit: the 14 characters of Clip/C0001.MXF take 28 bytes. The
    // length is carried by the handle's size alone, so a reader must take it from there.
    QuickTime::Handle const handle = QuickTime::NewHandle(static_cast<QuickTime::Size>(units.size() * 2));
    if (handle == nullptr)
        return nullptr;
    // A handle points to a pointer, so the bytes go to *handle. An empty path leaves a handle of
    // size zero and copies nothing.
    if (!units.empty())
        std::memcpy(*handle, units.data(), units.size() * 2);
    return std::make_shared<QuickTime::QTDataReference>(handle, "zENT");
}

Foundation::Dictionary MXFZentLayout::fetchFilePropertiesForClip(LumoMediaObject const& clip, ZentVolume& volume)
{
    std::optional<std::string> const path = clip.pathNoValidate();
    // Raised and not answered with an empty dictionary, so a caller cannot take a clip without a
    // path for one with no properties.
    if (!path)
        Foundation::throwString("no cached properties for path");
    ZentClipProperties const listed = volume.filePropertiesWithVirtualClip(*path);
    Foundation::Dictionary properties{
        {"MXFClipDisplaySize", Foundation::Value(static_cast<std::int64_t>(listed.size))},
        {"MXFFileModificationDate",
         Foundation::Value(Foundation::Date(
             std::chrono::duration_cast<Foundation::Date::duration>(listed.modification.time_since_epoch())))},
        {"MXFFileLockedState", Foundation::Value(listed.locked)},
    };
    // A stamp from the medium may lie before any date a clock holds (the
    // year 0 of an unset one): left out rather than wrapped round.
    constexpr std::int64_t reach =
        std::chrono::duration_cast<std::chrono::seconds>(Foundation::Date::duration::max()).count() - 1;
    // The bound is one second short of the longest span a Date holds, so the conversion cannot
    // overflow. Outside it the key is missing altogether, and readers must allow for a clip
    // without MXFFileCreationDate.
    if (listed.creation > -reach && listed.creation < reach)
        properties["MXFFileCreationDate"] = Foundation::Value(Foundation::Date(
            std::chrono::duration_cast<Foundation::Date::duration>(std::chrono::seconds(listed.creation))));
    return properties;
}

std::optional<LumoMetadataPackage> MXFZentLayout::fetchMetadataForClip(LumoMediaObject& clip, ZentVolume& volume)
{
    // A clip list reads its own documents.
    if (clip.type() != 0)
        return std::nullopt;
    // The clip's XML document is tried first. One that is absent, empty, not parsed or without an
    // EssenceFormat falls through to the clip's own stream below; an exception is only logged
    // here, as the stream may still give an answer.
    if (std::optional<std::string> const xml = clip.physicalXmlPath()) {
        try {
            // One folder below the root, as a clip is: the stream's clip form.
            std::optional<std::vector<std::uint8_t>> const bytes = volume.streamWithVirtualClip(*xml)->contents();
            // A document that names no video codec (a disc's may leave the
            // video format to the clip's own header) cannot say how the clip
            // converts, and its clip would be refused as one no codec reads:
            // the clip's header is read instead, as a disc folder's is.
            if (bytes && !bytes->empty())
                if (std::optional<LumoMetadataPackage> package =
                        MXFFileMetadata::fetchMetadataForXML(Foundation::Data(bytes->begin(), bytes->end()));
                    package && package->mxfMetadata &&
                    !Foundation::valueForKey(*package->mxfMetadata, "EssenceFormat").isNull())
                    return package;
        } catch (std::exception const& failure) {
            Foundation::log("No metadata document for %s: %s", xml->c_str(), failure.what());
        }
    }
    std::optional<std::string> const path = clip.pathNoValidate();
    if (!path)
        return std::nullopt;
    try {
        return MXFFileMetadata::fetchMetadataForStream(volume.streamWithVirtualClip(*path));
    } catch (std::exception const& failure) {
        // The volume refuses a clip whose documents it cannot use; the clip
        // then has no metadata (its virtual path is no file to read).
        Foundation::log("No metadata for %s: %s", path->c_str(), failure.what());
        // An empty package and not nullopt, which this function gives for clip lists and for clips
        // without a path, so a caller can tell a refused clip from those.
        return LumoMetadataPackage();
    }
}

std::shared_ptr<ZentVolume> MXFZentFileSourceExtensions::zentVolume(LumoMediaObject const& clip)
{
    // The volume interface is a base class apart from the ordinary source classes, so only a
    // run-time cast can find it. A clip without a source gives null here too, but a drive source
    // whose volume cannot be mounted raises.
    auto* const source = dynamic_cast<MXFZentVolumeSource*>(clip.source());
    return source ? source->zentVolume() : nullptr;
}

// --- a folder holding the drive layout ---------------------------------------------------------------

MXFZentFileSource::~MXFZentFileSource()
{
    // The worker's items call into this source's own members: they end
    // before the first of them goes.
    stopWorkerAndWait();
}

bool MXFZentFileSource::looksLikeZent(std::string const& path, std::string& name, std::string& root)
{
    // Both documents are required next to CLPR, so a folder that merely has the right names is not
    // taken for the layout.
    auto const documents = [](std::string const& folder) {
        return zentLayoutHasFile(folder, "DISCMETA.XML") && zentLayoutHasFile(folder, "INDEX.XML");
    };
    std::string found;
    std::optional<std::string> const midun = LumoLayoutPaths::resolve(path, "MIDUN");
    std::string const parent = PathStrings::deletingLastPathComponent(path);
    std::string const last = PathStrings::lastPathComponent(path);
    // The three branches accept the root, its MIDUN folder and the CLPR folder inside that: /V,
    // /V/MIDUN and /V/MIDUN/CLPR all give the root /V, while the name follows the path that was
    // passed in. The comparisons with the parent rule out a path that is its own parent, such as
    // the file system's root, which has nothing above it to be the answer.
    if (midun && zentLayoutHasFolder(*midun, "CLPR") && documents(*midun)) {
        found = path;
    } else if (parent != path && zentSameName(last, "MIDUN") && zentLayoutHasFolder(path, "CLPR") &&
               documents(path)) {
        found = parent;
    } else if (parent != path && zentSameName(last, "CLPR") && LumoExtensions::isDirectory(path) &&
               LumoExtensions::isDirectory(parent) && documents(parent) &&
               PathStrings::deletingLastPathComponent(parent) != parent) {
        found = PathStrings::deletingLastPathComponent(parent);
    } else {
        return false;
    }
    root = found;
    name = LumoExtensions::displayName(path);
    return true;
}

std::shared_ptr<ZentVolume> MXFZentFileSource::zentVolume()
{
    return zentOpenVolume(volumeMutex_, volume_, pathNoValidate(), false);
}

void MXFZentFileSource::setIsOnline(bool online)
{
    // The pointer handed back is dropped at the end of this statement, after the mutex inside has
    // been released, so letting go of the last hold does not block other threads at the lock.
    if (!online)
        zentCloseVolume(volumeMutex_, volume_);
    MXFOmbraFileSource::setIsOnline(online);
}

std::optional<std::vector<std::string>> MXFZentFileSource::clipsPathContentsForUpdate()
{
    std::optional<std::string> const root = pathNoValidate();
    if (!root)
        return std::nullopt;
    std::optional<std::vector<std::string>> const clips = zentLayoutEntries(*root, "MIDUN/CLPR");
    std::optional<std::vector<std::string>> const lists = zentLayoutEntries(*root, "MIDUN/EDTR");
    // A folder that cannot be read is no empty one.
    if (!clips || !lists)
        return std::nullopt;
    std::vector<std::string> paths;
    // The paths are built from the folder names alone, without asking the volume: the folder C0001
    // gives <root>/Clip/C0001.MXF, and the list folder E0001 gives <root>/Edit/E0001E01.SMI. They
    // must match the names the volume uses, because later lookups hand them back to it.
    for (std::string const& clip : *clips)
        paths.push_back(*root + "/Clip/" + clip + ".MXF");
    for (std::string const& list : *lists)
        paths.push_back(*root + "/Edit/" + list + "E01.SMI");
    return paths;
}

LumoMediaObjectFactory* MXFZentFileSource::mediaObjectFactoryForMediaType(int type)
{
    if (type != 0)
        return MXFOmbraFileSource::mediaObjectFactoryForMediaType(type);
    // The volume's mutex also guards the factory, so that two threads asking at once make only
    // one. The source keeps ownership, and the pointer returned is good only as long as the source
    // lives.
    std::lock_guard lock(volumeMutex_);
    if (!zentClipFactory_)
        zentClipFactory_ = std::make_unique<MXFZentClipFactory>();
    return zentClipFactory_.get();
}

std::shared_ptr<PaldMXF> MXFZentFileSource::createMediaImporter(std::string const& path)
{
    // The volume is an argument, so it is mounted before the path is looked at: a drive that
    // cannot be mounted raises here even for a physical path that would need no volume.
    return zentImporter(rootPath(), path, zentVolume());
}

std::optional<std::string> MXFZentFileSource::physicalPathForClip(LumoMediaObject const& clip) const
{
    // The cast is needed because the first question mounts the volume and stores it in this
    // object; that change is made under volumeMutex_.
    return zentPhysicalPathForClip(*const_cast<MXFZentFileSource*>(this), clip);
}

std::optional<std::string> MXFZentFileSource::displayPathForClip(LumoMediaObject const& clip) const
{
    return zentFolderOf(physicalPathForClip(clip));
}

std::shared_ptr<QuickTime::QTDataReference> MXFZentFileSource::dataReferenceForClip(LumoMediaObject const& clip) const
{
    // Asks no volume, as the reference carries only the virtual path; it can be made while the
    // drive is offline.
    return MXFZentLayout::dataReferenceForClip(clip);
}

std::optional<std::string> MXFZentFileSource::proxyPathFromClipPath(std::optional<std::string> const& clipPath) const
{
    return zentProxyPath(*const_cast<MXFZentFileSource*>(this), clipPath);
}

std::optional<std::string> MXFZentFileSource::xmlPathFromClipListPath(std::optional<std::string> const& listPath) const
{
    return zentListXMLPath(*const_cast<MXFZentFileSource*>(this), listPath);
}

bool MXFZentFileSource::clipExistsOnDisc(LumoMediaObject const& clip) const
{
    return zentClipExists(*const_cast<MXFZentFileSource*>(this), clip);
}

Foundation::Dictionary MXFZentFileSource::fetchFilePropertiesForClip(LumoMediaObject const& clip)
{
    // Not caught here: a mount that fails raises to the caller, where the path lookups above would
    // answer nullopt.
    return MXFZentLayout::fetchFilePropertiesForClip(clip, *zentVolume());
}

std::optional<LumoMetadataPackage> MXFZentFileSource::fetchMetadataForClip(LumoMediaObject& clip)
{
    // The mount happens before the shared function is entered, so its handlers do not cover it: a
    // clip that cannot be read is logged, but a volume that cannot be mounted raises.
    return MXFZentLayout::fetchMetadataForClip(clip, *zentVolume());
}

// --- a disc in a drive ------------------------------------------------------------------------------

MXFZentBareDriveSource::MXFZentBareDriveSource() : MXFOmbraLyrnSource(Unlocated{}) {}

MXFZentBareDriveSource::MXFZentBareDriveSource(std::string const& volume) : MXFOmbraLyrnSource(Unlocated{})
{
    MXFOmbraLyrnSource::setIsOnline(true);
    // The path has to be set before the folder walk at the end, which reads it back and returns at
    // once when there is none.
    setPath(volume);
    MXFSource::setName(displayFileSystemName());
    setDevicePath(LumoVolumeUtilities::volumeDevicePath(volume));
    exerciseFileSystemEntries();
}

MXFZentBareDriveSource::~MXFZentBareDriveSource()
{
    // Has to stay the first step: running items may still use the volume, the index and the
    // factory, which are destroyed as soon as this body ends.
    stopWorkerAndWait();
}

std::shared_ptr<ZentVolume> MXFZentBareDriveSource::zentVolume()
{
    // Passes true where the folder source passes false, so a disc is mounted in alias naming and a
    // copied folder in canonical naming.
    return zentOpenVolume(volumeMutex_, volume_, pathNoValidate(), true);
}

void MXFZentBareDriveSource::setIsOnline(bool online)
{
    if (!online)
        zentCloseVolume(volumeMutex_, volume_);
    MXFOmbraLyrnSource::setIsOnline(online);
}

void MXFZentBareDriveSource::exerciseFileSystemEntries()
{
    std::optional<std::string> const root = pathNoValidate();
    if (!root)
        return;
    // Walks the disc's folders once through the file system before the
    // library reads them; the listings themselves are not needed.
    for (char const* folder : {"", "MIDUN", "MIDUN/CLPR", "MIDUN/EDTR"}) {
        // The empty entry stands for the root itself and is used without a lookup. A folder that
        // does not resolve is passed over, so a disc without clip lists is no error.
        std::optional<std::string> const path =
            *folder ? LumoLayoutPaths::resolve(*root, folder) : std::optional<std::string>(*root);
        if (path && LumoExtensions::isDirectory(*path))
            (void)LumoExtensions::checkedDirectoryListing(*path, 1, true);
    }
}

std::shared_ptr<LumoCachingFileContentsReader> MXFZentBareDriveSource::documentReader(std::string const& path) const
{
    // Decides how a document of the disc is read; the index document below is built on such a
    // reader.
    return std::make_shared<LumoZentFileContentsReader>(path);
}

void MXFZentBareDriveSource::initialiseVolumeMetadata()
{
    MXFOmbraLyrnSource::initialiseVolumeMetadata();
    // Looked up before the lock is taken: the mutex is not recursive, and a lookup that came back
    // to zentVolume() while it was held would deadlock.
    std::optional<std::string> const index = pathToIndexXML();
    std::lock_guard lock(volumeMutex_);
    // Without an index path, an index from an earlier call is dropped, and indexXML then answers
    // null.
    index_ = index ? std::make_unique<LumoOmbraXMLDocument>(documentReader(*index)) : nullptr;
}

void MXFZentBareDriveSource::clearVolumeMetadata()
{
    {
        // The inner block ends the lock before the base class clears its own documents, so no base
        // code runs under it. The index object itself stays and only its content is cleared.
        std::lock_guard lock(volumeMutex_);
        if (index_)
            index_->clear();
    }
    MXFOmbraLyrnSource::clearVolumeMetadata();
}

std::shared_ptr<Foundation::XMLDocument> MXFZentBareDriveSource::indexXML()
{
    // Worked out before the lock, so that no other member is called while the mutex is held.
    bool const readable = isOnline() && pathNoValidate();
    std::lock_guard lock(volumeMutex_);
    if (!index_)
        return nullptr;
    // Offline or without a path nothing is fetched, and the answer is whatever the document object
    // already holds. A fetch that raises falls back to the same answer, so callers see no
    // exception from a failed read, but must allow for null.
    if (!readable)
        return index_->xmlDocumentWithoutFetching();
    try {
        return index_->xmlDocument();
    } catch (std::exception const&) {
        return index_->xmlDocumentWithoutFetching();
    }
}

std::optional<std::string> MXFZentBareDriveSource::deviceMediaId() const
{
    // The document is read on first use and kept.
    std::shared_ptr<Foundation::XMLDocument> const mediaPro = const_cast<MXFZentBareDriveSource*>(this)->mediaProXML();
    return mediaPro ? LumoMediaProXmlAccessors::mediaProMediaId(*mediaPro) : std::nullopt;
}

std::string MXFZentBareDriveSource::deviceModelName()
{
    std::shared_ptr<Foundation::XMLDocument> const mediaPro = mediaProXML();
    // A missing media profile and a profile without a system kind both give the empty string.
    return mediaPro ? LumoMediaProXmlAccessors::mediaProSystemKind(*mediaPro).value_or(std::string()) : std::string();
}

std::string MXFZentBareDriveSource::deviceVolumeName()
{
    std::shared_ptr<Foundation::XMLDocument> const discMeta = discMetaXML();
    std::optional<std::string> const id =
        discMeta ? LumoDiscMetaXmlAccessors::discMetaUserDiscId(*discMeta) : std::nullopt;
    // An identifier that is present but empty counts as missing, so either way the volume gets the
    // localised placeholder and not a blank name.
    return id && !id->empty() ? *id : lumoLocalized("<not localized - Untitled>");
}

LumoMediaObjectFactory* MXFZentBareDriveSource::mediaObjectFactoryForMediaType(int type)
{
    // Only type 0 has the factory for virtual paths; clip lists and other types are left to the
    // base class.
    if (type != 0)
        return MXFOmbraLyrnSource::mediaObjectFactoryForMediaType(type);
    std::lock_guard lock(volumeMutex_);
    if (!zentClipFactory_)
        zentClipFactory_ = std::make_unique<MXFZentClipFactory>();
    return zentClipFactory_.get();
}

std::shared_ptr<PaldMXF> MXFZentBareDriveSource::createMediaImporter(std::string const& path)
{
    return zentImporter(rootPath(), path, zentVolume());
}

std::optional<std::string> MXFZentBareDriveSource::physicalPathForClip(LumoMediaObject const& clip) const
{
    return zentPhysicalPathForClip(*const_cast<MXFZentBareDriveSource*>(this), clip);
}

std::optional<std::string> MXFZentBareDriveSource::displayPathForClip(LumoMediaObject const& clip) const
{
    return zentFolderOf(physicalPathForClip(clip));
}

std::shared_ptr<QuickTime::QTDataReference> MXFZentBareDriveSource::dataReferenceForClip(
    LumoMediaObject const& clip) const
{
    return MXFZentLayout::dataReferenceForClip(clip);
}

// A pure rule on names that needs no mounted volume, unlike the clip list's version below, which
// first asks the volume for the list's real path.
std::optional<std::string> MXFZentBareDriveSource::xmlPathFromClipPath(std::optional<std::string> const& clipPath) const
{
    // A virtual path: the volume's own document of the clip.
    return clipPath ? std::optional(MXFOmbraFileSource::xmlPathFromClipPathRule(*clipPath)) : std::nullopt;
}

std::optional<std::string> MXFZentBareDriveSource::proxyPathFromClipPath(
    std::optional<std::string> const& clipPath) const
{
    return zentProxyPath(*const_cast<MXFZentBareDriveSource*>(this), clipPath);
}

std::optional<std::string> MXFZentBareDriveSource::xmlPathFromClipListPath(std::optional<std::string> const& listPath) const
{
    return zentListXMLPath(*const_cast<MXFZentBareDriveSource*>(this), listPath);
}

bool MXFZentBareDriveSource::clipExistsOnDisc(LumoMediaObject const& clip) const
{
    return zentClipExists(*const_cast<MXFZentBareDriveSource*>(this), clip);
}

Foundation::Dictionary MXFZentBareDriveSource::fetchFilePropertiesForClip(LumoMediaObject const& clip)
{
    // As in the folder source, a volume that cannot be mounted or does not list the clip raises to
    // the caller.
    return MXFZentLayout::fetchFilePropertiesForClip(clip, *zentVolume());
}

std::optional<LumoMetadataPackage> MXFZentBareDriveSource::fetchMetadataForClip(LumoMediaObject& clip)
{
    return MXFZentLayout::fetchMetadataForClip(clip, *zentVolume());
}
