// The skiffa program itself, started on a private bus in a fresh home and
// driven through its bus services and the Inspector, as a user's desktop
// and the later end-to-end tests reach it.
#include "ConverterApplication/TestSupport/Programs.h"
#include "ConverterApplication/TestSupport/SkiffaProcess.h"
#include "ConverterApplication/TestSupport/TestBus.h"
#include "ConverterApplication/interface/SkiffaBus.h"
#include "Foundation/ChildProcess.h"
#include "Foundation/Exception.h"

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

// A home of the test's own for the program, removed with the object.
struct ProgramHome {
    explicit ProgramHome(char const* prefix) : path(TestSupport::makeTemporaryFolder(prefix)) {}
    ~ProgramHome() { std::filesystem::remove_all(path); }
    SkiffaProcess::Options options(std::vector<std::string> arguments = {}) const
    {
        SkiffaProcess::Options made = skiffa(std::move(arguments));
        made.environment = {{"HOME", path},
                            {"XDG_CONFIG_HOME", path + "/.config"},
                            {"XDG_DATA_HOME", path + "/.local/share"},
                            {"XDG_CACHE_HOME", path + "/.cache"}};
        return made;
    }
    std::string const path;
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
    ProgramHome const programHome("skiffa-scripting-home-");
    std::string const& home = programHome.path;
    std::string const folder = home + "/Harbour";
    ASSERT_EQ(TestSupport::runProgram({SKIFFA_FIXTURES, "plain", folder}).status, 0);
    SkiffaProcess app(bus, programHome.options());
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

namespace {

// The launcher-entry signals a dbus-monitor on the bus saw, as (count,
// visible) in order.
std::vector<std::pair<long long, bool>> launcherEntryUpdates(std::string const& monitored)
{
    std::vector<std::pair<long long, bool>> updates;
    std::size_t at = 0;
    while ((at = monitored.find("member=Update", at)) != std::string::npos) {
        std::size_t const count = monitored.find("int64 ", at);
        std::size_t const visible = monitored.find("boolean ", at);
        if (count == std::string::npos || visible == std::string::npos)
            break;
        updates.emplace_back(std::stoll(monitored.substr(count + 6)), monitored.compare(visible + 8, 4, "true") == 0);
        at = visible;
    }
    return updates;
}

} // namespace

TEST(SkiffaProgram, OpensFoldersGivenToItAndShowsItsWorkCountAndAsksBeforeQuittingAnImport)
{
    TestSupport::TestBus bus;
    ProgramHome const programHome("skiffa-launch-home-");
    std::string const& home = programHome.path;
    std::string const harbour = home + "/Harbour", quay = home + "/Quay", notes = home + "/notes.txt";
    ASSERT_EQ(TestSupport::runProgram({SKIFFA_FIXTURES, "plain", harbour}).status, 0);
    ASSERT_EQ(TestSupport::runProgram({SKIFFA_FIXTURES, "plain", quay}).status, 0);
    std::ofstream(notes) << "Shot list\n";
    // The import folder the first-use set-up would have made.
    std::filesystem::create_directories(home + "/Videos/Vorn Skiffa");
    std::unique_ptr<Foundation::ChildProcess> const monitor = Foundation::ChildProcess::launch(
        {"dbus-monitor", "--address", bus.address(), "type='signal',interface='com.canonical.Unity.LauncherEntry'"});
    ASSERT_NE(monitor, nullptr);
    std::string monitored;
    auto const readMonitor = [&] {
        while (std::optional<std::string> const chunk = monitor->read(std::chrono::milliseconds(50))) {
            if (chunk->empty())
                break;
            monitored += *chunk;
        }
    };

    SkiffaProcess app(bus, programHome.options({harbour}));
    // Whether the condition held once within 20 s.
    auto const waitFor = [](std::function<bool()> const& condition) {
        for (int i = 0; i < 400; ++i) {
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    auto const title = [&app] {
        Value const windows = app.windows();
        for (Value const& window : windows.as<Array>())
            if (field(window, "name") == Value("browser"))
                return field(window, "title");
        return Value(std::string());
    };
    auto const rows = [&app] { return field(app.widget("browser/sources"), "rows").as<Array>(); };
    // The folder itself is listed, selected, and names the window (with the
    // count of its clips' work while that is queued).
    EXPECT_TRUE(waitFor([&] { return title().as<std::string>().rfind("Harbour", 0) == 0; }))
        << title().as<std::string>();
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(field(app.widget("browser/sources"), "selectedRows"), Value(Array{std::int64_t{0}}));

    // Opened from the desktop: a second folder joins; a path that opens
    // nothing is an error.
    std::string const desktop = "org.freedesktop.Application";
    app.call(SkiffaBus::applicationPath, desktop, "Open", {"['file://" + quay + "']", "@a{sv} {}"});
    EXPECT_TRUE(waitFor([&] { return rows().size() == 2; })) << app.standardError();
    EXPECT_THROW(app.call(SkiffaBus::applicationPath, desktop, "Open", {"['file://" + notes + "']", "@a{sv} {}"}),
                 Foundation::Exception);

    // An import: the count goes out while it runs, and quitting asks.
    std::string const application = "com.vorn.quel.skiffa.Application";
    Value const listed = app.call(SkiffaBus::applicationPath, application, "AddSource", {"'file://" + harbour + "'"});
    ASSERT_TRUE(listed.is<Array>() && listed.as<Array>().size() == 1u) << app.standardError();
    std::string const source = listed.as<Array>()[0].as<std::string>();
    std::string clips;
    ASSERT_TRUE(waitFor([&] {
        Value const ordered = app.call(source, "org.freedesktop.DBus.Properties", "Get",
                                       {"'com.vorn.quel.skiffa.Source'", "'orderedClips'"});
        clips.clear();
        if (ordered.is<Array>())
            for (Value const& clip : ordered.as<Array>())
                clips += (clips.empty() ? "objectpath '" : ", '") + clip.as<std::string>() + "'";
        return ordered.is<Array>() && ordered.as<Array>().size() == 3u;
    })) << app.standardError();
    // The clips twenty times over in one request (each under a new name),
    // so that imports still run when the program is asked to quit.
    std::string many = clips;
    for (int round = 1; round < 20; ++round)
        many += ", " + clips.substr(std::string("objectpath ").size());
    Value const imported =
        app.call(SkiffaBus::applicationPath, application, "Import", {"[" + many + "]", "@a{sv} {}"});
    ASSERT_TRUE(imported.is<Array>() && imported.as<Array>().size() == 60u) << app.standardError();
    quitThroughTheDesktop(app);
    ASSERT_TRUE(waitFor([&] { return app.alert().is<Dictionary>(); })) << app.standardError();
    EXPECT_EQ(field(app.alert(), "message"), Value("<not localized - Active Import Tasks>"));
    app.answer("<not localized - Cancel>");
    EXPECT_EQ(app.waitForExit(std::chrono::milliseconds(100)), -1) << "Cancel keeps it running";
    quitThroughTheDesktop(app);
    ASSERT_TRUE(waitFor([&] { return app.alert().is<Dictionary>(); })) << app.standardError();
    app.answer("<not localized - Quit>");
    EXPECT_EQ(app.waitForExit(std::chrono::seconds(60)), 0) << app.standardError();

    // The work count was told while the import ran, and cleared at the end.
    waitFor([&] {
        readMonitor();
        std::vector<std::pair<long long, bool>> const updates = launcherEntryUpdates(monitored);
        return !updates.empty() && updates.back() == std::pair<long long, bool>(0, false);
    });
    std::vector<std::pair<long long, bool>> const updates = launcherEntryUpdates(monitored);
    EXPECT_TRUE(std::any_of(updates.begin(), updates.end(), [](auto const& u) { return u.first > 0 && u.second; }))
        << monitored;
    ASSERT_FALSE(updates.empty()) << monitored;
    EXPECT_EQ(updates.back(), (std::pair<long long, bool>(0, false)));
}
