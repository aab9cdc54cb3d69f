#include "Foundation/Bundle.h"

#include "Foundation/InstallLayout.h"
#include "Foundation/PropertyList.h"

#include <cstdlib>
#include <filesystem>

namespace Foundation {

namespace {

// The key-to-text pairs of a property list whose root is a dictionary;
// entries whose value is not a string are passed over.
std::optional<std::map<std::string, std::string>> readStringsTable(std::string const& path)
{
    std::optional<Value> const root = PropertyList::fromFile(path);
    if (!root || !root->is<Dictionary>())
        return std::nullopt;
    std::map<std::string, std::string> table;
    for (auto const& [key, value] : root->as<Dictionary>())
        if (value.is<std::string>())
            table.emplace(key, value.as<std::string>());
    return table;
}

std::string mainBundleFolder()
{
    if (char const* named = std::getenv("SKIFFA_MAIN_BUNDLE"); named && *named)
        return named;
    std::string const& executable = InstallLayout::runningProgram();
    return executable.empty() ? std::string() : std::filesystem::path(executable).parent_path().string();
}

} // namespace

Bundle::Bundle(Dictionary info, std::string resourcePath)
    : info_(std::move(info)), resourcePath_(std::move(resourcePath))
{
}

std::shared_ptr<Bundle> Bundle::bundleWithPath(std::string const& folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    if (folder.empty() || !fs::is_directory(folder, error))
        return nullptr;
    Dictionary info;
    fs::path const infoPath = fs::path(folder) / "Info.plist";
    if (fs::exists(infoPath, error)) {
        std::optional<Value> root = PropertyList::fromFile(infoPath.string());
        if (!root || !root->is<Dictionary>())
            return nullptr;
        info = std::move(root->as<Dictionary>());
    }
    auto bundle = std::make_shared<Bundle>(std::move(info), (fs::path(folder) / "Resources").string());
    bundle->bundlePath_ = folder;
    return bundle;
}

std::string Bundle::pathForResource(std::string const& name, std::string const& type) const
{
    if (resourcePath_.empty() || name.empty())
        return {};
    std::filesystem::path path = std::filesystem::path(resourcePath_) / (type.empty() ? name : name + "." + type);
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) ? path.string() : std::string();
}

Bundle::StringsTable const* Bundle::stringsTable(std::string const& table) const
{
    std::lock_guard<std::mutex> lock(tablesMutex_);
    auto found = tables_.find(table);
    if (found == tables_.end()) {
        std::string const path = pathForResource(table, "strings");
        found = tables_.emplace(table, path.empty() ? std::nullopt : readStringsTable(path)).first;
    }
    return found->second ? &*found->second : nullptr;
}

std::string Bundle::localizedString(std::string const& key, std::string const& table) const
{
    StringsTable const* strings = stringsTable(table.empty() ? "Localizable" : table);
    if (!strings)
        return key;
    auto const text = strings->find(key);
    return text == strings->end() ? key : text->second;
}

Bundle const& Bundle::main()
{
    // A main bundle whose Info.plist is damaged still translates nothing
    // and answers an empty information dictionary rather than failing.
    static std::shared_ptr<Bundle> const bundle = [] {
        char const* const named = std::getenv("SKIFFA_MAIN_BUNDLE");
        if ((named == nullptr || *named == '\0') && InstallLayout::isLayoutProgram()) {
            // The installation's resources lie in its own folder, shared by
            // all its programs.
            std::string const resources = InstallLayout::resourcesFolder();
            auto shared = std::make_shared<Bundle>(Dictionary{}, resources);
            shared->bundlePath_ = resources;
            return shared;
        }
        std::string const folder = mainBundleFolder();
        std::shared_ptr<Bundle> found = bundleWithPath(folder);
        if (!found) {
            found = std::make_shared<Bundle>(
                Dictionary{}, folder.empty() ? std::string() : (std::filesystem::path(folder) / "Resources").string());
            found->bundlePath_ = folder;
        }
        return found;
    }();
    return *bundle;
}

} // namespace Foundation
