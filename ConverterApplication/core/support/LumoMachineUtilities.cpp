/*
 * Tells which side of a fixed system version the program runs on, and finds installed applications
 * as paths on disk. The search builds an ordered list of folders from the XDG variables and the
 * installation, then tries up to three file names in them: the name as given, the desktop entry
 * made from it, and the one made from the bundle ID. The default application for a type comes from
 * xdg-mime, whose answer is cut to a bare entry name and put through the same search.
 */
#include "ConverterApplication/core/support/LumoMachineUtilities.h"

#include "Foundation/ChildProcess.h"
#include "Foundation/InstallLayout.h"
#include "Foundation/PathStrings.h"
#include "QuickTime/Environment.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <cstdlib>
#include <filesystem>

namespace {

// Nothing when the version cannot be read, which keeps a failure apart from a low version number.
std::optional<QuickTime::SInt32> systemVersion()
{
    QuickTime::SInt32 version = 0;
    if (QuickTime::Gestalt(QuickTime::gestaltSystemVersion, &version) != QuickTime::noErr)
        return std::nullopt;
    return version;
}

// Folders from an XDG list: absolute entries only, as XDG asks; relative
// ones are ignored.
void appendFolders(std::vector<std::string>& folders, char const* list)
{
    std::string_view rest(list);
    // For "/a::b:/c" this adds the applications folders of /a and /c; the empty entry and the
    // relative b are skipped. Without a further colon the whole rest is the last entry.
    while (!rest.empty()) {
        std::size_t const colon = rest.find(':');
        std::string_view const entry = rest.substr(0, colon);
        if (!entry.empty() && entry.front() == '/')
            folders.push_back(PathStrings::appendingPathComponent(entry, "applications"));
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
}

// The desktop entry of an application bundle's name: its name without
// ".app", in lower case, as desktop entries are named.
std::string desktopEntryName(std::string const& name)
{
    std::string_view stem(name);
    if (stem.ends_with(".app"))
        stem.remove_suffix(4);
    if (stem.empty())
        return {};
    std::string entry(stem);
    // Only ASCII letters change, whatever the locale: "My Player.app" becomes "my player.desktop",
    // with its space kept.
    for (char& c : entry)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return entry + ".desktop";
}

} // namespace

// An unknown version answers no here and in runningOnLeopard, so neither can stand for the
// opposite of the other.
bool LumoMachineUtilities::runningOnTiger()
{
    std::optional<QuickTime::SInt32> const version = systemVersion();
    return version && *version <= 0x104F;
}

// True for every version above the bound, with no upper limit.
bool LumoMachineUtilities::runningOnLeopard()
{
    std::optional<QuickTime::SInt32> const version = systemVersion();
    return version && *version > 0x104F;
}

// The order is the order of preference: the user's own folder comes before the system's, so an
// entry there is found first. A relative or unset XDG_DATA_HOME falls back to HOME.
std::vector<std::string> LumoApplicationLocator::applicationFolders()
{
    std::vector<std::string> folders;
    char const* const dataHome = std::getenv("XDG_DATA_HOME");
    char const* const home = std::getenv("HOME");
    if (dataHome != nullptr && dataHome[0] == '/')
        appendFolders(folders, dataHome);
    else if (home != nullptr && home[0] == '/')
        folders.push_back(PathStrings::appendingPathComponent(home, ".local/share/applications"));
    char const* const dataDirs = std::getenv("XDG_DATA_DIRS");
    appendFolders(folders, dataDirs != nullptr && dataDirs[0] != '\0' ? dataDirs : "/usr/local/share:/usr/share");
    std::string const installed = Foundation::InstallLayout::applicationsFolder();
    // Added last, and only when the variables have not already named it.
    if (!installed.empty() && std::find(folders.begin(), folders.end(), installed) == folders.end())
        folders.push_back(installed);
    return folders;
}

std::optional<std::string> LumoApplicationLocator::locateApplicationWithName(std::string const& name,
                                                                             std::string const& bundleID)
{
    return locateApplicationWithName(name, bundleID, applicationFolders());
}

std::optional<std::string> LumoApplicationLocator::locateApplicationWithName(std::string const& name,
                                                                             std::string const& bundleID,
                                                                             std::vector<std::string> const& folders)
{
    // One name is tried in all the folders before the next name, so the exact name in the last
    // folder wins over a desktop entry in the first. An empty entry is refused because the path
    // made from it could be the folder itself.
    auto const firstExisting = [&](std::string const& entry) -> std::optional<std::string> {
        if (entry.empty())
            return std::nullopt;
        for (std::string const& folder : folders) {
            std::string const path = PathStrings::appendingPathComponent(folder, entry);
            // With an error code, a folder that cannot be read counts as not having the entry
            // instead of raising.
            std::error_code error;
            if (std::filesystem::exists(path, error))
                return path;
        }
        return std::nullopt;
    };
    if (std::optional<std::string> found = firstExisting(name))
        return found;
    if (std::optional<std::string> found = firstExisting(desktopEntryName(name)))
        return found;
    return bundleID.empty() ? std::nullopt : firstExisting(bundleID + ".desktop");
}

std::optional<std::string> LumoApplicationLocator::desktopEntryOfAnswer(std::string const& answer,
                                                                         std::vector<std::string> const& folders)
{
    // "viewer.desktop\r\n" becomes "viewer.desktop"; an answer without a line end is taken whole.
    std::string entry = answer.substr(0, answer.find('\n'));
    while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\r' || entry.back() == '\t'))
        entry.pop_back();
    // A slash is refused so that the lookup stays directly inside the given folders; a bare
    // ".desktop" or a hidden name is no entry either.
    if (!entry.ends_with(".desktop") || entry.size() == 8 || entry.find('/') != std::string::npos ||
        entry.starts_with("."))
        return std::nullopt;
    return locateApplicationWithName(entry, "", folders);
}

std::optional<std::string> LumoApplicationLocator::defaultApplicationForType(std::string const& mimeType)
{
    std::unique_ptr<Foundation::ChildProcess> const query =
        Foundation::ChildProcess::launch({"xdg-mime", "query", "default", mimeType});
    if (!query)
        return std::nullopt;
    // A desktop that does not answer soon is taken as having no default.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    std::string answer;
    while (true) {
        // The time left is worked out anew before each read, so the one second covers the whole
        // answer and not each piece of it.
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        std::optional<std::string> const chunk = query->read(left);
        if (!chunk)
            break;
        answer += *chunk;
        // One entry name is expected, so an answer beyond 4096 bytes is given up.
        if (answer.size() > 4096)
            return std::nullopt;
    }
    // What was read counts only when the query ended with status 0.
    if (query->waitUntilExit() != 0)
        return std::nullopt;
    return desktopEntryOfAnswer(answer, applicationFolders());
}
