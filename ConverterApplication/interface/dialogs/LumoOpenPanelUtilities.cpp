/*
 * Asks the user for folders and applications through the shared panel presenter and checks what
 * comes back. The cache chooser builds on the plain folder chooser and repeats it until the folder
 * passes its checks or the user cancels. The application chooser works out where desktop entries
 * are kept and opens the panel there. The panels are modal, so each function returns only after
 * its panel has ended.
 */
#include "LumoOpenPanelUtilities.h"

#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "ConverterApplication/core/support/LumoLocalized.h"
#include "Platform/AppKit/PanelPresenter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace LumoOpenPanelUtilities {

// Nothing means the user cancelled or chose no folder. The answer has the home folder shortened to
// a tilde, so callers must expand it before using it as a file path.
std::optional<std::string> chooseDirectoryStartingAt(std::optional<std::string> const& start,
                                                     std::optional<std::string> const& message)
{
    AppKit::PanelRequest request;
    request.kind = AppKit::PanelRequest::Kind::Folder;
    request.title = lumoLocalized("<not localized - Choose>");
    if (message)
        request.message = *message;
    if (start)
        request.directory = LumoDefaults::expandingTilde(*start);
    std::optional<std::vector<std::string>> const chosen = AppKit::PanelPresenter::shared()->runModal(request);
    if (!chosen || chosen->empty())
        return std::nullopt;
    return LumoDefaults::abbreviatingWithTilde(chosen->front());
}

// Tries to create a file instead of reading permission bits, so a read-only volume is noticed as
// well. The probe file is removed again before answering.
bool folderIsWritableForCache(std::string const& folder)
{
    std::string const test = folder + "/.ombracachetest";
    // A file or link of the name is removed as itself, never what it names;
    // the new one is made exclusively, so nothing planted is followed.
    ::unlink(test.c_str());
    int const file = ::open(test.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0)
        return false;
    ::close(file);
    ::unlink(test.c_str());
    return true;
}

// Unlike the plain chooser this answers the expanded path. Without a start the panel opens at the
// current cache root.
std::optional<std::string> chooseCacheDirectory(std::optional<std::string> const& message,
                                                std::optional<std::string> start)
{
    LumoDefaults& defaults = LumoDefaults::sharedDefaults();
    std::optional<std::string> const root = defaults.persistentRootDirectory();
    if (!start)
        start = root;
    for (;;) {
        std::optional<std::string> const chosen = chooseDirectoryStartingAt(start, message);
        if (!chosen)
            return std::nullopt;
        std::string const path = LumoDefaults::expandingTilde(*chosen);
        // Choosing the current root again is accepted at once, without the location and write
        // checks below. Both sides are expanded, so a root stored with a tilde still matches.
        if (root && path == LumoDefaults::expandingTilde(*root))
            return path;
        if (!LumoDefaults::locationIsAcceptableForCache(path)) {
            LumoAlertUtilities::alertWithTitle(lumoLocalized("<not localized - Unsupported Cache Location>"),
                                               lumoLocalized("<not localized - The cache can only be located on local volumes>"));
            // The panel opens again at the same start, not at the folder just refused.
            continue;
        }
        if (!folderIsWritableForCache(path)) {
            LumoAlertUtilities::alertWithTitle(
                lumoLocalized("<not localized - Read Only Location>"),
                lumoLocalized("<not localized - You do not have write permissions to that location>"));
            continue;
        }
        return path;
    }
}

// The user's own folder comes first, then the system ones, in the order of the XDG variables. The
// folders are not checked for existence here.
std::vector<std::string> applicationFolders()
{
    std::vector<std::string> folders;
    char const* const dataHome = std::getenv("XDG_DATA_HOME");
    char const* const home = std::getenv("HOME");
    // A relative XDG_DATA_HOME is ignored, as if unset, and the folder under HOME is used.
    if (dataHome != nullptr && *dataHome == '/')
        folders.push_back(std::string(dataHome) + "/applications");
    else if (home != nullptr)
        folders.push_back(std::string(home) + "/.local/share/applications");
    char const* const dataDirs = std::getenv("XDG_DATA_DIRS");
    std::istringstream dirs(dataDirs != nullptr && *dataDirs != '\0' ? dataDirs : "/usr/local/share:/usr/share");
    // Empty and relative entries are dropped: "/a:b::/c" gives "/a/applications" and
    // "/c/applications".
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && dir.front() == '/')
            folders.push_back(dir + "/applications");
    return folders;
}

void chooseApplication(bool allowMultipleSelection, std::function<void(int, std::vector<std::string>)> didEnd)
{
    AppKit::PanelRequest request;
    request.kind = AppKit::PanelRequest::Kind::Open;
    request.title = lumoLocalized("<not localized - Choose>");
    request.allowedFileTypes = {"desktop"};
    request.allowsMultipleSelection = allowMultipleSelection;
    // The panel opens where installed applications are (the user's own
    // folder is often empty) and offers each folder that exists.
    for (std::string const& folder : applicationFolders()) {
        // The error code overload keeps an unreadable folder from throwing; it is simply not
        // offered.
        std::error_code error;
        if (!std::filesystem::is_directory(folder, error))
            continue;
        request.places.push_back(folder);
        bool holdsEntries = false;
        // Stops at the first desktop entry, since one is enough to know that the folder is worth
        // opening.
        for (auto entry = std::filesystem::directory_iterator(folder, error);
             !error && !holdsEntries && entry != std::filesystem::directory_iterator(); entry.increment(error))
            holdsEntries = entry->path().extension() == ".desktop";
        if (request.directory.empty() && holdsEntries)
            request.directory = folder;
    }
    // When no folder holds an entry, the panel still gets a starting place: the first in the list,
    // even if it does not exist.
    if (request.directory.empty() && !applicationFolders().empty())
        request.directory = applicationFolders().front();
    std::optional<std::vector<std::string>> const chosen = AppKit::PanelPresenter::shared()->runModal(request);
    // The handler runs before this function returns, with 1 and the chosen paths, or 0 and an
    // empty list after a cancel.
    if (didEnd)
        didEnd(chosen ? 1 : 0, chosen ? *chosen : std::vector<std::string>{});
}

} // namespace LumoOpenPanelUtilities
