/*
 * Decides where the movie of an import goes and which sound channels it gets. The path is built in
 * steps: a base folder, a folder for the medium below it, and a name made of medium, title,
 * identifier and selection as the defaults ask. With unique names the result is then numbered
 * until a placeholder can be created for it, which holds the name while the import runs. The
 * choice is stored in the work item as the base folder and a path below it, so the item needs its
 * clip, and its selection if it has one, beforehand. The channel choice is independent of the
 * path.
 */
#include "ConverterApplication/shell/LumoImportConfigCategory.h"

#include "ConverterApplication/clips/LumoClipProperties.h"
#include "ConverterApplication/clips/LumoMediaObject.h"
#include "ConverterApplication/settings/LumoDefaults.h"
#include "ConverterApplication/shell/LumoLocalized.h"
#include "ConverterApplication/sources/MXFFileSource.h"
#include "ConverterApplication/tasks/LumoImportWorkItem.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "ConverterLibrary/LumoSubclip.h"
#include "Foundation/UTF8.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace LumoImportConfigCategory {

namespace {

// "/a" and "/a/" with the name "b" both give "/a/b".
std::string importFolderChild(std::string const& folder, std::string const& name)
{
    return folder.size() > 1 && folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The folder the movies of the clip's medium go to: the base folder, or its
// sub-folder named after the source that is this medium's (by its marker)
// or no medium's yet.
std::string importClipsFolder(std::string const& base, MXFFileSource* source)
{
    if (!LumoDefaults::sharedDefaults().useDiscNameForClipsFolder() || source == nullptr)
        return base;
    std::string const name = LumoExtensions::makePathSeparatorSafe(source->displayName());
    if (name.empty())
        return base;
    // These would lead to the base folder itself or to its parent instead of a folder below it.
    if (name == "." || name == "..")
        Foundation::throwString("Invalid import file name '" + name + "'");
    std::optional<std::string> const identifier = source->deviceMediaId();
    bool const identified = identifier && !identifier->empty();
    // Tries "DISC", "DISC-1", "DISC-2" and so on. When "DISC" is marked for medium A and "DISC-1"
    // for medium B, a medium B named "DISC" ends up in "DISC-1" again.
    for (std::uint64_t n = 0;; ++n) {
        std::string const candidate = importFolderChild(base, n == 0 ? name : name + "-" + std::to_string(n));
        std::error_code failure;
        if (!private_pathIsTaken(candidate)) {
            // An error is not raised here; the path is answered even if the folder could not be
            // made.
            fs::create_directory(candidate, failure);
            if (identified)
                private_writeDeviceMediaID(*identifier, candidate);
            return candidate;
        }
        // A file of that name is no folder for movies.
        if (!fs::is_directory(candidate, failure))
            continue;
        std::optional<std::string> const marker = private_readDeviceMediaIDFromClipsDirectory(candidate);
        // No readable marker means that the folder belongs to no medium yet. A medium with an
        // identifier claims it, so that another of the same name moves on.
        if (!marker || marker->empty()) {
            if (identified)
                private_writeDeviceMediaID(*identifier, candidate);
            return candidate;
        }
        // Without an identifier there is nothing to compare, so the first folder of that name is
        // used even if it is marked. An identifier that is present but empty goes on to an
        // unmarked folder instead.
        if (!source->deviceMediaId())
            return candidate;
        if (identified && *marker == *identifier) {
            private_writeDeviceMediaID(*identifier, candidate);
            return candidate;
        }
    }
}

// The movie's name without the folder or extension.
std::string importMovieName(LumoImportWorkItem const& item, MXFFileSource* source)
{
    // With the medium "CARD", the title "A001", a selection from 01:00:00:00 to 01:00:05:00, the
    // index 2 and those options on, but no UMID, the name is "CARD_A001_01000000_01000500_2".
    LumoDefaults const& defaults = LumoDefaults::sharedDefaults();
    // Dereferenced unchecked: the caller has already refused an item without a clip.
    LumoMediaObject& clip = *item.file();
    std::string disc;
    if (defaults.useDiscNameInFilename() && source != nullptr)
        disc = LumoExtensions::makePathSeparatorSafe(source->displayName());
    std::string title;
    if (defaults.useClipTitleInFilename())
        title = LumoExtensions::makePathSeparatorSafe(clip.displayName());
    // Reached when titles are not wanted as well as when the clip has none; the clip's file name
    // takes over.
    if (title.empty())
        title = fs::path(clip.pathNoValidate().value_or("")).filename().string();
    // Drops the clip's own extension, which would otherwise stand in the middle of the name once
    // ".mov" is added.
    title = LumoExtensions::stringByDeletingPathExtensionIfExists(title, clip.standardExtension());
    if (title.empty())
        Foundation::throwString("The clip being imported has neither a filename nor a title attribute");
    std::string name = disc.empty() ? title : disc + "_" + title;
    if (defaults.useUMIDInFilename())
        name += "_" + clip.umidString().value_or("");
    std::replace(name.begin(), name.end(), ':', '-');
    if (std::shared_ptr<LumoSubclip> const& selection = item.selection()) {
        std::string const in = selection->displayIn(), out = selection->displayOut();
        if (defaults.useTimecodeInFilename() && !in.empty() && !out.empty()) {
            name += "_" + in + "_" + out;
            // Colons in the title and medium have become "-" above, so this removes just those of
            // the timecodes.
            std::erase(name, ':');
        }
        // A selection built from in and out frames alone has no index key and gets no number.
        if (defaults.useSubclipIndexInFilename() && selection->objectForKey(LumoSubclipKeys::kMarkIndexKey) != nullptr)
            name += "_" + std::to_string(selection->indexAsInt());
    }
    return name;
}

// The movie's path below the base folder, without a leading "/".
std::string importRelativePath(std::string const& base, std::string const& path)
{
    // The base must be the start of the path; this is not checked. "/m" and "/m/DISC/A.mov" give
    // "DISC/A.mov". The minimum keeps substr from throwing on a path shorter than the base.
    std::string relative = path.substr(std::min(base.size(), path.size()));
    while (!relative.empty() && relative.front() == '/')
        relative.erase(0, 1);
    return relative;
}

} // namespace

std::string importLocationForWorkItem(LumoImportWorkItem& item)
{
    LumoDefaults const& defaults = LumoDefaults::sharedDefaults();
    std::shared_ptr<LumoMediaObject> const& clip = item.file();
    // Without the output directory option the movie goes beside the clip. A missing clip takes the
    // import folder here just to avoid a null access; the other overload then raises.
    return importLocationForWorkItem(
        item, defaults.convertToOutputDirectory() || !clip
                  ? LumoDefaults::expandingTilde(
                        defaults.importDirectory().value_or(LumoDefaults::factoryDefaultImportDirectory()))
                  : fs::path(clip->pathNoValidate().value_or("")).parent_path().string());
}

std::string importLocationForWorkItem(LumoImportWorkItem& item, std::string base)
{
    LumoDefaults const& defaults = LumoDefaults::sharedDefaults();
    std::shared_ptr<LumoMediaObject> const& clip = item.file();
    if (!clip)
        Foundation::throwString("The clip being imported has neither a filename nor a title attribute");
    // Trailing slashes go, but a lone "/" stays.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    std::error_code failure;
    if (base.empty() || !fs::is_directory(base, failure))
        Foundation::throwString(lumoLocalized(
            "<not localized - The import directory at '%@' is missing. Please reset it in the Preferences window.>",
            LumoDefaults::abbreviatingWithTilde(base)));
    MXFFileSource* const fileSource = clip->source();
    std::string const folder = importClipsFolder(base, fileSource);
    std::string const name = importMovieName(item, fileSource);
    item.setImportDirectory(base);
    // Without unique names nothing is checked or reserved here; a file already at the path is left
    // to the completion actions, which replace it or pick another name.
    if (!defaults.makeFilenamesUnique()) {
        std::string const path = private_fileWithMovExtension(importFolderChild(folder, name));
        item.setImportedFilePath(importRelativePath(base, path));
        return item.absoluteImportedFilePath();
    }
    // The first try is the bare name, then "A (1).mov" up to "A (99999).mov", with the number
    // before the extension.
    for (int k = 0; k <= 99999; ++k) {
        std::string const candidate = k == 0 ? name : name + " (" + std::to_string(k) + ")";
        std::string const path = private_fileWithMovExtension(importFolderChild(folder, candidate));
        if (private_pathIsTaken(path))
            continue;
        // Set before the name is known to be free, because the item is what answers the
        // placeholder's path; a later pass overwrites it.
        item.setImportedFilePath(importRelativePath(base, path));
        std::string const placeholder = item.importedFilePlaceholderPath();
        if (private_pathIsTaken(placeholder))
            continue;
        // Exclusive: a placeholder another request made meanwhile, or a
        // link of that name, sends this one on to the next name.
        int const made = ::open(placeholder.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (made < 0 && errno == EEXIST)
            continue;
        // A read-only or full destination would fail for the next number too, so the loop stops.
        if (made < 0)
            Foundation::throwString("Failed to create import placeholder file.\n\nImport destination at '" +
                                    fs::path(placeholder).parent_path().string() + "' may be read-only or full.");
        ::close(made);
        return item.absoluteImportedFilePath();
    }
    Foundation::throwString("Abandoned attempt to generate a unique output filename");
}

std::uint32_t importAudioBitmapForWorkItem(LumoImportWorkItem const& item)
{
    if (!LumoDefaults::sharedDefaults().importOnlyMonitoredAudioChannels())
        return 0xFFFFFFFFu;
    std::shared_ptr<LumoMediaObject> const clip = item.file();
    if (!clip)
        return 0;
    std::optional<Foundation::Value> const count = clip->displayMetadata().valueForKey("clipAudioChannelCount");
    // An unknown channel count becomes 0, which lets no pair through.
    std::int64_t const channels = count ? count->integerValue() : 0;
    std::shared_ptr<LumoClipProperties> const properties = clip->properties();
    // With 4 channels and pairs 0 and 1 monitored, the bits are 0x3 and 0xC, together 0xF. With 3
    // channels pair 1 fails the test 3 > 3 and 0x3 remains.
    std::uint32_t bitmap = 0;
    // A pair whose second channel the clip lacks is left out.
    for (int pair = 0; pair < 4; ++pair)
        if (properties && properties->soundChannelEnabledAtIndex(pair) && channels > 2 * pair + 1)
            bitmap |= 0x3u << (2 * pair);
    return bitmap;
}

std::optional<std::string> private_readDeviceMediaIDFromClipsDirectory(std::string const& folder)
{
    // An identifier is a short text; a marker of more is no marker of ours.
    constexpr std::size_t Longest = 4096;
    std::ifstream in(importFolderChild(folder, kLumoMediaIdMarkerName), std::ios::binary);
    if (!in)
        return std::nullopt;
    // One byte more than allowed is asked for, so that a longer marker shows itself without being
    // read whole.
    std::string text(Longest + 1, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    // A short marker ends the read early and sets the stream's fail bit, which is expected; so
    // only bad() counts as an error.
    if (in.bad() || std::size_t(in.gcount()) > Longest)
        return std::nullopt;
    text.resize(std::size_t(in.gcount()));
    if (!Foundation::isUTF8(text))
        return std::nullopt;
    return text;
}

void private_writeDeviceMediaID(std::string const& identifier, std::string const& folder)
{
    // An empty marker would read as that of no medium, so none is written.
    if (identifier.empty())
        return;
    std::ofstream(importFolderChild(folder, kLumoMediaIdMarkerName), std::ios::binary | std::ios::trunc)
        << identifier;
}

bool private_pathIsTaken(std::string const& path)
{
    std::error_code ignored;
    // The link itself is looked at, not its target. Following it would call a dangling link free,
    // although creating the placeholder there exclusively fails.
    return fs::exists(fs::symlink_status(path, ignored));
}

std::string private_fileWithMovExtension(std::string const& path)
{
    return LumoExtensions::stringByAppendingPathExtensionIfNotExists(path, std::string("mov"));
}

} // namespace LumoImportConfigCategory
