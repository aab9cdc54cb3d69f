// A bundle: what a program, library or component says of itself (its
// information dictionary: name, versions, what it offers) and the folder of
// its resources, among them the strings tables that translate its
// user-visible texts. On disk a bundle is a folder holding "Info.plist" (the
// information dictionary as a property list) and "Resources/".
#pragma once

#include "Foundation/Value.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace Foundation {

class Bundle {
public:
    // A bundle with the given information whose resources lie in the folder
    // `resourcePath` (empty: a bundle without resources).
    Bundle(Dictionary info, std::string resourcePath);
    // The bundle in this folder; its information dictionary is empty when
    // the folder has no "Info.plist". Null when the folder does not exist or
    // its "Info.plist" is not a property list of a dictionary.
    static std::shared_ptr<Bundle> bundleWithPath(std::string const& folder);
    Bundle(Bundle const&) = delete;
    Bundle& operator=(Bundle const&) = delete;

    Dictionary const& infoDictionary() const { return info_; }
    std::string const& resourcePath() const { return resourcePath_; }
    // The bundle's folder; empty for a bundle made from its parts.
    std::string const& bundlePath() const { return bundlePath_; }

    // The path of the resource file "name.type" ("name" when the type is
    // empty), or an empty string when the bundle has no such file.
    std::string pathForResource(std::string const& name, std::string const& type) const;

    // The translation of `key` in the strings table `table` ("Localizable"
    // when empty): a file "<table>.strings" among the resources, either a
    // property list whose root dictionary maps keys to texts or the strings
    // text form (see stringsFromText). The key itself when there is no such
    // table, it cannot be read, or it has no text for the key.
    std::string localizedString(std::string const& key, std::string const& table = {}) const;

    using StringsTable = std::map<std::string, std::string>;
    // The strings text form, one entry a line for a translator:
    //     /* a comment */  // or one to the line's end
    //     "key" = "text";
    // Strings take the escapes \" \\ \n \t \r; the text is UTF-8. None
    // for anything else (an error's place in `error`, "line N: ..."), and
    // for a key given twice, so that a table never says two things.
    static std::optional<StringsTable> stringsFromText(std::string_view text, std::string* error = nullptr);

    // The running program's bundle: the folder named by the environment
    // variable SKIFFA_MAIN_BUNDLE, with its "Info.plist" and "Resources";
    // else, for a program of the install layout, the layout's resources
    // folder ("share/skiffa", see InstallLayout.h), without information;
    // else the folder of the executable with its "Info.plist" and
    // "Resources" (the test programs'). Read once, on first use.
    static Bundle const& main();

private:
    StringsTable const* stringsTable(std::string const& table) const;

    Dictionary info_;
    std::string resourcePath_;
    std::string bundlePath_;
    // Tables are read once, on first use; a missing one is remembered as such.
    mutable std::mutex tablesMutex_;
    mutable std::map<std::string, std::optional<StringsTable>> tables_;
};

} // namespace Foundation
