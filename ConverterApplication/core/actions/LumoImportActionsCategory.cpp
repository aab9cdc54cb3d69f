/*
 * Brings a finished import to its end. The work item supplies a placeholder file, which is moved
 * to a free or overwritten name, and the path that the move answers is the one later steps must
 * use, since it can differ from the path asked for. The movie at that path is then rewritten in
 * place, described in a document beside it, and finally sent or opened. A failed move, document or
 * sending raises and skips the steps after it, whereas a failed update of the movie file does not
 * stop the rest.
 */
#include "ConverterApplication/core/actions/LumoImportActionsCategory.h"

#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/actions/LumoAppDelegateServices.h"
#include "ConverterApplication/core/support/LumoCommandLauncher.h"
#include "ConverterApplication/core/support/LumoExtensions.h"
#include "ConverterApplication/core/actions/LumoFinalCutProIntegration.h"
#include "ConverterApplication/core/actions/LumoImportConfigCategory.h"
#include "ConverterApplication/core/support/LumoLocalized.h"
#include "ConverterApplication/core/support/LumoMachineUtilities.h"
#include "ConverterApplication/core/media/tasks/LumoImportWorkItem.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "ConverterLibrary/LumoMovieUtilities.h"
#include "ConverterLibrary/LumoSubclip.h"
#include "Foundation/AtomicFile.h"
#include "Foundation/InstallLayout.h"
#include "Foundation/Workspace.h"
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
#include <limits>

namespace fs = std::filesystem;

