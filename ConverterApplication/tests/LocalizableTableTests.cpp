// The program's strings table holds every key its production sources look
// up, and nothing else: a key missing from the table shows as the key, and
// an entry nothing uses is a translator's wasted work. The keys are the
// string literals beginning "<not localized - " (adjacent literals joined,
// comments passed over), in every production source of the tree. Each
// entry's text keeps its key's placeholders, since the program formats the
// text with the arguments the key promises.
#include "Foundation/Bundle.h"

#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

// A named namespace, not an anonymous one: the test program is compiled in
// batches.
namespace LocalizableTableCheck {

namespace fs = std::filesystem;

constexpr std::string_view KeyPrefix = "<not localized - ";

// Where a key is used: "FILE:LINE".
using Uses = std::map<std::string, std::vector<std::string>>;

bool isProductionSource(std::string const& path)
{
    for (std::string_view part : {"/tests/", "/TestSupport/"})
        if (path.find(part) != std::string::npos)
            return false;
    for (std::string_view top : {"build", "fuzz/", "bench/", ".git/", "cmake/", "scripts/"})
        if (path.starts_with(top))
            return false;
    return !path.starts_with("TestSupport/");
}

// The string literals of a C++ source with the line each starts on,
// adjacent ones joined as the compiler joins them, escapes undone.
std::vector<std::pair<std::string, int>> stringLiterals(std::string const& text)
{
    std::vector<std::pair<std::string, int>> found;
    std::optional<std::pair<std::string, int>> run;
    auto const endRun = [&] {
        if (run)
            found.push_back(*run);
        run.reset();
    };
    int line = 1;
    std::size_t at = 0;
    while (at < text.size()) {
        char const c = text[at];
        if (c == '\n') {
            ++line;
            ++at;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            ++at;
        } else if (text.compare(at, 2, "//") == 0) {
            at = std::min(text.find('\n', at), text.size());
        } else if (text.compare(at, 2, "/*") == 0) {
            std::size_t const end = std::min(text.find("*/", at + 2), text.size());
            line += int(std::count(text.begin() + std::ptrdiff_t(at), text.begin() + std::ptrdiff_t(end), '\n'));
            at = end + 2;
        } else if (c == 'R' && text.compare(at, 2, "R\"") == 0 &&
                   (at == 0 || !(std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_'))) {
            // A raw literal holds quotes of its own; it is never a key.
            endRun();
            std::size_t const open = text.find('(', at);
            std::string const close = ")" + text.substr(at + 2, open - at - 2) + "\"";
            std::size_t const end = std::min(text.find(close, open), text.size());
            line += int(std::count(text.begin() + std::ptrdiff_t(at), text.begin() + std::ptrdiff_t(end), '\n'));
            at = end + close.size();
        } else if (c == '\'' || c == '"') {
            std::string literal;
            std::size_t end = at + 1;
            for (; end < text.size() && text[end] != c && text[end] != '\n'; ++end) {
                if (text[end] != '\\') {
                    literal += text[end];
                    continue;
                }
                char const escaped = text[++end];
                literal += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped == 'r' ? '\r' : escaped;
            }
            at = end + 1;
            if (c == '\'') {
                endRun();
            } else if (run) {
                run->first += literal;
            } else {
                run = std::pair{literal, line};
            }
        } else {
            endRun();
            ++at;
        }
    }
    endRun();
    return found;
}

// Every key the production sources under `root` use, with where.
Uses keysOfSources(fs::path const& root)
{
    Uses uses;
    std::vector<fs::path> sources;
    for (auto entry = fs::recursive_directory_iterator(root); entry != fs::recursive_directory_iterator(); ++entry) {
        std::string const path = fs::relative(entry->path(), root).generic_string();
        if (entry->is_directory() && (path.starts_with("build") || path == ".git")) {
            entry.disable_recursion_pending();
            continue;
        }
        std::string const extension = entry->path().extension().string();
        if (entry->is_regular_file() && (extension == ".cpp" || extension == ".h") && isProductionSource(path))
            sources.push_back(entry->path());
    }
    std::sort(sources.begin(), sources.end());
    for (fs::path const& source : sources) {
        std::ifstream in(source, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        for (auto const& [literal, line] : stringLiterals(text.str()))
            if (literal.starts_with(KeyPrefix))
                uses[literal].push_back(fs::relative(source, root).generic_string() + ":" + std::to_string(line));
    }
    return uses;
}

// The line of each entry of the table's text, for the messages.
std::map<std::string, int> entryLines(std::string const& text)
{
    std::map<std::string, int> lines;
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (std::optional<Foundation::Bundle::StringsTable> const entry = Foundation::Bundle::stringsFromText(line))
            for (auto const& [key, value] : *entry)
                lines.emplace(key, number);
    }
    return lines;
}

// The printf and "%@" placeholders of a text, sorted ("%%" is none).
std::vector<std::string> placeholders(std::string const& text)
{
    static std::regex const placeholder(R"re(%(\d+\$)?[-+ #0]*\d*(\.\d+)?(hh|h|ll|l|q|z)?[@dfsuxXCcieg%])re");
    std::vector<std::string> found;
    for (auto match = std::sregex_iterator(text.begin(), text.end(), placeholder); match != std::sregex_iterator();
         ++match)
        if (match->str() != "%%")
            found.push_back(match->str());
    std::sort(found.begin(), found.end());
    return found;
}

// One line a fault: a key the table lacks, an entry nothing uses, an entry
// whose text lost or gained a placeholder, or a table that does not read.
std::vector<std::string> tableFaults(fs::path const& root, fs::path const& table)
{
    std::string const tablePath = fs::relative(table, root).generic_string();
    std::ifstream in(table, std::ios::binary);
    if (!in)
        return {tablePath + ": there is no strings table"};
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    std::optional<Foundation::Bundle::StringsTable> const strings =
        Foundation::Bundle::stringsFromText(text.str(), &error);
    if (!strings)
        return {tablePath + ": " + error};
    std::map<std::string, int> const lines = entryLines(text.str());
    auto const lineOf = [&](std::string const& key) {
        auto const found = lines.find(key);
        return tablePath + ":" + (found == lines.end() ? std::string("?") : std::to_string(found->second));
    };

    std::vector<std::string> faults;
    Uses const uses = keysOfSources(root);
    for (auto const& [key, where] : uses)
        if (!strings->contains(key))
            faults.push_back("missing from " + tablePath + ": \"" + key + "\", used at " + where.front() +
                             (where.size() > 1 ? " and " + std::to_string(where.size() - 1) + " more" : ""));
    for (auto const& [key, value] : *strings) {
        if (!uses.contains(key))
            faults.push_back(lineOf(key) + ": \"" + key + "\" is used by no production source");
        else if (placeholders(key) != placeholders(value))
            faults.push_back(lineOf(key) + ": the text of \"" + key + "\" does not keep its placeholders");
    }
    return faults;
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
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace LocalizableTableCheck

TEST(LocalizableTable, HoldsEveryKeyTheProgramUsesAndNoOther)
{
    namespace fs = std::filesystem;
    std::vector<std::string> const faults = LocalizableTableCheck::tableFaults(
        PROJECT_SOURCE, fs::path(PROJECT_SOURCE) / "ConverterApplication/Resources/Localizable.strings");
    EXPECT_TRUE(faults.empty()) << LocalizableTableCheck::listed(faults);
}

// A small tree: which keys the scan finds, and that each fault is named with
// its key and place.
TEST(LocalizableTable, NamesEachMissingUnusedAndChangedEntry)
{
    namespace fs = std::filesystem;
    using LocalizableTableCheck::write;
    TemporaryFolder const folder;
    fs::path const root = folder.path();
    write(root / "App/Texts.cpp",
          "// \"<not localized - In a comment>\" is not used\n"
          "auto a = lookup(\"<not localized - Welcome>\");\n"
          "auto b = lookup(\"<not localized - A long text \"\n"
          "                \"on two lines with \\\"%@\\\">\");\n"
          "auto c = '\"'; auto d = R\"(<not localized - Raw>)\";\n"
          "/* \"<not localized - In a block>\" */ auto e = lookup(\"<not localized - %d clips>\");\n"
          "auto f = lookup(\"<not localized - Missing>\");\n");
    write(root / "App/Other.h", "inline char const* g = \"<not localized - Welcome>\";\n");
    write(root / "App/tests/TextsTests.cpp", "auto t = \"<not localized - Only in a test>\";\n");
    write(root / "Texts.strings", "/* the table */\n"
                                  "\"<not localized - Welcome>\" = \"Welcome\";\n"
                                  "\"<not localized - A long text on two lines with \\\"%@\\\">\" = \"Long \\\"%@\\\"\";\n"
                                  "\"<not localized - %d clips>\" = \"some clips\";\n"
                                  "\"<not localized - Unused>\" = \"Unused\";\n");

    std::vector<std::string> const faults = LocalizableTableCheck::tableFaults(root, root / "Texts.strings");
    std::vector<std::string> const expected = {
        "missing from Texts.strings: \"<not localized - Missing>\", used at App/Texts.cpp:7",
        "Texts.strings:4: the text of \"<not localized - %d clips>\" does not keep its placeholders",
        "Texts.strings:5: \"<not localized - Unused>\" is used by no production source",
    };
    EXPECT_EQ(faults, expected) << LocalizableTableCheck::listed(faults);

    write(root / "Texts.strings", "\"<not localized - Welcome>\" = \"Welcome\"\n");
    EXPECT_EQ(LocalizableTableCheck::tableFaults(root, root / "Texts.strings"),
              std::vector<std::string>{"Texts.strings: line 1: ';' was expected after the text"});
}
