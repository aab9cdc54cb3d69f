// The skiffa program itself, started on a private bus in a fresh home and
// driven through its bus services and the Inspector, as a user's desktop
// and the later end-to-end tests reach it.
#include "ConverterApplication/TestSupport/Programs.h"
#include "ConverterApplication/TestSupport/SkiffaProcess.h"
#include "ConverterApplication/TestSupport/TestBus.h"
#include "ConverterApplication/interface/SkiffaBus.h"
#include "Foundation/Exception.h"

#include <QImage>

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

using Foundation::Array;
using Foundation::Dictionary;
using Foundation::Value;
using TestSupport::SkiffaProcess;
using TestSupport::field;

namespace {

SkiffaProcess::Options skiffa(std::vector<std::string> arguments = {})
{
    SkiffaProcess::Options options;
    options.program = SKIFFA_PROGRAM;
    options.arguments = std::move(arguments);
    return options;
}

// The program with its settings, data and caches in the home.
SkiffaProcess::Options skiffaAtHome(std::string const& home)
{
    SkiffaProcess::Options options = skiffa();
    options.environment = {{"HOME", home},
                           {"XDG_CONFIG_HOME", home + "/.config"},
                           {"XDG_DATA_HOME", home + "/.local/share"},
                           {"XDG_CACHE_HOME", home + "/.cache"}};
    return options;
}

// A fresh home of the test's own, removed afterwards, holding the plain
// folder of clips "Harbour".
struct SkiffaHarbourHome {
    explicit SkiffaHarbourHome(char const* prefix)
        : home(TestSupport::makeTemporaryFolder(prefix)), folder(home + "/Harbour"),
          made(TestSupport::runProgram({SKIFFA_FIXTURES, "plain", folder}).status == 0)
    {
    }
    ~SkiffaHarbourHome() { std::filesystem::remove_all(home); }
    SkiffaHarbourHome(SkiffaHarbourHome const&) = delete;
    SkiffaHarbourHome& operator=(SkiffaHarbourHome const&) = delete;
    std::string const home;
    std::string const folder;
    bool const made;
};

void quitThroughTheDesktop(SkiffaProcess& app)
{
    app.call(SkiffaBus::applicationPath, "org.freedesktop.Application", "ActivateAction",
             {"'quit'", "@av []", "@a{sv} {}"});
}

TEST(SkiffaProgram, ShowsTheBrowserAndQuitsFromTheDesktopOrItsMenu)
{
    TestSupport::TestBus bus;
    {
        SkiffaProcess app(bus, skiffa());
        Array const windows = app.windows().as<Array>();
        ASSERT_EQ(windows.size(), 1u);
        EXPECT_EQ(field(windows[0], "name"), Value("browser"));
        EXPECT_EQ(field(windows[0], "title"), Value("Vorn Skiffa"));
        EXPECT_EQ(field(windows[0], "visible"), Value(true));
        EXPECT_EQ(field(app.widget("browser/sources"), "rows"), Value(Array{})) << "an empty catalogue";

        Array const items = app.menu("browser/File").as<Array>();
        ASSERT_FALSE(items.empty());
        EXPECT_EQ(field(items.back(), "title"), Value("Quit"));
        EXPECT_EQ(field(items.back(), "shortcut"), Value("Ctrl+Q"));

        quitThroughTheDesktop(app);
        EXPECT_EQ(app.waitForExit(std::chrono::seconds(20)), 0) << app.standardError();
    }
    // The menu item, through the delegate's menus and their validation.
    SkiffaProcess app(bus, skiffa());
    Value const tag = field(app.menu("browser/File").as<Array>().back(), "tag");
    EXPECT_TRUE(app.trigger(tag.integerValue()));
    EXPECT_EQ(app.waitForExit(std::chrono::seconds(20)), 0) << app.standardError();
}

TEST(SkiffaProgram, WithoutAWindowAndAsASecondInstance)
{
    TestSupport::TestBus bus;
    SkiffaProcess hidden(bus, skiffa({"-nowindow"}));
    Value const windows = hidden.windows();
    for (Value const& window : windows.as<Array>())
        EXPECT_EQ(field(window, "visible"), Value(false));

    // A second instance cannot take the name, says so, and still starts.
    SkiffaProcess::Options second = skiffa();
    second.busName.clear();
    SkiffaProcess other(bus, second);
    bool logged = false;
    for (int i = 0; i < 200 && !logged; ++i) {
        logged = other.standardError().find("Failed to register 'com.vorn.quel.skiffa'; another instance is "
                                            "probably running.") != std::string::npos;
        if (!logged)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(logged) << other.standardError();
    EXPECT_EQ(other.waitForExit(std::chrono::milliseconds(200)), -1) << "it runs on";
    EXPECT_EQ(other.stop(), 0) << "SIGTERM quits through the usual termination";

    quitThroughTheDesktop(hidden);
    EXPECT_EQ(hidden.waitForExit(std::chrono::seconds(20)), 0) << hidden.standardError();
}

// The catalogue's sources at the start, and a folder that moved found
// again after the question at the next start.
TEST(SkiffaProgram, ListsTheCataloguesSourcesAndAsksWhereAMovedFolderWent)
{
    TestSupport::TestBus bus;
    std::string const home = TestSupport::makeTemporaryFolder("skiffa-sources-home-");
    struct Removed {
        std::string const& folder;
        ~Removed() { std::filesystem::remove_all(folder); }
    } const removed{home};
    std::string const plain = home + "/Harbour";
    std::string const disc = home + "/Disc";
    for (auto const& [kind, folder] : {std::pair{"plain", plain}, std::pair{"disc", disc}})
        ASSERT_EQ(TestSupport::runProgram({SKIFFA_FIXTURES, kind, folder}).status, 0) << kind;
    TestSupport::ProgramResult const added = TestSupport::runProgram({SKIFFA_CORE, "--home", home, "add", plain, disc});
    ASSERT_EQ(added.status, 0) << added.errors;

    SkiffaProcess::Options options = skiffa();
    options.environment = {{"HOME", home},
                           {"XDG_CONFIG_HOME", home + "/.config"},
                           {"XDG_DATA_HOME", home + "/.local/share"},
                           {"XDG_CACHE_HOME", home + "/.cache"}};
    auto const rows = [](SkiffaProcess& app) { return field(app.widget("browser/sources"), "rows").as<Array>(); };
    {
        SkiffaProcess app(bus, options);
        Array const listed = rows(app);
        ASSERT_EQ(listed.size(), 2u) << app.standardError();
        std::vector<std::string> names;
        for (Value const& row : listed) {
            names.push_back(row.as<Array>().at(0).as<std::string>());
            EXPECT_EQ(row.as<Array>().at(1).as<std::string>().find("Unavailable"), std::string::npos);
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names.back(), "Harbour");
        quitThroughTheDesktop(app);
        EXPECT_EQ(app.waitForExit(std::chrono::seconds(20)), 0) << app.standardError();
    }

    std::filesystem::rename(plain, plain + " moved");
    SkiffaProcess app(bus, options);
    Value shown;
    for (int i = 0; i < 200 && shown.isNull(); ++i) {
        try {
            shown = app.alert();
        } catch (Foundation::Exception const&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ASSERT_FALSE(shown.isNull()) << app.standardError();
    EXPECT_EQ(field(shown, "message"), Value("<not localized - Missing Sources>"));
    app.answer("<not localized - Look>");
    // Online first: the folder found again is available and listed with the
    // disc layout, neither offline.
    Array listed = rows(app);
    ASSERT_EQ(listed.size(), 2u);
    for (Value const& row : listed)
        EXPECT_EQ(row.as<Array>().at(1).as<std::string>().find("Unavailable"), std::string::npos) << app.standardError();
    quitThroughTheDesktop(app);
    EXPECT_EQ(app.waitForExit(std::chrono::seconds(20)), 0) << app.standardError();

    // A catalogue that cannot be opened: the alert, then exit status 1.
    std::vector<std::filesystem::path> catalogues;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(home))
        if (entry.path().string().find(".sqlite3") != std::string::npos)
            catalogues.push_back(entry.path());
    ASSERT_FALSE(catalogues.empty());
    for (std::filesystem::path const& file : catalogues)
        std::filesystem::remove(file);
    std::ofstream(catalogues.front()) << "not a catalogue, not even a database file of any kind";
    SkiffaProcess broken(bus, options);
    Value failed;
    for (int i = 0; i < 200 && failed.isNull(); ++i) {
        try {
            failed = broken.alert();
        } catch (Foundation::Exception const&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ASSERT_FALSE(failed.isNull()) << broken.standardError();
    EXPECT_EQ(field(failed, "message"), Value("<not localized - Error Initialising Database>"));
    // Quit ends the program at once: it may be gone before it replies.
    try {
        broken.answer("<not localized - Quit>");
    } catch (Foundation::Exception const&) {
    }
    EXPECT_EQ(broken.waitForExit(std::chrono::seconds(20)), 1) << broken.standardError();
}

} // namespace

// The scripting objects of the running program: a folder added as a source
// through the application object, its clips listed as objects below it, a
// clip's title set and read back, the source removed.
TEST(SkiffaProgram, ScriptsAddASourceAndReadAndSetItsClips)
{
    TestSupport::TestBus bus;
    SkiffaHarbourHome const made("skiffa-scripting-home-");
    ASSERT_TRUE(made.made);
    std::string const& folder = made.folder;
    SkiffaProcess::Options const options = skiffaAtHome(made.home);
    SkiffaProcess app(bus, options);
    std::string const application = "com.vorn.quel.skiffa.Application";
    Value const added = app.call(SkiffaBus::applicationPath, application, "AddSource", {"'file://" + folder + "'"});
    ASSERT_TRUE(added.is<Array>()) << app.standardError();
    Array const paths = added.as<Array>();
    ASSERT_EQ(paths.size(), 1u) << app.standardError();
    std::string const source = paths[0].as<std::string>();
    EXPECT_EQ(field(app.widget("browser/sources"), "rows").as<Array>().size(), 1u);

    // The clips below it, one object each, once the source has listed them.
    auto const property = [&](std::string const& path, char const* interface, char const* name) {
        // A one-value answer comes unwrapped from its tuple.
        return app.call(path, "org.freedesktop.DBus.Properties", "Get",
                        {std::string("'") + interface + "'", std::string("'") + name + "'"});
    };
    std::vector<std::string> clips;
    for (int i = 0; i < 200 && clips.size() < 3; ++i) {
        clips.clear();
        Value const listed = property(source, "com.vorn.quel.skiffa.Source", "orderedClips");
        if (listed.is<Array>())
            for (Value const& clip : listed.as<Array>())
                clips.push_back(clip.as<std::string>());
        if (clips.size() < 3)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(clips.size(), 3u) << app.standardError();
    EXPECT_EQ(clips[0].rfind(source + "/clips/", 0), 0u) << clips[0];

    // A title set through the bus is the clip's.
    app.call(clips[0], "org.freedesktop.DBus.Properties", "Set",
             {"'com.vorn.quel.skiffa.Clip'", "'displayTitle'", "<'Pier at dawn'>"});
    EXPECT_EQ(property(clips[0], "com.vorn.quel.skiffa.Clip", "displayTitle"), Value("Pier at dawn"));

    // Removed through the list's own removal (an online folder is taken
    // offline there); a second removal of the path names no source.
    EXPECT_NO_THROW(app.call(SkiffaBus::applicationPath, application, "RemoveSource", {"objectpath '" + source + "'"}))
        << app.standardError();
    quitThroughTheDesktop(app);
    EXPECT_EQ(app.waitForExit(std::chrono::seconds(20)), 0) << app.standardError();
}

TEST(SkiffaProgram, TheClipAreaShowsTheFilteredClipsAndThePreviewsPlaceholder)
{
    TestSupport::TestBus bus;
    SkiffaHarbourHome const made("skiffa-clip-area-home-");
    ASSERT_TRUE(made.made);
    std::string const& home = made.home;
    std::string const& folder = made.folder;
    SkiffaProcess::Options const options = skiffaAtHome(home);
    std::string const application = "com.vorn.quel.skiffa.Application";
    auto const waitFor = [](std::function<bool()> const& done) {
        for (int i = 0; i < 200 && !done(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return done();
    };
    auto const clipRows = [](SkiffaProcess& app) {
        Value const rows = field(app.widget("browser/clips"), "rows");
        return rows.is<Array>() ? rows.as<Array>().size() : std::size_t{0};
    };
    auto const boxText = [](SkiffaProcess& app) { return field(app.widget("browser/previewBox"), "text"); };
    {
        SkiffaProcess app(bus, options);
        app.call(SkiffaBus::applicationPath, application, "AddSource", {"'file://" + folder + "'"});
        ASSERT_TRUE(waitFor([&] { return clipRows(app) == 3; })) << app.standardError();
        // The first clip is selected: the preview shows its movie (the
        // clip's placeholder movie until a proxy is made).
        ASSERT_TRUE(waitFor([&] { return field(app.widget("browser/preview"), "visible") == Value(true); }))
            << app.standardError();
        EXPECT_EQ(boxText(app), Value(""));
        // Two clips selected: no current clip, and the box says why, its
        // text above the middle.
        app.key("browser/clips/grid", "Ctrl+A");
        ASSERT_TRUE(waitFor([&] { return boxText(app) == Value("<not localized - Multiple Selection>"); }))
            << app.standardError();
        EXPECT_EQ(field(app.widget("browser/preview"), "visible"), Value(false));
        Foundation::Data const png = app.grab("browser/previewBox");
        QImage const image = QImage::fromData(png.data(), static_cast<int>(png.size()));
        ASSERT_FALSE(image.isNull());
        int top = image.height(), bottom = -1;
        for (int y = 2; y < image.height() - 2; ++y)
            for (int x = 2; x < image.width() - 2; ++x)
                if (qGray(image.pixel(x, y)) < 128) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        EXPECT_GE(bottom, top) << "no text drawn";
        EXPECT_LT(bottom, image.height() / 2);

        // A click on the grid's third cell (180-point cells, as many columns
        // as fit) makes its clip the only one selected.
        Value const grid = app.widget("browser/clips/grid");
        ASSERT_EQ(field(grid, "visible"), Value(true));
        std::int64_t const width = field(grid, "geometry").as<Array>().at(2).integerValue();
        int const columns = std::max(1, static_cast<int>(width / 180));
        app.click("browser/clips/grid", (2 % columns) * 180 + 90, (2 / columns) * 180 + 90);
        EXPECT_TRUE(waitFor([&] {
            Value const selected = app.call(SkiffaBus::applicationPath, "org.freedesktop.DBus.Properties", "Get",
                                            {"'" + application + "'", "'clipSelection'"});
            return selected.is<Array>() && selected.as<Array>().size() == 1u;
        })) << app.standardError();
        EXPECT_EQ(field(app.widget("browser/clips/grid"), "selectedRows"), Value(Array{2}));
        EXPECT_TRUE(waitFor([&] { return field(app.widget("browser/preview"), "visible") == Value(true); }));
        quitThroughTheDesktop(app);
        EXPECT_EQ(app.waitForExit(std::chrono::seconds(20)), 0) << app.standardError();
    }

    // Only good shots: the folder's clips have no status and are left out.
    for (char const* key : {"FilterStatusShowAllClips", "FilterStatusNoneShots"}) {
        TestSupport::ProgramResult const set =
            TestSupport::runProgram({SKIFFA_CORE, "--home", home, "defaults", key, "NO"});
        ASSERT_EQ(set.status, 0) << set.errors;
    }
    SkiffaProcess app(bus, options);
    Value const added = app.call(SkiffaBus::applicationPath, application, "AddSource", {"'file://" + folder + "'"});
    ASSERT_TRUE(added.is<Array>() && added.as<Array>().size() == 1u) << app.standardError();
    std::string const source = added.as<Array>()[0].as<std::string>();
    ASSERT_TRUE(waitFor([&] {
        Value const listed = app.call(source, "org.freedesktop.DBus.Properties", "Get",
                                      {"'com.vorn.quel.skiffa.Source'", "'orderedClips'"});
        return listed.is<Array>() && listed.as<Array>().size() == 3u;
    })) << app.standardError();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(clipRows(app), 0u);
    EXPECT_EQ(boxText(app), Value("<not localized - No Preview Available>"));
    quitThroughTheDesktop(app);
    EXPECT_EQ(app.waitForExit(std::chrono::seconds(20)), 0) << app.standardError();
}