namespace {

// "<name>_<n><extension>" beside the path; the path itself for 0.
std::string completionCandidate(fs::path const& path, std::uint64_t n)
{
    // With "/a/clip.mov", 0 gives the path unchanged and 2 gives "/a/clip_2.mov". Only the last
    // extension is split off, so "clip.v1.mov" becomes "clip.v1_2.mov".
    if (n == 0)
        return path.string();
    return (path.parent_path() / (path.stem().string() + "_" + std::to_string(n) + path.extension().string()))
        .string();
}

// Names the placeholder and not the wanted path, because that is where the movie still lies after
// a failed move. Being noreturn, it lets moveIntoPlace end without a return value.
[[noreturn]] void completionRenameFailed(std::string const& placeholder)
{
    Foundation::throwString(lumoLocalized("<not localized - Failed to rename the imported clip at \"%@\">",
                                          LumoDefaults::abbreviatingWithTilde(placeholder)));
}

std::uint64_t completionBigEndian(std::uint8_t const* bytes, int count)
{
    // The first byte is the most significant: 00 00 01 08 gives 1 * 256 + 8 = 264. The count must
    // not exceed 8, or the leading bytes are shifted out.
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

// The offset of the file's top-level movie atom; nothing when there is
// none or the atoms do not fit the file.
std::optional<std::uint64_t> completionMovieAtomOffset(int file, std::uint64_t size)
{
    // Steps from atom to atom by their lengths without reading their contents. With a 32-byte
    // atom, then a 1000-byte one, then "moov", the answer is 1032. The offset never passes the
    // size, so the unsigned subtraction cannot wrap; a tail of fewer than 8 bytes ends the walk.
    std::uint64_t offset = 0;
    while (size - offset >= 8) {
        std::array<std::uint8_t, 16> header{};
        if (::pread(file, header.data(), 8, off_t(offset)) != 8)
            return std::nullopt;
        std::uint64_t length = completionBigEndian(header.data(), 4);
        // A length of 1 means that the real length is a 64-bit number after the type. The header
        // then takes 16 bytes, so a smaller length cannot be right.
        if (length == 1) {
            if (size - offset < 16 || ::pread(file, header.data() + 8, 8, off_t(offset + 8)) != 8)
                return std::nullopt;
            length = completionBigEndian(header.data() + 8, 8);
            if (length < 16)
                return std::nullopt;
        } else if (length == 0) {
            // A length of 0 means that the atom reaches to the end of the file, so it is the last
            // one looked at.
            length = size - offset;
        } else if (length < 8) {
            return std::nullopt;
        }
        // This keeps the offset within the file. Together with the minimum lengths above, it makes
        // each step go forward and the loop end.
        if (length > size - offset)
            return std::nullopt;
        if (std::memcmp(header.data() + 4, "moov", 4) == 0)
            return offset;
        offset += length;
    }
    return std::nullopt;
}

} // namespace

void LumoImportActionsCategory::removePlaceholder(std::string const& placeholder)
{
    // A file that is already gone counts as removed. Other failures are only logged, so callers
    // carry on with the name still there.
    if (!placeholder.empty() && ::unlink(placeholder.c_str()) != 0 && errno != ENOENT)
        Foundation::log("Couldn't remove '%s': %s", placeholder.c_str(), std::strerror(errno));
}

std::string LumoImportActionsCategory::moveIntoPlace(std::string const& placeholder, std::string const& finalPath,
                                                     bool overwrite)
{
    if (overwrite) {
        // One step: there is no moment without a movie of that name.
        if (std::rename(placeholder.c_str(), finalPath.c_str()) != 0)
            completionRenameFailed(placeholder);
        return finalPath;
    }
    fs::path const wanted(finalPath);
    // These remember across candidates what the file system has refused, so that a way that cannot
    // work is tried once and not again for each number.
    bool linkable = true, refusesNoReplace = false;
    for (std::uint64_t n = 0; n < std::numeric_limits<std::uint64_t>::max(); ++n) {
        std::string const candidate = completionCandidate(wanted, n);
        if (!refusesNoReplace) {
            if (::renameat2(AT_FDCWD, placeholder.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0)
                return candidate;
            // The name is taken, perhaps since it was chosen: with "clip.mov" and "clip_1.mov"
            // present, the third round settles on "clip_2.mov".
            if (errno == EEXIST)
                continue;
            // These two errors say that the no-replace move itself is not supported; another error
            // would meet the next name too, so it ends the search.
            if (errno != EINVAL && errno != ENOSYS)
                completionRenameFailed(placeholder);
            // There is no continue here: the same candidate must go on to the next way, or a free
            // unnumbered name would be passed over.
            refusesNoReplace = true;
        }
        // A file system that cannot move without replacing: a second name
        // for the movie, which never replaces either, then the placeholder
        // goes.
        if (linkable) {
            if (::link(placeholder.c_str(), candidate.c_str()) == 0) {
                // The movie already has its final name here, so failing to remove the old one does
                // not undo the move.
                removePlaceholder(placeholder);
                return candidate;
            }
            if (errno == EEXIST)
                continue;
            if (errno != EPERM && errno != EOPNOTSUPP)
                completionRenameFailed(placeholder);
            // As above, falls through with the same candidate.
            linkable = false;
        }
        // Nor second names (FAT): a free name is the best there is.
        if (LumoImportConfigCategory::private_pathIsTaken(candidate))
            continue;
        if (std::rename(placeholder.c_str(), candidate.c_str()) != 0)
            completionRenameFailed(placeholder);
        return candidate;
    }
    completionRenameFailed(placeholder);
}

bool LumoImportActionsCategory::updateMovieFileInPlace(QuickTime::MovieRecord* movie, std::string const& path)
{
    int const file = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (file < 0)
        return false;
    struct stat info {};
    bool updated = false;
    if (::fstat(file, &info) == 0 && info.st_size > 0) {
        auto const size = std::uint64_t(info.st_size);
        // The size taken before writing serves twice: as the place where the new atom goes and as
        // the length to return to after a failure.
        if (std::optional<std::uint64_t> const old = completionMovieAtomOffset(file, size)) {
            // The new atom first: a failure leaves the old one in force.
            if (QuickTime::PutMovieIntoDataFork64(movie, file, QuickTime::SInt64(size), 0) == QuickTime::noErr)
                updated = ::pwrite(file, "free", 4, off_t(*old + 4)) == 4;
            // Drops whatever was appended, whether the new atom or the retyping of the old one
            // failed.
            if (!updated && ::ftruncate(file, off_t(size)) != 0)
                Foundation::log("Couldn't cut '%s' back after a failed update", path.c_str());
        }
    }
    ::close(file);
    return updated;
}

LumoImportActionsCategory::CompletionSettings LumoImportActionsCategory::CompletionSettings::fromDefaults()
{
    LumoDefaults const& defaults = LumoDefaults::sharedDefaults();
    CompletionSettings settings;
    settings.overwriteFiles = defaults.overwriteFiles();
    settings.makeImportedTimecodeTrackVisible = defaults.makeImportedTimecodeTrackVisible();
    settings.createFinalCutProXML = defaults.createFinalCutProXML();
    settings.sendFilesToFinalCutPro = defaults.sendFilesToFinalCutPro();
    settings.openOutputFile = defaults.openOutputFile();
    // When the defaults answer no name, this is an empty text and not the initial value that the
    // struct declares.
    settings.previewApplication = defaults.previewApplication().value_or("");
    settings.userPreviewApplications = defaults.previewApplications().value_or(Foundation::Array{});
    return settings;
}

LumoImportActionsCategory::LumoImportActionsCategory(LumoAppDelegateServices* services,
                                                     std::optional<CompletionSettings> settings)
    : services_(services), settings_(std::move(settings)), launcher_(LumoCommandLauncher::sharedLauncher())
{
}

std::string LumoImportActionsCategory::runImportCompletionActionsForWorkItem(LumoImportWorkItem& item)
{
    // One copy serves the whole completion, so defaults changed meanwhile do not affect half of
    // it.
    CompletionSettings const settings = settings_ ? *settings_ : CompletionSettings::fromDefaults();
    std::string const placeholder = item.importedFilePlaceholderPath();
    // The item's exception is not raised again here; the empty path is all the caller gets.
    if (item.cancelled() || item.exception()) {
        removePlaceholder(placeholder);
        return std::string();
    }
    std::string const finalPath = moveIntoPlace(placeholder, item.absoluteImportedFilePath(), settings.overwriteFiles);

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
            if (settings.makeImportedTimecodeTrackVisible)
                if (std::shared_ptr<QuickTime::QTMovie> const shown =
                        QuickTime::QTMovie::movieWithQuickTimeMovie(movie, false, false, nullptr))
                    LumoMovieUtilities::setTimecodeTrackVisibility(*shown, true);
            // Has to follow the changes to the movie in memory, since this is what puts them in
            // the file. The answer is not used: after a failure the completion goes on with the
            // movie as it was.
            updateMovieFileInPlace(movie, finalPath);
            QuickTime::DisposeMovie(movie);
        }
    }

