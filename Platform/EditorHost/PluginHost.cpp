/*
 * Loads a plug-in from its folder and keeps the commands it registers. loadPlugin checks the
 * folder, opens the module inside it, calls its factory and hands the new object its bundle, so
 * that registration can follow. CommandRegistry then numbers the commands, finds them by their
 * user data and lists them as menu text.
 */
#include "PluginHost.h"

#include "Foundation/Bundle.h"
#include "Foundation/SharedLibrary.h"

#include <filesystem>

namespace EditorHost {

std::unique_ptr<PRODataInterchange> loadPlugin(std::string const& folder, std::string& error)
{
    std::filesystem::path const path = std::filesystem::path(folder).lexically_normal();
    // A trailing slash leaves an empty filename, so the parent is taken: "/p/Demo.plugin/" becomes
    // "/p/Demo.plugin", and the module is then "/p/Demo.plugin/Demo.so".
    std::filesystem::path const bundleFolder = path.filename().empty() ? path.parent_path() : path;
    if (bundleFolder.extension() != ".plugin") {
        error = "\"" + folder + "\" is no plug-in folder (<Name>.plugin)";
        return nullptr;
    }
    std::shared_ptr<Foundation::Bundle> bundle = Foundation::Bundle::bundleWithPath(bundleFolder.string());
    if (!bundle) {
        error = "\"" + folder + "\" is no plug-in folder";
        return nullptr;
    }
    std::string const module = (bundleFolder / (bundleFolder.stem().string() + ".so")).string();
    // The library must stay open as long as the plug-in lives, since the object's methods and
    // destructor are code inside it.
    void* const library = Foundation::openSharedLibrary(module, error);
    if (library == nullptr)
        return nullptr;
    auto const create = reinterpret_cast<CreateDataInterchangePlugin>(
        Foundation::sharedLibrarySymbol(library, "createDataInterchangePlugin", error));
    if (create == nullptr)
        return nullptr;
    // The caller owns what the factory makes.
    std::unique_ptr<PRODataInterchange> plugin(create());
    if (!plugin) {
        error = "\"" + module + "\" made no plug-in";
        return nullptr;
    }
    plugin->setBundle(std::move(bundle));
    return plugin;
}

int CommandRegistry::registerDataInterchangeCommand(std::string const& userData, std::string const& name,
                                                    int location, int dataScope, unsigned flags, long* commandID)
{
    int status = 0;
    // User data is the key commands are looked up by, so a second command with the same one is
    // refused with 1 and stores nothing.
    if (commandID == nullptr || (location != kHostCommandLocationImport && location != kHostCommandLocationExport) ||
        commandWithUserData(userData) != nullptr)
        status = 1;
    else {
        // The identifier is the count before adding, plus one: the first command in an empty
        // registry gets 1.
        commands_.push_back({static_cast<long>(commands_.size()) + 1, userData, name, location, dataScope, flags});
        *commandID = commands_.back().commandID;
    }
    // Refusals are logged too; commandID is read back only on status 0, when it cannot be null.
    if (log_)
        log_("registerDataInterchangeCommand(\"" + userData + "\", \"" + name + "\", " + std::to_string(location) +
             ", " + std::to_string(dataScope) + ", " + std::to_string(flags) + ") -> " + std::to_string(status) +
             (status == 0 ? ", command " + std::to_string(*commandID) : std::string()));
    return status;
}

// Points at the stored command, not a copy; null when none matches.
CommandRegistry::Command const* CommandRegistry::commandWithUserData(std::string const& userData) const
{
    for (Command const& command : commands_)
        if (command.userData == userData)
            return &command;
    return nullptr;
}

// Import commands come first, then export, both in order of registration, one per line.
std::string CommandRegistry::menus() const
{
    std::string text;
    for (auto const& [location, menu] : {std::pair{kHostCommandLocationImport, "Import"},
                                         std::pair{kHostCommandLocationExport, "Export"}})
        for (Command const& command : commands_)
            if (command.location == location)
                text += std::string(menu) + ": " + command.name + " (" + command.userData + ")\n";
    return text;
}

} // namespace EditorHost
