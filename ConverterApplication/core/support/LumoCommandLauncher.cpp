/*
 * Picks an interpreter by the tool's extension and starts it with the tool and the file, or hands
 * both to the workspace when none is listed. The property list is kept after the first good read;
 * interpreters() filters it anew on each call, and both extensions() and openFileWithTool() work
 * from that filtered list. A missing list therefore leaves plain opening in place, while a listed
 * interpreter that cannot run raises.
 */
#include "ConverterApplication/core/support/LumoCommandLauncher.h"

#include "Foundation/Bundle.h"
#include "Foundation/Exception.h"
#include "Foundation/PathStrings.h"
#include "Foundation/PropertyList.h"
#include "Foundation/Workspace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Changes ASCII letters alone, so the result does not depend on the locale.
std::string launcherLowercased(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// Why the interpreter at the path cannot run; nothing when it looks as if
// it can (an executable regular file).
std::optional<std::string> launcherRefusal(std::string const& path)
{
    struct stat info {};
    // stat follows links, so a link to an executable file passes.
    if (::stat(path.c_str(), &info) != 0)
        return std::strerror(errno);
    if (S_ISDIR(info.st_mode))
        return std::strerror(EISDIR);
    if (!S_ISREG(info.st_mode) || ::access(path.c_str(), X_OK) != 0)
        return std::strerror(EACCES);
    return std::nullopt;
}

} // namespace

LumoCommandLauncher::LumoCommandLauncher(std::shared_ptr<Foundation::Bundle const> bundle) : bundle_(std::move(bundle))
{
}

std::shared_ptr<LumoCommandLauncher> const& LumoCommandLauncher::sharedLauncher()
{
    static std::shared_ptr<LumoCommandLauncher> const shared = std::make_shared<LumoCommandLauncher>();
    return shared;
}

std::optional<Foundation::Dictionary> LumoCommandLauncher::plist()
{
    if (!plist_) {
        Foundation::Bundle const& bundle = bundle_ ? *bundle_ : Foundation::Bundle::main();
        std::string const path = bundle.pathForResource("CommandInterpreters", "plist");
        // A root that is not a dictionary counts as unread, like a missing file: plist_ stays
        // unset.
        if (std::optional<Foundation::Value> read = path.empty() ? std::nullopt
                                                                 : Foundation::PropertyList::fromFile(path);
            read && read->is<Foundation::Dictionary>())
            plist_ = std::move(read->as<Foundation::Dictionary>());
    }
    return plist_;
}

std::optional<Foundation::Dictionary> LumoCommandLauncher::interpreters()
{
    std::optional<Foundation::Dictionary> const list = plist();
    if (!list)
        return std::nullopt;
    Foundation::Value const& given = Foundation::valueForKey(*list, "Interpreters");
    if (!given.is<Foundation::Dictionary>())
        return std::nullopt;
    Foundation::Dictionary usable;
    for (auto const& [extension, interpreter] : given.as<Foundation::Dictionary>()) {
        // An absolute path keeps the choice independent of the working directory and of PATH.
        if (interpreter.is<std::string>() && interpreter.as<std::string>().starts_with('/'))
            usable.emplace(extension, interpreter);
        else
            Foundation::log("Ignoring the interpreter for '%s': not an absolute path", extension.c_str());
    }
    return usable;
}

std::vector<std::string> LumoCommandLauncher::extensions()
{
    std::vector<std::string> keys;
    if (std::optional<Foundation::Dictionary> const list = interpreters())
        for (auto const& entry : *list)
            keys.push_back(entry.first);
    return keys;
}

bool LumoCommandLauncher::openFileWithTool(std::string const& file, std::string const& tool)
{
    if (!file.starts_with('/') || !tool.starts_with('/'))
        return false;
    std::optional<Foundation::Dictionary> const list = interpreters();
    // Only the tool's side is lowercased, the keys are compared as they stand: "Run.PY" finds the
    // key "py" but not "PY".
    std::string const extension = launcherLowercased(PathStrings::pathExtension(tool));
    std::optional<std::string> chosen;
    if (list && !extension.empty())
        if (auto const found = list->find(extension); found != list->end())
            chosen = found->second.as<std::string>();
    // A failed open here gives false, unlike the interpreter branch below, which throws.
    if (!chosen)
        return Foundation::Workspace::openFile(file, tool) == Foundation::Workspace::kNoError;

    std::string const& interpreter = *chosen;
    // Checked before the launch to give a precise reason, such as the system's text for EACCES;
    // the launch can still fail afterwards and may bring its own.
    std::optional<std::string> reason = launcherRefusal(interpreter);
    if (!reason) {
        std::string failure;
        if (Foundation::Workspace::launchDetached({interpreter, tool, file}, &failure) ==
            Foundation::Workspace::kNoError)
            return true;
        reason = failure.empty() ? std::string("the program could not be started") : failure;
    }
    Foundation::throwString("Failed to launch '" + interpreter + "': " + *reason);
}