    if (settings.createFinalCutProXML) {
        Foundation::Data const document = LumoFinalCutProIntegration::generateFinalCutProMetadata(
            finalPath, *item.file(), item.selection().get(), item.projectName(), item.clipHandlesInFrames(),
            item.audioChannelCount());
        if (!document.empty()) {
            // Built from the path the move answered, so "clip_1.mov" gets "clip_1.xml" and the
            // pair keeps its number.
            std::string const path = fs::path(finalPath).replace_extension("xml").string();
            if (!Foundation::replaceFile(path, document, path + ".new"))
                Foundation::throwString("Couldn't write '" + path + "': " + std::strerror(errno));
        }
    }

    // Sending excludes opening. An item without a project name is not sent even when sending is
    // on, but may still be opened.
    if (item.projectName() && settings.sendFilesToFinalCutPro)
        sendToEditingApplication(item, finalPath);
    else if (settings.openOutputFile)
        openOutputFile(finalPath, settings);
    return finalPath;
}

void LumoImportActionsCategory::sendToEditingApplication(LumoImportWorkItem& item, std::string const& finalPath)
{
    // Looked up before anything is sent, because the running application's own path decides which
    // one opens the clip.
    std::optional<Foundation::Dictionary> const running = LumoFinalCutProIntegration::locateFinalCutProProcess();
    if (!running)
        Foundation::throwString(
            lumoLocalized("<not localized - Final Cut Pro must be running for Skiffa to successfully send it a clip>"));
    int const status = LumoFinalCutProIntegration::sendClipToFinalCutPro(
        finalPath, *item.file(), item.selection().get(), item.projectName(), item.clipHandlesInFrames(),
        item.audioChannelCount(), LumoFinalCutProIntegrationCategory::applicationPath(*running));
    // The status is turned into an exception so that the failure reaches the caller and not just
    // the log.
    if (status != 0)
        Foundation::throwString("An error occurred while sending the clip to Final Cut Pro (" +
                                std::to_string(status) + ").");
}

void LumoImportActionsCategory::openOutputFile(std::string const& finalPath, CompletionSettings const& settings)
{
    std::string const& name = settings.previewApplication;
    // The user's tools come first, so one whose name matches takes precedence over the built-in
    // choices below.
    for (Foundation::Value const& entry : settings.userPreviewApplications) {
        if (!entry.is<Foundation::Dictionary>())
            continue;
        Foundation::Value const& entryName = Foundation::valueForKey(entry.as<Foundation::Dictionary>(), "name");
        if (!entryName.is<std::string>() || !LumoExtensions::matchesLikePattern(entryName.as<std::string>(), name))
            continue;
        Foundation::Value const& tool = Foundation::valueForKey(entry.as<Foundation::Dictionary>(), "path");
        std::string const toolPath = tool.is<std::string>() ? tool.as<std::string>() : std::string();
        if (!launcher_ || !launcher_->openFileWithTool(finalPath, toolPath))
            Foundation::log("Couldn't open '%s' with '%s'", finalPath.c_str(), toolPath.c_str());
        // The first match ends the search even when its launch failed or it has no path; no other
        // application is tried.
        return;
    }
    // The desktop's player is stored as its entry's path, the program's own
    // by its name.
    std::error_code error;
    // "qtplay" is looked for in the support programs folder, while an absolute path is used as it
    // stands. The error argument keeps an unreadable path from throwing; a path that is no regular
    // file goes on to the lookup by name.
    if (name == "qtplay" || (name.starts_with("/") && std::filesystem::is_regular_file(name, error))) {
        std::string const application =
            name.starts_with("/") ? name : Foundation::InstallLayout::supportProgramsFolder() + "/" + name;
        if (Foundation::Workspace::openFile(finalPath, application) != Foundation::Workspace::kNoError)
            Foundation::log("Couldn't open '%s' with '%s'", finalPath.c_str(), application.c_str());
        return;
    }
    if (name == "Finder") {
        if (services_ != nullptr)
            services_->revealInFileManager(finalPath);
        else
            LumoExtensions::selectInFinder(finalPath);
    } else if (name == "Final Cut Pro") {
        // The status can be dropped because the callee logs a failure itself.
        LumoFinalCutProIntegration::openClipInFinalCutPro(finalPath);
    } else {
        std::optional<std::string> const application = LumoApplicationLocator::locateApplicationWithName(name, "");
        if (!application || Foundation::Workspace::openFile(finalPath, *application) != Foundation::Workspace::kNoError)
            Foundation::log("Couldn't open '%s' with the application '%s'", finalPath.c_str(), name.c_str());
    }
}
