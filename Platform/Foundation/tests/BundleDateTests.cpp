#include "Foundation/Bundle.h"
#include "Foundation/DateText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace Foundation;

TEST(DateText, UTCSecondsWithAZeroZone)
{
    using namespace std::chrono;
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
    std::filesystem::path const folder =
        std::filesystem::temp_directory_path() / ("bundle_tests_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    auto const write = [&](char const* name, std::string const& text) {
        std::ofstream(folder / name, std::ios::binary) << text;
    };
    write("Localizable.strings",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        "<key>&lt;not localized - Yes&gt;</key><string>Ja</string>"
        "<key>number</key><integer>3</integer></dict></plist>");
    write("Buttons.strings",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>OK</key><string>D'accord</string></dict></plist>");
    write("Broken.strings", "not a property list");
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
    for (Case const& c : cases)
        EXPECT_EQ(bundle.localizedString(c.key, c.table), c.text) << c.key << " in " << c.table;

    EXPECT_EQ(bundle.pathForResource("Buttons", "strings"), (folder / "Buttons.strings").string());
    EXPECT_EQ(bundle.pathForResource("Buttons", "plist"), "");
    std::filesystem::remove_all(folder);
}

TEST(Bundle, WithoutResourcesEveryTextIsItsKey)
{
    Bundle const bundle({{"CFBundleVersion", "7"}}, "");
    EXPECT_EQ(bundle.localizedString("<not localized - OK>"), "<not localized - OK>");
    EXPECT_EQ(valueForKey(bundle.infoDictionary(), "CFBundleVersion").as<std::string>(), "7");
    EXPECT_EQ(Bundle::main().localizedString("<not localized - Cancel>"), "<not localized - Cancel>");
}
