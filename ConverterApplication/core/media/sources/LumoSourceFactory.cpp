/*
 * Turns file URLs into media sources. Each fabricator scores a URL, and the factory lets the one
 * with the highest score make the sources. Mounted discs, drives and cards are recognised by their
 * volume; a plain directory is probed for the same layouts and, failing those, becomes an ordinary
 * folder source. Sources can also be made from a type number alone, or converted between disc and
 * drive while keeping their catalogue ID. The fabricators share pathOfFileURL(), so all of them
 * accept the same URLs.
 */
#include "ConverterApplication/core/media/sources/LumoSourceFactory.h"

#include "ConverterApplication/core/media/sources/MXFKlobFileSource.h"
#include "ConverterApplication/core/media/sources/MXFOmbraFileSource.h"
#include "ConverterLibrary/LumoVolumeUtilities.h"
#include "ConverterApplication/core/media/sources/MXFOmbraLyrnSource.h"
#include "ConverterApplication/core/media/sources/MXFZentFileSource.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "ConverterLibrary/LumoVolumeUtilities.h"

#include "Foundation/PathStrings.h"

#include <algorithm>
#include <filesystem>
#include <optional>

std::optional<std::string> LumoSourceFactory::pathOfFileURL(std::string const& url)
{
    static std::string const scheme = "file://";
    if (url.compare(0, scheme.size(), scheme) != 0)
        return std::nullopt;
    std::string path;
    auto const digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    for (std::size_t at = scheme.size(); at < url.size(); ++at) {
        // An escape counts only with two hex digits inside the string; a stray '%' as in "50%" is
        // kept as it stands.
        if (url[at] == '%' && at + 2 < url.size() && digit(url[at + 1]) >= 0 && digit(url[at + 2]) >= 0) {
            char const decoded = char(digit(url[at + 1]) * 16 + digit(url[at + 2]));
            // A zero byte would end the path early in any call that takes a C string, so the whole
            // URL is refused.
            if (decoded == '\0')
                return std::nullopt;
            path += decoded;
            at += 2;
        } else {
            path += url[at];
        }
    }
    // Only an absolute path with no host.
    if (path.empty() || path.front() != '/')
        return std::nullopt;
    // The size test keeps the root: "//" shrinks to "/" and not to nothing.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// 50 lies below the 100 of the volume fabricators, so a mounted disc, drive or card wins over the
// plain folder view of the same path.
int LumoFileSourceFabricator::scoreForURL(std::string const& url)
{
    std::optional<std::string> const path = LumoSourceFactory::pathOfFileURL(url);
    return path && LumoExtensions::isDirectory(*path) ? 50 : 0;
}

LumoSourceFabricator::Sources LumoFileSourceFabricator::sourcesForURL(std::string const& url)
{
    std::optional<std::string> const path = LumoSourceFactory::pathOfFileURL(url);
    if (!path || !LumoExtensions::isDirectory(*path))
        return {};
    // The disc layout first; the drive and card layouts join after it,
    // before this last step.
    std::string name;
    std::string root;
    // The probes fill in name and root. The source is built on the root they report, which need
    // not be the folder asked about.
    if (MXFOmbraFileSource::looksLikeOmbra(*path, name, root))
        return {std::make_shared<MXFOmbraFileSource>(name, root)};
    if (MXFKlobFileSource::looksLikeKlob(*path, name, root))
        return {std::make_shared<MXFKlobFileSource>(name, root)};
    if (MXFZentFileSource::looksLikeZent(*path, name, root))
        return {std::make_shared<MXFZentFileSource>(name, root)};
    // A card reader's folder (A/, B/, C/ each a card's root): a source per
    // card, as each mounted card would be.
    Sources cards;
    for (std::string const& card : LumoSourceFactory::cardRootsInFolder(*path))
        if (MXFKlobFileSource::looksLikeKlob(card, name, root))
            cards.push_back(std::make_shared<MXFKlobFileSource>(name, root));
    if (!cards.empty())
        return cards;
    return {std::make_shared<MXFFileSource>(LumoExtensions::displayName(*path), *path)};
}

// Looks one level down only. An error while stepping through the folder ends the walk, and the
// cards found by then are still returned.
std::vector<std::string> LumoSourceFactory::cardRootsInFolder(std::string const& folder)
{
    std::vector<std::string> roots;
    std::error_code failure;
    for (std::filesystem::directory_iterator entry(folder, failure), end; !failure && entry != end;
         entry.increment(failure)) {
        // The reader's own folders: a link out of the folder is no card of it.
        std::error_code kind;
        if (!entry->is_directory(kind) || entry->is_symlink(kind))
            continue;
        std::string const candidate = entry->path().string();
        std::string name;
        std::string root;
        // Equal paths mean the folder is itself a card's root; one whose layout has its root
        // elsewhere is left out.
        if (MXFKlobFileSource::looksLikeKlob(candidate, name, root) && root == candidate)
            roots.push_back(candidate);
    }
    // Directory order is unspecified, so the roots are sorted to give the cards a stable order.
    std::sort(roots.begin(), roots.end());
    return roots;
}

std::string LumoSourceFactory::sourceFolderForFile(std::string const& file)
{
    // A clip of a disc lies in its Clip folder, an edit list in Edit, a
    // card's clip a few folders below the card's root: the nearest folder
    // above the file that is a layout's gives the layout's source; a plain
    // folder's clip, its own folder.
    std::string const folder = PathStrings::deletingLastPathComponent(file);
    std::string above = folder;
    // For "/a/b/c/d/e/x.MXF" this tries "/a/b/c/d/e", "/a/b/c/d", "/a/b/c" and "/a/b", then falls
    // back to "/a/b/c/d/e". The file system root is never probed.
    for (int level = 0; level < 4 && !above.empty() && above != "/"; ++level) {
        std::string name;
        std::string root;
        if (MXFOmbraFileSource::looksLikeOmbra(above, name, root) ||
            MXFKlobFileSource::looksLikeKlob(above, name, root) || MXFZentFileSource::looksLikeZent(above, name, root))
            return root;
        above = PathStrings::deletingLastPathComponent(above);
    }
    return folder;
}

LumoSourceFactory& LumoSourceFactory::sharedFactory()
{
    // Never deleted, so the factory still exists while other static objects are being destroyed.
    static LumoSourceFactory* const factory = new LumoSourceFactory();
    return *factory;
}

LumoSourceFactory::LumoSourceFactory()
{
    // In the order of their precedence on a tie: the disc, card and drive
    // fabricators come before the folder's.
    fabricators_.push_back(std::make_unique<LumoKlobSourceFabricator>());
    fabricators_.push_back(std::make_unique<LumoZentSourceFabricator>());
    fabricators_.push_back(std::make_unique<LumoOmbraSourceFabricator>());
    fabricators_.push_back(std::make_unique<LumoFileSourceFabricator>());
}

// A fabricator added here loses ties to the built-in ones: for a mounted disc it must score above
// 100 to be chosen.
void LumoSourceFactory::registerFabricator(std::unique_ptr<LumoSourceFabricator> fabricator)
{
    fabricators_.push_back(std::move(fabricator));
}

// The winner's answer is final: if it makes no sources, the runner-up is not tried. The bar starts
// at 0, so a score of 0 cannot win, and a URL nobody claims gives an empty list.
LumoSourceFactory::Sources LumoSourceFactory::sourcesForURL(std::string const& url)
{
    LumoSourceFabricator* best = nullptr;
    int bestScore = 0;
    for (std::unique_ptr<LumoSourceFabricator> const& fabricator : fabricators_) {
        int const score = fabricator->scoreForURL(url);
        // Strictly greater: of equal scores the earlier wins.
        if (score > bestScore) {
            bestScore = score;
            best = fabricator.get();
        }
    }
    return best ? best->sourcesForURL(url) : Sources();
}

// The first fabricator that returns a source for the type decides. The card, drive and disc ones
// answer to 4, 3 and 1, with a source that has been given no path yet.
std::shared_ptr<MXFFileSource> LumoSourceFactory::sourceForType(int type)
{
    for (std::unique_ptr<LumoSourceFabricator> const& fabricator : fabricators_)
        if (std::shared_ptr<MXFFileSource> source = fabricator->sourceForType(type))
            return source;
    return nullptr;
}

bool LumoSourceFactory::showFilenameInOpenPanel(std::string const& path)
{
    // Disc volumes hide their inner folders (their fabricators take the
    // volume); a card volume hides its "Klob" folder, and a card layout
    // elsewhere is shown only at its root.
    std::optional<std::string> const mountPoint = LumoVolumeUtilities::volumeMountPoint(path);
    if (mountPoint && (LumoVolumeUtilities::volumeIsGlimmer(path) || LumoVolumeUtilities::volumeIsZent(path)))
        return path == *mountPoint;
    // The mount point is shown whatever its name, so a card volume that is itself called "Klob"
    // stays visible.
    if (LumoVolumeUtilities::volumeIsTesselMemoryCard(path))
        return LumoVolumeUtilities::volumeMountPoint(path) == path ||
               !LumoKlobSourceFabricator::isKlobFolderName(path);
    std::string name;
    std::string root;
    if (MXFKlobFileSource::looksLikeKlob(path, name, root))
        return root == path;
    return true;
}

// --- mounted cards -------------------------------------------------------------------------------

bool LumoKlobSourceFabricator::isKlobFolderName(std::string const& path)
{
    // With no slash find_last_of() gives npos, and adding 1 wraps to 0, so the whole string is the
    // name. A trailing slash leaves an empty name, which does not match.
    std::string const last = path.substr(path.find_last_of('/') + 1);
    // Setting bit 0x20 lowers an ASCII letter, 'K' 0x4B to 'k' 0x6B, so any mix of cases matches.
    return last.size() == 4 && (last[0] | 0x20) == 'k' && (last[1] | 0x20) == 'l' && (last[2] | 0x20) == 'o' &&
           (last[3] | 0x20) == 'b';
}

int LumoKlobSourceFabricator::scoreForURL(std::string const& url)
{
    std::optional<std::string> const path = LumoSourceFactory::pathOfFileURL(url);
    return path && LumoVolumeUtilities::volumeIsTesselMemoryCard(*path) ? 100 : 0;
}

// Any path on the card leads to a source for the whole card, since the mount point is used. The
// kind of volume is not tested again here; the factory calls this only after scoreForURL() has
// claimed the URL.
LumoSourceFabricator::Sources LumoKlobSourceFabricator::sourcesForURL(std::string const& url)
{
    std::optional<std::string> const path = LumoSourceFactory::pathOfFileURL(url);
    std::optional<std::string> const mountPoint = path ? LumoVolumeUtilities::volumeMountPoint(*path) : std::nullopt;
    if (!mountPoint)
        return {};
    auto card = std::make_shared<MXFKlobCardSource>(std::nullopt, *mountPoint);
    card->setIsOnline(true);
    return {card};
}

std::shared_ptr<MXFFileSource> LumoKlobSourceFabricator::sourceForType(int type)
{
    return type == 4 ? std::make_shared<MXFKlobCardSource>() : nullptr;
}

// --- the drives' fabricators ------------------------------------------------------------------------

int LumoZentSourceFabricator::scoreForURL(std::string const& url)
{
    std::optional<std::string> const path = LumoSourceFactory::pathOfFileURL(url);
    return path && LumoVolumeUtilities::volumeIsZent(*path) ? 100 : 0;
}

// Tests the volume itself because morphSource() calls this without asking for a score; an empty
// list tells it that the medium is not of this kind.
LumoSourceFabricator::Sources LumoZentSourceFabricator::sourcesForURL(std::string const& url)
{
    std::optional<std::string> const path = LumoSourceFactory::pathOfFileURL(url);
    if (!path || !LumoVolumeUtilities::volumeIsZent(*path))
        return {};
    auto const source = std::make_shared<MXFZentBareDriveSource>(*path);
    source->setIsOnline(true);
    source->setName(source->displayFileSystemName());
    return {source};
}

std::shared_ptr<MXFFileSource> LumoZentSourceFabricator::sourceForType(int type)
{
    return type == 3 ? std::make_shared<MXFZentBareDriveSource>() : nullptr;
}

int LumoOmbraSourceFabricator::scoreForURL(std::string const& url)
{
    std::optional<std::string> const path = LumoSourceFactory::pathOfFileURL(url);
    return path && LumoVolumeUtilities::volumeIsGlimmer(*path) ? 100 : 0;
}

LumoSourceFabricator::Sources LumoOmbraSourceFabricator::sourcesForURL(std::string const& url)
{
    std::optional<std::string> const path = LumoSourceFactory::pathOfFileURL(url);
    if (!path || !LumoVolumeUtilities::volumeIsGlimmer(*path))
        return {};
    auto const source = std::make_shared<MXFOmbraLyrnSource>(*path);
    source->setIsOnline(true);
    return {source};
}

std::shared_ptr<MXFFileSource> LumoOmbraSourceFabricator::sourceForType(int type)
{
    return type == 1 ? std::make_shared<MXFOmbraLyrnSource>() : nullptr;
}

// Converts a disc source to a drive source or the reverse, when the volume at the path is of the
// other kind. typeid compares exact classes, so an object of a subclass is not converted, and any
// other pair gives null.
std::shared_ptr<MXFFileSource> LumoSourceFactory::morphSource(MXFFileSource const& source,
                                                              std::type_info const& target, std::string const& path)
{
    std::unique_ptr<LumoSourceFabricator> fabricator;
    if (typeid(source) == typeid(MXFOmbraLyrnSource) && target == typeid(MXFZentBareDriveSource))
        fabricator = std::make_unique<LumoZentSourceFabricator>();
    else if (typeid(source) == typeid(MXFZentBareDriveSource) && target == typeid(MXFOmbraLyrnSource))
        fabricator = std::make_unique<LumoOmbraSourceFabricator>();
    else
        return nullptr;
    Sources const made = fabricator->sourcesForURL(LumoExtensions::fileURLString(path, true));
    if (made.empty())
        return nullptr;
    // Disc metadata is looked up in the catalogue by this ID, so carrying it over keeps the saved
    // titles with the new source. Nothing else is copied from the old one here.
    made.front()->setPersistentSourceID(source.persistentSourceID());
    return made.front();
}

// Asks about the volume only; a plain folder that merely has a disc or card layout is not probed
// here.
bool LumoSourceFactory::volumeContainsProMedia(std::string const& path)
{
    return LumoVolumeUtilities::volumeIsGlimmer(path) || LumoVolumeUtilities::volumeIsZent(path) ||
           LumoVolumeUtilities::volumeIsTesselMemoryCard(path);
}
