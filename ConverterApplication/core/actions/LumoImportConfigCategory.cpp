/*
 * Chooses where the movie of an import work item is written and which sound channels it gets. The
 * path grows from a base folder, through the medium's folder inside it, to a name built from the
 * clip, the medium and the selected subclip. The item stores the base and the path below it, and
 * answers the absolute path. When names must be unique, numbered candidates are tried against the
 * disk and the names known to the request, and the chosen one is reserved by a placeholder. The
 * marker helpers let a later import from the same medium find its folder again.
 */
#include "ConverterApplication/core/actions/LumoImportConfigCategory.h"

#include "ConverterApplication/core/store/cache/LumoImportPlaceholders.h"

#include "ConverterApplication/core/media/clips/LumoClipProperties.h"
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/support/LumoLocalized.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"
#include "ConverterApplication/core/media/tasks/LumoImportWorkItem.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "ConverterLibrary/LumoSubclip.h"
#include "Foundation/AtomicFile.h"
#include "Foundation/UTF8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <span>

namespace fs = std::filesystem;

namespace {

std::string importFolderChild(std::string const& folder, std::string const& name)
{
    // A trailing "/" is reused, so "/m/" and "/m" with "a" both give "/m/a". A lone "/" is not
    // counted as trailing: the root gives "//a", and importRelativePath() drops the extra slash
    // later.
    return folder.size() > 1 && folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The folder the movies of the clip's medium go to: the base folder, or its
// sub-folder named after the source that is this medium's (by its marker)
// or no medium's yet. A link of that name is no folder for movies.
std::string importClipsFolder(std::string const& base, MXFFileSource* source)
{
    using Config = LumoImportConfigCategory;
    // Without the setting or a source the movies go straight into the base folder, and no marker
    // is read or written.
    if (!LumoDefaults::sharedDefaults().useDiscNameForClipsFolder() || source == nullptr)
        return base;
    std::string const name = Config::private_folderNameForMedium(source->displayName());
    std::optional<std::string> const identifier = source->deviceMediaId();
    // An empty identifier is treated as none when writing and matching markers.
    bool const identified = identifier && !identifier->empty();
    // The names tried are "Card", "Card-1", "Card-2" and so on, without an upper bound. Files and
    // links of those names are stepped over.
    for (std::uint64_t n = 0;; ++n) {
        std::string const candidate = importFolderChild(base, n == 0 ? name : name + "-" + std::to_string(n));
        std::error_code failure;
        fs::file_status const status = fs::symlink_status(candidate, failure);
        if (!fs::exists(status)) {
            fs::create_directory(candidate, failure);
            // The marker goes in right after the folder is made, so that the next import from this
            // medium recognises it.
            if (identified)
                Config::private_writeDeviceMediaID(*identifier, candidate);
            return candidate;
        }
        if (!fs::is_directory(status))
            continue;
        std::optional<std::string> const marker = Config::private_readDeviceMediaIDFromClipsDirectory(candidate);
        // A missing, empty or unreadable marker leaves the folder open to be claimed. Once
        // claimed, another medium of the same name moves on to the next number.
        if (!marker || marker->empty()) {
            if (identified)
                Config::private_writeDeviceMediaID(*identifier, candidate);
            return candidate;
        }
        // A medium that reports no identifier cannot be told from others of its name, so it shares
        // the first folder found, even a marked one.
        if (!source->deviceMediaId())
            return candidate;
        // With "Card" marked A and "Card-1" marked B, medium B passes the first and ends here with
        // "Card-1".
        if (identified && *marker == *identifier) {
            Config::private_writeDeviceMediaID(*identifier, candidate);
            return candidate;
        }
    }
}

// The movie's name without the folder or extension.
std::string importMovieName(LumoImportWorkItem const& item, MXFFileSource* source)
{
    LumoDefaults const& defaults = LumoDefaults::sharedDefaults();
    LumoMediaObject& clip = *item.file();
    std::string disc;
    if (defaults.useDiscNameInFilename() && source != nullptr)
        disc = LumoExtensions::makePathSeparatorSafe(source->displayName());
    std::string title;
    if (defaults.useClipTitleInFilename())
        title = LumoExtensions::makePathSeparatorSafe(clip.displayName());
    // A title that is switched off or empty falls back to the clip's file name, reduced to its
    // last path component.
    if (title.empty())
        title = fs::path(clip.pathNoValidate().value_or("")).filename().string();
    title = LumoExtensions::stringByDeletingPathExtensionIfExists(title, clip.standardExtension());
    // Checked before the medium's name or the UMID is added, so that neither can stand in for a
    // missing title.
    if (title.empty())
        Foundation::throwString("The clip being imported has neither a filename nor a title attribute");
    // The parts are joined by "_" in a fixed order: medium, title, UMID, timecodes, index. Without
    // a UMID, "Card", "A001", in 01:00:00:00, out 01:00:05:00 and index 2 give
    // "Card_A001_01000000_01000500_2".
    std::string name = disc.empty() ? title : disc + "_" + title;
    if (defaults.useUMIDInFilename())
        name.append("_").append(clip.umidString().value_or(""));
    // This has to come before the timecodes are added. Later it would put dashes into them, and
    // without it the erase below would swallow the colons of the title as well.
    std::replace(name.begin(), name.end(), ':', '-');
    if (std::shared_ptr<LumoSubclip> const& selection = item.selection()) {
        // Timecode texts come from the medium too: a "/" there is no folder.
        std::string const in = LumoExtensions::makePathSeparatorSafe(selection->displayIn());
        std::string const out = LumoExtensions::makePathSeparatorSafe(selection->displayOut());
        // Both ends are needed; a subclip with only one timecode text adds neither.
        if (defaults.useTimecodeInFilename() && !in.empty() && !out.empty()) {
            name.append("_").append(in).append("_").append(out);
            std::erase(name, ':');
        }
        // A subclip without a stored index adds no number, whatever indexAsInt() would answer for
        // it.
        if (defaults.useSubclipIndexInFilename() && selection->objectForKey(LumoSubclipKeys::kMarkIndexKey) != nullptr)
            name.append("_").append(std::to_string(selection->indexAsInt()));
    }
    return name;
}

// The movie's path below the base folder, without a leading "/".
std::string importRelativePath(std::string const& base, std::string const& path)
{
    // The path is taken to begin with the base, which is not checked here; the minimum only keeps
    // substr() from throwing on a shorter path. "/m" and "/m/Card/A.mov" give "Card/A.mov".
    std::string relative = path.substr(std::min(base.size(), path.size()));
    while (!relative.empty() && relative.front() == '/')
        relative.erase(0, 1);
    return relative;
}

} // namespace

// An item without a clip takes the import directory as well, so that the clip is not dereferenced
// here and the overload below raises the error.
std::string LumoImportConfigCategory::importLocationForWorkItem(LumoImportWorkItem& item,
                                                                LumoImportPlaceholders::BeingWritten* beingWritten) const
{
    LumoDefaults const& defaults = LumoDefaults::sharedDefaults();
    std::shared_ptr<LumoMediaObject> const& clip = item.file();
    return importLocationForWorkItem(
        item, defaults.convertToOutputDirectory() || !clip
                  ? LumoDefaults::expandingTilde(
                        defaults.importDirectory().value_or(LumoDefaults::factoryDefaultImportDirectory()))
                  : fs::path(clip->pathNoValidate().value_or("")).parent_path().string(),
        beingWritten);
}

// The base is checked before a medium's folder is made, so a missing import directory is reported
// instead of being filled. The item is changed only once the name is known, so a clip without a
// title leaves it as it was.
std::string LumoImportConfigCategory::importLocationForWorkItem(LumoImportWorkItem& item, std::string base,
                                                                LumoImportPlaceholders::BeingWritten* beingWritten) const
{
    LumoDefaults const& defaults = LumoDefaults::sharedDefaults();
    std::shared_ptr<LumoMediaObject> const& clip = item.file();
    if (!clip)
        Foundation::throwString("The clip being imported has neither a filename nor a title attribute");
    // A lone "/" is kept, since the root is a valid base.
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
    // Here the name is used as it is: the disk is not searched for it and no placeholder is made.
    if (!defaults.makeFilenamesUnique()) {
        std::string const path = private_fileWithMovExtension(importFolderChild(folder, name));
        item.setImportedFilePath(importRelativePath(base, path));
        return item.absoluteImportedFilePath();
    }
    LumoImportPlaceholders::BeingWritten own;
    LumoImportPlaceholders::BeingWritten& names = beingWritten ? *beingWritten : own;
    // The first round tries the plain name, so a limit of 3 tries "A", "A (1)" and "A (2)" before
    // the error is raised.
    for (int k = 0; k < uniqueNameCandidates_; ++k) {
        std::string const candidate = k == 0 ? name : name + " (" + std::to_string(k) + ")";
        std::string const path = private_fileWithMovExtension(importFolderChild(folder, candidate));
        // A name an import queued or running will take is taken too. The
        // request's listing passes over the names it knows are taken; the
        // one it would choose is looked for in the folder as it is now.
        if (private_pathIsTaken(path) || names.contains(path) || names.containsNow(path))
            continue;
        // The item names the placeholder, so it needs the candidate's path first. If the
        // placeholder cannot be had, the next free candidate overwrites this path.
        item.setImportedFilePath(importRelativePath(base, path));
        std::string const placeholder = item.importedFilePlaceholderPath();
        if (private_pathIsTaken(placeholder))
            continue;
        // A placeholder another request made meanwhile, or a link of that
        // name, sends this one on to the next name.
        if (!LumoImportPlaceholders::make(placeholder))
            continue;
        // Recorded and marked as owned only after make() succeeded, so the item never claims a
        // placeholder that another request created.
        names.made(placeholder);
        item.setOwnsPlaceholder(true);
        return item.absoluteImportedFilePath();
    }
    Foundation::throwString("Abandoned attempt to generate a unique output filename");
}

std::uint32_t LumoImportConfigCategory::importAudioBitmapForWorkItem(LumoImportWorkItem const& item) const
{
    if (!LumoDefaults::sharedDefaults().importOnlyMonitoredAudioChannels())
        return 0xFFFFFFFFu;
    std::shared_ptr<LumoMediaObject> const clip = item.file();
    if (!clip)
        return 0;
    // A missing channel count is read as 0, which leaves every pair out.
    std::optional<Foundation::Value> const count = clip->displayMetadata().valueForKey("clipAudioChannelCount");
    std::int64_t const channels = count ? count->integerValue() : 0;
    std::shared_ptr<LumoClipProperties> const properties = clip->properties();
    // Pair k owns bits 2k and 2k + 1 and needs more than 2k + 1 channels. With 5 channels and
    // pairs 0, 1 and 2 monitored, the first two pass (5 > 1, 5 > 3) and pair 2 fails (5 > 5),
    // giving 0xF.
    std::uint32_t bitmap = 0;
    // A pair whose second channel the clip lacks is left out.
    for (int pair = 0; pair < 4; ++pair)
        if (properties && properties->soundChannelEnabledAtIndex(pair) && channels > 2 * pair + 1)
            bitmap |= 0x3u << (2 * pair);
    return bitmap;
}

std::string LumoImportConfigCategory::private_folderNameForMedium(std::string const& name)
{
    std::string safe = LumoExtensions::makePathSeparatorSafe(name);
    // The cast keeps the bytes of non-ASCII UTF-8 characters, negative where char is signed, from
    // passing as control characters.
    for (char& c : safe)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '-';
    // For a name of dots only the search finds nothing, and the minimum turns that into the whole
    // length. "." and ".." thus become empty and end as "Untitled", so they cannot lead to the
    // base folder or its parent.
    safe.erase(0, std::min(safe.find_first_not_of('.'), safe.size()));
    return safe.empty() ? lumoLocalized("<not localized - Untitled>") : safe;
}

std::optional<std::string> LumoImportConfigCategory::private_readDeviceMediaIDFromClipsDirectory(
    std::string const& folder)
{
    // Without blocking on a FIFO, without following a link.
    std::string const path = importFolderChild(folder, kLumoMediaIdMarkerName);
    int const file = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (file < 0)
        return std::nullopt;
    struct stat info {};
    // One byte more than the limit, so that a file that grew after fstat() is seen as too long and
    // is not cut to a wrong identifier.
    std::string text(kLumoMediaIdMarkerLimit + 1, '\0');
    ssize_t length = -1;
    if (::fstat(file, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= off_t(kLumoMediaIdMarkerLimit))
        length = ::read(file, text.data(), text.size());
    ::close(file);
    // The length is still -1 when the file was not regular or was too large, so these cases and a
    // failed read end here together.
    if (length < 0 || std::size_t(length) > kLumoMediaIdMarkerLimit)
        return std::nullopt;
    // Nothing is trimmed: a trailing newline would count as part of the identifier when it is
    // compared.
    text.resize(std::size_t(length));
    if (!Foundation::isUTF8(text))
        return std::nullopt;
    return text;
}

void LumoImportConfigCategory::private_writeDeviceMediaID(std::string const& identifier, std::string const& folder)
{
    // An empty marker would read back as no medium's, so none is written.
    if (identifier.empty())
        return;
    std::string const path = importFolderChild(folder, kLumoMediaIdMarkerName);
    Foundation::replaceFile(path,
                            std::span(reinterpret_cast<std::uint8_t const*>(identifier.data()), identifier.size()),
                            path + ".new");
}

bool LumoImportConfigCategory::private_pathIsTaken(std::string const& path)
{
    std::error_code ignored;
    return fs::exists(fs::symlink_status(path, ignored));
}

// Called with the number already in the name, so that "A (1)" becomes "A (1).mov".
std::string LumoImportConfigCategory::private_fileWithMovExtension(std::string const& path)
{
    return LumoExtensions::stringByAppendingPathExtensionIfNotExists(path, std::string("mov"));
}

