/*
 * Opens bundles from folders and answers translations from their strings tables. A lookup goes
 * from localizedString to stringsTable, which keeps each table it has looked for under a lock; on
 * a first request pathForResource finds the file and readStringsTable parses it as a property list
 * or, through StringsTextReader, as the text form. A failure along that path ends in the key
 * itself being shown. The program's own bundle is chosen once from the environment, the install
 * layout or the executable's folder.
 */
#include "Foundation/Bundle.h"

#include "Foundation/InstallLayout.h"
#include "Foundation/Exception.h"
#include "Foundation/PropertyList.h"

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>

namespace Foundation {

namespace {

// The key-to-text pairs of a property list whose root is a dictionary
// (entries whose value is not a string are passed over), or of the strings
// text form. A table that is neither is said once, so that a translator
// learns why the program shows its keys.
std::optional<Bundle::StringsTable> readStringsTable(std::string const& path)
{
    std::ifstream file(path, std::ios::binary);
    std::string text;
    if (file)
        text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    // A file that could not be opened has failed without reaching its end, so it leaves here as no
    // table and without a message.
    if (!file.good() && !file.eof())
        return std::nullopt;
    // The first bytes choose the parser. Everything else is taken for the text form, so an empty
    // file gives an empty table and not a missing one.
    if (text.starts_with("<?xml") || text.starts_with("<plist") || text.starts_with("bplist")) {
        std::optional<Value> const root = PropertyList::fromData(
            std::span<std::uint8_t const>(reinterpret_cast<std::uint8_t const*>(text.data()), text.size()));
        if (!root || !root->is<Dictionary>())
            return std::nullopt;
        Bundle::StringsTable table;
        for (auto const& [key, value] : root->as<Dictionary>())
            if (value.is<std::string>())
                table.emplace(key, value.as<std::string>());
        return table;
    }
    std::string error;
    std::optional<Bundle::StringsTable> table = Bundle::stringsFromText(text, &error);
    if (!table)
        log("The strings table '%s' cannot be read: %s", path.c_str(), error.c_str());
    return table;
}

// Reads the strings text form from its start, keeping the line for errors.
class StringsTextReader {
public:
    explicit StringsTextReader(std::string_view text) : text_(text) {}

    // Each pass takes one whole entry: key, '=', text and ';'. The first fault drops the entries
    // already read, so the caller gets a complete table or none.
    std::optional<Bundle::StringsTable> read(std::string* error)
    {
        Bundle::StringsTable table;
        while (skipSpace()) {
            // A repeated key is noticed only after its entry was read, perhaps some lines further
            // down, so the starting line is kept for the message.
            std::size_t const entryLine = line_;
            std::optional<std::string> key = quoted();
            if (!key)
                return fail(error, "a quoted key was expected");
            // A true answer from skipSpaceWithin means that `at_` is inside the text, which makes
            // the index after it valid.
            if (!skipSpaceWithin() || text_[at_] != '=')
                return fail(error, "'=' was expected after the key");
            ++at_;
            if (!skipSpaceWithin())
                return fail(error, "a quoted text was expected after '='");
            std::optional<std::string> value = quoted();
            if (!value)
                return fail(error, "a quoted text was expected after '='");
            if (!skipSpaceWithin() || text_[at_] != ';')
                return fail(error, "';' was expected after the text");
            ++at_;
            if (!table.emplace(std::move(*key), std::move(*value)).second) {
                line_ = entryLine;
                return fail(error, "the key is given twice");
            }
        }
        // skipSpace answers false both at a proper end and in an open comment; only `failed_`
        // tells them apart.
        if (failed_)
            return fail(error, "a comment is not closed");
        return table;
    }

private:
    std::optional<Bundle::StringsTable> fail(std::string* error, char const* what) const
    {
        if (error)
            *error = "line " + std::to_string(line_) + ": " + what;
        return std::nullopt;
    }

