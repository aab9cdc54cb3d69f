#include "ConverterApplication/core/support/LumoMachineUtilities.h"

#include "Foundation/InstallLayout.h"
#include "Foundation/PathStrings.h"
#include "QuickTime/Environment.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace {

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
    for (char& c : entry)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return entry + ".desktop";
}

} // namespace

bool LumoMachineUtilities::runningOnTiger()
{
    std::optional<QuickTime::SInt32> const version = systemVersion();
    return version && *version <= 0x104F;
}

bool LumoMachineUtilities::runningOnLeopard()
{
    std::optional<QuickTime::SInt32> const version = systemVersion();
    return version && *version > 0x104F;
}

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
    auto const firstExisting = [&](std::string const& entry) -> std::optional<std::string> {
        if (entry.empty())
            return std::nullopt;
        for (std::string const& folder : folders) {
            std::string const path = PathStrings::appendingPathComponent(folder, entry);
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
