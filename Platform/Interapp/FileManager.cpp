/*
 * Turns absolute paths into file URLs, sends them in one ShowItems call and reduces the outcome to
 * yes or no, a Foundation::Exception from the call being logged and not passed on.
 */
#include "Interapp/FileManager.h"

#include "Foundation/Exception.h"
#include "Foundation/PathStrings.h"
#include "Interapp/Client.h"

namespace Interapp::FileManager {

bool showItems(Bus const& bus, std::vector<std::string> const& paths, std::chrono::milliseconds timeout)
{
    Foundation::Array urls;
    for (std::string const& path : paths)
        if (path.starts_with('/'))
            urls.emplace_back(PathStrings::fileURL(path));
    if (urls.empty() || !bus.isConnected())
        return false;
    try {
        // "ass" covers both arguments: "as" the URLs, "s" the string after them.
        Client(bus).call(kService, kPath, kService, "ShowItems", {Foundation::Value(urls), Foundation::Value("")},
                         timeout, "ass");
        return true;
    } catch (Foundation::Exception const& failure) {
        Foundation::log("No file manager showed the items: %s", failure.reason().c_str());
        return false;
    }
}

bool showItems(std::vector<std::string> const& paths)
{
    return showItems(Bus::session(), paths);
}

} // namespace Interapp::FileManager