    // Within an entry: as skipSpace, but an entry cut by the text's end is
    // told on the line where it stops.
    bool skipSpaceWithin()
    {
        std::size_t const line = line_;
        if (skipSpace())
            return true;
        if (!failed_)
            line_ = line;
        return false;
    }

    // Past white space and comments; false at the end (or in an open comment).
    bool skipSpace()
    {
        while (at_ < text_.size()) {
            char const c = text_[at_];
            if (c == '\n') {
                ++line_;
                ++at_;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++at_;
            } else if (text_.substr(at_, 2) == "//") {
                // Stops on the line end and not past it, so that the branch for '\n' counts the
                // line. A comment on the last line has none, and the minimum turns npos into the
                // text's length.
                at_ = std::min(text_.find('\n', at_), text_.size());
            } else if (text_.substr(at_, 2) == "/*") {
                std::size_t const end = text_.find("*/", at_ + 2);
                if (end == std::string_view::npos) {
                    failed_ = true;
                    at_ = text_.size();
                    return false;
                }
                line_ += std::size_t(std::count(text_.begin() + std::ptrdiff_t(at_), text_.begin() + std::ptrdiff_t(end), '\n'));
                at_ = end + 2;
            } else {
                // A single '/' also ends up here and is then refused by whichever token the caller
                // expects.
                return true;
            }
        }
        return false;
    }

    // A string in double quotes with its escapes undone; none when the text
    // here is not one.
    std::optional<std::string> quoted()
    {
        // On success `at_` is left just past the closing quote. A raw line end is refused inside a
        // string, which is why this method never has to touch `line_`.
        if (at_ >= text_.size() || text_[at_] != '"')
            return std::nullopt;
        std::string value;
        for (++at_; at_ < text_.size(); ++at_) {
            char const c = text_[at_];
            if (c == '"') {
                ++at_;
                return value;
            }
            if (c == '\n')
                return std::nullopt;
            if (c != '\\') {
                value += c;
                continue;
            }
            if (++at_ >= text_.size())
                return std::nullopt;
            switch (text_[at_]) {
            case '"': value += '"'; break;
            case '\\': value += '\\'; break;
            case 'n': value += '\n'; break;
            case 't': value += '\t'; break;
            case 'r': value += '\r'; break;
            // An unknown escape makes the whole string invalid, so a mistyped one is reported and
            // not passed on to the user.
            default: return std::nullopt;
            }
        }
        return std::nullopt;
    }

    // Only a view: the caller's text must outlive the reader.
    std::string_view text_;
    std::size_t at_ = 0;
    std::size_t line_ = 1;
    bool failed_ = false;
};

// An empty answer means that the program's path is unknown; main then makes a bundle without
// resources. A variable that is set but empty counts as not set.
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
    // The overloads taking an error code answer false on a file system error where the others
    // would throw.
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

std::optional<Bundle::StringsTable> Bundle::stringsFromText(std::string_view text, std::string* error)
{
    return StringsTextReader(text).read(error);
}

std::string Bundle::pathForResource(std::string const& name, std::string const& type) const
{
    // An empty resource path must be caught here, or the name would be looked up relative to the
    // working directory.
    if (resourcePath_.empty() || name.empty())
        return {};
    std::filesystem::path path = std::filesystem::path(resourcePath_) / (type.empty() ? name : name + "." + type);
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) ? path.string() : std::string();
}

// The lock is held while the file is read, so threads asking for the same table at once cause one
// read. The pointer stays valid after the lock is released because map entries do not move and
// none is erased or changed here.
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
    // A key whose text is empty translates to the empty text; only an absent key falls back to
    // itself.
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
            // Built directly and not by bundleWithPath, since this folder is itself the resources
            // folder and has no "Resources" below it.
            auto shared = std::make_shared<Bundle>(Dictionary{}, resources);
            shared->bundlePath_ = resources;
            return shared;
        }
        std::string const folder = mainBundleFolder();
        std::shared_ptr<Bundle> found = bundleWithPath(folder);
        // Reached for a missing folder as well as for a damaged property list. The resource path
        // is still set when a folder is known, so its strings tables can be found.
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
