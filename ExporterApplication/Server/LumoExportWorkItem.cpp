/*
 * Checks an export request from another process, chooses and makes its output file, and decides
 * which movie may be deleted afterwards. The checked item goes to createExportOutput, which opens
 * the folder and a partial file under a provisional name; once the clip is written,
 * placeExportOutput gives it the final one. Both choose by the same naming rules and differ only
 * in the attempt they pass: the first just looks, the second takes the name. Questions about
 * defaults and mounted volumes go through LumoExportSite, and refusals are thrown as
 * Foundation::Exception.
 */
#include "Server/LumoExportWorkItem.h"

#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "ConverterLibrary/LumoVolumeUtilities.h"
#include "Devices/Volumes.h"
#include "Export/MovieSource.h"
#include "Export/QTMXFExport.h"
#include "Foundation/PathStrings.h"
#include "Foundation/UserDefaults.h"
#include "Interapp/Callers.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Foundation::Exception;
using Foundation::Value;

namespace {

// Counted in bytes, not characters: 600 letters of two bytes each in UTF-8 make 1200 and are
// refused. The number is also written out in textForm, so change both together.
constexpr std::size_t maximumTextBytes = 1024;
constexpr char const* exportFailed = "Export Failed";

[[noreturn]] void refuse(std::string const& reason)
{
    throw Exception(exportFailed, reason);
}

// What each kind of value must be, as the refusal tells the peer.
constexpr char pathForm[] = "an absolute path without NUL characters";
constexpr char textForm[] = "a text of at most 1024 bytes without NUL characters";
constexpr char flagForm[] = "a boolean, or 0 or 1";

[[noreturn]] void invalidValue(std::string const& key, char const* form)
{
    refuse("Invalid export request: the value of '" + key + "' is not one the server takes: it takes " + form);
}

// A NUL inside the string would end it early for the system calls, which would then look at a
// shorter path than the one checked here.
bool isAbsolutePath(std::string const& path)
{
    return !path.empty() && path[0] == '/' && path.find('\0') == std::string::npos;
}

// A missing key and a null value count alike as not given. The pointer leads into the request, so
// it holds only while the request is there unchanged.
Value const* found(Foundation::Dictionary const& request, std::string const& key)
{
    auto const entry = request.find(key);
    return entry == request.end() || entry->second.isNull() ? nullptr : &entry->second;
}

std::optional<std::string> pathValue(Foundation::Dictionary const& request, std::string const& key)
{
    Value const* value = found(request, key);
    if (value == nullptr)
        return std::nullopt;
    // A value that is present in the wrong form is refused, not treated as missing, so a caller's
    // mistake does not silently turn into a default.
    if (!value->is<std::string>() || !isAbsolutePath(value->as<std::string>()))
        invalidValue(key, pathForm);
    return value->as<std::string>();
}

std::optional<std::string> textValue(Foundation::Dictionary const& request, std::string const& key)
{
    Value const* value = found(request, key);
    if (value == nullptr)
        return std::nullopt;
    if (!value->is<std::string>() || value->as<std::string>().size() > maximumTextBytes ||
        value->as<std::string>().find('\0') != std::string::npos)
        invalidValue(key, textForm);
    return value->as<std::string>();
}

std::optional<bool> flagValue(Foundation::Dictionary const& request, std::string const& key)
{
    Value const* value = found(request, key);
    if (value == nullptr)
        return std::nullopt;
    if (value->is<bool>())
        return value->as<bool>();
    // Some peers may send a flag as an integer: 0 and 1 are taken, while 2 or the text "1" reach
    // the refusal below.
    if (value->is<std::int64_t>() && (value->as<std::int64_t>() == 0 || value->as<std::int64_t>() == 1))
        return value->as<std::int64_t>() == 1;
    invalidValue(key, flagForm);
}

// A regular file that can be read. Opened without blocking, and checked by
// the descriptor, so that a FIFO or a device given as a movie never stalls
// the server and nothing can swap the file between the two looks.
bool isReadableRegularFile(std::string const& path)
{
    int const descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat status {};
    bool const regular = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
    ::close(descriptor);
    return regular;
}

// Uses lstat, so a link counts as an entry even when its target is gone.
bool entryExists(std::string const& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

std::string lowercased(std::string text)
{
    // Changes ASCII letters only, whatever the locale: 'A' (65) becomes 'a' (97), and the bytes of
    // longer UTF-8 characters stay as they are.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

std::string withoutTrailingSlashes(std::string path)
{
    // Stops at one character so that "/" stays the root instead of becoming empty; "/a/b//" gives
    // "/a/b".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Tries a name: 0 when it was taken for the clip, EEXIST to go on to the
// next, another errno to stop there.
using NameAttempt = std::function<int(std::string const& name)>;

// The numbered clip files of a disc: the first free one from C0001.MXF on.
std::string chooseNumbered(NameAttempt const& attempt)
{
    // Any result but EEXIST ends the search, so a returned name is not proof that it was taken. A
    // caller that needs to know must keep the error or look at the file.
    for (int number = 1; number <= 9999; ++number) {
        char name[16];
        std::snprintf(name, sizeof name, "C%04d.MXF", number);
        if (attempt(name) != EEXIST)
            return name;
    }
    refuse("No free clip number is left on the disc");
}

// The file name, with ".MXF" unless it has that extension, then "_1", "_2",
// ... before it while the name is taken.
std::string chooseNamed(std::string const& fileName, NameAttempt const& attempt)
{
    std::string path = fileName;
    if (PathStrings::pathExtension("/" + path) != "MXF")
        path += ".MXF";
    // The path ends in ".MXF" by now, so cutting four characters leaves the stem: "Clip" becomes
    // "Clip.MXF", then "Clip_1.MXF", then "Clip_2.MXF".
    std::string const stem = path.substr(0, path.size() - 4);
    for (unsigned long counter = 0;; ++counter) {
        std::string const candidate = counter == 0 ? path : stem + "_" + std::to_string(counter) + ".MXF";
        // Tested for each candidate, because the counter makes the name longer: "_10" takes one
        // character more than "_9". A stem that fitted at first can therefore be refused later.
        if (!LumoExtensions::encodedLengthOKForOmbra(candidate))
            refuse("The name '" + candidate + "' is too long for export to Ombra. Please choose a shorter clip name.");
        // One component in the folder itself, whatever the name held.
        if (candidate.empty() || candidate == "." || candidate == ".." || candidate.find('/') != std::string::npos)
            refuse("The name '" + candidate + "' cannot be used for export");
        if (attempt(candidate) != EEXIST)
            return candidate;
    }
}

std::string chooseName(std::optional<std::string> const& fileName, NameAttempt const& attempt)
{
    return fileName ? chooseNamed(*fileName, attempt) : chooseNumbered(attempt);
}

} // namespace

// The answers are functions rather than stored values, so the defaults and the mounted volumes are
// asked again at each call and a disc mounted later is still found.
LumoExportSite LumoExportSite::system()
{
    LumoExportSite site;
    site.defaultDestination = [] {
        Foundation::UserDefaults& defaults = QTMXFExport::defaults();
        defaults.synchronize();
        return defaults.stringForKey("ExportDestination");
    };
    site.glimmerVolumes = [] {
        std::vector<std::string> volumes;
        for (Devices::RemovableMedium const& medium : Devices::mountedRemovableMedia())
            if (LumoVolumeUtilities::volumeIsGlimmer(medium.mountPoint))
                volumes.push_back(medium.mountPoint);
        return volumes;
    };
    site.isGlimmer = [](std::string const& path) { return LumoVolumeUtilities::volumeIsGlimmer(path); };
    site.mountPoint = [](std::string const& path) { return LumoVolumeUtilities::volumeMountPoint(path); };
    return site;
}

// The destination comes from the request, else from the default, else from the first disc volume
// found. The site must supply isGlimmer and mountPoint, which are called without a test; the other
// two functions may be empty.
LumoExportWorkItem exportWorkItemFromRequest(Foundation::Dictionary const& request, LumoExportSite const& site)
{
    // Every value's form first, so that a malformed request touches nothing.
    std::optional<std::string> const movie = pathValue(request, "movie");
    std::optional<std::string> destination = pathValue(request, "destination");
    LumoExportWorkItem item;
    item.name = textValue(request, "name");
    item.frontPanel = textValue(request, "frontPanel");
    std::optional<std::string> const nameDisplay = textValue(request, "nameDisplay");
    std::optional<std::string> const destinationDisplay = textValue(request, "destinationDisplay");
    item.useCustomFilename = flagValue(request, "useCustomFilename").value_or(false);
    if (std::optional<bool> const anamorphic = flagValue(request, "anamorphic"))
        item.anamorphic = *anamorphic ? MovieSource::AnamorphicYes : MovieSource::AnamorphicNo;
    else
        item.anamorphic = MovieSource::AnamorphicNotGiven;
    item.dontdeletemovie = flagValue(request, "dontdeletemovie").value_or(false);
    if (!movie)
        refuse("Invalid export request: it names no 'movie': the server takes the movie to export as an absolute "
               "path");

    if (!isReadableRegularFile(*movie))
        refuse("Given the path of a nonexistent or unreadable movie file at '" + *movie + "'");
    // The extension is compared in lower case, so "Clip.MOV" passes as well.
    if (lowercased(PathStrings::pathExtension(*movie)) != "mov")
        refuse("Given the path of a non-movie file (file at '" + *movie + "' does not end with .mov)");
    if (!destination) {
        std::optional<std::string> const fallback = site.defaultDestination ? site.defaultDestination() : std::nullopt;
        // A default that is not an absolute path is passed over and the search goes on to the
        // discs, whereas the same text in the request would have been refused.
        if (fallback && isAbsolutePath(*fallback))
            destination = fallback;
    }
    if (!destination) {
        std::vector<std::string> const volumes = site.glimmerVolumes ? site.glimmerVolumes() : std::vector<std::string>();
        if (!volumes.empty())
            destination = volumes.front();
    }
    if (!destination)
        throw Exception("No Ombra", "No Ombra devices are mounted on the Desktop");
    struct stat status {};
    // The clip goes into the folder named, never where a link leads.
    if (::lstat(destination->c_str(), &status) == 0 && S_ISLNK(status.st_mode))
        refuse("Export destination at '" + *destination + "' is a link, not a folder");
    // This second look fills the status again, and the folder test below reads it, so it may run
    // only after this call has succeeded.
    if (::stat(destination->c_str(), &status) != 0)
        refuse("Given the path of a nonexistent export folder at '" + *destination + "'");
    if (!S_ISDIR(status.st_mode))
        refuse("Export destination at '" + *destination + "' is not a folder");

    item.movie = *movie;
    item.destination = *destination;
    item.onDisc = site.isGlimmer(item.destination);
    // A folder takes the clip's name as the file's: without one the file
    // would be ".MXF" beside the folder.
    if (!item.onDisc && item.name.value_or("").empty())
        refuse("No clip name was given for the export to '" + item.destination + "'");
    // What the table shows holds no control character of the peer's.
    item.nameDisplay = Interapp::withoutControlCharacters(nameDisplay ? *nameDisplay : item.name.value_or(""));
    item.destinationDisplay = Interapp::withoutControlCharacters(
        destinationDisplay ? *destinationDisplay : exportDestinationDisplay(item.destination, site));
    return item;
}

// A disc whose mount point cannot be found is shown by its path, like any other folder.
std::string exportDestinationDisplay(std::string const& destination, LumoExportSite const& site)
{
    if (site.isGlimmer(destination))
        if (std::optional<std::string> const mount = site.mountPoint(destination))
            return PathStrings::lastPathComponent(*mount);
    return LumoDefaults::abbreviatingWithTilde(destination);
}

LumoExportOutput createExportOutput(LumoExportWorkItem& item, LumoExportSite const& site)
{
    // Asked again at each run, because the item may have waited in the queue or be on a second try
    // since the request was checked.
    item.onDisc = site.isGlimmer(item.destination);
    LumoExportOutput output;
    std::shared_ptr<ExportFolder> folder;
    if (item.onDisc) {
        // On a disc only the mount point counts: with a volume at "/Volumes/A", a destination of
        // "/Volumes/A/Sub" still leads to "/Volumes/A/Clip".
        std::string const mount = withoutTrailingSlashes(site.mountPoint(item.destination).value_or(item.destination));
        ExportFolder const volume(mount);
        folder = std::make_shared<ExportFolder>(volume, "Clip");
        // The clip's own name is used on a disc only when the request asks for it and this file is
        // there. Otherwise fileName stays unset, and chooseName takes that as the sign to number
        // the clip.
        if (item.useCustomFilename && entryExists(mount + "/ALIAS.XML")) {
            // A name the disc cannot hold at all takes a number instead.
            std::string const name = LumoExtensions::sanitizeForOmbra(item.name.value_or(""));
            if (!name.empty())
                output.fileName = name;
        }
    } else {
        folder = std::make_shared<ExportFolder>(withoutTrailingSlashes(item.destination));
        std::string const name =
            LumoExtensions::makePathSeparatorSafe(Interapp::withoutControlCharacters(item.name.value_or("")));
        // The request check saw the raw name. One made up of control characters alone passes there
        // and is empty only after they are taken out above.
        if (name.empty())
            refuse("The name '' cannot be used for export");
        output.fileName = name;
    }
    // This attempt only looks and reserves nothing, so another file can still take the name during
    // the run. When the folder could not be opened the first candidate is accepted, which leaves a
    // path to show for the run that then fails.
    std::string const name = chooseName(output.fileName, [&](std::string const& candidate) {
        return folder->isOpen() && folder->has(candidate) ? EEXIST : 0;
    });
    // The root is left out of the join, since "/" and "/Clip.MXF" would give "//Clip.MXF".
    output.path = (folder->path() == "/" ? "" : folder->path()) + "/" + name;
    if (folder->isOpen()) {
        output.file = std::make_shared<PartialClipFile>(folder, name);
        output.descriptor = output.file->takeDescriptor();
    }
    return output;
}

std::string placeExportOutput(LumoExportOutput& output)
{
    if (!output.file || !output.file->isOpen())
        refuse("Error opening MXF file");
    int failure = 0;
    // The search starts again from the first candidate, not from the name chosen before the run.
    // If "Clip_1.MXF" was chosen and "Clip.MXF" has since become free, the clip is named
    // "Clip.MXF".
    std::string const name = chooseName(output.fileName, [&](std::string const& candidate) {
        if (output.file->place(candidate))
            return 0;
        // Saved at once, because later calls may change errno. EEXIST moves the search on; any
        // other value ends it and is the cause written to the log.
        failure = errno;
        return failure;
    });
    // chooseName returns a name after a success and after an error other than EEXIST, so only the
    // file itself can tell which it was.
    if (!output.file->isPlaced()) {
        Foundation::log("The clip '%s' could not be named: %s", output.path.c_str(), std::strerror(failure));
        refuse("Error naming MXF file");
    }
    std::string const& folder = output.file->folder().path();
    output.path = (folder == "/" ? "" : folder) + "/" + name;
    return output.path;
}

bool exportFailedOverItsMovie(LumoExportWorkItem const& item)
{
    return item.failure && !Foundation::valueForKey(item.failure->userInfo(), "movie").isNull();
}

// Picks the advice by cause, the movie first, then disc or plain volume, and adds the failure's
// reason to whichever was picked. The front panel text belongs to the disc advice alone.
std::string exportFailureMessage(LumoExportWorkItem const& item)
{
    std::string message;
    // A run that failed over its movie: the volume is not the cause.
    if (exportFailedOverItsMovie(item)) {
        message = "The file '" + PathStrings::lastPathComponent(item.movie) +
                  "' is not a movie this system can export.";
    } else if (item.onDisc) {
        message = "Please check that your Ombra device is set up correctly and that the REC INHIBIT indicator is off.";
        if (item.frontPanel)
            message += "\n\nThe device should be configured like this:\n\n" + *item.frontPanel + "\n";
    } else {
        message = "Please check that the volume you are exporting is not locked or full.";
    }
    if (item.failure && !item.failure->reason().empty())
        message += "\n\n" + item.failure->reason() + "\n";
    return message;
}

std::string exportIntermediateFolder()
{
    Foundation::UserDefaults converter("com.vorn.quel.skiffa");
    // An empty setting counts as none. The tilde has to be expanded here, because
    // deleteExportedMovie hands the folder to realpath, which does not know it.
    std::optional<std::string> const folder = converter.stringForKey("ExportDirectory");
    return LumoDefaults::expandingTilde(folder && !folder->empty() ? *folder
                                                                  : LumoDefaults::factoryDefaultExportDirectory());
}

bool deleteExportedMovie(std::string const& movie, std::string const& intermediateFolder)
{
    struct stat status {};
    // The movie is looked at with lstat before it is resolved: realpath follows links, so
    // afterwards a link could not be told from the file it leads to.
    char* const realMovie = ::lstat(movie.c_str(), &status) == 0 && S_ISREG(status.st_mode)
                                ? ::realpath(movie.c_str(), nullptr)
                                : nullptr;
    char* const realFolder = ::realpath(intermediateFolder.c_str(), nullptr);
    bool inside = false;
    std::string resolved;
    if (realMovie != nullptr && realFolder != nullptr) {
        resolved = realMovie;
        std::string const folder = withoutTrailingSlashes(realFolder);
        // A common beginning is not enough. For the folder "/a/Export" (9 characters),
        // "/a/Export2/x.mov" has '2' at index 9 and is outside, while "/a/Export/x.mov" has the
        // slash there. The root ends in its own slash, so that test is skipped for it.
        inside = resolved.size() > folder.size() + 1 && resolved.compare(0, folder.size(), folder) == 0 &&
                 (folder == "/" || resolved[folder.size()] == '/');
    }
    // realpath allocated these with malloc as it was given no buffer; freeing a null pointer does
    // nothing.
    std::free(realMovie);
    std::free(realFolder);
    if (!inside) {
        Foundation::log("Kept the movie at '%s': it is not in the export folder", movie.c_str());
        return false;
    }
    // Deletes the resolved path, the one that was compared with the folder, not the path as given.
    // A failed unlink also answers false, without a log entry.
    return ::unlink(resolved.c_str()) == 0;
}

std::string exportBadgeText(long count)
{
    // Zero and negative counts both give an empty text, and 999 is the last number written out.
    if (count <= 0)
        return {};
    if (count < 1000)
        return std::to_string(count);
    return "\u221E";
}
