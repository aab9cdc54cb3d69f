/*
 * Turns the placeholder of a finished import into the finished movie. The rename comes first,
 * because it may settle on another name than the item holds, and the later steps work on the name
 * it answers. The movie at that name is then opened, pointed at its own file and saved by
 * appending a new movie atom instead of rewriting the samples. The XML document comes last and
 * takes its name from the movie, so an error there leaves the movie in place. A cancelled or
 * failed item gets none of this, just the removal of its placeholder.
 */
#include "ConverterApplication/shell/LumoImportActionsCategory.h"

#include "ConverterApplication/settings/LumoDefaults.h"
#include "ConverterApplication/shell/LumoFinalCutProIntegration.h"
#include "ConverterApplication/shell/LumoImportConfigCategory.h"
#include "ConverterApplication/shell/LumoLocalized.h"
#include "ConverterApplication/tasks/LumoImportWorkItem.h"
#include "ConverterLibrary/LumoMovieUtilities.h"
#include "ConverterLibrary/LumoSubclip.h"
#include "Foundation/AtomicFile.h"
#include "QuickTime/Kit.h"
#include "QuickTime/MovieFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace LumoImportActionsCategory {

namespace {

// The path, or the first "<name>_<n><extension>" beside it that is free.
std::string completionFreePath(std::string const& path)
{
    if (!LumoImportConfigCategory::private_pathIsTaken(path))
        return path;
    fs::path const taken(path);
    // "/a/clip.mov" splits into "clip" and ".mov", so the first name tried is "/a/clip_1.mov",
    // then "/a/clip_2.mov".
    std::string const stem = taken.stem().string(), extension = taken.extension().string();
    for (std::uint64_t n = 1;; ++n) {
        std::string const candidate = (taken.parent_path() / (stem + "_" + std::to_string(n) + extension)).string();
        if (!LumoImportConfigCategory::private_pathIsTaken(candidate))
            return candidate;
    }
}

// Moves the placeholder to the final name; without overwriting, a name
// taken between the check and the move gets the next free one.
std::string completionMove(std::string const& placeholder, std::string finalPath, bool overwrite)
{
    // A pass ends in a return, a raise or, when the name was taken meanwhile, another pass. That
    // pass starts from the name just lost: if "clip_1.mov" was lost, it tries "clip_1_1.mov".
    for (;;) {
        if (!overwrite)
            finalPath = completionFreePath(finalPath);
        // A plain rename replaces what is there. RENAME_NOREPLACE makes the kernel refuse with
        // EEXIST instead, which closes the gap between the free-name check and the move.
        int const moved = overwrite ? std::rename(placeholder.c_str(), finalPath.c_str())
                                    : ::renameat2(AT_FDCWD, placeholder.c_str(), AT_FDCWD, finalPath.c_str(),
                                                  RENAME_NOREPLACE);
        if (moved == 0)
            return finalPath;
        if (!overwrite && errno == EEXIST)
            continue;
        // A file system that cannot refuse to replace: the check above stands.
        if (!overwrite && (errno == EINVAL || errno == ENOSYS) &&
            !LumoImportConfigCategory::private_pathIsTaken(finalPath) &&
            std::rename(placeholder.c_str(), finalPath.c_str()) == 0)
            return finalPath;
        // Other errors are not cured by another name, so they end the loop; the placeholder is
        // still at its old path.
        Foundation::throwString(lumoLocalized("<not localized - Failed to rename the imported clip at \"%@\">",
                                              LumoDefaults::abbreviatingWithTilde(placeholder)));
    }
}

// The bytes 00 00 01 10 give 0x110, or 272. A count of 8 fills the value exactly.
std::uint64_t completionBigEndian(std::uint8_t const* bytes, int count)
{
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

// The offset of the file's top-level movie atom; nothing when there is
// none or the atoms do not fit the file.
std::optional<std::uint64_t> completionMovieAtomOffset(int file, std::uint64_t size)
{
    // Walks from atom to atom by their lengths. In a file of 1000 bytes with atoms of 32, 900 and
    // 68 bytes, the last being "moov", the offsets are 0, 32 and 932, and 932 is answered.
    std::uint64_t offset = 0;
    // The subtraction cannot wrap, as the offset never passes the size. Fewer than 8 bytes left
    // cannot hold an atom header.
    while (size - offset >= 8) {
        std::array<std::uint8_t, 16> header{};
        if (::pread(file, header.data(), 8, off_t(offset)) != 8)
            return std::nullopt;
        std::uint64_t length = completionBigEndian(header.data(), 4);
        // A length of 1 says that the real length is the 64-bit number after the type; it counts
        // its own 16 header bytes, so less than 16 is malformed.
        if (length == 1) {
            if (size - offset < 16 || ::pread(file, header.data() + 8, 8, off_t(offset + 8)) != 8)
                return std::nullopt;
            length = completionBigEndian(header.data() + 8, 8);
            if (length < 16)
                return std::nullopt;
        } else if (length == 0) {
            // A length of 0 means that the atom runs to the end of the file, which makes it the
            // last one.
            length = size - offset;
        } else if (length < 8) {
            // The length includes the 8 header bytes; refusing less also makes sure that the walk
            // moves forward.
            return std::nullopt;
        }
        // Keeps the offset within the file for the next round's subtraction.
        if (length > size - offset)
            return std::nullopt;
        if (std::memcmp(header.data() + 4, "moov", 4) == 0)
            return offset;
        offset += length;
    }
    return std::nullopt;
}

} // namespace

// With a size of 1000 and the old atom at 932, the new atom is written at 1000 and then "free" at
// 936, over the old type. The old length stays, so a reader steps over the freed atom to the atoms
// behind it, and sample offsets in the file remain valid.
bool updateMovieFileInPlace(QuickTime::MovieRecord* movie, std::string const& path)
{
    int const file = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (file < 0)
        return false;
    struct stat info {};
    bool updated = false;
    if (::fstat(file, &info) == 0 && info.st_size > 0) {
        auto const size = std::uint64_t(info.st_size);
        if (std::optional<std::uint64_t> const old = completionMovieAtomOffset(file, size)) {
            // The new atom first: a failure leaves the old one in force.
            if (QuickTime::PutMovieIntoDataFork64(movie, file, QuickTime::SInt64(size), 0) == QuickTime::noErr)
                updated = ::pwrite(file, "free", 4, off_t(*old + 4)) == 4;
            // Also reached when the new atom was written but the old one could not be renamed;
            // cutting at the former size removes the appended bytes.
            if (!updated && ::ftruncate(file, off_t(size)) != 0)
                Foundation::log("Couldn't cut '%s' back after a failed update", path.c_str());
        }
    }
    ::close(file);
    return updated;
}

CompletionSettings CompletionSettings::fromDefaults()
{
    LumoDefaults const& defaults = LumoDefaults::sharedDefaults();
    return {defaults.overwriteFiles(), defaults.makeImportedTimecodeTrackVisible(), defaults.createFinalCutProXML()};
}

std::string runImportCompletionActionsForWorkItem(LumoImportWorkItem& item)
{
    return runImportCompletionActionsForWorkItem(item, CompletionSettings::fromDefaults());
}

std::string runImportCompletionActionsForWorkItem(LumoImportWorkItem& item, CompletionSettings const& settings)
{
    std::string const placeholder = item.importedFilePlaceholderPath();
    std::string finalPath = item.absoluteImportedFilePath();
    // Takes the errors of the removals below, so that a file that is missing already raises
    // nothing.
    std::error_code ignored;
    if (item.cancelled() || item.exception()) {
        fs::remove(placeholder, ignored);
        return std::string();
    }
    bool const overwrite = settings.overwriteFiles;
    if (overwrite)
        fs::remove(finalPath, ignored);
    // The answered path replaces the wanted one, since it may carry a number.
    finalPath = completionMove(placeholder, finalPath, overwrite);

    // The media follow the movie to its name; a movie that does not open
    // stays as it is.
    if (std::shared_ptr<QuickTime::QTDataReference> const reference =
            QuickTime::QTDataReference::dataReferenceWithReferenceToFile(finalPath)) {
        QuickTime::Movie movie = nullptr;
        if (QuickTime::NewMovieFromDataRef(&movie, short(QuickTime::newMovieDontAskUnresolvedDataRefs), nullptr,
                                           reference->dataRef(), QuickTime::AliasDataHandlerSubType) ==
                QuickTime::noErr &&
            movie != nullptr) {
            LumoMovieUtilities::setMovie(movie, *reference, 0);
            // Set on the open movie before the update, so that one new atom holds both this and
            // the changed references.
            if (settings.makeImportedTimecodeTrackVisible)
                if (std::shared_ptr<QuickTime::QTMovie> const shown =
                        QuickTime::QTMovie::movieWithQuickTimeMovie(movie, false, false, nullptr))
                    LumoMovieUtilities::setTimecodeTrackVisibility(*shown, true);
            // The result is not looked at: when the update fails, the import still counts as
            // finished.
            updateMovieFileInPlace(movie, finalPath);
            QuickTime::DisposeMovie(movie);
        }
    }

    if (settings.createFinalCutProXML) {
        Foundation::Data const document = LumoFinalCutProIntegration::generateFinalCutProMetadata(
            finalPath, *item.file(), item.selection().get(), item.projectName(), item.clipHandlesInFrames(),
            item.audioChannelCount());
        // An empty document means that there is nothing to write, and no file is made.
        if (!document.empty()) {
            // Derived from the name after the move: "clip_1.mov" gets "clip_1.xml".
            std::string const path = fs::path(finalPath).replace_extension("xml").string();
            if (!Foundation::replaceFile(path, document, path + ".new"))
                Foundation::throwString("Couldn't write '" + path + "': " + std::strerror(errno));
        }
    }
    return finalPath;
}

} // namespace LumoImportActionsCategory
