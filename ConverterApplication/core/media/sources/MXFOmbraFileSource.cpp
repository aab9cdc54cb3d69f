/*
 * Derives the companion paths of a disc layout's clips and clip lists and decides which files of
 * the layout become media objects. The static rules work on the text of a path; the member
 * versions look the resulting name up through LumoLayoutPaths and fall back to the rule's own text
 * when nothing resolves. For clip lists the media profile's mapping is tried before the rule. The
 * profile is parsed on demand under mediaProMutex_, while reading the parsed document needs the
 * separate mediaProWalkMutex_.
 */
#include "ConverterApplication/core/media/sources/MXFOmbraFileSource.h"

#include "ConverterApplication/core/media/clips/LumoOmbraClipListMedia.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/media/sources/LumoFileReaders.h"
#include "ConverterApplication/core/media/sources/LumoLayoutPaths.h"
#include "ConverterApplication/core/media/sources/LumoXmlAccessors.h"
#include "ConverterApplication/core/media/tasks/LumoConversionWorker.h"
#include "ConverterApplication/core/media/tasks/LumoSourceWorkItems.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "Foundation/PathStrings.h"

#include <algorithm>
#include <cctype>

namespace {

// Names of different length are unequal. The bytes go to tolower as unsigned char because a
// negative char, as in a UTF-8 name, would be undefined there.
bool sameLayoutName(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

// The layout folder `name` under `path`, found ignoring case, is a folder.
bool hasLayoutFolderNamed(std::string const& path, std::string_view name)
{
    // A name that does not resolve counts as no folder, and the test order keeps the empty
    // optional from being dereferenced.
    std::optional<std::string> const folder = LumoLayoutPaths::resolve(path, name);
    return folder && LumoExtensions::isDirectory(*folder);
}

// `name` in `folder`, found ignoring case; as given when nothing resolves,
// so that a name rule always answers a path in the clip's own folder.
std::string layoutNameInFolder(std::string const& folder, std::string const& name)
{
    // For example a clip "C0001.MXF" whose document is stored as "c0001m01.xml" gets the stored
    // spelling, while a clip with no document gets the expected name for a file that may not
    // exist. Callers must not take the answer as proof that the file is there.
    return LumoLayoutPaths::resolve(folder, name).value_or(PathStrings::appendingPathComponent(folder, name));
}

} // namespace

std::shared_ptr<LumoMediaObject> MXFOmbraFileSourceClipListFactory::createMediaObjectForPath(
    std::optional<std::string> const& path)
{
    return LumoOmbraClipListMedia::clipListWithPath(path);
}

MXFOmbraFileSource::MXFOmbraFileSource() = default;

MXFOmbraFileSource::MXFOmbraFileSource(std::optional<std::string> name, std::optional<std::string> path)
    : MXFFileSource(std::move(name), std::move(path))
{
}

MXFOmbraFileSource::~MXFOmbraFileSource()
{
    // The worker's items call into this source's own members: they end
    // before the first of them goes.
    stopWorkerAndWait();
}

// --- name rules -----------------------------------------------------------------------------

std::string MXFOmbraFileSource::xmlPathFromClipPathRule(std::string const& clipPath)
{
    std::string const base = PathStrings::lastPathComponent(PathStrings::deletingPathExtension(clipPath));
    return PathStrings::appendingPathComponent(PathStrings::deletingLastPathComponent(clipPath), base + "M01.XML");
}

std::string MXFOmbraFileSource::xmlPathFromClipListPathRule(std::string const& listPath)
{
    // The last three characters go only from a base of at least three, so the subtraction below
    // cannot wrap. A base of exactly three is emptied: Edit/E01.SMI gives Edit/M01.XML.
    std::string base = PathStrings::lastPathComponent(PathStrings::deletingPathExtension(listPath));
    // "E0001E01" names the list's first edit of E0001; its document is E0001's.
    if (base.size() > 2)
        base.resize(base.size() - 3);
    return PathStrings::appendingPathComponent(PathStrings::deletingLastPathComponent(listPath), base + "M01.XML");
}

std::string MXFOmbraFileSource::proxyPathFromClipPathRule(std::string const& clipPath)
{
    std::string const base = PathStrings::lastPathComponent(PathStrings::deletingPathExtension(clipPath));
    // Two components come off: /d/Clip/C0001.MXF leaves /d, and the proxy becomes
    // /d/Sub/C0001S01.MXF. The name of the folder the clip is in is not looked at.
    std::string const root = PathStrings::deletingLastPathComponent(PathStrings::deletingLastPathComponent(clipPath));
    return PathStrings::appendingPathComponent(PathStrings::appendingPathComponent(root, "Sub"), base + "S01.MXF");
}

bool MXFOmbraFileSource::looksLikeOmbra(std::string const& path, std::string& name, std::string& root)
{
    std::string found;
    // The root test comes first, so a layout root that is itself called "Clip" is taken as the
    // root and not as the clip folder of its parent.
    if (hasLayoutFolderNamed(path, "Clip") && hasLayoutFolderNamed(path, "Sub")) {
        found = path;
    } else {
        std::string const parent = PathStrings::deletingLastPathComponent(path);
        // The parent equals the path at the top of the file system, where there is nothing above
        // to hold "Sub". The directory test turns away a plain file named "Clip".
        if (!sameLayoutName(PathStrings::lastPathComponent(path), "Clip") || parent == path ||
            !LumoExtensions::isDirectory(path) || !hasLayoutFolderNamed(parent, "Sub"))
            return false;
        found = parent;
    }
    root = found;
    // The name of what the user chose, also when that is the "Clip" folder.
    name = LumoExtensions::displayName(path);
    return true;
}

// --- the source -----------------------------------------------------------------------------

bool MXFOmbraFileSource::fetchProxiesOnUserSelection() const
{
    return LumoDefaults::sharedDefaults().fetchProxiesAutomatically();
}

void MXFOmbraFileSource::scheduleSourceMetadataTask()
{
    // The item keeps the source while it waits; a source not owned by a
    // shared pointer (never one the application lists) has no item.
    std::shared_ptr<MXFOmbraFileSource> const self = weak_from_this().lock();
    // weak_from_this is also empty while the constructor runs, so a call made from there schedules
    // nothing.
    if (!self)
        return;
    worker()->scheduleSuperHighPriorityWorkItem(std::make_shared<LumoOmbraSourceInfoWorkItem>(self));
}

std::optional<std::string> MXFOmbraFileSource::layoutPath(std::string const& relative) const
{
    // Unlike layoutNameInFolder there is no fallback to the given spelling: a name that does not
    // resolve gives nothing, and the pathTo... callers have to handle that.
    std::optional<std::string> const root = rootPath();
    return root ? LumoLayoutPaths::resolve(*root, relative) : std::nullopt;
}

std::optional<std::string> MXFOmbraFileSource::xmlPathFromClipPath(std::optional<std::string> const& clipPath) const
{
    if (!clipPath)
        return std::nullopt;
    std::string const rule = xmlPathFromClipPathRule(*clipPath);
    // The rule's answer is split again so that just the file name is matched ignoring case; the
    // folder is the clip's own and is used as it is spelled.
    return layoutNameInFolder(PathStrings::deletingLastPathComponent(rule), PathStrings::lastPathComponent(rule));
}

std::optional<std::string> MXFOmbraFileSource::proxyPathFromClipPath(std::optional<std::string> const& clipPath) const
{
    if (!clipPath)
        return std::nullopt;
    std::string const root = PathStrings::deletingLastPathComponent(PathStrings::deletingLastPathComponent(*clipPath));
    std::string const rule = proxyPathFromClipPathRule(*clipPath);
    // Resolving starts at the root, two levels above the clip, so the spelling of "Sub" is matched
    // as loosely as the file name: SUB/c0001s01.mxf is found too.
    return LumoLayoutPaths::resolve(root, "Sub/" + PathStrings::lastPathComponent(rule)).value_or(rule);
}

std::optional<std::string> MXFOmbraFileSource::xmlPathFromClipListPath(std::optional<std::string> const& listPath) const
{
    if (!listPath)
        return std::nullopt;
    std::optional<std::string> const root = rootPath();
    // mediaProXML is virtual, so a derived source's own profile is consulted here. Without a
    // profile the name rule alone decides.
    std::shared_ptr<Foundation::XMLDocument> const mediapro = mediaProXML();
    if (root && mediapro) {
        // The mapping is a string of its own, so the walk lock can go before the file system is
        // asked about it.
        std::unique_lock walking(mediaProWalkMutex());
        std::optional<std::string> const mapped = LumoMediaProXmlAccessors::mediaProClipListPathToXMLPath(*mediapro, *listPath);
        walking.unlock();
        if (std::optional<std::string> const inside = mappedPathInsideRoot(*listPath, mapped))
            return inside;
    }
    std::string const rule = xmlPathFromClipListPathRule(*listPath);
    return layoutNameInFolder(PathStrings::deletingLastPathComponent(rule), PathStrings::lastPathComponent(rule));
}

std::optional<std::string> MXFOmbraFileSource::mappedPathInsideRoot(std::string const& objectPath,
                                                                 std::optional<std::string> const& mapped) const
{
    // The profile's mapping is the disc root joined with a uri from the
    // medium.
    std::optional<std::string> const root = rootPath();
    if (!root || !mapped)
        return std::nullopt;
    // The object must lie exactly two levels below this root: /d/Edit/E0001E01.SMI gives /d. An
    // object of another root, or one in a sub-folder of "Edit", gets no mapping and falls back to
    // the rule.
    std::string const objectRoot = PathStrings::deletingLastPathComponent(PathStrings::deletingLastPathComponent(objectPath));
    // The separator is part of the comparison, so with root /d a mapping to /data/x fails. The
    // length test leaves at least one character for the relative part taken below.
    if (objectRoot != *root || mapped->size() <= root->size() + 1 || mapped->compare(0, root->size() + 1, *root + "/") != 0)
        return std::nullopt;
    std::optional<std::string> const inside =
        LumoLayoutPaths::resolve(*root, std::string_view(*mapped).substr(root->size() + 1));
    // Resolving alone is not enough: a mapping to a missing document or to a folder is dropped,
    // and the caller then uses the name rule.
    if (inside && LumoExtensions::fileExists(*inside) && !LumoExtensions::isDirectory(*inside))
        return inside;
    return std::nullopt;
}

std::optional<std::vector<std::string>> MXFOmbraFileSource::clipsPathContentsForUpdate()
{
    std::optional<std::string> const clips = pathToClipDirectory();
    if (!clips)
        return std::nullopt;
    // A folder that cannot be read gives nothing, which is kept apart from an empty listing: an
    // empty listing would mean that the clips are gone.
    std::optional<std::vector<std::string>> listing = LumoExtensions::checkedDirectoryListing(*clips, 1, true);
    if (!listing)
        return std::nullopt;
    std::optional<std::string> const edits = pathToEditDirectory();
    if (edits && LumoExtensions::isDirectory(*edits)) {
        // An "Edit" folder that is there but cannot be read is no empty one:
        // its lists would be removed.
        std::optional<std::vector<std::string>> const lists = LumoExtensions::checkedDirectoryListing(*edits, 1, true);
        if (!lists)
            return std::nullopt;
        listing->insert(listing->end(), lists->begin(), lists->end());
    }
    return listing;
}

LumoMediaObjectFactory* MXFOmbraFileSource::mediaObjectFactoryForPath(std::string const& path)
{
    if (sameLayoutName(PathStrings::pathExtension(path), "smi")) {
        // The folder is compared exactly with the spelling pathToEditDirectory resolves, which is
        // also the one clipsPathContentsForUpdate lists. An "smi" file elsewhere, also one in a
        // sub-folder of "Edit", gets no factory and is not passed on to the folder source.
        std::optional<std::string> const edits = pathToEditDirectory();
        return edits && PathStrings::deletingLastPathComponent(path) == *edits ? mediaObjectFactoryForMediaType(1)
                                                                               : nullptr;
    }
    return MXFFileSource::mediaObjectFactoryForPath(path);
}

LumoMediaObjectFactory* MXFOmbraFileSource::mediaObjectFactoryForMediaType(int type)
{
    if (type != 1)
        return MXFFileSource::mediaObjectFactoryForMediaType(type);
    // The factory is made on first use, possibly by several threads at once. It stays owned by the
    // source, so the returned pointer is good for as long as the source lives.
    std::lock_guard lock(factoryMutex_);
    if (!clipListFactory_)
        clipListFactory_ = std::make_unique<MXFOmbraFileSourceClipListFactory>();
    return clipListFactory_.get();
}

std::shared_ptr<Foundation::XMLDocument> MXFOmbraFileSource::mediaProXML() const
{
    std::optional<std::string> const path = pathToMediaProXML();
    if (!path)
        return nullptr;
    std::lock_guard lock(mediaProMutex_);
    // A document of another path (the folder moved, or its case differs
    // now) is a new document.
    if (!mediapro_ || mediaproPath_ != path) {
        mediapro_ = std::make_unique<LumoOmbraXMLDocument>(std::make_shared<LumoCachingFileContentsReader>(*path));
        mediaproPath_ = path;
    }
    try {
        // Parsing happens with mediaProMutex_ held, so two threads do not parse the same document
        // side by side. When it throws, mediapro_ is kept and the next call asks it again.
        return mediapro_->xmlDocument();
    } catch (...) {
        return nullptr;
    }
}
