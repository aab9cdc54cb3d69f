#include "Foundation/Bundle.h"

#include <plist/plist.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

namespace Foundation {

namespace {

// The key-to-text pairs of a property list whose root is a dictionary;
// entries whose value is not a string are passed over.
std::optional<std::map<std::string, std::string>> readStringsTable(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string const bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
    if (!root)
        return std::nullopt;
    std::map<std::string, std::string> table;
    bool const isDictionary = plist_get_node_type(root) == PLIST_DICT;
    if (isDictionary) {
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(root, &it);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(root, it, &key, &value);
            if (!key)
                break;
            if (value && plist_get_node_type(value) == PLIST_STRING) {
                char* text = nullptr;
                plist_get_string_val(value, &text);
                if (text)
                    table.emplace(key, text);
                std::free(text);
            }
            std::free(key);
        }
        std::free(it);
    }
    plist_free(root);
    if (!isDictionary)
        return std::nullopt;
    return table;
}

std::string mainBundleFolder()
{
    if (char const* named = std::getenv("SKIFFA_MAIN_BUNDLE"); named && *named)
        return named;
    std::error_code error;
    std::filesystem::path const executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : executable.parent_path().string();
}

} // namespace

Bundle::Bundle(Dictionary info, std::string resourcePath)
    : info_(std::move(info)), resourcePath_(std::move(resourcePath))
{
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
    static Bundle const bundle({}, [] {
        std::string const folder = mainBundleFolder();
        return folder.empty() ? std::string() : (std::filesystem::path(folder) / "Resources").string();
    }());
    return bundle;
}

} // namespace Foundation
