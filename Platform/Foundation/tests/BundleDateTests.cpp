/*
 * Checks a date's text, strings tables, bundles on disk and the folders of an installation with
 * GoogleTest. Most tests walk a table of cases and compare each result with an expected text, or
 * with nothing where the input must be refused. The bundle tests first write small property lists
 * and resource files under temporary folders, then ask a Bundle for texts, paths and its info
 * dictionary. Bundle::main() depends on state of the whole process, an environment variable, which
 * one test sets and clears again.
 */
#include "Foundation/Bundle.h"
#include "Foundation/DateText.h"
#include "Foundation/InstallLayout.h"

#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>
#include <unistd.h>

using namespace Foundation;

TEST(DateText, UTCSecondsWithAZeroZone)
{
    using namespace std::chrono;
    // Worked out for the second row: 1172750400 is 13573 days of 86400 seconds plus 43200, so noon
    // on 2007-03-01. The row of -1 millisecond tells rounding down from cutting towards zero,
    // which would give 1970-01-01 00:00:00. The last row is 11016 whole days, the leap day of a
    // century year that has one.
    struct Case {
        Date date;
        char const* text;
    } const cases[] = {
        {Date{}, "1970-01-01 00:00:00 +0000"},
        {Date{seconds(1172750400)}, "2007-03-01 12:00:00 +0000"},
        // Fractions are cut, also before 1970 (towards the earlier second).
        {Date{seconds(1172750400) + milliseconds(999)}, "2007-03-01 12:00:00 +0000"},
        {Date{milliseconds(-1)}, "1969-12-31 23:59:59 +0000"},
        {Date{seconds(951782400)}, "2000-02-29 00:00:00 +0000"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(dateDescription(c.date), c.text);
}

TEST(Bundle, StringsTablesTranslateKnownKeysAndLeaveTheRestAsTheirKeys)
{
    // The process id in the name keeps test runs going on at the same time from writing into each
    // other's folder.
    std::filesystem::path const folder =
        std::filesystem::temp_directory_path() / ("bundle_tests_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // The stream is a temporary that ends with the statement, so the text is flushed and the file
    // closed before a Bundle reads it.
    auto const write = [&](char const* name, std::string const& text) {
        std::ofstream(folder / name, std::ios::binary) << text;
    };
    // The first key is escaped in the XML and looked up unescaped below. The second has an integer
    // for its value, which is no translation, so looking up "number" must give the key back.
    write("Localizable.strings",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        "<key>&lt;not localized - Yes&gt;</key><string>Ja</string>"
        "<key>number</key><integer>3</integer></dict></plist>");
    write("Buttons.strings",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>OK</key><string>D'accord</string></dict></plist>");
    write("Broken.strings", "not a property list");
    // This one parses as a property list, but its root is an array and so holds no keys. It takes
    // another way to the fallback than Broken.strings, which does not parse at all.
    write("List.strings", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>");
    Bundle const bundle({}, folder.string());

    struct Case {
        char const* key;
        char const* table;
        char const* text;
    } const cases[] = {
        {"<not localized - Yes>", "", "Ja"},
        {"<not localized - Yes>", "Localizable", "Ja"},
        {"<not localized - No>", "", "<not localized - No>"},
        {"number", "", "number"},
        {"OK", "Buttons", "D'accord"},
        {"OK", "Missing", "OK"},
        {"OK", "Broken", "OK"},
        {"x", "List", "x"},
    };
    // EXPECT_EQ carries on after a failure, so the key and table are added to the message to tell
    // which row failed.
    for (Case const& c : cases)
        EXPECT_EQ(bundle.localizedString(c.key, c.table), c.text) << c.key << " in " << c.table;

    EXPECT_EQ(bundle.pathForResource("Buttons", "strings"), (folder / "Buttons.strings").string());
    // The extension counts in the search: Buttons.strings exists, Buttons.plist does not, and a
    // resource that is not found gives an empty path.
    EXPECT_EQ(bundle.pathForResource("Buttons", "plist"), "");
    std::filesystem::remove_all(folder);
}

TEST(Bundle, StringsTextFormReadsEntriesAndSaysWhereItIsWrong)
{
    struct Case {
        char const* text;
        std::optional<Bundle::StringsTable> table;
        char const* error;
    } const cases[] = {
        {"", Bundle::StringsTable{}, ""},
        {"/* the file's comment */\n\"<not localized - OK>\" = \"OK\";\n// a line's comment\n"
         "\"a\"=\"b\";\"c\" = \"say \\\"hi\\\"\\n\\tto \\\\ all\";",
         Bundle::StringsTable{{"<not localized - OK>", "OK"}, {"a", "b"}, {"c", "say \"hi\"\n\tto \\ all"}}, ""},
        {"\"Gr\xC3\xBC\xC3\x9F\xE2\x80\xA6\" = \"\xE2\x80\xA6\";", Bundle::StringsTable{{"Gr\xC3\xBC\xC3\x9F\xE2\x80\xA6", "\xE2\x80\xA6"}}, ""},
        {"\"a\" = \"b\"", std::nullopt, "line 1: ';' was expected after the text"},
        {"\"a\" = \"b\";\n\n\"a\" = \"c\";", std::nullopt, "line 3: the key is given twice"},
        {"\"a\" \"b\";", std::nullopt, "line 1: '=' was expected after the key"},
        {"a = \"b\";", std::nullopt, "line 1: a quoted key was expected"},
        {"\"a\" = b;", std::nullopt, "line 1: a quoted text was expected after '='"},
        {"\"a\" = \"b\nc\";", std::nullopt, "line 1: a quoted text was expected after '='"},
        {"\"a\" = \"\\q\";", std::nullopt, "line 1: a quoted text was expected after '='"},
        {"\"a\" = \"b\";\n/* open", std::nullopt, "line 2: a comment is not closed"},
        {"\"a\" = ", std::nullopt, "line 1: a quoted text was expected after '='"},
        {"\"a\" = \"b\\", std::nullopt, "line 1: a quoted text was expected after '='"},
    };
    for (Case const& c : cases) {
        // Made anew for each row, so a message from a refused text cannot show up in a later row
        // that expects none.
        std::string error;
        EXPECT_EQ(Bundle::stringsFromText(c.text, &error), c.table) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }

    // A bundle reads a table in either form from its resources.
    TemporaryFolder const folder;
    std::ofstream(std::filesystem::path(folder.path()) / "Localizable.strings")
        << "\"<not localized - Yes>\" = \"Yes\";\n\"<not localized - %d clips>\" = \"%d clips\";\n";
    // The entry lacks its closing semicolon, so the table is refused as a whole and the lookup
    // below gives the key, not "Ja".
    std::ofstream(std::filesystem::path(folder.path()) / "Damaged.strings") << "\"<not localized - Yes>\" = \"Ja\"\n";
    Bundle const bundle({}, folder.path());
    EXPECT_EQ(bundle.localizedString("<not localized - Yes>"), "Yes");
    // The format mark comes back as written; filling in the number is left to the caller.
    EXPECT_EQ(bundle.localizedString("<not localized - %d clips>"), "%d clips");
    EXPECT_EQ(bundle.localizedString("<not localized - No>"), "<not localized - No>");
    EXPECT_EQ(bundle.localizedString("<not localized - Yes>", "Damaged"), "<not localized - Yes>");
}

TEST(Bundle, WithoutResourcesEveryTextIsItsKey)
{
    Bundle const bundle({{"CFBundleVersion", "7"}}, "");
    EXPECT_EQ(bundle.localizedString("<not localized - OK>"), "<not localized - OK>");
    EXPECT_EQ(valueForKey(bundle.infoDictionary(), "CFBundleVersion").as<std::string>(), "7");
    EXPECT_EQ(Bundle::main().localizedString("<not localized - Cancel>"), "<not localized - Cancel>");
}

namespace {

// A bundle folder under the temporary folder: Info.plist (when given) and
// the named resources.
std::filesystem::path makeBundleFolder(std::string const& name, std::optional<std::string> const& info,
                                       std::vector<std::string> const& resources = {})
{
    // One folder for the process, removed when it ends however the test did.
    static TemporaryFolder const bundles;
    // The name alone picks the folder, so two calls with one name share it, and the later call
    // replaces what the earlier one made.
    std::filesystem::path const folder = std::filesystem::path(bundles.path()) / name;
    // Clears what an earlier call with this name left, for instance when the tests are repeated
    // within one process; an old Info.plist would otherwise remain where none is wanted.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "Resources");
    // No info means no file at all, which is a different case from a file with a damaged text.
    if (info)
        std::ofstream(folder / "Info.plist", std::ios::binary) << *info;
    // The contents do not matter, as the tests only ask for the paths of these files.
    for (std::string const& resource : resources)
        std::ofstream(folder / "Resources" / resource) << "x";
    return folder;
}

} // namespace

TEST(Bundle, AFolderGivesItsInfoDictionaryAndResources)
{
    // The type's text ends in a blank, and the check below expects all four characters, so the
    // reader must not trim strings.
    std::filesystem::path const folder = makeBundleFolder(
        "Importer.component",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>ComponentType</key><string>eat </string>"
        "<key>ComponentFileExtensions</key><array><string>mxf</string></array></dict></plist>",
        {"Loading.qtz"});
    std::shared_ptr<Bundle> const bundle = Bundle::bundleWithPath(folder.string());
    // An ASSERT, since the lines after it dereference the pointer and must not run when it is
    // null.
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->bundlePath(), folder.string());
    EXPECT_EQ(valueForKey(bundle->infoDictionary(), "ComponentType").as<std::string>(), "eat ");
    EXPECT_EQ(valueForKey(bundle->infoDictionary(), "ComponentFileExtensions").as<Array>().at(0).as<std::string>(),
              "mxf");
    EXPECT_EQ(bundle->pathForResource("Loading", "qtz"), (folder / "Resources" / "Loading.qtz").string());
    EXPECT_EQ(bundle->pathForResource("Missing", "qtz"), "");

    // Without Info.plist the dictionary is empty; a damaged one, or no
    // folder at all, gives no bundle.
    std::shared_ptr<Bundle> const bare = Bundle::bundleWithPath(makeBundleFolder("Bare", std::nullopt).string());
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->infoDictionary().empty());
    EXPECT_FALSE(Bundle::bundleWithPath(makeBundleFolder("Broken", "<plist><dict><key>").string()));
    // Well-formed, but the root is an array, which cannot serve as the info dictionary, so no
    // bundle is made.
    EXPECT_FALSE(Bundle::bundleWithPath(makeBundleFolder("List", "<?xml version=\"1.0\"?><plist version=\"1.0\">"
                                                                 "<array/></plist>")
                                            .string()));
    EXPECT_FALSE(Bundle::bundleWithPath((folder / "absent").string()));
}

TEST(Bundle, TheMainBundleIsTheFolderTheEnvironmentNames)
{
    std::filesystem::path const folder = makeBundleFolder(
        "Main", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleName</key><string>skiffa</string>"
                "</dict></plist>",
        {"Loading.qtz"});
    ::setenv("SKIFFA_MAIN_BUNDLE", folder.c_str(), 1);
    // Within one process an earlier test has already called main() without this variable, so an
    // answer kept from that first call would fail here. The checks on it come before the variable
    // is cleared.
    Bundle const& main = Bundle::main();
    EXPECT_EQ(main.bundlePath(), folder.string());
    EXPECT_EQ(valueForKey(main.infoDictionary(), "CFBundleName").as<std::string>(), "skiffa");
    EXPECT_EQ(main.pathForResource("Loading", "qtz"), (folder / "Resources" / "Loading.qtz").string());
    ::unsetenv("SKIFFA_MAIN_BUNDLE");
}

TEST(InstallLayout, ThePrefixLiesAboveTheProgramsOrTheLibrariesFolder)
{
    // Each path is given to both functions, so a program's path must also yield no library prefix,
    // and the reverse. A ".." is resolved before the folders are matched:
    // /opt/sk/bin/../libexec/skiffa/qtimport counts as /opt/sk/libexec/skiffa/qtimport and gives
    // /opt/sk. For /bin/skiffa the prefix is the root, "/", not an empty text.
    struct Case {
        char const* path;
        std::optional<std::string> program, library;
    } const cases[] = {
        {"/opt/sk/bin/skiffa-core", "/opt/sk", std::nullopt},
        {"/opt/sk/libexec/skiffa/glimmer_fs", "/opt/sk", std::nullopt},
        {"/opt/sk/bin/../libexec/skiffa/qtimport", "/opt/sk", std::nullopt},
        {"/bin/skiffa", "/", std::nullopt},
        {"/opt/sk/lib/skiffa/libFoundation.so", std::nullopt, "/opt/sk"},
        {"/opt/sk/bin/../lib/skiffa/libFoundation.so", std::nullopt, "/opt/sk"},
        // Elsewhere: a test program, another libexec folder, a component's
        // module, a relative path, a folder.
        {"/opt/sk/Platform/Foundation/FoundationTests", std::nullopt, std::nullopt},
        {"/opt/sk/libexec/other/tool", std::nullopt, std::nullopt},
        {"/opt/sk/lib/libFoundation.so", std::nullopt, std::nullopt},
        {"/opt/sk/lib/skiffa/components/Kavim.component/Kavim.so", std::nullopt, std::nullopt},
        {"bin/skiffa", std::nullopt, std::nullopt},
        {"/opt/sk/bin/", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(InstallLayout::prefixOfProgram(c.path), c.program) << c.path;
        EXPECT_EQ(InstallLayout::prefixOfLibrary(c.path), c.library) << c.path;
    }
}

TEST(InstallLayout, ATestProgramFindsTheBuildTreeAboveTheLibraryItLoaded)
{
    // This program is none of the layout's, so its main bundle stays its own
    // folder; the layout is the build tree's, where Foundation was built.
    std::string const prefix = std::filesystem::canonical(SKIFFA_BUILD_PREFIX).string();
    EXPECT_FALSE(InstallLayout::isLayoutProgram());
    // The expected prefix went through canonical, which resolves symbolic links and throws if the
    // folder is missing, so prefix() has to give the resolved path too.
    EXPECT_EQ(InstallLayout::prefix(), prefix);
    EXPECT_EQ(InstallLayout::programsFolder(), prefix + "/bin");
    EXPECT_EQ(InstallLayout::supportProgramsFolder(), prefix + "/libexec/skiffa");
    EXPECT_EQ(InstallLayout::librariesFolder(), prefix + "/lib/skiffa");
    EXPECT_EQ(InstallLayout::componentsFolder(), prefix + "/lib/skiffa/components");
    EXPECT_EQ(InstallLayout::pluginsFolder(), prefix + "/lib/skiffa/plugins");
    EXPECT_EQ(InstallLayout::resourcesFolder(), prefix + "/share/skiffa");
    EXPECT_EQ(InstallLayout::applicationsFolder(), prefix + "/share/applications");
    EXPECT_EQ(InstallLayout::documentationFolder(), prefix + "/share/doc/skiffa");
    // The checks above compare only texts; this one looks on disk, so the library must really have
    // been built into that folder.
    EXPECT_TRUE(std::filesystem::is_regular_file(InstallLayout::librariesFolder() + "/libFoundation.so"));
}
