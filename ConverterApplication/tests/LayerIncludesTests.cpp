// The application's folders are its libraries, and each may include only
// what stands below it; the platform's libraries likewise. This test reads
// every production source of ConverterApplication/ and Platform/, resolves
// its project includes as the build's include folders do, and names each
// include that points the wrong way. A new folder needs its row in the
// table: a source in a folder without one fails too.
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

// A named namespace, not an anonymous one: the test program is compiled in
// batches, and these helpers' names are common ones.
namespace LayerIncludesCheck {

namespace fs = std::filesystem;

// The libraries below the application, which every application layer may
// include.
constexpr std::string_view BelowTheApplication[] = {
    "Platform/",       "Pald/",   "ZentSDK/", "ConverterLibrary/", "WexoFile/", "QuickTimeImportComponent/",
    "DataHandlers/", "AudioDecoder/",
};

struct Layer {
    std::string_view folder; // a prefix of paths from the project's root
    std::vector<std::string_view> mayInclude;
    bool andBelowTheApplication = true;
};

// First match wins: a sub-folder's row stands before its folder's.
std::vector<Layer> const& layers()
{
    static std::vector<Layer> const table = {
        {"ConverterApplication/main.cpp", {"ConverterApplication/"}},
        {"ConverterApplication/interface/bus/", {"ConverterApplication/interface/bus/", "ConverterApplication/core/"}},
        {"ConverterApplication/interface/",
         {"ConverterApplication/interface/", "ConverterApplication/shell/", "ConverterApplication/core/"}},
        {"ConverterApplication/shell/", {"ConverterApplication/shell/", "ConverterApplication/core/"}},
        {"ConverterApplication/core/actions/",
         {"ConverterApplication/core/actions/", "ConverterApplication/core/media/", "ConverterApplication/core/store/",
          "ConverterApplication/core/support/"}},
        // Sources, clips, tasks and movies are one layer and include each other.
        {"ConverterApplication/core/media/",
         {"ConverterApplication/core/media/", "ConverterApplication/core/store/", "ConverterApplication/core/support/"}},
        {"ConverterApplication/core/store/", {"ConverterApplication/core/store/", "ConverterApplication/core/support/"}},
        {"ConverterApplication/core/support/", {"ConverterApplication/core/support/"}},
        {"ConverterApplication/tools/commands/", {"ConverterApplication/tools/commands/", "ConverterApplication/core/"}},
        {"ConverterApplication/tools/",
         {"ConverterApplication/tools/", "ConverterApplication/core/", "ConverterApplication/TestSupport/"}},
        {"Platform/Foundation/", {"Platform/Foundation/"}, false},
        {"Platform/QuickTime/", {"Platform/QuickTime/", "Platform/Foundation/"}, false},
        {"Platform/Devices/", {"Platform/Devices/", "Platform/Foundation/"}, false},
        {"Platform/Interapp/", {"Platform/Interapp/", "Platform/Foundation/"}, false},
        {"Platform/AppKit/", {"Platform/AppKit/", "Platform/Foundation/"}, false},
        {"Platform/EditorHost/", {"Platform/EditorHost/", "Platform/Foundation/"}, false},
    };
    return table;
}

// Tests, their support and the application's end-to-end tests include what
// they test, from any layer.
bool isProduction(std::string const& path)
{
    return path.find("/tests/") == std::string::npos && path.find("/TestSupport/") == std::string::npos &&
           !path.starts_with("ConverterApplication/TestSupport/") && !path.starts_with("ConverterApplication/tests/");
}

// The build's include folders, in the order a quoted include is looked for.
fs::path resolve(fs::path const& root, fs::path const& includer, std::string const& name)
{
    for (fs::path const& folder : {includer.parent_path(), root, root / "Platform", root / "Platform/QuickTime",
                                   root / "Pald", root / "Platform/EditorHost"}) {
        std::error_code error;
        fs::path const candidate = fs::weakly_canonical(folder / name, error);
        if (!error && fs::is_regular_file(candidate, error))
            return candidate;
    }
    return {};
}

std::string relativeTo(fs::path const& root, fs::path const& path)
{
    return fs::relative(path, root).generic_string();
}

bool startsWithAny(std::string const& path, auto const& prefixes)
{
    return std::any_of(std::begin(prefixes), std::end(prefixes),
                       [&](std::string_view prefix) { return path.starts_with(prefix); });
}

// "FILE: #include \"NAME\" (TARGET), which its layer may not include", one
// a wrong include.
std::vector<std::string> wrongIncludes(fs::path const& root)
{
    std::regex const include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<std::string> found;
    fs::path const canonicalRoot = fs::canonical(root);
    for (std::string_view top : {"ConverterApplication", "Platform"}) {
        if (!fs::is_directory(canonicalRoot / top))
            continue;
        std::vector<fs::path> sources;
        for (fs::directory_entry const& entry : fs::recursive_directory_iterator(canonicalRoot / top)) {
            std::string const extension = entry.path().extension().string();
            if (entry.is_regular_file() && (extension == ".cpp" || extension == ".h"))
                sources.push_back(entry.path());
        }
        std::sort(sources.begin(), sources.end());
        for (fs::path const& source : sources) {
            std::string const path = relativeTo(canonicalRoot, source);
            if (!isProduction(path))
                continue;
            auto const layer = std::find_if(layers().begin(), layers().end(),
                                            [&](Layer const& l) { return path.starts_with(l.folder); });
            if (layer == layers().end()) {
                found.push_back(path + ": no layer for this folder");
                continue;
            }
            std::ifstream in(source);
            for (std::string line; std::getline(in, line);) {
                std::smatch match;
                if (!std::regex_search(line, match, include))
                    continue;
                fs::path const target = resolve(canonicalRoot, source, match[1].str());
                if (target.empty())
                    continue; // not the project's
                std::string const targetPath = relativeTo(canonicalRoot, target);
                bool const allowed = startsWithAny(targetPath, layer->mayInclude) ||
                                     (layer->andBelowTheApplication && startsWithAny(targetPath, BelowTheApplication));
                if (!allowed)
                    found.push_back(path + ": #include \"" + match[1].str() + "\" (" + targetPath +
                                    "), which its layer may not include");
            }
        }
    }
    return found;
}

std::string listed(std::vector<std::string> const& lines)
{
    std::string text;
    for (std::string const& line : lines)
        text += "\n  " + line;
    return text;
}

void write(fs::path const& path, std::string const& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

} // namespace LayerIncludesCheck

TEST(LayerIncludes, EveryIncludeOfTheTreePointsDown)
{
    std::vector<std::string> const wrong = LayerIncludesCheck::wrongIncludes(PROJECT_SOURCE);
    EXPECT_TRUE(wrong.empty()) << LayerIncludesCheck::listed(wrong);
}

// A small tree of the same folders, with one include planted in one file:
// whether the test names it.
TEST(LayerIncludes, APlantedIncludeIsNamedWhenItPointsUp)
{
    struct Case {
        std::string includer;
        std::string include;
        bool wrong;
    };
    // Every file of the small tree, each including nothing at first.
    std::vector<std::string> const files = {
        "ConverterApplication/main.cpp",
        "ConverterApplication/interface/grid/Grid.h",
        "ConverterApplication/interface/bus/Bus.h",
        "ConverterApplication/shell/Delegate.h",
        "ConverterApplication/core/actions/Import.h",
        "ConverterApplication/core/media/clips/Clip.h",
        "ConverterApplication/core/media/sources/Source.h",
        "ConverterApplication/core/store/catalogue/Rows.h",
        "ConverterApplication/core/store/settings/Defaults.h",
        "ConverterApplication/core/support/Text.h",
        "ConverterApplication/core/support/tests/TextTests.cpp",
        "ConverterApplication/tools/commands/Add.h",
        "ConverterApplication/tools/skiffa-core.cpp",
        "ConverterApplication/desktop/Entry.h",
        "Platform/Foundation/Value.h",
        "Platform/QuickTime/Movies.h",
        "Platform/AppKit/Window.h",
        "Plugins/Common/Plugin.h",
        "ConverterLibrary/Converter.h",
    };
    std::vector<Case> const cases = {
        {"ConverterApplication/core/support/Text.h", "ConverterApplication/shell/Delegate.h", true},
        {"ConverterApplication/core/support/Text.h", "ConverterApplication/core/store/settings/Defaults.h", true},
        {"ConverterApplication/core/store/catalogue/Rows.h", "ConverterApplication/core/media/clips/Clip.h", true},
        {"ConverterApplication/core/store/catalogue/Rows.h", "ConverterApplication/core/store/settings/Defaults.h",
         false},
        {"ConverterApplication/core/media/clips/Clip.h", "ConverterApplication/core/media/sources/Source.h", false},
        {"ConverterApplication/core/media/sources/Source.h", "ConverterApplication/core/actions/Import.h", true},
        {"ConverterApplication/core/actions/Import.h", "ConverterApplication/tools/commands/Add.h", true},
        {"ConverterApplication/core/actions/Import.h", "ConverterLibrary/Converter.h", false},
        {"ConverterApplication/core/support/Text.h", "Foundation/Value.h", false},
        {"ConverterApplication/core/support/Text.h", "Plugins/Common/Plugin.h", true},
        {"ConverterApplication/shell/Delegate.h", "ConverterApplication/interface/grid/Grid.h", true},
        {"ConverterApplication/interface/grid/Grid.h", "ConverterApplication/shell/Delegate.h", false},
        {"ConverterApplication/interface/bus/Bus.h", "ConverterApplication/shell/Delegate.h", true},
        {"ConverterApplication/tools/commands/Add.h", "ConverterApplication/core/actions/Import.h", false},
        {"ConverterApplication/main.cpp", "ConverterApplication/interface/grid/Grid.h", false},
        // A test includes what it tests.
        {"ConverterApplication/core/support/tests/TextTests.cpp", "ConverterApplication/shell/Delegate.h", false},
        // Resolved from the includer's own folder.
        {"ConverterApplication/core/store/catalogue/Rows.h", "../settings/Defaults.h", false},
        {"ConverterApplication/core/support/Text.h", "../../shell/Delegate.h", true},
        {"Platform/Foundation/Value.h", "QuickTime/Movies.h", true},
        {"Platform/QuickTime/Movies.h", "Foundation/Value.h", false},
        {"Platform/AppKit/Window.h", "ConverterApplication/core/support/Text.h", true},
        {"Platform/AppKit/Window.h", "ConverterLibrary/Converter.h", true},
        // A folder with no row in the table.
        {"ConverterApplication/desktop/Entry.h", "Foundation/Value.h", true},
        // Not the project's.
        {"ConverterApplication/core/support/Text.h", "gtest/gtest.h", false},
    };
    for (Case const& c : cases) {
        TemporaryFolder tree;
        for (std::string const& file : files)
            LayerIncludesCheck::write(std::filesystem::path(tree.path()) / file, file == "ConverterApplication/desktop/Entry.h" ? "" : "#pragma once\n");
        // The folder without a row is only there for its own case.
        if (c.includer != "ConverterApplication/desktop/Entry.h")
            std::filesystem::remove(std::filesystem::path(tree.path()) / "ConverterApplication/desktop/Entry.h");
        LayerIncludesCheck::write(std::filesystem::path(tree.path()) / c.includer, "#pragma once\n#include \"" + c.include + "\"\n");
        std::vector<std::string> const wrong = LayerIncludesCheck::wrongIncludes(tree.path());
        EXPECT_EQ(!wrong.empty(), c.wrong) << c.includer << " including " << c.include << LayerIncludesCheck::listed(wrong);
        if (c.wrong && !wrong.empty())
            EXPECT_TRUE(wrong.front().starts_with(c.includer)) << wrong.front();
    }
}
