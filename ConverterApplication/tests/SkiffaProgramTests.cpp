// The skiffa program itself, started on a private bus in a fresh home and
// driven through its bus services and the Inspector, as a user's desktop
// and the later end-to-end tests reach it.
#include "ConverterApplication/TestSupport/GVariantText.h"
#include "ConverterApplication/TestSupport/Programs.h"
#include "ConverterApplication/TestSupport/ServeUntil.h"
#include "ConverterApplication/TestSupport/SkiffaProcess.h"
#include "ConverterApplication/TestSupport/TestBus.h"
#include "ConverterApplication/TestSupport/VirtualDisplay.h"
#include "ConverterApplication/interface/bus/SkiffaBus.h"
#include "ConverterApplication/core/actions/LumoScripting.h"
#include "Devices/TestSupport/FakeMounts.h"
#include "Foundation/ChildProcess.h"
#include "Foundation/Exception.h"
#include "Interapp/Bus.h"
#include "Interapp/DistributedNotificationCenter.h"
#include "Foundation/PropertyList.h"
#include "Foundation/UserDefaults.h"
#include "TestSupport/TemporaryFolder.h"

#include <QImage>

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <set>
#include <sstream>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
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

// The program in a home of the test's own.
SkiffaProcess::Options skiffaAtHome(std::string const& home, std::vector<std::string> arguments = {})
{
    SkiffaProcess::Options options = skiffa(std::move(arguments));
    options.environment = {{"HOME", home},
                           {"XDG_CONFIG_HOME", home + "/.config"},
                           {"XDG_DATA_HOME", home + "/.local/share"},
                           {"XDG_CACHE_HOME", home + "/.cache"}};
    return options;
}
// A fresh home for one run of the program, removed afterwards, and the
// program's options with its folders there.
struct ProgramHome {
    explicit ProgramHome(char const* prefix) : folder(TestSupport::makeTemporaryFolder(prefix)) {}
    ~ProgramHome() { TemporaryFolder::removeQuietly(folder); }
    ProgramHome(ProgramHome const&) = delete;
    ProgramHome& operator=(ProgramHome const&) = delete;
    SkiffaProcess::Options options(std::vector<std::string> arguments = {}) const
    {
        return skiffaAtHome(folder, std::move(arguments));
    }
    std::string const folder;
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
        // The browser, and the Activity panel made hidden at launch.
        Array const windows = app.windows().as<Array>();
        std::vector<Value> browsers;
        for (Value const& window : windows)
            if (field(window, "name") == Value("browser"))
                browsers.push_back(window);
            else
                EXPECT_EQ(field(window, "visible"), Value(false)) << field(window, "name").as<std::string>();
        ASSERT_EQ(browsers.size(), 1u);
        EXPECT_EQ(field(browsers[0], "title"), Value("Vorn Skiffa"));
        EXPECT_EQ(field(browsers[0], "visible"), Value(true));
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

TEST(SkiffaProgram, WithoutAWindowAndASecondStartActivatesIt)
{
    TestSupport::TestBus bus;
    SkiffaProcess hidden(bus, skiffa({"-nowindow"}));
    Value const windows = hidden.windows();
    for (Value const& window : windows.as<Array>())
        EXPECT_EQ(field(window, "visible"), Value(false));

    // A second start activates the running program, which shows its
    // window, and ends: one program over one catalogue.
    SkiffaProcess::Options second = skiffa();
    second.busName.clear();
    SkiffaProcess other(bus, second);
    EXPECT_EQ(other.waitForExit(std::chrono::seconds(60)), 0) << other.standardError();
    bool shown = false;
    for (int i = 0; i < 200 && !shown; ++i) {
        Value const windows = hidden.windows();
        for (Value const& window : windows.as<Array>())
            shown = shown || (field(window, "name") == Value("browser") && field(window, "visible") == Value(true));
        if (!shown)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(shown) << hidden.standardError();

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
        ~Removed() { TemporaryFolder::removeQuietly(folder); }
    } const removed{home};
    std::string const plain = home + "/Harbour";
    std::string const disc = home + "/Disc";
    for (auto const& [kind, folder] : {std::pair{"plain", plain}, std::pair{"disc", disc}})
        ASSERT_EQ(TestSupport::runProgram({SKIFFA_FIXTURES, kind, folder}).status, 0) << kind;
    TestSupport::ProgramResult const added = TestSupport::runProgram({SKIFFA_CORE, "--home", home, "add", plain, disc});
    ASSERT_EQ(added.status, 0) << added.errors;

    SkiffaProcess::Options const options = skiffaAtHome(home);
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
    Value const shown = app.waitForAlert();
    ASSERT_FALSE(shown.isNull()) << app.standardError();
    EXPECT_EQ(field(shown, "message"), Value("Missing Sources"));
    app.answer("Look");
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
    Value const failed = broken.waitForAlert();
    ASSERT_FALSE(failed.isNull()) << broken.standardError();
    EXPECT_EQ(field(failed, "message"), Value("Error Initialising Database"));
    // Quit ends the program at once: it may be gone before it replies.
    try {
        broken.answer("Quit");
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
    std::string const& home = programHome.folder;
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
    // offline there) once its clips' background work is done: the script's
    // removal refuses a source that still has tasks, and on a loaded machine
    // the clips' information can still be in hand.
    std::string refusal = "(not tried)";
    for (int i = 0; i < 400 && !refusal.empty(); ++i) {
        try {
            app.call(SkiffaBus::applicationPath, application, "RemoveSource", {"objectpath '" + source + "'"});
            refusal.clear();
        } catch (Foundation::Exception const& error) {
            refusal = error.reason();
            if (refusal.find("active tasks") == std::string::npos)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    EXPECT_EQ(refusal, "") << app.standardError();
    quitThroughTheDesktop(app);
    EXPECT_EQ(app.waitForExit(std::chrono::seconds(20)), 0) << app.standardError();
}

// The catalogue removed while the program runs: the next edit says so in
// the window once and offers to write a fresh one; written, it holds what
// the program held, and later edits are kept in it. The titles set in the
// program stay the user's when a command reads the clips afterwards (an
// edit made before a clip's first commit keeps its changed flag).
TEST(SkiffaProgram, ACatalogueRemovedWhileItRunsIsToldAndWrittenAfreshWithWhatItHeld)
{
    TestSupport::TestBus bus;
    ProgramHome const programHome("skiffa-removed-catalogue-");
    std::string const& home = programHome.folder;
    std::string const folder = home + "/Harbour";
    std::string const catalogueFolder = home + "/Catalogue";
    std::string const catalogue = catalogueFolder + "/Database.sqlite3";
    ASSERT_EQ(TestSupport::runProgram({SKIFFA_FIXTURES, "plain", folder}).status, 0);
    std::filesystem::create_directories(catalogueFolder);
    std::filesystem::create_directories(home + "/.config");
    Foundation::UserDefaults("com.vorn.quel.skiffa", home + "/.config")
        .setObject(Value(catalogueFolder), "PersistentDatabaseDirectory");
    std::vector<std::string> clips;
    {
        SkiffaProcess app(bus, programHome.options());
        std::string const application = "com.vorn.quel.skiffa.Application";
        Value const added = app.call(SkiffaBus::applicationPath, application, "AddSource", {"'file://" + folder + "'"});
        ASSERT_TRUE(added.is<Array>() && added.as<Array>().size() == 1u) << app.standardError();
        std::string const source = added.as<Array>()[0].as<std::string>();
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            Value const listed = app.call(source, "org.freedesktop.DBus.Properties", "Get",
                                          {"'com.vorn.quel.skiffa.Source'", "'orderedClips'"});
            clips.clear();
            if (listed.is<Array>())
                for (Value const& clip : listed.as<Array>())
                    clips.push_back(clip.as<std::string>());
            return clips.size() == 3u;
        }, 1200)) << app.standardError();
        auto const retitle = [&](std::string const& clip, std::string const& title) {
            app.call(clip, "org.freedesktop.DBus.Properties", "Set",
                     {"'com.vorn.quel.skiffa.Clip'", "'displayTitle'", "<'" + title + "'>"});
        };
        retitle(clips[0], "Pier at dawn");
        ASSERT_TRUE(std::filesystem::exists(catalogue));
        std::filesystem::remove(catalogue);

        retitle(clips[1], "Quay at noon");
        Value const told = app.waitForAlert(std::chrono::seconds(60));
        ASSERT_FALSE(told.isNull()) << app.standardError();
        EXPECT_EQ(field(told, "message"), Value("Catalogue Removed"));
        EXPECT_NE(field(told, "informative").as<std::string>().find("~/Catalogue/Database.sqlite3"), std::string::npos)
            << field(told, "informative").as<std::string>();
        app.answer("Write Catalogue");
        EXPECT_TRUE(TestSupport::waitUntil([&] { return std::filesystem::exists(catalogue); }));

        // Written: the next edit goes into it without a word.
        retitle(clips[2], "Harbour wall");
        Value const again = app.waitForAlert(std::chrono::seconds(2));
        EXPECT_TRUE(again.isNull()) << "told once, then: " << field(again, "message").as<std::string>() << ": "
                                    << field(again, "informative").as<std::string>();
        quitThroughTheDesktop(app);
        EXPECT_EQ(app.waitForExit(std::chrono::seconds(30)), 0) << app.standardError();
    }
    std::set<std::string> titles;
    for (char const* file : {"/A clip.mxf", "/B.MXF", "/Sub folder/C clip.mxf"}) {
        TestSupport::ProgramResult const read =
            TestSupport::runProgram({SKIFFA_CORE, "--home", home, "clip", folder + file});
        ASSERT_EQ(read.status, 0) << read.errors;
        std::istringstream lines(read.output);
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with("title: "))
                titles.insert(line.substr(7));
    }
    EXPECT_EQ(titles, (std::set<std::string>{"Pier at dawn", "Quay at noon", "Harbour wall"}));
}

// A disc mounting and leaving while the program runs, as the editing
// application's plug-in sees it through the browse server and its
// notifications.
TEST(SkiffaProgram, ADiscThatMountsIsBrowsedThroughTheServerAndGoesOfflineWhenItLeaves)
{
    TestSupport::TestBus bus;
    std::string const media = TestSupport::makeTemporaryFolder("skiffa-mounts-");
    struct Removed {
        std::string const& folder;
        ~Removed() { TemporaryFolder::removeQuietly(folder); }
    } const removed{media};
    std::string const disc = media + "/XDCAM_01";
    ASSERT_EQ(TestSupport::runProgram({SKIFFA_FIXTURES, "disc", disc}).status, 0);
    Devices::Testing::FakeMounts mounts;

    Interapp::DistributedNotificationCenter client(Interapp::Bus::connect(bus.address()));
    std::vector<Interapp::DistributedNotification> heard;
    Interapp::DistributedNotificationCenter::Observation const hearing =
        client.addObserver("", "", [&heard](Interapp::DistributedNotification const& n) { heard.push_back(n); });
    auto const heardNamed = [&heard](std::string const& name) {
        return std::count_if(heard.begin(), heard.end(), [&](auto const& n) { return n.name == name; });
    };
    auto const browse = [](std::string const& method, std::vector<std::string> const& arguments = {}) {
        return TestSupport::gdbusCall("com.vorn.quel.skiffa.browseserver", "/com/vorn/quel/skiffa/browseserver",
                                      "com.vorn.quel.skiffa.browseserver", method, arguments);
    };

    SkiffaProcess::Options options = skiffa();
    options.environment["SKIFFA_DEVICE_ROOTS"] = mounts.root() + "/proc:" + mounts.root() + "/sys";
    SkiffaProcess app(bus, options);
    // The server's name comes with the launch, after the program's own.
    ASSERT_TRUE(TestSupport::serveUntil([&] {
        try {
            return browse("initialised") == Value(true);
        } catch (Foundation::Exception const&) {
            return false;
        }
    })) << app.standardError();

    Devices::Testing::FakeVolume volume;
    volume.folder = disc;
    volume.type = "glimmer";
    volume.device = "/dev/sr1";
    mounts.mount(volume);
    ASSERT_TRUE(TestSupport::serveUntil([&] { return heardNamed("LumoSourceWasAddedNotification") > 0; },
                                        std::chrono::seconds(30)))
        << app.standardError();
    Array const sources = browse("sources").as<Array>();
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(field(sources[0], "online"), Value(true));
    Value const id = field(sources[0], "sourceID");
    auto const added = std::find_if(heard.begin(), heard.end(),
                                    [](auto const& n) { return n.name == "LumoSourceWasAddedNotification"; });
    EXPECT_EQ(field(Value(added->userInfo), "sourceID"), id);

    // The clips, with their display properties once their information came.
    auto const files = [&] { return browse("filesForSource", {"<int64 " + std::to_string(id.integerValue()) + ">"}); };
    std::size_t const count = files().as<Array>().size();
    ASSERT_GE(count, 2u);
    EXPECT_TRUE(TestSupport::serveUntil(
        [&] { return heardNamed("LumoFileInfoCompletedNotification") >= static_cast<long>(count); },
        std::chrono::seconds(60)))
        << app.standardError();
    Array const clips = files().as<Array>();
    for (Value const& clip : clips) {
        EXPECT_EQ(field(clip, "sourceID"), id);
        EXPECT_TRUE(field(clip, "displayProperties").is<Dictionary>());
        if (Value const thumbnail = field(clip, "thumbnailPath"); !thumbnail.isNull()) {
            EXPECT_TRUE(std::filesystem::is_regular_file(thumbnail.as<std::string>()));
        }
    }
    browse("select", {"[{'fileID': <int64 " + std::to_string(field(clips[1], "fileID").integerValue()) +
                          ">, 'sourceID': <int64 " + std::to_string(id.integerValue()) + ">}]"});
    EXPECT_EQ(field(app.widget("browser/sources"), "selectedRows"), Value(Array{Value(std::int64_t{0})}));

    mounts.unmount(disc);
    EXPECT_TRUE(TestSupport::serveUntil([&] { return heardNamed("LumoSourceWasUnmountedNotification") > 0; },
                                        std::chrono::seconds(30)))
        << app.standardError();
    Array const after = browse("sources").as<Array>();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(field(after[0], "online"), Value(false));
    quitThroughTheDesktop(app);
    EXPECT_EQ(app.waitForExit(std::chrono::seconds(20)), 0) << app.standardError();
}

TEST(SkiffaProgram, TypedWordsFindClipsByTheTitlesScriptsGaveThem)
{
    TestSupport::TestBus bus;
    std::string const home = TestSupport::makeTemporaryFolder("skiffa-search-home-");
    struct Removed {
        std::string const& folder;
        ~Removed() { TemporaryFolder::removeQuietly(folder); }
    } const removed{home};
    for (char const* name : {"Harbour", "Street"})
        ASSERT_EQ(TestSupport::runProgram({SKIFFA_FIXTURES, "plain", home + "/" + name}).status, 0);
    SkiffaProcess app(bus, skiffaAtHome(home));
    std::string const application = "com.vorn.quel.skiffa.Application";
    auto const clipsOf = [&](std::string const& folder) {
        Value const added = app.call(SkiffaBus::applicationPath, application, "AddSource", {"'file://" + folder + "'"});
        std::vector<std::string> clips;
        if (!added.is<Array>() || added.as<Array>().size() != 1)
            return clips;
        std::string const source = added.as<Array>()[0].as<std::string>();
        for (int i = 0; i < 200 && clips.size() < 3; ++i) {
            clips.clear();
            Value const listed = app.call(source, "org.freedesktop.DBus.Properties", "Get",
                                          {"'com.vorn.quel.skiffa.Source'", "'orderedClips'"});
            if (listed.is<Array>())
                for (Value const& clip : listed.as<Array>())
                    clips.push_back(clip.as<std::string>());
            if (clips.size() < 3)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return clips;
    };
    std::vector<std::string> const harbour = clipsOf(home + "/Harbour");
    std::vector<std::string> const street = clipsOf(home + "/Street");
    ASSERT_EQ(harbour.size(), 3u) << app.standardError();
    ASSERT_EQ(street.size(), 3u) << app.standardError();
    app.call(harbour[0], "org.freedesktop.DBus.Properties", "Set",
             {"'com.vorn.quel.skiffa.Clip'", "'displayTitle'", "<'Interview 07'>"});
    app.call(street[2], "org.freedesktop.DBus.Properties", "Set",
             {"'com.vorn.quel.skiffa.Clip'", "'displayTitle'", "<'Interview 08'>"});

    // The titles reach the catalogue's searchable column once the save
    // timer has written them.
    std::string catalogue;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(home))
        if (entry.path().filename() == "Database.sqlite3")
            catalogue = entry.path().string();
    ASSERT_FALSE(catalogue.empty());
    std::string titled;
    for (int i = 0; i < 100 && titled != "Interview 07\nInterview 08\n"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        titled = TestSupport::runProgram({"sqlite3", "-batch", catalogue,
                                          "select TITLE from CLIPMETADATA where TITLE like 'interview%' "
                                          "order by TITLE"})
                     .output;
    }
    ASSERT_EQ(titled, "Interview 07\nInterview 08\n");

    auto const status = [&] { return field(app.widget("browser/searchStatus"), "text"); };
    EXPECT_EQ(status(), Value(""));
    for (char const letter : std::string("interview"))
        app.key("browser/search", std::string(1, letter));
    EXPECT_EQ(field(app.widget("browser/search"), "text"), Value("interview"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Value shown;
    for (int i = 0; i < 40 && (shown = status()) != Value("2 clips"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(shown, Value("2 clips")) << app.standardError();
    // The clip area lists the two found, of both sources.
    EXPECT_EQ(field(app.widget("browser/clips"), "rows").as<Array>().size(), 2u);

    // Cleared, the count goes.
    app.key("browser/search", "Ctrl+A");
    app.key("browser/search", "Backspace");
    for (int i = 0; i < 40 && (shown = status()) != Value(""); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(shown, Value(""));
    quitThroughTheDesktop(app);
    EXPECT_EQ(app.waitForExit(std::chrono::seconds(20)), 0) << app.standardError();
}

TEST(SkiffaProgram, ScriptedImportsFinishUnderTheirNamesAndOpenInThePreviewTool)
{
    TestSupport::TestBus bus;
    ProgramHome const programHome("skiffa-import-home-");
    std::string const& home = programHome.folder;
    std::string const folder = home + "/Harbour", out = home + "/out", records = home + "/records";
    ASSERT_EQ(TestSupport::runProgram({SKIFFA_FIXTURES, "plain", folder}).status, 0);
    std::filesystem::create_directories(out);
    std::filesystem::create_directories(records);
    // The preview tool writes the arguments it got, one run a file.
    std::string const tool = home + "/preview-tool";
    std::ofstream(tool) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << records << "/$$.part\"\nmv \"" << records
                        << "/$$.part\" \"" << records << "/$$.rec\"\n";
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    std::filesystem::create_directories(home + "/.config");
    ASSERT_TRUE(Foundation::PropertyList::toFile(
        Value(Dictionary{{"ImportDirectory", Value(out)},
                         {"UseDiscNameForClipsFolder", Value(false)},
                         {"OpenOutputFile", Value(true)},
                         {"PreviewApplication", Value("Recorder")},
                         {"UserPreviewApplications",
                          Value(Array{Value(Dictionary{{"name", Value("Recorder")}, {"path", Value(tool)}})})}}),
        home + "/.config/com.vorn.quel.skiffa.plist", Foundation::PropertyList::Format::XML));

    SkiffaProcess app(bus, programHome.options());
    std::string const application = "com.vorn.quel.skiffa.Application";
    Value const added = app.call(SkiffaBus::applicationPath, application, "AddSource", {"'file://" + folder + "'"});
    ASSERT_TRUE(added.is<Array>() && added.as<Array>().size() == 1u) << app.standardError();
    std::string const source = added.as<Array>()[0].as<std::string>();
    std::string clip;
    for (int i = 0; i < 200 && clip.empty(); ++i) {
        Value const listed = app.call(source, "org.freedesktop.DBus.Properties", "Get",
                                      {"'com.vorn.quel.skiffa.Source'", "'orderedClips'"});
        if (listed.is<Array>() && !listed.as<Array>().empty())
            clip = listed.as<Array>()[0].as<std::string>();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(clip.empty()) << app.standardError();
    // The clip's format read first: an import asked before the clip's
    // metadata is in finds no codec to check (on a loaded machine).
    for (int i = 0; i < 400; ++i) {
        Value const format = app.call(clip, "org.freedesktop.DBus.Properties", "Get",
                                      {"'com.vorn.quel.skiffa.Clip'", "'displayFormat'"});
        if (format.is<std::string>() && !format.as<std::string>().empty())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    // The same clip twice, the second once the first has finished.
    auto const movies = [&] {
        std::vector<std::string> names;
        for (std::filesystem::directory_entry const& entry : std::filesystem::directory_iterator(out))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    auto const importAndWait = [&](std::size_t count) {
        Value const scheduled = app.call(SkiffaBus::applicationPath, application, "Import",
                                         {"@ao ['" + clip + "']", "@a{sv} {}"});
        EXPECT_TRUE(scheduled.is<Array>() && scheduled.as<Array>().size() == 1u) << app.standardError();
        std::vector<std::string> names;
        for (int i = 0; i < 1200; ++i) {
            names = movies();
            if (names.size() == count && std::none_of(names.begin(), names.end(), [](std::string const& name) {
                    return name.starts_with("InProgress-");
                }))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return names;
    };
    std::vector<std::string> const first = importAndWait(1);
    ASSERT_EQ(first.size(), 1u) << app.standardError();
    std::string const name = first[0].substr(0, first[0].size() - 4);
    EXPECT_EQ(importAndWait(2), (std::vector<std::string>{name + " (1).mov", name + ".mov"})) << app.standardError();
    // Every frame read through each movie's references, which name the
    // movie's final file.
    auto const frameCount = [](std::string const& path, bool references) {
        std::vector<std::string> arguments{"ffprobe", "-v", "error"};
        if (references)
            arguments.insert(arguments.end(), {"-enable_drefs", "1"});
        arguments.insert(arguments.end(), {"-count_frames", "-select_streams", "v:0", "-show_entries",
                                           "stream=nb_read_frames", "-of", "csv=p=0", path});
        return TestSupport::runProgram(arguments).output;
    };
    std::string const frames = frameCount(out + "/" + name + ".mov", false);
    EXPECT_NE(frames, "");
    for (std::string const& movie : movies()) {
        SCOPED_TRACE(movie);
        EXPECT_EQ(frameCount(out + "/" + movie, true), frames);
    }

    // The preview tool got each movie.
    std::vector<std::string> opened;
    for (int i = 0; i < 400 && opened.size() < 2; ++i) {
        opened.clear();
        for (std::filesystem::directory_entry const& entry : std::filesystem::directory_iterator(records))
            if (entry.path().extension() == ".rec") {
                std::ifstream in(entry.path());
                std::string line;
                while (std::getline(in, line))
                    opened.push_back(line);
            }
        if (opened.size() < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, (std::vector<std::string>{out + "/" + name + " (1).mov", out + "/" + name + ".mov"}));

    // As a proxy: a plain folder's clip has none, so the request answers
    // at once with the error the alert would have shown, and nothing is
    // scheduled ('prxy' as the format's code).
    try {
        app.call(SkiffaBus::applicationPath, application, "Import",
                 {"@ao ['" + clip + "']",
                  "@a{sv} {'ImportFormat': <int64 " + std::to_string(LumoFourCharCode("prxy")) + ">}"});
        ADD_FAILURE() << "the import answered";
    } catch (Foundation::Exception const& error) {
        EXPECT_EQ(error.name(), "com.vorn.quel.skiffa.Scripting.Error.Minus50");
        EXPECT_EQ(error.reason().rfind("Unsupported Format", 0), 0u) << error.reason();
    }
    EXPECT_ANY_THROW(app.alert()) << "no alert was shown";
    EXPECT_EQ(movies().size(), 2u);

    // The window's import button, once the clip listed first is selected,
    // imports it: a third movie.
    Value button;
    for (int i = 0; i < 400; ++i) {
        button = app.widget("browser/importButton");
        if (field(button, "enabled") == Value(true))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(field(button, "text"), Value("Import"));
    ASSERT_EQ(field(button, "enabled"), Value(true)) << app.standardError();
    app.click("browser/importButton", 5, 5);
    std::vector<std::string> byButton;
    for (int i = 0; i < 1200; ++i) {
        byButton = movies();
        if (byButton.size() == 3u && std::none_of(byButton.begin(), byButton.end(), [](std::string const& name) {
                return name.starts_with("InProgress-");
            }))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(byButton.size(), 3u) << app.standardError();
    // Its movie opened in the preview tool too, whose run ends before the
    // home goes.
    auto const recordCount = [&] {
        std::size_t count = 0;
        for (std::filesystem::directory_entry const& entry : std::filesystem::directory_iterator(records))
            count += entry.path().extension() == ".rec";
        return count;
    };
    for (int i = 0; i < 400 && recordCount() < 3u; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(recordCount(), 3u);
    quitThroughTheDesktop(app);
    EXPECT_EQ(app.waitForExit(std::chrono::seconds(20)), 0) << app.standardError();
}

TEST(SkiffaProgram, TheClipAreaShowsTheFilteredClipsAndThePreviewsPlaceholder)
{
    TestSupport::TestBus bus;
    ProgramHome const programHome("skiffa-clip-area-home-");
    std::string const& home = programHome.folder;
    std::string const folder = home + "/Harbour";
    ASSERT_EQ(TestSupport::runProgram({SKIFFA_FIXTURES, "plain", folder}).status, 0);
    SkiffaProcess::Options const options = programHome.options();
    std::string const application = "com.vorn.quel.skiffa.Application";
    auto const waitFor = [](std::function<bool()> const& done) { return TestSupport::waitUntil(done, 200); };
    auto const clipRows = [](SkiffaProcess& app) {
        Value const rows = field(app.widget("browser/clips"), "rows");
        return rows.is<Array>() ? rows.as<Array>().size() : std::size_t{0};
    };
    auto const boxText = [](SkiffaProcess& app) { return field(app.widget("browser/previewBox"), "text"); };
    {
        SkiffaProcess app(bus, options);
        app.call(SkiffaBus::applicationPath, application, "AddSource", {"'file://" + folder + "'"});
        ASSERT_TRUE(waitFor([&] { return clipRows(app) == 3; })) << app.standardError();
        // One clip selected (the first cell clicked: on a slow machine the
        // clips may arrive after the list chose its first row): the preview
        // shows its movie (the clip's placeholder movie until a proxy is made).
        // The click waits for the grid's cells. A clip whose metadata is not
        // read yet has no movie to show, and the preview is updated when the
        // selection changes: while it stays hidden (a loaded machine), the
        // next clip is chosen instead, and then the first again.
        ASSERT_TRUE(waitFor([&] {
            Value const grid = app.widget("browser/clips/grid");
            Value const rows = field(grid, "rows");
            return field(grid, "visible") == Value(true) && rows.is<Array>() && rows.as<Array>().size() == 3;
        }));
        int const gridColumns = std::max(
            1, static_cast<int>(field(app.widget("browser/clips/grid"), "geometry").as<Array>().at(2).integerValue() / 180));
        bool previewShown = false;
        for (int attempt = 0; attempt < 8 && !previewShown; ++attempt) {
            int const cell = attempt % 2;
            app.click("browser/clips/grid", (cell % gridColumns) * 180 + 90, (cell / gridColumns) * 180 + 90);
            for (int i = 0; i < 60 && !previewShown; ++i) {
                previewShown = field(app.widget("browser/preview"), "visible") == Value(true);
                if (!previewShown)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        ASSERT_TRUE(previewShown) << app.standardError();
        EXPECT_EQ(boxText(app), Value(""));
        // Two clips selected: no current clip, and the box says why, its
        // text above the middle.
        app.key("browser/clips/grid", "Ctrl+A");
        ASSERT_TRUE(waitFor([&] { return boxText(app) == Value("Multiple Selection"); }))
            << app.standardError();
        EXPECT_EQ(field(app.widget("browser/preview"), "visible"), Value(false));
        Foundation::Data const png = app.grab("browser/previewBox");
        QImage const image = QImage::fromData(png.data(), static_cast<int>(png.size()));
        ASSERT_FALSE(image.isNull());
        // (Light text on the box's black.)
        int top = image.height(), bottom = -1;
        for (int y = 2; y < image.height() - 2; ++y)
            for (int x = 2; x < image.width() - 2; ++x)
                if (qGray(image.pixel(x, y)) > 128) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        EXPECT_GE(bottom, top) << "no text drawn in " << image.width() << "x" << image.height();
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
    EXPECT_EQ(boxText(app), Value("No Preview Available"));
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
    std::string const& home = programHome.folder;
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
    auto const waitFor = [](std::function<bool()> const& done) { return TestSupport::waitUntil(done, 400); };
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
    EXPECT_EQ(field(app.alert(), "message"), Value("Active Import Tasks"));
    app.answer("Cancel");
    EXPECT_EQ(app.waitForExit(std::chrono::milliseconds(100)), -1) << "Cancel keeps it running";
    // A terminating signal is the system's word: the imports are cancelled
    // without a question and the program ends within seconds.
    ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.waitForExit(std::chrono::seconds(20)), 0) << app.standardError();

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

// The preview in the program, as the Inspector drives it: the disc layout's
// first clip shows its cached proxy's first picture and start timecode;
// marks, frame steps and the shuttle act on it.
TEST(SkiffaProgram, ThePreviewShowsAClipsProxyAndItsControllerActsOnIt)
{
    TestSupport::TestBus bus;
    ProgramHome const programHome("skiffa-preview-home-");
    std::string const disc = programHome.folder + "/Disc";
    ASSERT_EQ(TestSupport::runProgram({SKIFFA_FIXTURES, "disc", disc}).status, 0);
    // The clips' work run once, as the browser runs it: their proxies go to the cache.
    TestSupport::ProgramResult const added =
        TestSupport::runProgram({SKIFFA_CORE, "--home", programHome.folder, "add", disc});
    ASSERT_EQ(added.status, 0) << added.errors;
    std::map<std::string, std::string> proxies;
    std::istringstream lines(added.output);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        for (std::size_t at = 0, tab = 0; tab != std::string::npos; at = tab + 1)
            fields.push_back(line.substr(at, (tab = line.find('\t', at)) == std::string::npos ? tab : tab - at));
        if (fields.size() == 11 && !fields[10].empty())
            proxies[fields[2]] = fields[10];
    }

    SkiffaProcess app(bus, programHome.options());
    auto const inspect = [&](char const* method, std::vector<std::string> const& arguments = {}) {
        return app.call(SkiffaBus::inspectorPath, SkiffaBus::inspectorInterface, method, arguments);
    };
    auto const state = [&] { return inspect("PreviewState"); };
    auto const waitFor = [](std::function<bool()> const& done) { return TestSupport::waitUntil(done, 200); };
    inspect("PreviewOpen", {"'" + disc + "'"});
    ASSERT_TRUE(waitFor([&] { return !field(state(), "md5").as<std::string>().empty(); }))
        << app.standardError() << " TC " << field(state(), "timecode").as<std::string>() << " ROWS "
        << field(app.widget("browser/clips"), "rows").as<Array>().size() << " BOX "
        << (field(app.widget("browser/previewBox"), "text").is<std::string>() ? field(app.widget("browser/previewBox"), "text").as<std::string>() : "-");
    Array const rows = field(app.widget("browser/clips"), "rows").as<Array>();
    ASSERT_FALSE(rows.empty());
    Value const firstRow = rows[0].is<Array>() ? rows[0].as<Array>().at(0) : rows[0];
    ASSERT_TRUE(firstRow.is<std::string>());
    std::string const shown = firstRow.as<std::string>();
    ASSERT_TRUE(proxies.count(shown)) << shown;
    std::string const proxy = proxies[shown];

    // The proxy's own first picture and timecode, as ffmpeg reads them.
    std::vector<std::string> digests;
    {
        TestSupport::ProgramResult const md5s =
            TestSupport::runProgram({"ffmpeg", "-v", "error", "-i", proxy, "-map", "0:v:0", "-f", "framemd5", "-"});
        std::istringstream in(md5s.output);
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line[0] != '#')
                digests.push_back(line.substr(line.rfind(',') + 1));
        for (std::string& digest : digests)
            digest.erase(0, digest.find_first_not_of(' '));
    }
    ASSERT_GT(digests.size(), 25u);
    // The timecode track's start (its stream's tag).
    std::string start = TestSupport::runProgram({"ffprobe", "-v", "error", "-show_entries", "stream_tags=timecode",
                                                 "-of", "default=nw=1:nk=1", proxy})
                            .output;
    start = start.substr(0, start.find('\n'));
    auto const plain = [](std::string text) {
        std::replace(text.begin(), text.end(), ';', ':');
        return text;
    };
    Value const first = state();
    EXPECT_EQ(plain(field(first, "timecode").as<std::string>()), plain(start));
    EXPECT_EQ(field(first, "md5"), Value(digests[0]));

    // Ten frame steps: frame 10's picture.
    for (int i = 0; i < 10; ++i)
        inspect("PreviewAction", {"'goToNextFrame'"});
    EXPECT_TRUE(waitFor([&] { return field(state(), "md5") == Value(digests[10]); })) << field(state(), "frame").integerValue();
    EXPECT_EQ(field(state(), "frame"), Value(std::int64_t{10}));

    // An in point at frame 25: its text is the start plus 25 frames, and the
    // selection runs to the last frame.
    inspect("PreviewSeek", {"25"});
    ASSERT_TRUE(waitFor([&] { return field(state(), "frame") == Value(std::int64_t{25}); }));
    inspect("PreviewAction", {"'setMarkInPoint'"});
    Value const marked = state();
    EXPECT_NE(field(marked, "in"), field(first, "in"));
    EXPECT_EQ(field(marked, "in"), field(marked, "timecode"));

    // The shuttle: L twice doubles the rate, K stops.
    inspect("PreviewAction", {"'jklDoL'"});
    inspect("PreviewAction", {"'jklDoL'"});
    EXPECT_EQ(field(state(), "rate"), Value(2.0));
    inspect("PreviewAction", {"'jklDoK'"});
    EXPECT_EQ(field(state(), "rate"), Value(0.0));
    quitThroughTheDesktop(app);
    EXPECT_EQ(app.waitForExit(std::chrono::seconds(20)), 0) << app.standardError();
}

TEST(SkiffaProgram, ThePreferencesWindowShowsTheCacheSetsItsLimitAndClearsIt)
{
    TestSupport::TestBus bus;
    ProgramHome const programHome("skiffa-preferences-home-");
    std::string const& home = programHome.folder;
    std::string const cache = home + "/cache";
    std::filesystem::create_directories(cache + "/Proxies");
    std::filesystem::create_directories(cache + "/Thumbnails");
    std::ofstream(cache + "/Proxies/0a1b.mov") << std::string(1000, 'p');
    std::ofstream(cache + "/Proxies/0c2d.mov") << std::string(2000, 'p');
    std::ofstream(cache + "/Thumbnails/0a1b.jpg") << std::string(100, 't');
    std::ofstream(cache + "/notes.txt") << "the user's own";
    std::filesystem::create_directories(home + "/.config");
    ASSERT_TRUE(Foundation::PropertyList::toFile(Value(Dictionary{{"PersistentRootDirectory", Value(cache)},
                                                                  {"PersistentSpaceLimitPercentage", Value(10.0)}}),
                                                 home + "/.config/com.vorn.quel.skiffa.plist",
                                                 Foundation::PropertyList::Format::XML));
    auto const waitFor = [](std::function<bool()> const& done) { return TestSupport::waitUntil(done, 1200); };
    auto const text = [](Value const& widget) {
        Value const shown = field(widget, "text");
        return shown.is<std::string>() ? shown.as<std::string>() : std::string();
    };

    SkiffaProcess app(bus, programHome.options());
    Array const file = app.menu("browser/File").as<Array>();
    auto const preferences = std::find_if(file.begin(), file.end(), [](Value const& item) {
        return field(item, "title") == Value("Preferences\u2026");
    });
    ASSERT_NE(preferences, file.end()) << app.standardError();
    EXPECT_TRUE(app.trigger(field(*preferences, "tag").integerValue()));
    ASSERT_TRUE(waitFor([&] {
        Value const windows = app.windows();
        for (Value const& window : windows.as<Array>())
            if (field(window, "name") == Value("preferences") && field(window, "visible") == Value(true))
                return true;
        return false;
    })) << app.standardError();
    EXPECT_EQ(text(app.widget("preferences/cacheFolder")), cache);
    EXPECT_EQ(text(app.widget("preferences/cacheLimitDisplay")), "10%");
    EXPECT_TRUE(waitFor([&] {
        return text(app.widget("preferences/cacheInfo")) == "Cache currently occupies 2.93 KB.";
    })) << text(app.widget("preferences/cacheInfo"));

    // A new limit typed into its field is stored and explained.
    app.key("preferences/cacheLimit", "Ctrl+A");
    app.key("preferences/cacheLimit", "5");
    app.key("preferences/cacheLimit", "Return");
    TestSupport::ProgramResult const stored =
        TestSupport::runProgram({SKIFFA_CORE, "--home", home, "defaults", "PersistentSpaceLimitPercentage"});
    EXPECT_EQ(stored.output.substr(0, stored.output.find('\n')), "PersistentSpaceLimitPercentage\t5") << stored.errors;
    EXPECT_TRUE(text(app.widget("preferences/cacheExplanation")).starts_with("Use up to 5% ("))
        << text(app.widget("preferences/cacheExplanation"));

    // Clear Cache asks, then the cache's entries go and the user's file stays.
    std::future<void> clicked = std::async(std::launch::async, [&] { app.click("preferences/clearCache", 10, 10); });
    Value const alerted = app.waitForAlert();
    ASSERT_FALSE(alerted.isNull()) << app.standardError();
    EXPECT_EQ(field(alerted, "message"), Value("Clear Cache"));
    app.answer("OK");
    clicked.get();
    EXPECT_TRUE(waitFor([&] { return !std::filesystem::exists(cache + "/Proxies/0a1b.mov"); }));
    EXPECT_FALSE(std::filesystem::exists(cache + "/Proxies/0c2d.mov"));
    EXPECT_FALSE(std::filesystem::exists(cache + "/Thumbnails/0a1b.jpg"));
    EXPECT_TRUE(std::filesystem::exists(cache + "/notes.txt"));
    EXPECT_TRUE(waitFor([&] {
        return text(app.widget("preferences/cacheInfo")) == "The cache is empty.";
    }))
        << text(app.widget("preferences/cacheInfo"));
    quitThroughTheDesktop(app);
    EXPECT_EQ(app.waitForExit(std::chrono::seconds(20)), 0) << app.standardError();
}

TEST(SkiffaProgram, TheClipsTableKeepsItsColumnsAndSortAcrossALaunch)
{
    TestSupport::TestBus bus;
    ProgramHome const programHome("skiffa-clips-table-home-");
    std::string const& home = programHome.folder;
    std::string const folder = home + "/Harbour";
    ASSERT_EQ(TestSupport::runProgram({SKIFFA_FIXTURES, "plain", folder}).status, 0);
    TestSupport::ProgramResult const list =
        TestSupport::runProgram({SKIFFA_CORE, "--home", home, "defaults", "FileDisplayMode", "List"});
    ASSERT_EQ(list.status, 0) << list.errors;
    SkiffaProcess::Options const options = programHome.options();
    auto const waitFor = [](std::function<bool()> const& done) { return TestSupport::waitUntil(done, 400); };
    std::string const table = "browser/clips/table";
    std::string const header = table + "/header";
    auto const tableRows = [&table](SkiffaProcess& app) {
        Value const rows = field(app.widget(table), "rows");
        return rows.is<Array>() ? rows.as<Array>().size() : std::size_t{0};
    };
    // The table's own account of its header: "id:width ... | hidden ... | key+".
    struct Shown {
        std::vector<std::pair<std::string, int>> columns;
        std::string rest;
    };
    auto const shown = [&table](SkiffaProcess& app) {
        std::string const text = field(app.widget(table), "text").as<std::string>();
        Shown out;
        std::istringstream words(text.substr(0, text.find('|')));
        for (std::string word; words >> word;)
            out.columns.emplace_back(word.substr(0, word.find(':')), std::stoi(word.substr(word.find(':') + 1)));
        out.rest = text.substr(std::min(text.size(), text.find('|')));
        return out;
    };
    // A column's left edge and width in the header.
    auto const place = [](Shown const& now, std::string const& identifier) {
        int x = 0;
        for (auto const& [column, width] : now.columns) {
            if (column == identifier)
                return std::pair<int, int>(x, width);
            x += width;
        }
        return std::pair<int, int>(-1, 0);
    };
    auto const inspect = [](SkiffaProcess& app, char const* method, std::vector<std::string> arguments) {
        app.call(SkiffaBus::inspectorPath, SkiffaBus::inspectorInterface, method, std::move(arguments));
    };
    auto const at = [](int value) { return "int64 " + std::to_string(value); };
    std::string kept;
    {
        SkiffaProcess app(bus, options);
        app.call(SkiffaBus::applicationPath, "com.vorn.quel.skiffa.Application", "AddSource",
                 {"'file://" + folder + "'"});
        ASSERT_TRUE(waitFor([&] { return tableRows(app) == 3; })) << app.standardError();
        ASSERT_TRUE(waitFor([&] { return field(app.widget(header), "visible") == Value(true); }));
        int const middle = static_cast<int>(field(app.widget(header), "geometry").as<Array>().at(3).integerValue()) / 2;
        Shown const first = shown(app);
        ASSERT_GE(first.columns.size(), 2u) << "the default layout";
        EXPECT_NE(place(first, "bitrate").first, -1);

        // Hidden through the header's Columns menu.
        inspect(app, "ContextMenu", {TestSupport::gvariantString(header), at(4), at(middle)});
        EXPECT_TRUE(app.trigger(1002 + 13)) << "the bit rate's item";
        ASSERT_TRUE(waitFor([&] { return place(shown(app), "bitrate").first == -1; })) << app.standardError();
        // "duration" dragged to the front, "title" widened by its edge.
        std::pair<int, int> const duration = place(shown(app), "duration");
        int const durationX = duration.first, durationWidth = duration.second;
        ASSERT_GT(durationX, 0);
        inspect(app, "Drag",
                {TestSupport::gvariantString(header), at(durationX + durationWidth / 2), at(middle), at(2), at(middle)});
        ASSERT_TRUE(waitFor([&] { return shown(app).columns.front().first == "duration"; })) << app.standardError();
        std::pair<int, int> const title = place(shown(app), "title");
        int const titleX = title.first, titleWidth = title.second;
        inspect(app, "Drag",
                {TestSupport::gvariantString(header), at(titleX + titleWidth - 1), at(middle),
                 at(titleX + titleWidth + 39), at(middle)});
        ASSERT_TRUE(waitFor([&] { return place(shown(app), "title").second >= titleWidth + 30; }))
            << app.standardError();
        // Sorted by size with a click on its header.
        std::pair<int, int> const size = place(shown(app), "filesize");
        int const sizeX = size.first, sizeWidth = size.second;
        app.click(header, sizeX + sizeWidth / 2, middle);
        ASSERT_TRUE(waitFor([&] { return shown(app).rest.ends_with("displayMetadata.clipSize+"); }))
            << shown(app).rest;
        Shown const edited = shown(app);
        kept = field(app.widget(table), "text").as<std::string>();
        EXPECT_NE(edited.rest.find(" bitrate"), std::string::npos) << edited.rest;
        quitThroughTheDesktop(app);
        EXPECT_EQ(app.waitForExit(std::chrono::seconds(20)), 0) << app.standardError();
    }
    SkiffaProcess app(bus, options);
    ASSERT_TRUE(waitFor([&] { return tableRows(app) == 3; })) << app.standardError();
    Shown const again = shown(app);
    Shown before;
    {
        std::istringstream words(kept.substr(0, kept.find('|')));
        for (std::string word; words >> word;)
            before.columns.emplace_back(word.substr(0, word.find(':')), std::stoi(word.substr(word.find(':') + 1)));
        before.rest = kept.substr(kept.find('|'));
    }
    ASSERT_EQ(again.columns.size(), before.columns.size()) << field(app.widget(table), "text").as<std::string>();
    for (std::size_t i = 0; i < again.columns.size(); ++i) {
        EXPECT_EQ(again.columns[i].first, before.columns[i].first) << i;
        EXPECT_NEAR(again.columns[i].second, before.columns[i].second, 1) << again.columns[i].first;
    }
    EXPECT_EQ(again.rest, before.rest);
    quitThroughTheDesktop(app);
    EXPECT_EQ(app.waitForExit(std::chrono::seconds(20)), 0) << app.standardError();
}

// The browser window's keys in the program: the transport keys on the clips
// reach the preview's controller (I and O; J with Shift goes on to the view),
// typing in the sources list selects by name, and the toolbar shows its
// default items.
TEST(SkiffaProgram, TheBrowsersKeysDriveThePreviewAndSelectSourcesByTyping)
{
    TestSupport::TestBus bus;
    ProgramHome const programHome("skiffa-keys-home-");
    std::string const& home = programHome.folder;
    // Typed with a pause between them, "s" and then "e" would still end on
    // "Sea" here ("Sand" first, then the first holding an "e").
    for (char const* name : {"Sea", "Sand", "Harbour"})
        ASSERT_EQ(TestSupport::runProgram({SKIFFA_FIXTURES, "plain", home + "/" + name}).status, 0) << name;
    SkiffaProcess app(bus, programHome.options());
    for (char const* name : {"Sea", "Sand", "Harbour"}) {
        Value const added = app.call(SkiffaBus::applicationPath, "com.vorn.quel.skiffa.Application", "AddSource",
                                     {"'file://" + home + "/" + name + "'"});
        ASSERT_TRUE(added.is<Array>() && added.as<Array>().size() == 1) << name << app.standardError();
    }
    auto const waitFor = [](std::function<bool()> const& done) { return TestSupport::waitUntil(done, 400); };
    auto const previewText = [&] { return field(app.widget("browser/preview"), "text"); };
    app.key("browser/clips", "I");
    EXPECT_EQ(previewText(), Value("setMarkInPoint"));
    app.key("browser/clips", "O");
    EXPECT_EQ(previewText(), Value("setMarkOutPoint"));
    app.key("browser/clips", "Shift+J");
    EXPECT_EQ(previewText(), Value("setMarkOutPoint"));

    // "se" picks the source beginning with it, not the first with "s"; then
    // "h" Harbour. Harbour, added last, is the selection the list shows
    // first: typed first, its wait would hold before the key took effect,
    // and "se" would join "h" typed a moment before.
    Array const rows = field(app.widget("browser/sources"), "rows").as<Array>();
    auto const rowOf = [&rows](char const* name) {
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].as<Array>().at(0) == Value(name))
                return Value(Array{static_cast<std::int64_t>(i)});
        return Value();
    };
    ASSERT_FALSE(rowOf("Harbour").isNull()) << app.standardError();
    ASSERT_FALSE(rowOf("Sea").isNull()) << app.standardError();
    auto const selected = [&] { return field(app.widget("browser/sources"), "selectedRows"); };
    app.key("browser/sources", "s");
    app.key("browser/sources", "e");
    EXPECT_TRUE(waitFor([&] { return selected() == rowOf("Sea"); })) << selected().as<Array>().size();
    app.key("browser/sources", "h");
    EXPECT_TRUE(waitFor([&] { return selected() == rowOf("Harbour"); })) << selected().as<Array>().size();

    Value const toolbar = app.widget("browser/toolbar");
    EXPECT_EQ(field(toolbar, "rows"),
              Value(Array{"LumoToolbarViewModeItemIdentifier", "LumoToolbarStatusFilterItemIdentifier",
                          "AppKitToolbarFlexibleSpaceItem", "LumoToolbarSearchItemIdentifier",
                          "LumoToolbarActivityWindowItemIdentifier"}));
    quitThroughTheDesktop(app);
    EXPECT_EQ(app.waitForExit(std::chrono::seconds(20)), 0) << app.standardError();
}

TEST(SkiffaProgram, TheMenusFollowTheFocusAndSetTheStatusOfTheSelectedClips)
{
    TestSupport::TestBus bus;
    ProgramHome const programHome("skiffa-menus-home-");
    std::string const folder = programHome.folder + "/Harbour";
    ASSERT_EQ(TestSupport::runProgram({SKIFFA_FIXTURES, "plain", folder}).status, 0);
    std::string const application = "com.vorn.quel.skiffa.Application";
    auto const waitFor = [](std::function<bool()> const& done) { return TestSupport::waitUntil(done, 400); };
    auto const clipsOf = [&](SkiffaProcess& app, std::string const& source) {
        std::vector<std::string> clips;
        Value const listed = app.call(source, "org.freedesktop.DBus.Properties", "Get",
                                      {"'com.vorn.quel.skiffa.Source'", "'orderedClips'"});
        if (listed.is<Array>())
            for (Value const& clip : listed.as<Array>())
                clips.push_back(clip.as<std::string>());
        return clips;
    };
    auto const statusOf = [](SkiffaProcess& app, std::string const& clip) {
        return app.call(clip, "org.freedesktop.DBus.Properties", "Get",
                        {"'com.vorn.quel.skiffa.Clip'", "'displayStatus'"});
    };
    // The item of the tag in the menu at the path, as the menu shows it once validated.
    auto const itemOf = [](SkiffaProcess& app, std::string const& path, std::int64_t tag) {
        Value const items = app.menu(path);
        for (Value const& item : items.as<Array>())
            if (field(item, "tag") == Value(tag))
                return item;
        return Value();
    };
    {
        SkiffaProcess app(bus, programHome.options());
        Value const added =
            app.call(SkiffaBus::applicationPath, application, "AddSource", {"'file://" + folder + "'"});
        ASSERT_TRUE(added.is<Array>() && added.as<Array>().size() == 1u) << app.standardError();
        std::string const source = added.as<Array>()[0].as<std::string>();
        std::vector<std::string> clips;
        ASSERT_TRUE(waitFor([&] { return (clips = clipsOf(app, source)).size() == 3; })) << app.standardError();
        std::uint32_t const statuses[] = {LumoScripting::StatusOK, LumoScripting::StatusNotGood,
                                          LumoScripting::StatusNotGood};
        for (std::size_t i = 0; i < 3; ++i)
            app.call(clips[i], "org.freedesktop.DBus.Properties", "Set",
                     {"'com.vorn.quel.skiffa.Clip'", "'displayStatus'", "<uint32 " + std::to_string(statuses[i]) + ">"});

        // The sources list focused: the File menu speaks of the one source.
        app.click("browser/sources", 30, 8);
        ASSERT_TRUE(waitFor([&] {
            return field(itemOf(app, "browser/File", 5000), "title") == Value("Fetch Proxies For Source");
        })) << app.standardError();
        EXPECT_EQ(field(itemOf(app, "browser/File", 13000), "enabled"), Value(true)) << "one available source";
        EXPECT_EQ(field(itemOf(app, "browser/File", 6003), "enabled"), Value(false)) << "no clip view focused";

        // Every clip selected in the grid: OK and NG are mixed, KEEP is off.
        ASSERT_TRUE(waitFor([&] { return field(app.widget("browser/clips/grid"), "visible") == Value(true); }));
        // A click gives the grid the focus, which a key alone does not.
        app.click("browser/clips/grid", 90, 90);
        app.key("browser/clips/grid", "Ctrl+A");
        ASSERT_TRUE(waitFor([&] {
            Value const selected = app.call(SkiffaBus::applicationPath, "org.freedesktop.DBus.Properties", "Get",
                                            {"'" + application + "'", "'clipSelection'"});
            return selected.is<Array>() && selected.as<Array>().size() == 3u;
        })) << app.standardError();
        EXPECT_EQ(field(itemOf(app, "browser/File", 5000), "title"), Value("Fetch Proxies For Clips"));
        EXPECT_EQ(field(itemOf(app, "browser/Clip/Status", 15001), "state"), Value(std::int64_t{-1}));
        EXPECT_EQ(field(itemOf(app, "browser/Clip/Status", 15004), "state"), Value(std::int64_t{-1}));
        EXPECT_EQ(field(itemOf(app, "browser/Clip/Status", 15002), "state"), Value(std::int64_t{0}));
        // The clips can be imported: the File menu imports them as the Import
        // button does, the selection or every listed clip; none has subclips.
        EXPECT_TRUE(waitFor([&] { return field(itemOf(app, "browser/File", 7000), "enabled") == Value(true); }))
            << app.standardError();
        EXPECT_EQ(field(itemOf(app, "browser/File", 7001), "enabled"), Value(true));
        EXPECT_EQ(field(itemOf(app, "browser/File", 7002), "enabled"), Value(false));

        // KEEP chosen: every selected clip has it.
        EXPECT_TRUE(app.trigger(15002)) << app.standardError();
        for (std::string const& clip : clips)
            EXPECT_EQ(statusOf(app, clip), Value(std::int64_t{LumoScripting::StatusGood})) << clip;
        EXPECT_EQ(field(itemOf(app, "browser/Clip/Status", 15002), "state"), Value(std::int64_t{1}));
        quitThroughTheDesktop(app);
        EXPECT_EQ(app.waitForExit(std::chrono::seconds(20)), 0) << app.standardError();
    }

    // Another run of the program reads the statuses back from the catalogue.
    SkiffaProcess app(bus, programHome.options());
    Value sources;
    ASSERT_TRUE(waitFor([&] {
        sources = app.call(SkiffaBus::applicationPath, "org.freedesktop.DBus.Properties", "Get",
                           {"'" + application + "'", "'orderedSources'"});
        return sources.is<Array>() && sources.as<Array>().size() == 1u;
    })) << app.standardError();
    std::vector<std::string> clips;
    ASSERT_TRUE(waitFor([&] { return (clips = clipsOf(app, sources.as<Array>()[0].as<std::string>())).size() == 3; }))
        << app.standardError();
    for (std::string const& clip : clips)
        EXPECT_EQ(statusOf(app, clip), Value(std::int64_t{LumoScripting::StatusGood})) << clip;
    quitThroughTheDesktop(app);
    EXPECT_EQ(app.waitForExit(std::chrono::seconds(20)), 0) << app.standardError();
}

TEST(SkiffaProgram, TheBrowsersPanesComeBackAsLeftAndThePlaceholderSaysWhyNoClipsShow)
{
    TestSupport::TestBus bus;
    ProgramHome const programHome("skiffa-split-layout-home-");
    std::string const& home = programHome.folder;
    std::string const folder = home + "/Harbour";
    ASSERT_EQ(TestSupport::runProgram({SKIFFA_FIXTURES, "plain", folder}).status, 0);
    for (char const* key : {"FilterStatusShowAllClips", "FilterStatusNoneShots"}) {
        TestSupport::ProgramResult const set =
            TestSupport::runProgram({SKIFFA_CORE, "--home", home, "defaults", key, "NO"});
        ASSERT_EQ(set.status, 0) << set.errors;
    }
    std::string const application = "com.vorn.quel.skiffa.Application";
    std::string const settings = home + "/.config/com.vorn.quel.skiffa.plist";
    auto const waitFor = [](std::function<bool()> const& done) { return TestSupport::waitUntil(done, 400); };
    auto const extent = [](SkiffaProcess& app, char const* path, std::size_t index) {
        Value const geometry = field(app.widget(path), "geometry");
        return geometry.is<Array>() && geometry.as<Array>().size() == 4 ? geometry.as<Array>()[index].integerValue()
                                                                         : std::int64_t{-1};
    };
    auto const stored = [&](char const* name) {
        std::optional<Value> const all = Foundation::PropertyList::fromFile(settings);
        if (!all || !all->is<Dictionary>())
            return Value();
        return Foundation::valueForKey(all->as<Dictionary>(), std::string("LumoSplitViewLayout") + name);
    };
    {
        SkiffaProcess app(bus, programHome.options());
        app.call(SkiffaBus::applicationPath, application, "AddSource", {"'file://" + folder + "'"});
        // The status filter hides every clip: the placeholder says so and
        // offers the button, whose click brings the clips back.
        ASSERT_TRUE(waitFor([&] {
            return field(app.widget("browser/clips/placeholder/text"), "text") ==
                   Value("No clips match status filter");
        })) << app.standardError();
        ASSERT_TRUE(waitFor([&] { return field(app.widget("browser/clips/showClips"), "visible") == Value(true); }));
        app.click("browser/clips/showClips", 5, 5);
        ASSERT_TRUE(waitFor([&] {
            Value const rows = field(app.widget("browser/clips"), "rows");
            return rows.is<Array>() && rows.as<Array>().size() == 3u;
        })) << app.standardError();
        EXPECT_TRUE(waitFor([&] { return field(app.widget("browser/clips/placeholder"), "visible") == Value(false); }));
        quitThroughTheDesktop(app);
        EXPECT_EQ(app.waitForExit(std::chrono::seconds(20)), 0) << app.standardError();
    }
    // The layouts the program kept; then the sources pane 250 points wide
    // and the preview pane closed, as a user would leave them.
    Value const sources = stored("SourcesSplitView");
    ASSERT_TRUE(sources.is<Array>() && sources.as<Array>().size() == 2u) << settings;
    ASSERT_TRUE(stored("PreviewSplitView").is<Array>());
    std::optional<Value> settingsValue = Foundation::PropertyList::fromFile(settings);
    ASSERT_TRUE(settingsValue && settingsValue->is<Dictionary>());
    Dictionary values = settingsValue->as<Dictionary>();
    values["LumoSplitViewLayoutSourcesSplitView"] =
        Array{Dictionary{{"frame", "{{0, 0}, {250, 500}}"}, {"collapsed", false}}, "{{251, 0}, {773, 500}}"};
    values["LumoSplitViewLayoutPreviewSplitView"] =
        Array{Dictionary{{"frame", "{{0, 0}, {773, 500}}"}, {"collapsed", false}},
              Dictionary{{"frame", "{{0, 501}, {773, 0}}"}, {"collapsed", true}}};
    ASSERT_TRUE(Foundation::PropertyList::toFile(values, settings, Foundation::PropertyList::Format::XML));
    {
        SkiffaProcess app(bus, programHome.options());
        ASSERT_TRUE(waitFor([&] { return field(app.widget("browser"), "visible") == Value(true); }));
        EXPECT_TRUE(waitFor([&] { return std::abs(extent(app, "browser/split/sourcesPane", 2) - 250) <= 1; }))
            << extent(app, "browser/split/sourcesPane", 2);
        EXPECT_TRUE(waitFor([&] { return extent(app, "browser/previewBox", 3) == 0; }))
            << extent(app, "browser/previewBox", 3);
        quitThroughTheDesktop(app);
        EXPECT_EQ(app.waitForExit(std::chrono::seconds(20)), 0) << app.standardError();
    }
    Value const preview = stored("PreviewSplitView");
    ASSERT_TRUE(preview.is<Array>() && preview.as<Array>().size() == 2u);
    EXPECT_EQ(field(preview.as<Array>()[1], "collapsed"), Value(true));
    Value const left = stored("SourcesSplitView");
    ASSERT_TRUE(left.is<Array>() && !left.as<Array>().empty());
    Value const frame = field(left.as<Array>()[0], "frame");
    ASSERT_TRUE(frame.is<std::string>());
    EXPECT_EQ(frame.as<std::string>().rfind("{{0, 0}, {250, ", 0), 0u) << frame.as<std::string>();
}

// The sources list, the status filter and the clips in the program: both
// folders listed with their descriptions, a work badge on a source's row
// while its imports are queued (in the model the Inspector reads and in the
// drawn row), and the filter's NG segment clicked under show-all keeping the
// other three statuses in the defaults file while the grid drops the NG clip.
TEST(SkiffaProgram, TheSourcesListShowsBadgesAndTheStatusFilterHidesNotGoodClips)
{
    TestSupport::TestBus bus;
    ProgramHome const programHome("skiffa-sources-list-home-");
    std::string const& home = programHome.folder;
    std::string const harbour = home + "/Harbour", quay = home + "/Quay";
    for (std::string const& folder : {harbour, quay})
        ASSERT_EQ(TestSupport::runProgram({SKIFFA_FIXTURES, "plain", folder}).status, 0);
    std::filesystem::create_directories(home + "/Videos/Vorn Skiffa");
    SkiffaProcess app(bus, programHome.options());
    std::string const application = "com.vorn.quel.skiffa.Application";
    auto const waitFor = [](std::function<bool()> const& done) { return TestSupport::waitUntil(done, 400); };
    auto const property = [&](std::string const& path, char const* interface, char const* name) {
        return app.call(path, "org.freedesktop.DBus.Properties", "Get",
                        {std::string("'") + interface + "'", std::string("'") + name + "'"});
    };
    auto const clipsOf = [&](std::string const& source) {
        std::vector<std::string> clips;
        Value const listed = property(source, "com.vorn.quel.skiffa.Source", "orderedClips");
        if (listed.is<Array>())
            for (Value const& clip : listed.as<Array>())
                clips.push_back(clip.as<std::string>());
        return clips;
    };
    std::map<std::string, std::string> sourceOf;
    for (std::string const& folder : {harbour, quay}) {
        Value const added =
            app.call(SkiffaBus::applicationPath, application, "AddSource", {"'file://" + folder + "'"});
        ASSERT_TRUE(added.is<Array>() && added.as<Array>().size() == 1u) << app.standardError();
        sourceOf[folder] = added.as<Array>()[0].as<std::string>();
        ASSERT_TRUE(waitFor([&] { return clipsOf(sourceOf[folder]).size() == 3u; })) << app.standardError();
    }
    auto const rows = [&app] { return field(app.widget("browser/sources"), "rows").as<Array>(); };
    ASSERT_TRUE(waitFor([&] { return rows().size() == 2u; })) << app.standardError();
    std::map<std::string, std::size_t> rowOf;
    for (std::size_t i = 0; i < 2; ++i) {
        Array const row = rows()[i].as<Array>();
        ASSERT_EQ(row.size(), 3u);
        rowOf[row[0].as<std::string>()] = i;
        EXPECT_FALSE(row[1].as<std::string>().empty()) << "a description under " << row[0].as<std::string>();
    }
    ASSERT_EQ(rowOf.size(), 2u);
    ASSERT_TRUE(rowOf.contains("Harbour") && rowOf.contains("Quay"));

    // Harbour's clips imported many times over, so that its work stays
    // queued while its row is looked at.
    std::string const busy = harbour, busyName = "Harbour";
    std::string many;
    for (int round = 0; round < 20; ++round)
        for (std::string const& clip : clipsOf(sourceOf[busy]))
            many += (many.empty() ? "objectpath '" : ", '") + clip + "'";
    Value const imported =
        app.call(SkiffaBus::applicationPath, application, "Import", {"[" + many + "]", "@a{sv} {}"});
    ASSERT_TRUE(imported.is<Array>() && imported.as<Array>().size() == 60u) << app.standardError();
    auto const badgeOfBusy = [&] { return rows()[rowOf[busyName]].as<Array>()[2].as<std::string>(); };
    std::string badge;
    ASSERT_TRUE(waitFor([&] { return !(badge = badgeOfBusy()).empty(); })) << app.standardError();
    EXPECT_GT(std::stoi(badge), 0) << badge;
    // The rows as drawn while the badge is still due (asked again after the
    // grab: the count only falls, so it was there while the rows were
    // grabbed): lines whose right end differs from the middle of the row,
    // the badge's fill on a plain row or its white stroke and count on a
    // highlighted one.
    Value const selection = property(SkiffaBus::applicationPath, application.c_str(), "sourceSelection");
    ASSERT_TRUE(selection.is<Array>() && selection.as<Array>().size() == 1u) << app.standardError();
    std::string const selected = selection.as<Array>()[0].as<std::string>();
    QImage image;
    for (int attempt = 0; attempt < 20 && image.isNull(); ++attempt) {
        Foundation::Data const png = app.grab("browser/sources");
        if (!badgeOfBusy().empty())
            image = QImage::fromData(png.data(), static_cast<int>(png.size()));
    }
    if (!image.isNull()) {
        auto const anyIn = [&](int y, int from, int to, bool white) {
            for (int x = std::max(0, from); x < std::min(image.width(), to); ++x) {
                QColor const pixel = image.pixelColor(x, y);
                int const spread = std::max({pixel.red(), pixel.green(), pixel.blue()}) -
                                   std::min({pixel.red(), pixel.green(), pixel.blue()});
                if (white ? std::min({pixel.red(), pixel.green(), pixel.blue()}) > 235 : spread > 60)
                    return true;
            }
            return false;
        };
        int badgeLines = 0;
        int const right = image.width() - 24, middle = image.width() / 2 - 30;
        for (int y = 0; y < image.height(); ++y) {
            bool const plainRowBadge = anyIn(y, right, image.width(), false) && !anyIn(y, middle, middle + 30, false);
            bool const highlightedRowBadge = anyIn(y, middle, middle + 30, false) &&
                                             !anyIn(y, middle, middle + 30, true) &&
                                             anyIn(y, right, image.width() - 4, true);
            badgeLines += plainRowBadge || highlightedRowBadge;
        }
        EXPECT_GE(badgeLines, 8) << "no badge drawn";
    }

    // One clip of the selected source is NG; NG is clicked off under
    // show-all, and the clip leaves the grid.
    std::vector<std::string> const shown = clipsOf(selected);
    ASSERT_EQ(shown.size(), 3u);
    app.call(shown[1], "org.freedesktop.DBus.Properties", "Set",
             {"'com.vorn.quel.skiffa.Clip'", "'displayStatus'",
              "<uint32 " + std::to_string(LumoScripting::StatusNotGood) + ">"});
    auto const gridRows = [&app] {
        Value const grid = field(app.widget("browser/clips/grid"), "rows");
        return grid.is<Array>() ? grid.as<Array>().size() : std::size_t{0};
    };
    ASSERT_TRUE(waitFor([&] { return gridRows() == 3u; })) << app.standardError();
    EXPECT_EQ(field(app.widget("browser/statusFilter/segment3"), "checked"), Value(true));
    app.click("browser/statusFilter/segment3", 8, 8);
    EXPECT_TRUE(waitFor([&] { return gridRows() == 2u; })) << app.standardError();
    EXPECT_EQ(field(app.widget("browser/statusFilter/segment3"), "checked"), Value(false));
    EXPECT_EQ(field(app.widget("browser/statusFilter/segment0"), "checked"), Value(true));
    std::optional<Value> const written = Foundation::PropertyList::fromFile(home + "/.config/com.vorn.quel.skiffa.plist");
    ASSERT_TRUE(written && written->is<Dictionary>());
    Dictionary const& defaults = written->as<Dictionary>();
    EXPECT_EQ(Foundation::valueForKey(defaults, "FilterStatusShowAllClips"), Value(false));
    EXPECT_EQ(Foundation::valueForKey(defaults, "FilterStatusNotGoodShots"), Value(false));
    for (char const* key : {"FilterStatusGoodShots", "FilterStatusKeepShots", "FilterStatusNoneShots"})
        EXPECT_EQ(Foundation::valueForKey(defaults, key), Value(true)) << key;

    // The imports still queued are given up at quit.
    quitThroughTheDesktop(app);
    int exited = -1;
    waitFor([&] {
        exited = app.waitForExit(std::chrono::milliseconds(1));
        return exited != -1 || app.alert().is<Dictionary>();
    });
    if (exited == -1) {
        app.answer("Quit");
        exited = app.waitForExit(std::chrono::seconds(60));
    }
    EXPECT_EQ(exited, 0) << app.standardError();
    // The selected source was kept at quit, with the clips selected then.
    std::optional<Value> const kept = Foundation::PropertyList::fromFile(home + "/.config/com.vorn.quel.skiffa.plist");
    ASSERT_TRUE(kept && kept->is<Dictionary>());
    Value const saved = Foundation::valueForKey(kept->as<Dictionary>(), "SelectedSources");
    ASSERT_TRUE(saved.is<Array>() && saved.as<Array>().size() == 1u);
    Value const& entry = saved.as<Array>()[0];
    ASSERT_TRUE(entry.is<Dictionary>());
    EXPECT_GT(Foundation::valueForKey(entry.as<Dictionary>(), "DiscID").integerValue(), 0);
    EXPECT_TRUE(Foundation::valueForKey(entry.as<Dictionary>(), "FileIDs").is<Array>());
}

// The metadata panes beside the preview in the program: a card's take lists
// its three parts under the whole clip, "Subclips" leaves only the parts
// checked, a title pasted with a tab is kept without it, and the video pane
// collapsed by its title bar comes back collapsed in the next run.
TEST(SkiffaProgram, TheMetadataPanesListTheSubclipsKeepCleanTitlesAndCollapsedPanes)
{
    TestSupport::TestBus bus;
    ProgramHome const programHome("skiffa-metadata-panes-home-");
    std::string const& home = programHome.folder;
    std::string const cards = home + "/Cards";
    ASSERT_EQ(TestSupport::runProgram({SKIFFA_FIXTURES, "card", cards}).status, 0);
    TestSupport::ProgramResult const added = TestSupport::runProgram({SKIFFA_CORE, "--home", home, "add", cards + "/A"});
    ASSERT_EQ(added.status, 0) << added.errors;
    auto const waitFor = [](std::function<bool()> const& done) { return TestSupport::waitUntil(done, 400); };
    auto const geometry = [](SkiffaProcess& app, std::string const& path) {
        Value const frame = field(app.widget(path), "geometry");
        std::vector<std::int64_t> numbers;
        if (frame.is<Array>())
            for (Value const& number : frame.as<Array>())
                numbers.push_back(number.integerValue());
        numbers.resize(4, -1);
        return numbers;
    };
    auto const text = [](Value const& cell) { return cell.is<std::string>() ? cell.as<std::string>() : std::string(); };
    // The clip of that name (its title once it has one) selected by a click
    // on its grid cell (180-point cells, as many columns as fit), then its
    // file's name in the information pane.
    auto const select = [&](SkiffaProcess& app, std::string const& name, std::string const& file) {
        std::size_t index = 0;
        EXPECT_TRUE(waitFor([&] {
            Value const rows = field(app.widget("browser/clips/grid"), "rows");
            if (!rows.is<Array>())
                return false;
            // A row is the cell's name, then its badges.
            for (index = 0; index < rows.as<Array>().size(); ++index)
                if (std::string const row = text(rows.as<Array>()[index]); row.substr(0, row.find('\t')) == name)
                    return field(app.widget("browser/clips/grid"), "visible") == Value(true);
            return false;
        })) << name << " among " << [&] {
            std::string listed;
            Value const rows = field(app.widget("browser/clips/grid"), "rows");
            for (Value const& row : rows.is<Array>() ? rows.as<Array>() : Array())
                listed += text(row) + " ";
            return listed;
        }() << app.standardError();
        int const columns = std::max(1, static_cast<int>(geometry(app, "browser/clips/grid")[2] / 180));
        int const cell = static_cast<int>(index);
        app.click("browser/clips/grid", (cell % columns) * 180 + 90, (cell / columns) * 180 + 90);
        return waitFor([&] { return text(field(app.widget("browser/metadata/clipFilename"), "text")) == file; });
    };
    std::string const videoPane = "browser/metadata/LumoVideoMetadataContent";
    std::string const videoSummary = "browser/metadata/LumoVideoMetadataSummary";
    auto const shows = [](SkiffaProcess& app, std::string const& path) {
        return field(app.widget(path), "visible") == Value(true);
    };
    auto const inspect = [](SkiffaProcess& app, char const* method, std::vector<std::string> const& arguments) {
        return app.call(SkiffaBus::inspectorPath, SkiffaBus::inspectorInterface, method, arguments);
    };
    auto const cells = [&](SkiffaProcess& app, std::size_t column) {
        std::vector<std::string> shown;
        Value const rows = field(app.widget("browser/metadata/subclips/table"), "rows");
        if (rows.is<Array>())
            for (Value const& row : rows.as<Array>())
                shown.push_back(row.is<Array>() && row.as<Array>().size() > column ? text(row.as<Array>()[column]) : "");
        return shown;
    };
    {
        SkiffaProcess app(bus, programHome.options());
        ASSERT_TRUE(waitFor([&] { return field(app.widget("browser"), "visible") == Value(true); }));
        // The information panes (the first mode) show the clip selected.
        ASSERT_TRUE(select(app, "A0002.MP4", "A0002.MP4")) << app.standardError();
        EXPECT_EQ(field(app.widget("browser/metadataBox"), "visible"), Value(true));
        EXPECT_GT(geometry(app, "browser/previewBox")[2], 0);

        // The video pane closed by a click in its title bar, just above its
        // content: its summary line shows in place of the content.
        ASSERT_TRUE(shows(app, videoPane));
        EXPECT_FALSE(shows(app, videoSummary));
        std::vector<std::int64_t> const video = geometry(app, videoPane);
        app.click("browser/metadata/column", static_cast<int>(video[0] + 40), static_cast<int>(video[1] - 10));
        EXPECT_TRUE(waitFor([&] { return shows(app, videoSummary) && !shows(app, videoPane); }));

        // The metadata mode: a title pasted with a tab in it is kept without.
        app.click("browser/metadata/header/segment1", 5, 5);
        ASSERT_TRUE(waitFor([&] { return field(app.widget("browser/metadata/clipTitle"), "visible") == Value(true); }));
        inspect(app, "Insert", {"'browser/metadata/clipTitle'", "'Pier\\tat dawn'"});
        app.key("browser/metadata/clipTitle", "Return");
        EXPECT_EQ(field(app.widget("browser/metadata/clipTitle"), "text"), Value("Pierat dawn"));

        // The take: its whole clip, then its three parts indented under it;
        // "Subclips" checks the parts alone.
        ASSERT_TRUE(select(app, "T0001.SMI", "T0001.SMI")) << app.standardError();
        ASSERT_TRUE(waitFor([&] { return cells(app, 1).size() == 4u; })) << cells(app, 1).size();
        std::vector<std::string> const names = cells(app, 1);
        EXPECT_NE(names[0].rfind("    ", 0), 0u) << names[0];
        for (std::size_t row = 1; row < names.size(); ++row)
            EXPECT_EQ(names[row].rfind("    ", 0), 0u) << names[row];
        auto const boxes = [&] {
            std::vector<std::int64_t> shown;
            Value const checks = field(app.widget("browser/metadata/subclips/table"), "checks");
            if (checks.is<Array>())
                for (Value const& row : checks.as<Array>())
                    shown.push_back(row.is<Array>() && !row.as<Array>().empty() ? row.as<Array>()[0].integerValue()
                                                                                 : -9);
            return shown;
        };
        app.click("browser/metadata/checkSubclips", 5, 5);
        EXPECT_TRUE(waitFor([&] { return boxes() == std::vector<std::int64_t>{0, 2, 2, 2}; }))
            << testing::PrintToString(boxes());
        quitThroughTheDesktop(app);
        EXPECT_EQ(app.waitForExit(std::chrono::seconds(20)), 0) << app.standardError();
    }
    // The split of the preview and the panes keeps its layout as the others do.
    std::optional<Value> const settings = Foundation::PropertyList::fromFile(home + "/.config/com.vorn.quel.skiffa.plist");
    ASSERT_TRUE(settings && settings->is<Dictionary>());
    Value const layout = Foundation::valueForKey(settings->as<Dictionary>(), "LumoSplitViewLayoutPreviewContentView");
    EXPECT_TRUE(layout.is<Array>() && layout.as<Array>().size() == 2u);

    // The next run: the title (the grid shows it in place of the name), the
    // mode and the closed pane as they were left.
    SkiffaProcess app(bus, programHome.options());
    ASSERT_TRUE(waitFor([&] { return field(app.widget("browser"), "visible") == Value(true); }));
    ASSERT_TRUE(select(app, "Pierat dawn", "A0002.MP4")) << app.standardError();
    EXPECT_TRUE(waitFor([&] { return field(app.widget("browser/metadata/clipTitle"), "text") == Value("Pierat dawn"); }))
        << app.standardError();
    app.click("browser/metadata/header/segment0", 5, 5);
    EXPECT_TRUE(waitFor([&] { return shows(app, videoSummary); }));
    EXPECT_FALSE(shows(app, videoPane));
    quitThroughTheDesktop(app);
    EXPECT_EQ(app.waitForExit(std::chrono::seconds(20)), 0) << app.standardError();
}

TEST(SkiffaProgram, TheFileMenuSetsUpThePagePrintsTheClipsAndRenamesTheSource)
{
    if (TestSupport::runProgram({"sh", "-c", "command -v pdftotext && command -v python3"}).status != 0)
        GTEST_SKIP() << "poppler's pdftotext or python3 is not installed";
    TestSupport::TestBus bus;
    ProgramHome const programHome("skiffa-print-home-");
    std::string const& home = programHome.folder;
    std::string const folder = home + "/Harbour";
    ASSERT_EQ(TestSupport::runProgram({SKIFFA_FIXTURES, "plain", folder}).status, 0);
    std::string const application = "com.vorn.quel.skiffa.Application";
    auto const waitFor = [](std::function<bool()> const& done) { return TestSupport::waitUntil(done, 1200); };
    SkiffaProcess app(bus, programHome.options());
    // Whether a window of that name shows.
    auto const shows = [&app](char const* name) {
        Value const windows = app.windows();
        for (Value const& window : windows.as<Array>())
            if (field(window, "name") == Value(name) && field(window, "visible") == Value(true))
                return true;
        return false;
    };
    Value const added = app.call(SkiffaBus::applicationPath, application, "AddSource", {"'file://" + folder + "'"});
    ASSERT_TRUE(added.is<Array>() && added.as<Array>().size() == 1u) << app.standardError();
    std::string const source = added.as<Array>()[0].as<std::string>();
    std::vector<std::string> clips;
    ASSERT_TRUE(waitFor([&] {
        clips.clear();
        Value const listed = app.call(source, "org.freedesktop.DBus.Properties", "Get",
                                      {"'com.vorn.quel.skiffa.Source'", "'orderedClips'"});
        if (listed.is<Array>())
            for (Value const& clip : listed.as<Array>())
                clips.push_back(clip.as<std::string>());
        return clips.size() == 3;
    })) << app.standardError();
    char const* const titles[] = {"Quay at dawn", "Gulls over the pier", "Nets drying"};
    for (std::size_t i = 0; i < 3; ++i)
        app.call(clips[i], "org.freedesktop.DBus.Properties", "Set",
                 {"'com.vorn.quel.skiffa.Clip'", "'displayTitle'", std::string("<'") + titles[i] + "'>"});

    // Page Setup: the panel as a sheet; OK stores the set-up, which another
    // process reads back from the defaults file.
    std::future<bool> pageSetUp = std::async(std::launch::async, [&] { return app.trigger(23); });
    ASSERT_TRUE(waitFor([&] { return shows("pageLayoutPanel"); })) << app.standardError();
    app.key("pageLayoutPanel", "Return");
    EXPECT_TRUE(pageSetUp.get());
    std::string const defaults = home + "/.config/com.vorn.quel.skiffa.plist";
    std::string const readBack =
        "import plistlib, sys\n"
        "top = plistlib.loads(plistlib.load(open(sys.argv[1], 'rb'))['PrintInfo'])['$top']\n"
        "print(sorted(top), len(top['margins']), top['verticallyCentred'])\n";
    TestSupport::ProgramResult stored;
    EXPECT_TRUE(waitFor([&] {
        stored = TestSupport::runProgram({"python3", "-c", readBack, defaults});
        return stored.status == 0;
    })) << stored.output << stored.errors;
    EXPECT_EQ(stored.output, "['margins', 'orientation', 'paper', 'verticallyCentred'] 4 False\n") << stored.errors;

    // Print: without a printer the panel proposes a PDF file in the home
    // folder, which holds the clips' titles.
    std::future<bool> printed = std::async(std::launch::async, [&] { return app.trigger(24); });
    ASSERT_TRUE(waitFor([&] { return shows("printPanel"); })) << app.standardError();
    app.key("printPanel", "Return");
    EXPECT_TRUE(printed.get());
    std::string const pdf = home + "/Skiffa Clips.pdf";
    TestSupport::ProgramResult const text = TestSupport::runProgram({"pdftotext", pdf, "-"});
    EXPECT_EQ(text.status, 0) << text.errors << app.standardError();
    for (char const* title : titles)
        EXPECT_NE(text.output.find(title), std::string::npos) << title << " in " << text.output;

    // Rename Source: the sheet's name typed and OK moves the folder.
    EXPECT_TRUE(app.trigger(22)) << app.standardError();
    ASSERT_TRUE(waitFor([&] { return shows("renameSource"); })) << app.standardError();
    app.key("renameSource/renameSourceName", "Ctrl+A");
    for (char const* letter : {"s", "e", "a"})
        app.key("renameSource/renameSourceName", letter);
    app.click("renameSource/ok", 5, 5);
    EXPECT_TRUE(waitFor([&] { return std::filesystem::is_directory(home + "/sea"); })) << app.standardError();
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_FALSE(shows("renameSource"));
    // The sources list names the source after its folder's new name.
    EXPECT_TRUE(waitFor([&] {
        Value const listed = app.widget("browser/sources");
        Value const rows = field(listed, "rows");
        return rows.is<Array>() && rows.as<Array>().size() == 1u && rows.as<Array>()[0].is<Array>() &&
               !rows.as<Array>()[0].as<Array>().empty() && rows.as<Array>()[0].as<Array>()[0] == Value("sea");
    })) << app.standardError();
    quitThroughTheDesktop(app);
    EXPECT_EQ(app.waitForExit(std::chrono::seconds(20)), 0) << app.standardError();
}

TEST(SkiffaProgram, AClipPlaysFullScreenAndEscapeBringsTheBrowserBackAtTheFrameWatchedLast)
{
    TestSupport::TestBus bus;
    ProgramHome const programHome("skiffa-fullscreen-home-");
    std::string const disc = programHome.folder + "/Disc";
    ASSERT_EQ(TestSupport::runProgram({SKIFFA_FIXTURES, "disc", disc}).status, 0);
    TestSupport::ProgramResult const added =
        TestSupport::runProgram({SKIFFA_CORE, "--home", programHome.folder, "add", disc});
    ASSERT_EQ(added.status, 0) << added.errors;

    SkiffaProcess app(bus, programHome.options());
    auto const inspect = [&](char const* method, std::vector<std::string> const& arguments = {}) {
        return app.call(SkiffaBus::inspectorPath, SkiffaBus::inspectorInterface, method, arguments);
    };
    auto const preview = [&] { return inspect("PreviewState"); };
    auto const fullScreen = [&] { return inspect("FullScreenState"); };
    auto const waitFor = [](std::function<bool()> const& done) { return TestSupport::waitUntil(done, 600); };
    auto const window = [&](std::string const& name) -> std::optional<Value> {
        Value const windows = app.windows();
        for (Value const& shown : windows.as<Array>())
            if (field(shown, "name") == Value(name))
                return shown;
        return std::nullopt;
    };
    inspect("PreviewOpen", {"'" + disc + "'"});
    ASSERT_TRUE(waitFor([&] { return !field(preview(), "md5").as<std::string>().empty(); })) << app.standardError();
    inspect("PreviewSeek", {"30"});
    ASSERT_TRUE(waitFor([&] { return field(preview(), "frame") == Value(std::int64_t{30}); }));
    Array const rows = field(app.widget("browser/clips"), "rows").as<Array>();
    ASSERT_FALSE(rows.empty());
    Value const firstRow = rows[0].is<Array>() ? rows[0].as<Array>().at(0) : rows[0];
    std::string const shown = firstRow.as<std::string>();

    // The clip zooms out to the whole screen and, once its full-resolution
    // movie is in, stands at the preview's frame.
    inspect("PreviewAction", {"'enterFullScreen'"});
    ASSERT_TRUE(waitFor([&] { return field(fullScreen(), "state") == Value("fullScreen"); }))
        << app.standardError() << " " << field(fullScreen(), "state").as<std::string>();
    EXPECT_EQ(field(fullScreen(), "uiMode"), Value("allHidden"));
    std::optional<Value> const shownFull = window("fullscreen");
    ASSERT_TRUE(shownFull);
    EXPECT_EQ(field(*shownFull, "visible"), Value(true));
    Array const frame = field(*shownFull, "geometry").as<Array>();
    Array const previewFrame = field(app.widget("browser/preview"), "geometry").as<Array>();
    EXPECT_EQ(frame.at(0), Value(std::int64_t{0}));
    EXPECT_EQ(frame.at(1), Value(std::int64_t{0}));
    EXPECT_GT(frame.at(2).integerValue(), previewFrame.at(2).integerValue());
    EXPECT_GT(frame.at(3).integerValue(), previewFrame.at(3).integerValue());
    ASSERT_TRUE(waitFor([&] { return field(fullScreen(), "frame") == Value(std::int64_t{30}); }))
        << app.standardError() << " frame " << field(fullScreen(), "frame").integerValue();
    EXPECT_EQ(field(fullScreen(), "clip"), Value(shown));

    // The transport keys as in the browser: a frame on with the arrow, and
    // its picture shown.
    app.key("fullscreen", "Right");
    ASSERT_TRUE(waitFor([&] {
        Value const now = fullScreen();
        return field(now, "frame") == Value(std::int64_t{31}) && !field(now, "md5").as<std::string>().empty();
    })) << field(fullScreen(), "frame").integerValue();

    // Escape: the browser again, its preview at the frame watched last.
    app.key("fullscreen", "Escape");
    ASSERT_TRUE(waitFor([&] {
        std::optional<Value> const still = window("fullscreen");
        return field(fullScreen(), "state") == Value("browsing") && (!still || field(*still, "visible") == Value(false));
    })) << field(fullScreen(), "state").as<std::string>() << app.standardError();
    EXPECT_EQ(field(fullScreen(), "uiMode"), Value("normal"));
    EXPECT_TRUE(waitFor([&] { return field(*window("browser"), "active") == Value(true); }));
    EXPECT_TRUE(waitFor([&] { return field(preview(), "frame") == Value(std::int64_t{31}); }))
        << field(preview(), "frame").integerValue();

    // Full screen again, now from the cached full-resolution movie: the
    // frame watched last shows at once, and its picture is the clip file's
    // own as ffmpeg decodes it. The file begins with the pictures the
    // clip's first group of pictures needs and leaves out (the video's
    // "clipBegin" in the disc's index): ffmpeg counts them, the clip does not.
    inspect("PreviewAction", {"'enterFullScreen'"});
    ASSERT_TRUE(waitFor([&] {
        Value const now = fullScreen();
        return field(now, "state") == Value("fullScreen") && field(now, "frame") == Value(std::int64_t{31}) &&
               !field(now, "md5").as<std::string>().empty();
    })) << field(fullScreen(), "frame").integerValue() << app.standardError();
    std::string const md5 = field(fullScreen(), "md5").as<std::string>();
    std::ifstream indexFile(disc + "/INDEX.XML");
    std::string const index((std::istreambuf_iterator<char>(indexFile)), std::istreambuf_iterator<char>());
    std::size_t const entry = index.find("clipId=\"" + std::filesystem::path(shown).stem().string() + "\"");
    std::size_t const begin = index.find("clipBegin=\"", entry);
    ASSERT_NE(begin, std::string::npos) << shown;
    std::vector<std::string> pictures;
    {
        TestSupport::ProgramResult const md5s = TestSupport::runProgram(
            {"ffmpeg", "-v", "error", "-i", disc + "/Clip/" + shown, "-map", "0:v:0", "-f", "framemd5", "-"});
        std::istringstream in(md5s.output);
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line[0] != '#')
                pictures.push_back(line.substr(line.find_last_of(", ") + 1));
    }
    std::size_t const fileFrame = 31 + std::stoul(index.substr(begin + 11));
    ASSERT_GT(pictures.size(), fileFrame);
    EXPECT_EQ(md5, pictures[fileFrame]) << "clip frame 31 is the file's picture " << fileFrame;
    app.key("fullscreen", "Escape");
    EXPECT_TRUE(waitFor([&] { return field(fullScreen(), "state") == Value("browsing"); }));
    quitThroughTheDesktop(app);
    EXPECT_EQ(app.waitForExit(std::chrono::seconds(20)), 0) << app.standardError();
}

TEST(SkiffaProgram, TheActivityWindowListsTheQueuedImportsAndItsCancelButtonsStopThem)
{
    TestSupport::TestBus bus;
    ProgramHome const programHome("skiffa-activity-home-");
    std::string const& home = programHome.folder;
    std::string const folder = home + "/Harbour", out = home + "/out";
    ASSERT_EQ(TestSupport::runProgram({SKIFFA_FIXTURES, "plain", folder}).status, 0);
    std::filesystem::create_directories(out);
    std::filesystem::create_directories(home + "/.config");
    ASSERT_TRUE(Foundation::PropertyList::toFile(Value(Dictionary{{"ImportDirectory", Value(out)},
                                                                  {"UseDiscNameForClipsFolder", Value(false)},
                                                                  {"ActivityWindowVisible", Value(true)}}),
                                                 home + "/.config/com.vorn.quel.skiffa.plist",
                                                 Foundation::PropertyList::Format::XML));
    SkiffaProcess app(bus, programHome.options());
    std::string const application = "com.vorn.quel.skiffa.Application";
    auto const waitFor = [](std::function<bool()> const& done) { return TestSupport::waitUntil(done, 400); };
    auto const property = [&](std::string const& path, char const* interface, char const* name) {
        return app.call(path, "org.freedesktop.DBus.Properties", "Get",
                        {std::string("'") + interface + "'", std::string("'") + name + "'"});
    };
    auto const outline = [&app] { return field(app.widget("Activity/ActivityOutline"), "rows"); };
    // The current row's bar while it is shown (none when there is none).
    auto const bar = [&app]() -> Value {
        try {
            Value const shown = app.widget("Activity/ActivityProgressBar");
            return field(shown, "visible") == Value(true) ? shown : Value();
        } catch (Foundation::Exception const&) {
            return Value();
        }
    };
    // Shown at launch, as the settings say.
    bool shown = false;
    Value const windows = app.windows();
    for (Value const& window : windows.as<Array>())
        shown = shown || (field(window, "name") == Value("Activity") && field(window, "visible") == Value(true));
    EXPECT_TRUE(shown);

    Value const added = app.call(SkiffaBus::applicationPath, application, "AddSource", {"'file://" + folder + "'"});
    ASSERT_TRUE(added.is<Array>() && added.as<Array>().size() == 1u) << app.standardError();
    std::string const source = added.as<Array>()[0].as<std::string>();
    std::vector<std::string> clips;
    ASSERT_TRUE(waitFor([&] {
        Value const listed = property(source, "com.vorn.quel.skiffa.Source", "orderedClips");
        clips.clear();
        if (listed.is<Array>())
            for (Value const& clip : listed.as<Array>())
                clips.push_back(clip.as<std::string>());
        return clips.size() == 3u;
    })) << app.standardError();
    // The clips' metadata in and their background work done: no rows.
    ASSERT_TRUE(waitFor([&] {
        for (std::string const& clip : clips) {
            Value const format = property(clip, "com.vorn.quel.skiffa.Clip", "displayFormat");
            if (!format.is<std::string>() || format.as<std::string>().empty())
                return false;
        }
        return outline() == Value(Array{});
    })) << app.standardError();
    auto const movieCount = [&out] {
        std::size_t count = 0;
        for (std::filesystem::directory_entry const& entry : std::filesystem::directory_iterator(out))
            count += !entry.path().filename().string().starts_with("InProgress-");
        return count;
    };

    // One clip, which converts in a few frames: its row is seen, then goes
    // with its movie made.
    Value const one = app.call(SkiffaBus::applicationPath, application, "Import",
                               {"@ao ['" + clips[0] + "']", "@a{sv} {}"});
    ASSERT_TRUE(one.is<Array>() && one.as<Array>().size() == 1u) << app.standardError();
    EXPECT_TRUE(waitFor([&] {
        Value const rows = outline();
        return rows.as<Array>().size() == 1u && rows.as<Array>()[0].as<Array>().at(0) == Value("Harbour (1 task)");
    })) << app.standardError();
    EXPECT_TRUE(waitFor([&] { return outline() == Value(Array{}) && movieCount() == 1u; })) << app.standardError();

    // The clips forty times over: one source row with its count, and the
    // running import's row with a determinate bar. Each import takes a few
    // frames and that bar shows briefly, so the queue is long enough to
    // outlast the wait for it and the clicks after: run short, its rows
    // would end or their scrollbar go (the viewport 14 px wider), and the
    // buttons move away from where a click was aimed.
    constexpr std::size_t rounds = 40;
    std::size_t const imports = rounds * clips.size();
    std::string many;
    for (std::size_t round = 0; round < rounds; ++round)
        for (std::string const& clip : clips)
            many += (many.empty() ? "objectpath '" : ", '") + clip + "'";
    Value const scheduled =
        app.call(SkiffaBus::applicationPath, application, "Import", {"[" + many + "]", "@a{sv} {}"});
    ASSERT_TRUE(scheduled.is<Array>() && scheduled.as<Array>().size() == imports) << app.standardError();
    EXPECT_TRUE(waitFor([&] {
        Value const rows = outline();
        if (rows.as<Array>().size() != 1u)
            return false;
        std::string const text = rows.as<Array>()[0].as<Array>().at(0).as<std::string>();
        return text.starts_with("Harbour (") && text.ends_with(" tasks)") && std::stoi(text.substr(9)) > 1;
    })) << app.standardError();
    Value running;
    ASSERT_TRUE(waitFor([&] {
        running = bar();
        std::string const text = running.isNull() ? "" : field(running, "text").as<std::string>();
        return !text.empty() && text.back() == '%';
    })) << app.standardError();

    // The cancel button right of the current row's bar (its row's right end
    // less 29), its place read from the bar shown just before each click,
    // posts the request with both identifiers; the source row's button
    // asks for all of the source's work.
    auto const buttonX = [](Value const& shown) {
        Array const frame = field(shown, "geometry").as<Array>();
        return static_cast<int>(frame[0].integerValue() + frame[2].integerValue() + 21);
    };
    Array const frame = field(running, "geometry").as<Array>();
    std::int64_t const runningRow = (frame[1].integerValue() + frame[3].integerValue() / 2) / 50;
    EXPECT_EQ(runningRow, 1) << "the current task first, under its source";
    app.click("Activity/ActivityOutline", buttonX(running), static_cast<int>(runningRow * 50 + 25));
    std::string const sourceID =
        std::to_string(property(source, "com.vorn.quel.skiffa.Source", "uniqueID").integerValue());
    EXPECT_TRUE(waitFor([&] {
        std::string const errors = app.standardError();
        std::size_t const at = errors.find("Activity: cancel work item ");
        return at != std::string::npos && errors.find(" of source " + sourceID + "\n", at) != std::string::npos;
    })) << app.standardError();
    ASSERT_TRUE(waitFor([&] { return !(running = bar()).isNull(); })) << app.standardError();
    app.click("Activity/ActivityOutline", buttonX(running), 25);
    EXPECT_TRUE(waitFor([&] {
        return app.standardError().find("Activity: cancel all work of source " + sourceID + "\n") != std::string::npos;
    })) << app.standardError();
    // Every row goes, and no placeholder is left; the work stopped before
    // all sixty movies were made.
    EXPECT_TRUE(waitFor([&] { return outline() == Value(Array{}); })) << app.standardError();
    std::size_t movies = 0;
    for (std::filesystem::directory_entry const& entry : std::filesystem::directory_iterator(out)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("InProgress-")) << entry.path();
        ++movies;
    }
    EXPECT_LT(movies, 1u + imports);
    quitThroughTheDesktop(app);
    EXPECT_EQ(app.waitForExit(std::chrono::seconds(20)), 0) << app.standardError();
}

TEST(SkiffaProgram, ALoggingDocumentGivenToItRetitlesTheCataloguesClipsAndOneOfNoneOfThemSaysSo)
{
    TestSupport::TestBus bus;
    ProgramHome const programHome("skiffa-logging-home-");
    std::string const& home = programHome.folder;
    std::string const folder = home + "/Harbour";
    ASSERT_EQ(TestSupport::runProgram({SKIFFA_FIXTURES, "plain", folder}).status, 0);
    // The folder in the catalogue, its clips' UMIDs as the catalogue has them.
    TestSupport::ProgramResult const added = TestSupport::runProgram({SKIFFA_CORE, "--home", home, "add", folder});
    ASSERT_EQ(added.status, 0) << added.errors;
    std::map<std::string, std::string> umidOf;
    std::istringstream lines(added.output);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cells;
        std::istringstream split(line);
        for (std::string cell; std::getline(split, cell, '\t');)
            cells.push_back(cell);
        if (cells.size() > 6 && cells[1].starts_with("/") && !cells[6].empty())
            umidOf[cells[1]] = cells[6];
    }
    ASSERT_EQ(umidOf.size(), 3u) << added.output;
    // A document of the program's own form (binary, capitalised keys, one
    // key in upper case as other programs write them), and one that names
    // no clip of the catalogue.
    std::string upper = umidOf["/Sub folder/C clip.mxf"];
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    std::string const logged = home + "/Harbour.qrntlog", stranger = home + "/Elsewhere.qrntlog";
    Dictionary const clips{
        {umidOf["/A clip.mxf"], Value(Dictionary{{"Metadata", Value(Dictionary{{"Title", Value("Pier at dawn")},
                                                                                {"Creator", Value("Ines Ward")}})}})},
        {upper, Value(Dictionary{{"Metadata", Value(Dictionary{{"Title", Value("Gulls")}})}})}};
    ASSERT_TRUE(Foundation::PropertyList::toFile(Value(Dictionary{{"Version", Value(1)}, {"Clips", Value(clips)}}),
                                                 logged, Foundation::PropertyList::Format::Binary));
    Dictionary const none{{std::string(64, '0'), Value(Dictionary{{"Metadata", Value(Dictionary{{"Title", Value("X")}})}})}};
    ASSERT_TRUE(Foundation::PropertyList::toFile(Value(Dictionary{{"Version", Value(1)}, {"Clips", Value(none)}}),
                                                 stranger, Foundation::PropertyList::Format::Binary));

    SkiffaProcess app(bus, programHome.options({logged}));
    std::string const application = "com.vorn.quel.skiffa.Application";
    auto const waitFor = [](std::function<bool()> const& done) { return TestSupport::waitUntil(done, 400); };
    auto const property = [&](std::string const& path, char const* interface, char const* name) {
        return app.call(path, "org.freedesktop.DBus.Properties", "Get",
                        {std::string("'") + interface + "'", std::string("'") + name + "'"});
    };
    // The clips' titles and creators as scripts read them, in the source's order.
    auto const shown = [&](char const* name) {
        std::vector<std::string> texts;
        Value const sources = property(SkiffaBus::applicationPath, application.c_str(), "orderedSources");
        if (!sources.is<Array>() || sources.as<Array>().size() != 1u)
            return texts;
        Value const listed =
            property(sources.as<Array>()[0].as<std::string>(), "com.vorn.quel.skiffa.Source", "orderedClips");
        if (listed.is<Array>())
            for (Value const& clip : listed.as<Array>()) {
                Value const text = property(clip.as<std::string>(), "com.vorn.quel.skiffa.Clip", name);
                texts.push_back(text.is<std::string>() ? text.as<std::string>() : "?");
            }
        return texts;
    };
    std::vector<std::string> titles;
    EXPECT_TRUE(waitFor([&] {
        titles = shown("displayTitle");
        return titles.size() == 3u && titles[0] == "Pier at dawn" && titles[2] == "Gulls";
    })) << testing::PrintToString(titles) << app.standardError();
    EXPECT_EQ(titles.size() == 3u ? titles[1] : "?", "") << "a clip the document does not name keeps its title";
    EXPECT_EQ(shown("displayCreator"), (std::vector<std::string>{"Ines Ward", "", ""}));

    // Opened from the desktop, a document of none of the catalogue's clips
    // says so; the program goes on.
    std::future<Value> opened = std::async(std::launch::async, [&] {
        return app.call(SkiffaBus::applicationPath, "org.freedesktop.Application", "Open",
                        {"['file://" + stranger + "']", "@a{sv} {}"});
    });
    // The call answers at once; then the reader's alert is shown, once,
    // telling of the one of nothing updated too.
    opened.get();
    Value alerted = app.waitForAlert();
    ASSERT_FALSE(alerted.isNull()) << app.standardError();
    EXPECT_EQ(field(alerted, "message"), Value("Error Importing Logging Document"));
    EXPECT_EQ(field(alerted, "informative"),
              Value("The logging document contained no entries for any of the clips in the database\n\n(and 1 more "
                    "alerts)"));
    app.answer("OK");
    EXPECT_EQ(shown("displayTitle"), titles);
    EXPECT_EQ(app.waitForExit(std::chrono::milliseconds(100)), -1) << "it runs on";
    quitThroughTheDesktop(app);
    EXPECT_EQ(app.waitForExit(std::chrono::seconds(20)), 0) << app.standardError();
}

TEST(SkiffaProgram, TheGridListsEachClipsBadgesAndDrawsThemWhereTheyArePlanned)
{
    TestSupport::TestBus bus;
    ProgramHome const programHome("skiffa-grid-home-");
    std::string const& home = programHome.folder;
    std::string const folder = home + "/Harbour";
    ASSERT_EQ(TestSupport::runProgram({SKIFFA_FIXTURES, "disc", folder}).status, 0);
    // The OK status badge in a colour no picture of the disc holds.
    std::filesystem::create_directories(home + "/.config");
    ASSERT_TRUE(Foundation::PropertyList::toFile(
        Value(Dictionary{{"StatusColourForOK", Value(Array{Value(0.2), Value(0.8), Value(0.6), Value(1.0)})}}),
        home + "/.config/com.vorn.quel.skiffa.plist", Foundation::PropertyList::Format::XML));
    SkiffaProcess app(bus, programHome.options());
    std::string const application = "com.vorn.quel.skiffa.Application";
    auto const waitFor = [](std::function<bool()> const& done) { return TestSupport::waitUntil(done, 400); };
    Value const added = app.call(SkiffaBus::applicationPath, application, "AddSource", {"'file://" + folder + "'"});
    ASSERT_TRUE(added.is<Array>() && added.as<Array>().size() == 1u) << app.standardError();
    std::string const source = added.as<Array>()[0].as<std::string>();
    auto const gridRows = [&app] {
        Value const rows = field(app.widget("browser/clips/grid"), "rows");
        return rows.is<Array>() ? rows.as<Array>() : Array{};
    };
    // Each cell's title and planned badges, once its thumbnail is in: the
    // proxy, the essence marks, the formats, sound and rates of the disc's
    // clips; the edit list's LIST.
    Array const planned{"C0001.MXF\tPROXY\tEM\tMPEG HD\t25 VBR\t2ch/16bit\t29.97p\tDF",
                        "C0002.MXF\tPROXY\tEM\tMivo 50\t50 CBR\t4ch/24bit\t50i",
                        "C0003.MXF\tPROXY\tDV\t25 CBR\t4ch/16bit\t59.94i\tDF", "E0001E01.SMI\tPROXY\tLIST\t50i"};
    Array rows;
    EXPECT_TRUE(waitFor([&] { return (rows = gridRows()) == planned; })) << testing::PrintToString(rows);

    // A status given by a script joins the second clip's badges, and its
    // background is drawn in that cell alone.
    Value const listed = app.call(source, "org.freedesktop.DBus.Properties", "Get",
                                  {"'com.vorn.quel.skiffa.Source'", "'orderedClips'"});
    ASSERT_TRUE(listed.is<Array>() && listed.as<Array>().size() == 4u) << app.standardError();
    app.call(listed.as<Array>()[1].as<std::string>(), "org.freedesktop.DBus.Properties", "Set",
             {"'com.vorn.quel.skiffa.Clip'", "'displayStatus'",
              "<uint32 " + std::to_string(LumoScripting::StatusOK) + ">"});
    EXPECT_TRUE(waitFor([&] {
        rows = gridRows();
        return rows.size() == 4u && rows[1] == Value("C0002.MXF\tOK\tPROXY\tEM\tMivo 50\t50 CBR\t4ch/24bit\t50i");
    })) << testing::PrintToString(rows);
    Value const grid = app.widget("browser/clips/grid");
    int const columns =
        std::max(1, static_cast<int>(field(grid, "geometry").as<Array>().at(2).integerValue() / 180));
    std::vector<int> filled(4, 0);
    for (int attempt = 0; attempt < 20 && filled[1] == 0; ++attempt) {
        Foundation::Data const png = app.grab("browser/clips/grid");
        QImage const image = QImage::fromData(png.data(), static_cast<int>(png.size()));
        ASSERT_FALSE(image.isNull());
        for (int cell = 0; cell < 4; ++cell) {
            filled[cell] = 0;
            QRect const frame(cell % columns * 180, cell / columns * 180, 180, 180);
            for (int y = frame.top(); y <= frame.bottom() && y < image.height(); ++y)
                for (int x = frame.left(); x <= frame.right() && x < image.width(); ++x)
                    filled[cell] += image.pixel(x, y) == qRgb(51, 204, 153);
        }
        if (filled[1] == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_GE(filled[1], 40) << "the OK badge's background";
    EXPECT_EQ(filled[0] + filled[2] + filled[3], 0);

    // A click on the third cell makes its clip the only one selected; the
    // window's title still names the selected source.
    app.click("browser/clips/grid", (2 % columns) * 180 + 90, (2 / columns) * 180 + 90);
    EXPECT_TRUE(waitFor([&] {
        Value const selected = app.call(SkiffaBus::applicationPath, "org.freedesktop.DBus.Properties", "Get",
                                        {"'" + application + "'", "'clipSelection'"});
        return selected == Value(Array{listed.as<Array>()[2]});
    })) << app.standardError();
    EXPECT_EQ(field(app.widget("browser/clips/grid"), "selectedRows"), Value(Array{2}));
    Value title;
    Value const windows = app.windows();
    for (Value const& window : windows.as<Array>())
        if (field(window, "name") == Value("browser"))
            title = field(window, "title");
    EXPECT_EQ(title, Value("Harbour"));
    quitThroughTheDesktop(app);
    EXPECT_EQ(app.waitForExit(std::chrono::seconds(20)), 0) << app.standardError();
}

TEST(SkiffaProgram, ThePreviewJumpsToTheClipsEssenceMarkWhichItsBarDrawsBesideThePlayHead)
{
    TestSupport::TestBus bus;
    ProgramHome const programHome("skiffa-marks-home-");
    std::string const disc = programHome.folder + "/Disc";
    ASSERT_EQ(TestSupport::runProgram({SKIFFA_FIXTURES, "disc", disc}).status, 0);
    // The clips' work run once, as the browser runs it: their metadata in
    // the catalogue and their proxies in the cache.
    TestSupport::ProgramResult const added =
        TestSupport::runProgram({SKIFFA_CORE, "--home", programHome.folder, "add", disc});
    ASSERT_EQ(added.status, 0) << added.errors;
    SkiffaProcess app(bus, programHome.options());
    auto const inspect = [&](char const* method, std::vector<std::string> const& arguments = {}) {
        return app.call(SkiffaBus::inspectorPath, SkiffaBus::inspectorInterface, method, arguments);
    };
    auto const state = [&] { return inspect("PreviewState"); };
    auto const waitFor = [](std::function<bool()> const& done) { return TestSupport::waitUntil(done, 400); };
    inspect("PreviewOpen", {"'" + disc + "'"});
    ASSERT_TRUE(waitFor([&] { return !field(state(), "md5").as<std::string>().empty(); })) << app.standardError();
    // The disc's second clip (D-10 at 25 frames a second from 10:00:00:00)
    // marks frame 10; the grid's second cell shows it.
    ASSERT_TRUE(waitFor([&] {
        Value const grid = app.widget("browser/clips/grid");
        Value const rows = field(grid, "rows");
        return field(grid, "visible") == Value(true) && rows.is<Array>() && rows.as<Array>().size() == 4u;
    })) << app.standardError();
    int const columns = std::max(
        1, static_cast<int>(field(app.widget("browser/clips/grid"), "geometry").as<Array>().at(2).integerValue() / 180));
    app.click("browser/clips/grid", (1 % columns) * 180 + 90, (1 / columns) * 180 + 90);
    ASSERT_TRUE(waitFor([&] {
        Value const shown = state();
        return field(shown, "timecode") == Value("10:00:00:00") && !field(shown, "md5").as<std::string>().empty();
    })) << field(state(), "timecode").as<std::string>() << app.standardError();

    // The mark starts at frame 10 and runs to the clip's end (it is never
    // stopped): from before it a jump lands on its in frame, from inside it
    // on its out frame.
    struct Case {
        char const* name;
        std::int64_t from;
        char const* action;
        std::int64_t to;
        char const* timecode;
    };
    Case const cases[] = {
        {"the next mark's in frame from the start", 0, "goToNextEssenceMark", 10, "10:00:00:10"},
        {"from its in frame, its out frame: the last", 10, "goToNextEssenceMark", 99, "10:00:03:24"},
        {"from inside it, back to its in frame", 50, "goToPreviousEssenceMark", 10, "10:00:00:10"},
        {"none before it: the play head stays", 5, "goToPreviousEssenceMark", 5, "10:00:00:05"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        inspect("PreviewSeek", {std::to_string(c.from)});
        ASSERT_TRUE(waitFor([&] { return field(state(), "frame") == Value(c.from); }));
        inspect("PreviewAction", {std::string("'") + c.action + "'"});
        EXPECT_TRUE(waitFor([&] { return field(state(), "frame") == Value(c.to); }))
            << field(state(), "frame").integerValue();
        EXPECT_EQ(field(state(), "timecode"), Value(c.timecode));
    }
    // Inside the mark its name, as the camera wrote it, shows over the
    // picture; before it none.
    for (std::pair<std::int64_t, char const*> const& shown : {std::pair<std::int64_t, char const*>{50, "Rec Start"}, {5, ""}}) {
        inspect("PreviewSeek", {std::to_string(shown.first)});
        EXPECT_TRUE(waitFor([&] { return field(state(), "mark") == Value(shown.second); }))
            << shown.first << ": " << field(state(), "mark").as<std::string>();
    }

    // The bar as drawn: the play head's image centred at its frame's x on
    // the track (12 points in from each end, the last frame at its right
    // end), and the mark's trapezium from 3 points left of frame 10's x on
    // to the track's end.
    for (std::int64_t const frame : {std::int64_t{0}, std::int64_t{50}}) {
        SCOPED_TRACE(frame);
        inspect("PreviewSeek", {std::to_string(frame)});
        ASSERT_TRUE(waitFor([&] { return field(state(), "frame") == Value(frame); }));
        Foundation::Data const png = app.grab("browser/preview/bar");
        QImage const bar = QImage::fromData(png.data(), static_cast<int>(png.size()));
        ASSERT_FALSE(bar.isNull());
        double const track = bar.width() - 24.0;
        auto const xOf = [&](double f) { return 12 + f * track; };
        // The head: its red columns.
        int redFrom = bar.width(), redTo = -1;
        for (int x = 0; x < bar.width(); ++x)
            for (int y = 0; y < bar.height(); ++y) {
                QColor const pixel = bar.pixelColor(x, y);
                if (pixel.red() > 180 && pixel.green() < 90 && pixel.blue() < 90) {
                    redFrom = std::min(redFrom, x);
                    redTo = std::max(redTo, x);
                }
            }
        ASSERT_GE(redTo, redFrom) << "no play head drawn";
        EXPECT_NEAR((redFrom + redTo + 1) / 2.0, xOf(static_cast<double>(frame) / 99), 2.0);
        // The mark: the first column past the head that is drawn otherwise
        // than the bare track left of the mark.
        // Rows the bare track draws alike for a few columns (its dotted
        // edges are left out).
        int const bare = static_cast<int>(xOf(5.0 / 99));
        std::vector<int> plainRows;
        for (int y = 0; y < bar.height(); ++y) {
            bool plain = true;
            for (int x = bare - 3; x <= bare + 3; ++x)
                plain = plain && bar.pixel(x, y) == bar.pixel(bare, y);
            if (plain)
                plainRows.push_back(y);
        }
        auto const sameAsBare = [&](int x) {
            for (int y : plainRows)
                if (bar.pixel(x, y) != bar.pixel(bare, y))
                    return false;
            return true;
        };
        int markFrom = bare;
        while (markFrom < bar.width() && sameAsBare(markFrom))
            ++markFrom;
        EXPECT_NEAR(markFrom, std::round(xOf(10.0 / 99)) - 3, 1.5);
        int bareAfter = 0;
        for (int x = markFrom + 4; x < static_cast<int>(xOf(1)) - 8; ++x)
            bareAfter += sameAsBare(x) && (x < redFrom - 1 || x > redTo + 1);
        EXPECT_EQ(bareAfter, 0) << "the mark runs on to the track's end";
    }
    quitThroughTheDesktop(app);
    EXPECT_EQ(app.waitForExit(std::chrono::seconds(20)), 0) << app.standardError();
}

// Start-up over an old catalogue: the upgrade is asked before the browser
// appears; Cancel ends the program through its usual termination and leaves
// the file as it was; the next start, answered Upgrade, opens it at 7.0 with
// the browser shown, and the two switches are in the defaults file.
TEST(SkiffaProgram, AnOldCatalogueIsUpgradedOnlyAfterItsQuestionIsAnswered)
{
    TestSupport::TestBus bus;
    ProgramHome const home("skiffa-startup-");
    std::string const folder = home.folder + "/Old Catalogue";
    std::string const catalogue = folder + "/Database.sqlite3";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(home.folder + "/.config");
    Foundation::UserDefaults("com.vorn.quel.skiffa", home.folder + "/.config")
        .setObject(Value(folder), "PersistentDatabaseDirectory");
    TestSupport::ProgramResult const made =
        TestSupport::runProgram({"sqlite3", catalogue, std::string(".read ") + SKIFFA_CATALOGUE_FIXTURES "/Schema_6.9.sql"});
    ASSERT_EQ(made.status, 0) << made.errors;
    auto const shell = [&catalogue](std::string const& command) {
        return TestSupport::runProgram({"sqlite3", catalogue, command}).output;
    };
    std::string const before = shell(".dump");
    ASSERT_NE(before.find("INSTALLATION"), std::string::npos);

    struct Run {
        char const* answer;
        char const* version;
    };
    for (Run const& run : {Run{"Cancel", "6|9\n"}, Run{"Upgrade", "7|0\n"}}) {
        SkiffaProcess app(bus, home.options());
        Value const asked = app.waitForAlert();
        ASSERT_FALSE(asked.isNull()) << app.standardError();
        EXPECT_EQ(field(asked, "message"), Value("Upgrading Database"));
        EXPECT_NE(field(asked, "informative").as<std::string>().find("~/Old Catalogue/Database.sqlite3"),
                  std::string::npos)
            << app.standardError();
        app.answer(run.answer);
        if (run.version[0] == '6') {
            EXPECT_EQ(app.waitForExit(std::chrono::seconds(30)), 0) << app.standardError();
            EXPECT_EQ(shell(".dump"), before) << "refused: left as it was";
        } else {
            Array const windows = app.windows().as<Array>();
            bool shown = false;
            for (Value const& window : windows)
                shown = shown || (field(window, "name") == Value("browser") && field(window, "visible") == Value(true));
            EXPECT_TRUE(shown) << app.standardError();
            quitThroughTheDesktop(app);
            EXPECT_EQ(app.waitForExit(std::chrono::seconds(30)), 0) << app.standardError();
        }
        EXPECT_EQ(shell("select VERSION, REVISION from INSTALLATION;"), run.version);
    }
    std::optional<Value> const written =
        Foundation::PropertyList::fromFile(home.folder + "/.config/com.vorn.quel.skiffa.plist");
    ASSERT_TRUE(written && written->is<Dictionary>());
    for (char const* key : {"EnableFullscreenLyrn", "EnableSaveChangesKlob"})
        EXPECT_EQ(Foundation::valueForKey(written->as<Dictionary>(), key), Value(false)) << key;
}

// A clip cut short after its source listed it fails its import with the
// alert, OK lets the import queued behind it finish, and "Cancel All Tasks"
// gives up the import queued behind a second failure.
TEST(SkiffaProgram, AFailedImportAsksBeforeItsSourcesQueueGoesOnOrIsGivenUp)
{
    TestSupport::TestBus bus;
    ProgramHome const programHome("skiffa-select-home-");
    std::string const& home = programHome.folder;
    std::string const harbour = home + "/Harbour", quay = home + "/Quay", out = home + "/out";
    for (std::string const& folder : {harbour, quay})
        ASSERT_EQ(TestSupport::runProgram({SKIFFA_FIXTURES, "plain", folder}).status, 0);
    // Quay's two clips: the picture of the standard definition one, named
    // to tell Quay's list from Harbour's, and the high definition one.
    std::filesystem::rename(quay + "/A clip.mxf", quay + "/Pier.mxf");
    std::filesystem::remove(quay + "/Sub folder/C clip.mxf");
    std::filesystem::create_directories(out);
    std::filesystem::create_directories(home + "/.config");
    ASSERT_TRUE(Foundation::PropertyList::toFile(
        Value(Dictionary{{"ImportDirectory", Value(out)}, {"UseDiscNameForClipsFolder", Value(false)}}),
        home + "/.config/com.vorn.quel.skiffa.plist", Foundation::PropertyList::Format::XML));
    SkiffaProcess app(bus, programHome.options());
    std::string const application = "com.vorn.quel.skiffa.Application";
    auto const waitFor = [](std::function<bool()> const& done) { return TestSupport::waitUntil(done, 600); };
    auto const property = [&](std::string const& path, char const* interface, char const* name) {
        return app.call(path, "org.freedesktop.DBus.Properties", "Get",
                        {std::string("'") + interface + "'", std::string("'") + name + "'"});
    };
    auto const clipsOf = [&](std::string const& source) {
        std::vector<std::string> clips;
        Value const listed = property(source, "com.vorn.quel.skiffa.Source", "orderedClips");
        if (listed.is<Array>())
            for (Value const& clip : listed.as<Array>())
                clips.push_back(clip.as<std::string>());
        return clips;
    };
    std::map<std::string, std::string> sourceOf;
    for (std::string const& folder : {harbour, quay}) {
        Value const added = app.call(SkiffaBus::applicationPath, application, "AddSource", {"'file://" + folder + "'"});
        ASSERT_TRUE(added.is<Array>() && added.as<Array>().size() == 1u) << app.standardError();
        sourceOf[folder] = added.as<Array>()[0].as<std::string>();
        ASSERT_TRUE(waitFor([&] { return clipsOf(sourceOf[folder]).size() == (folder == quay ? 2u : 3u); }))
            << app.standardError();
    }
    auto const sourceRows = [&] {
        Value const rows = field(app.widget("browser/sources"), "rows");
        return rows.is<Array>() ? rows.as<Array>() : Array{};
    };
    ASSERT_TRUE(waitFor([&] { return sourceRows().size() == 2u; })) << app.standardError();
    ASSERT_EQ(sourceRows()[1].as<Array>().at(0), Value("Quay"));

    // Quay's clips with their sizes read; then the standard definition one
    // is cut to half its size.
    std::vector<std::string> const clips = clipsOf(sourceOf[quay]);
    std::map<std::string, std::string> sizeOf;
    for (std::string const& clip : clips)
        ASSERT_TRUE(waitFor([&] {
            Value const size = property(clip, "com.vorn.quel.skiffa.Clip", "displaySize");
            if (!size.is<std::string>() || size.as<std::string>().empty())
                return false;
            sizeOf[clip] = size.as<std::string>();
            return true;
        })) << clip;
    std::string cut, good;
    for (std::string const& clip : clips)
        (sizeOf[clip].find("1080") == std::string::npos ? cut : good) = clip;
    ASSERT_FALSE(cut.empty()) << sizeOf[clips[0]] << ", " << sizeOf[clips[1]];
    ASSERT_FALSE(good.empty()) << sizeOf[clips[0]] << ", " << sizeOf[clips[1]];
    // Nothing of Quay's is queued or running when the clip is cut (its
    // badge empty), so that only the imports meet the cut file.
    ASSERT_TRUE(waitFor([&] {
        Array const shown = sourceRows();
        return shown.size() == 2u && shown[1].as<Array>().at(2) == Value("");
    })) << app.standardError();
    std::string const pier = quay + "/Pier.mxf";
    std::filesystem::resize_file(pier, std::filesystem::file_size(pier) / 2);
    // The import's failure; a failure of other work reading the cut clip
    // again (its information) is answered OK on the way.
    auto const importFailure = [&] {
        for (int shown = 0; shown < 4; ++shown) {
            Value const alerted = app.waitForAlert(std::chrono::seconds(120));
            if (alerted.isNull() || field(alerted, "message") == Value("Import Error"))
                return alerted;
            app.answer("OK");
        }
        return Value();
    };
    auto const movies = [&] {
        std::vector<std::string> names;
        for (std::filesystem::directory_entry const& entry : std::filesystem::directory_iterator(out))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    auto const importCutThenGood = [&] {
        return app.call(SkiffaBus::applicationPath, application, "Import",
                        {"[objectpath '" + cut + "', '" + good + "']", "@a{sv} {}"});
    };

    // OK: the next import finishes under its final name.
    Value const first = importCutThenGood();
    ASSERT_TRUE(first.is<Array>() && first.as<Array>().size() == 2u) << app.standardError();
    Value alerted = importFailure();
    ASSERT_FALSE(alerted.isNull()) << app.standardError();
    EXPECT_FALSE(field(alerted, "informative").as<std::string>().empty());
    app.answer("OK");
    ASSERT_TRUE(waitFor([&] {
        std::vector<std::string> const names = movies();
        return names.size() == 1u && !names[0].starts_with("InProgress-");
    })) << app.standardError();
    std::vector<std::string> const afterOK = movies();

    // Cancel All Tasks: the import queued behind the failure leaves nothing.
    Value const second = importCutThenGood();
    ASSERT_TRUE(second.is<Array>() && second.as<Array>().size() == 2u) << app.standardError();
    alerted = importFailure();
    ASSERT_FALSE(alerted.isNull()) << app.standardError();
    app.answer("Cancel All Tasks");
    // Quay's badge gone: no work left; and no file of the cancelled import.
    EXPECT_TRUE(waitFor([&] {
        Array const shown = sourceRows();
        return shown.size() == 2u && shown[1].as<Array>().at(2) == Value("");
    })) << app.standardError();
    EXPECT_TRUE(waitFor([&] { return movies() == afterOK; })) << app.standardError();
    quitThroughTheDesktop(app);
    EXPECT_EQ(app.waitForExit(std::chrono::seconds(20)), 0) << app.standardError();
}

// Proxy export through the Clip menu: one clip's proxy, its path typed into
// the save panel, lands in a folder of the test's own as a movie ffprobe
// reads with the proxy's streams and duration; the whole selection exported
// into that folder asks once that a name is taken, and OK leaves one whole
// movie of each name and nothing else there.
TEST(SkiffaProgram, TheClipMenuExportsAProxyWhereTheUserTypesAndOverwritesATakenNameOnlyOnceAsked)
{
    TestSupport::TestBus bus;
    ProgramHome const programHome("skiffa-export-home-");
    std::string const disc = programHome.folder + "/Disc";
    ASSERT_EQ(TestSupport::runProgram({SKIFFA_FIXTURES, "disc", disc}).status, 0);
    // The clips' work run once, as the browser runs it: their proxies go to the cache.
    TestSupport::ProgramResult const added =
        TestSupport::runProgram({SKIFFA_CORE, "--home", programHome.folder, "add", disc});
    ASSERT_EQ(added.status, 0) << added.errors;
    std::map<std::string, std::string> proxies;
    std::istringstream lines(added.output);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        for (std::size_t at = 0, tab = 0; tab != std::string::npos; at = tab + 1)
            fields.push_back(line.substr(at, (tab = line.find('\t', at)) == std::string::npos ? tab : tab - at));
        if (fields.size() == 11 && !fields[10].empty())
            proxies[fields[2]] = fields[10];
    }
    std::string const exports = programHome.folder + "/Exports";
    std::filesystem::create_directory(exports);

    SkiffaProcess app(bus, programHome.options());
    auto const inspect = [&](char const* method, std::vector<std::string> const& arguments = {}) {
        return app.call(SkiffaBus::inspectorPath, SkiffaBus::inspectorInterface, method, arguments);
    };
    auto const waitFor = [](std::function<bool()> const& done) { return TestSupport::waitUntil(done, 600); };
    auto const shows = [&app](char const* name) {
        Value const windows = app.windows();
        for (Value const& window : windows.as<Array>())
            if (field(window, "name") == Value(name) && field(window, "visible") == Value(true))
                return true;
        return false;
    };
    auto const exportItem = [&app] {
        Value const items = app.menu("browser/Clip");
        for (Value const& item : items.as<Array>())
            if (field(item, "tag") == Value(std::int64_t{10004}))
                return item;
        return Value();
    };
    // What ffprobe reads of a movie: each stream's kind, codec, size and
    // frame count, and the movie's duration.
    auto const probe = [](std::string const& movie) {
        TestSupport::ProgramResult const read = TestSupport::runProgram(
            {"ffprobe", "-v", "error", "-show_entries",
             "stream=codec_type,codec_name,width,height,nb_frames:format=duration", "-of", "compact", movie});
        return read.status == 0 ? read.output : "failed: " + read.errors;
    };
    auto const exported = [&exports] {
        std::vector<std::string> names;
        for (auto const& entry : std::filesystem::directory_iterator(exports))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };

    inspect("PreviewOpen", {"'" + disc + "'"});
    ASSERT_TRUE(waitFor([&] {
        Value const grid = app.widget("browser/clips/grid");
        Value const rows = field(grid, "rows");
        return field(grid, "visible") == Value(true) && rows.is<Array>() && rows.as<Array>().size() == 4u;
    })) << app.standardError();
    int const columns = std::max(
        1, static_cast<int>(field(app.widget("browser/clips/grid"), "geometry").as<Array>().at(2).integerValue() / 180));
    app.click("browser/clips/grid", (1 % columns) * 180 + 90, (1 / columns) * 180 + 90);
    ASSERT_TRUE(waitFor([&] {
        return field(exportItem(), "title") == Value("Export Proxy Movie to File...") &&
               field(exportItem(), "enabled") == Value(true);
    })) << app.standardError();

    // One clip: the save panel proposes its name, takes a path typed over
    // it, and the movie written there reads as the proxy does.
    std::future<bool> single = std::async(std::launch::async, [&] { return app.trigger(10004); });
    ASSERT_TRUE(waitFor([&] { return shows("panel"); })) << app.standardError();
    std::string const proposed = field(app.widget("panel/fileNameEdit"), "text").as<std::string>();
    ASSERT_TRUE(proposed.ends_with(".mov")) << proposed;
    std::string const clip = proposed.substr(0, proposed.size() - 4) + ".MXF";
    ASSERT_TRUE(proxies.count(clip)) << proposed;
    app.key("panel/fileNameEdit", "Ctrl+A");
    inspect("Insert", {"'panel/fileNameEdit'", "'" + exports + "/" + proposed + "'"});
    app.key("panel", "Return");
    ASSERT_TRUE(single.get()) << app.standardError();
    std::string const proxyRead = probe(proxies[clip]);
    EXPECT_NE(proxyRead.find("codec_type=video"), std::string::npos) << proxyRead;
    EXPECT_EQ(probe(exports + "/" + proposed), proxyRead);
    EXPECT_EQ(exported(), std::vector<std::string>{proposed});
    // A second name for the file, outside the folder: the overwrite must
    // put a new movie in its place rather than change this one.
    std::string const firstMovie = programHome.folder + "/first.mov";
    std::filesystem::create_hard_link(exports + "/" + proposed, firstMovie);

    // Every clip: the folder panel takes the folder typed, the taken name
    // is asked about once, and OK writes each clip's movie whole.
    app.click("browser/clips/grid", 90, 90);
    app.key("browser/clips/grid", "Ctrl+A");
    ASSERT_TRUE(waitFor([&] {
        return field(exportItem(), "title") == Value("Export Proxy Movies to Folder...");
    })) << app.standardError();
    std::future<bool> all = std::async(std::launch::async, [&] { return app.trigger(10004); });
    ASSERT_TRUE(waitFor([&] { return shows("panel"); })) << app.standardError();
    app.key("panel/fileNameEdit", "Ctrl+A");
    inspect("Insert", {"'panel/fileNameEdit'", "'" + exports + "'"});
    app.key("panel", "Return");
    Value const asked = app.waitForAlert();
    ASSERT_FALSE(asked.isNull()) << app.standardError();
    EXPECT_EQ(field(asked, "message"), Value("File Exists"));
    EXPECT_NE(field(asked, "informative").as<std::string>().find("\"" + proposed + "\""), std::string::npos)
        << field(asked, "informative").as<std::string>();
    app.answer("OK");
    ASSERT_TRUE(all.get()) << app.standardError();
    // The disc's edit list has a proxy of its own making, named with its
    // extension kept, which holds its two subclips' 60 and 45 frames; the
    // clips' movies read as their cached proxies do.
    EXPECT_FALSE(std::filesystem::equivalent(exports + "/" + proposed, firstMovie)) << "written again";
    EXPECT_EQ(probe(firstMovie), proxyRead) << "the replaced movie as it was";
    std::vector<std::string> expected{"E0001E01.SMI.mov"};
    for (auto const& [name, proxy] : proxies)
        expected.push_back(name.substr(0, name.size() - 4) + ".mov");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(exported(), expected) << app.standardError();
    for (auto const& [name, proxy] : proxies)
        EXPECT_EQ(probe(exports + "/" + name.substr(0, name.size() - 4) + ".mov"), probe(proxy)) << name;
    std::string const editList = probe(exports + "/E0001E01.SMI.mov");
    EXPECT_TRUE(editList.starts_with("stream|") &&
                editList.substr(0, editList.find('\n')).find("codec_type=video") != std::string::npos &&
                editList.substr(0, editList.find('\n')).ends_with("nb_frames=105"))
        << editList;
    quitThroughTheDesktop(app);
    EXPECT_EQ(app.waitForExit(std::chrono::seconds(20)), 0) << app.standardError();
}

// The program on a real X server under a window manager, its input sent
// through the server as a user's would come: the bar's play head and in
// handle dragged with the pointer (a key pressed during the drag), then
// full screen as the window manager shows it, the pointer bringing the HUD
// and the strip, and Escape back to the browser.
TEST(SkiffaProgram, UnderAWindowManagerThePointerDragsTheBarAndFullScreenCoversTheScreen)
{
    std::vector<std::string> const missing = TestSupport::VirtualDisplay::missingTools();
    if (!missing.empty()) {
        std::string names;
        for (std::string const& tool : missing)
            names += " " + tool;
        GTEST_SKIP() << "not on PATH:" << names;
    }
    TestSupport::TestBus bus;
    ProgramHome const programHome("skiffa-x11-home-");
    std::string const disc = programHome.folder + "/Disc";
    ASSERT_EQ(TestSupport::runProgram({SKIFFA_FIXTURES, "disc", disc}).status, 0);
    TestSupport::ProgramResult const added =
        TestSupport::runProgram({SKIFFA_CORE, "--home", programHome.folder, "add", disc});
    ASSERT_EQ(added.status, 0) << added.errors;
    TestSupport::VirtualDisplay const display(1280, 1024);
    SkiffaProcess::Options options = programHome.options();
    for (auto const& [name, value] : display.environment())
        options.environment[name] = value;
    options.environment["QT_QPA_PLATFORM"] = "xcb";
    SkiffaProcess app(bus, options);
    auto const inspect = [&](char const* method, std::vector<std::string> const& arguments = {}) {
        return app.call(SkiffaBus::inspectorPath, SkiffaBus::inspectorInterface, method, arguments);
    };
    auto const preview = [&] { return inspect("PreviewState"); };
    auto const fullScreen = [&] { return inspect("FullScreenState"); };
    auto const waitFor = [](std::function<bool()> const& done) { return TestSupport::waitUntil(done, 600); };
    auto const frameIs = [&](std::int64_t frame) {
        return waitFor([&] { return field(preview(), "frame") == Value(frame); });
    };
    auto const xdotool = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "xdotool");
        display.run(arguments);
    };
    auto const window = [&](std::string const& name) -> std::optional<Value> {
        Value const windows = app.windows();
        for (Value const& shown : windows.as<Array>())
            if (field(shown, "name") == Value(name))
                return shown;
        return std::nullopt;
    };
    ASSERT_TRUE(waitFor([&] {
        std::optional<Value> const browser = window("browser");
        return browser && field(*browser, "active") == Value(true);
    })) << app.standardError();
    inspect("PreviewOpen", {"'" + disc + "'"});
    ASSERT_TRUE(waitFor([&] { return !field(preview(), "md5").as<std::string>().empty(); })) << app.standardError();

    // The clip's last frame, where a seek past the end lands.
    inspect("PreviewSeek", {"100000"});
    ASSERT_TRUE(waitFor([&] { return field(preview(), "frame").integerValue() > 0; }));
    std::int64_t const last = field(preview(), "frame").integerValue();

    // The bar on the screen: frame n's x on its track, 12 points in from
    // each end; the track's middle row, and the handles' row below it.
    Array const bar = field(app.widget("browser/preview/bar"), "screen").as<Array>();
    double const left = static_cast<double>(bar.at(0).integerValue()) + 12;
    double const track = static_cast<double>(bar.at(2).integerValue()) - 24;
    ASSERT_GT(track, static_cast<double>(last)) << "at least a point a frame";
    auto const exactX = [&](std::int64_t frame) {
        return left + static_cast<double>(frame) / static_cast<double>(last) * track;
    };
    auto const xOf = [&](std::int64_t frame) { return std::lround(exactX(frame)); };
    auto const text = [](long number) { return std::to_string(number); };
    std::string const trackRow = text(static_cast<long>(bar.at(1).integerValue() + bar.at(3).integerValue() / 2));
    std::string const handleRow = text(static_cast<long>(bar.at(1).integerValue() + bar.at(3).integerValue() / 2 + 10));
    // The in handle keeps where it was grabbed: its time's x moves by the
    // pointer's whole points, here from frame 60 towards frame 30.
    long const handleWay = xOf(30) - xOf(60);
    std::int64_t const handleFrame =
        std::llround((exactX(60) + static_cast<double>(handleWay) - left) / track * static_cast<double>(last));
    ASSERT_NEAR(handleFrame, 30, 1);

    // The timecodes of the frames the drags leave the points on.
    std::map<std::int64_t, std::string> timecodes;
    for (std::int64_t const frame : {handleFrame, std::int64_t{60}, std::int64_t{70}}) {
        inspect("PreviewSeek", {std::to_string(frame)});
        ASSERT_TRUE(frameIs(frame));
        timecodes[frame] = field(preview(), "timecode").as<std::string>();
    }
    inspect("PreviewSeek", {"0"});
    ASSERT_TRUE(frameIs(0));

    // The play head follows the pointer from the press; I during the drag
    // sets the in point where the head is, and the drag goes on.
    xdotool({"mousemove", "--sync", text(xOf(40)), trackRow, "mousedown", "1"});
    ASSERT_TRUE(frameIs(40)) << field(preview(), "frame").integerValue();
    xdotool({"mousemove", "--sync", text(xOf(60)), trackRow});
    ASSERT_TRUE(frameIs(60)) << field(preview(), "frame").integerValue();
    xdotool({"key", "i"});
    EXPECT_TRUE(waitFor([&] { return field(preview(), "in") == Value(timecodes[60]); }))
        << field(preview(), "in").as<std::string>();
    xdotool({"mousemove", "--sync", text(xOf(70)), trackRow, "mouseup", "1"});
    EXPECT_TRUE(frameIs(70)) << field(preview(), "frame").integerValue();
    EXPECT_EQ(field(preview(), "timecode"), Value(timecodes[70]));

    // The in handle, grabbed 4 points left of its time's x, follows the
    // pointer without a jump and leaves the play head where it was.
    xdotool({"mousemove", "--sync", text(xOf(60) - 4), handleRow, "mousedown", "1"});
    xdotool({"mousemove", "--sync", text(xOf(60) - 4 + handleWay), handleRow, "mouseup", "1"});
    EXPECT_TRUE(waitFor([&] { return field(preview(), "in") == Value(timecodes[handleFrame]); }))
        << field(preview(), "in").as<std::string>() << " for " << timecodes[handleFrame];
    EXPECT_EQ(field(preview(), "frame"), Value(std::int64_t{70}));

    // Full screen: the window manager's full-screen state on a window of
    // the screen's size.
    inspect("PreviewAction", {"'enterFullScreen'"});
    ASSERT_TRUE(waitFor([&] { return field(fullScreen(), "state") == Value("fullScreen"); }))
        << app.standardError() << " " << field(fullScreen(), "state").as<std::string>();
    std::optional<Value> const full = window("fullscreen");
    ASSERT_TRUE(full);
    std::string const id = std::to_string(field(*full, "windowId").integerValue());
    ASSERT_NE(id, "0");
    EXPECT_TRUE(waitFor([&] {
        return display.run({"xprop", "-id", id, "_NET_WM_STATE"}).find("_NET_WM_STATE_FULLSCREEN") != std::string::npos;
    })) << display.run({"xprop", "-id", id, "_NET_WM_STATE"});
    EXPECT_TRUE(waitFor([&] {
        std::string const info = display.run({"xwininfo", "-id", id});
        return info.find("Width: 1280") != std::string::npos && info.find("Height: 1024") != std::string::npos;
    })) << display.run({"xwininfo", "-id", id});

    // The pointer moved in the middle brings the HUD, at the top edge the
    // strip (each first let go out of sight, should the window have come
    // up under a moving pointer).
    EXPECT_TRUE(waitFor([&] {
        Value const now = fullScreen();
        return field(now, "hudVisible") == Value(false) && field(now, "stripVisible") == Value(false);
    }));
    xdotool({"mousemove", "--sync", "640", "500"});
    xdotool({"mousemove", "--sync", "660", "520"});
    EXPECT_TRUE(waitFor([&] { return field(fullScreen(), "hudVisible") == Value(true); }));
    xdotool({"mousemove", "--sync", "640", "1"});
    EXPECT_TRUE(waitFor([&] { return field(fullScreen(), "stripVisible") == Value(true); }));

    // Escape, typed, brings the browser back.
    xdotool({"key", "Escape"});
    EXPECT_TRUE(waitFor([&] { return field(fullScreen(), "state") == Value("browsing"); }))
        << field(fullScreen(), "state").as<std::string>();
    EXPECT_EQ(field(fullScreen(), "uiMode"), Value("normal"));
    EXPECT_TRUE(waitFor([&] { return field(*window("browser"), "active") == Value(true); }));
    EXPECT_TRUE(frameIs(70)) << field(preview(), "frame").integerValue();
    quitThroughTheDesktop(app);
    EXPECT_EQ(app.waitForExit(std::chrono::seconds(20)), 0) << app.standardError();
}

// A first start in an empty home: the set-up dialog comes before the
// catalogue is made, and its answer makes the import folder. Started with
// "-noserver": no browse server takes its name, and scripts still add a
// source. The Window menu lists none of the windows that ask to be left
// out (the browser, the Activity panel, the set-up dialog).
TEST(SkiffaProgram, AFirstStartRunsTheSetUpBeforeTheCatalogueAndNoServerLeavesTheServersNameFree)
{
    TestSupport::TestBus bus;
    ProgramHome const home("skiffa-first-start-");
    std::string const catalogue = home.folder + "/Catalogue";
    std::string const imports = home.folder + "/Footage/Imports";
    std::string const harbour = home.folder + "/Harbour";
    ASSERT_EQ(TestSupport::runProgram({SKIFFA_FIXTURES, "plain", harbour}).status, 0);
    {
        Foundation::UserDefaults stored("com.vorn.quel.skiffa", home.folder + "/.config");
        stored.setObject(Value(true), "PromptForUserConfiguration");
        stored.setObject(Value(catalogue), "PersistentDatabaseDirectory");
        stored.setObject(Value(imports), "ImportDirectory");
    }
    auto const firstStartWaitFor = [](std::function<bool()> const& done) {
        for (int i = 0; i < 1200 && !done(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return done();
    };
    SkiffaProcess app(bus, home.options({"-noserver"}));
    auto const shown = [&app](char const* name) {
        Array const windows = app.windows().as<Array>();
        for (Value const& window : windows)
            if (field(window, "name") == Value(name))
                return field(window, "visible") == Value(true);
        return false;
    };
    ASSERT_TRUE(firstStartWaitFor([&] { return shown("setup"); })) << app.standardError();
    EXPECT_FALSE(std::filesystem::exists(catalogue)) << "the catalogue waits for the set-up";
    EXPECT_FALSE(shown("browser"));
    app.click("setup/ok", 4, 4);
    ASSERT_TRUE(firstStartWaitFor([&] { return shown("browser"); })) << app.standardError();
    EXPECT_TRUE(std::filesystem::is_directory(imports)) << "made with its missing parent";
    EXPECT_TRUE(std::filesystem::is_directory(catalogue));

    Value const names = TestSupport::gdbusCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                               "ListNames");
    ASSERT_TRUE(names.is<Array>());
    Array const& listed = names.as<Array>();
    EXPECT_NE(std::find(listed.begin(), listed.end(), Value("com.vorn.quel.skiffa")), listed.end());
    EXPECT_EQ(std::find(listed.begin(), listed.end(), Value("com.vorn.quel.skiffa.browseserver")), listed.end());
    Value const added = app.call(SkiffaBus::applicationPath, "com.vorn.quel.skiffa.Application", "AddSource",
                                 {"'file://" + harbour + "'"});
    ASSERT_TRUE(added.is<Array>()) << app.standardError();
    EXPECT_EQ(added.as<Array>().size(), 1u) << app.standardError();

    // The Activity panel up beside the browser: the menu keeps its own
    // items and lists neither window (a listed window's item has no tag).
    EXPECT_TRUE(app.trigger(8001));
    ASSERT_TRUE(firstStartWaitFor([&] { return shown("Activity"); })) << app.standardError();
    bool browserItem = false;
    Array const items = app.menu("browser/Window").as<Array>();
    for (Value const& item : items) {
        if (field(item, "separator") == Value(true))
            continue;
        browserItem = browserItem || field(item, "title") == Value("Browser");
        EXPECT_NE(field(item, "tag"), Value(std::int64_t{0})) << field(item, "title").as<std::string>();
    }
    EXPECT_TRUE(browserItem);

    quitThroughTheDesktop(app);
    EXPECT_EQ(app.waitForExit(std::chrono::seconds(30)), 0) << app.standardError();
    Foundation::UserDefaults const after("com.vorn.quel.skiffa", home.folder + "/.config");
    EXPECT_EQ(after.objectForKey("PromptForUserConfiguration"), Value(false)) << "offered once";
}

// The File menu's source actions by their tags, in one run: Duplicate
// Source copies the selected folder where the save panel is told (its
// missing folders made), Save Logging Document writes a document that
// another reader finds the source's clips in, Remove takes the folder
// source offline and, asked again, out of the list; the Window menu hides
// and shows the browser.
TEST(SkiffaProgram, TheFileMenuDuplicatesLogsAndRemovesTheSelectedSourceAndTheWindowMenuHidesTheBrowser)
{
    if (TestSupport::runProgram({"sh", "-c", "command -v python3"}).status != 0)
        GTEST_SKIP() << "python3 is not installed";
    TestSupport::TestBus bus;
    ProgramHome const programHome("skiffa-source-actions-home-");
    std::string const& home = programHome.folder;
    std::string const harbour = home + "/Harbour", quay = home + "/Quay";
    for (std::string const& folder : {harbour, quay})
        ASSERT_EQ(TestSupport::runProgram({SKIFFA_FIXTURES, "plain", folder}).status, 0);
    // No proxies made: the sources' workers stay free for the copy.
    std::filesystem::create_directories(home + "/.config");
    ASSERT_TRUE(Foundation::PropertyList::toFile(Value(Dictionary{{"FetchProxiesAutomatically", Value(false)}}),
                                                 home + "/.config/com.vorn.quel.skiffa.plist",
                                                 Foundation::PropertyList::Format::XML));
    std::string const application = "com.vorn.quel.skiffa.Application";
    auto const waitFor = [](std::function<bool()> const& done) { return TestSupport::waitUntil(done, 1200); };
    SkiffaProcess app(bus, programHome.options());
    auto const inspect = [&](char const* method, std::vector<std::string> const& arguments) {
        return app.call(SkiffaBus::inspectorPath, SkiffaBus::inspectorInterface, method, arguments);
    };
    auto const shows = [&app](char const* name) {
        Value const windows = app.windows();
        for (Value const& window : windows.as<Array>())
            if (field(window, "name") == Value(name) && field(window, "visible") == Value(true))
                return true;
        return false;
    };
    auto const orderedSources = [&] {
        Value const listed = app.call(SkiffaBus::applicationPath, "org.freedesktop.DBus.Properties", "Get",
                                      {"'" + application + "'", "'orderedSources'"});
        return listed.is<Array>() ? listed.as<Array>().size() : std::size_t{0};
    };
    for (std::string const& folder : {harbour, quay}) {
        Value const added = app.call(SkiffaBus::applicationPath, application, "AddSource", {"'file://" + folder + "'"});
        ASSERT_TRUE(added.is<Array>() && added.as<Array>().size() == 1u) << app.standardError();
        std::string const source = added.as<Array>()[0].as<std::string>();
        ASSERT_TRUE(waitFor([&] {
            Value const clips = app.call(source, "org.freedesktop.DBus.Properties", "Get",
                                         {"'com.vorn.quel.skiffa.Source'", "'orderedClips'"});
            return clips.is<Array>() && clips.as<Array>().size() == 3u;
        })) << app.standardError();
    }
    // Harbour, the first row, chosen in the list.
    auto const sourceRows = [&] {
        Value const rows = field(app.widget("browser/sources"), "rows");
        return rows.is<Array>() ? rows.as<Array>() : Array{};
    };
    ASSERT_TRUE(waitFor([&] { return sourceRows().size() == 2u; })) << app.standardError();
    ASSERT_EQ(sourceRows()[0].as<Array>().at(0), Value("Harbour"));
    app.click("browser/sources", 30, 8);
    ASSERT_TRUE(waitFor([&] {
        return field(app.widget("browser/sources"), "selectedRows") == Value(Array{std::int64_t{0}});
    })) << app.standardError();

    // Duplicate Source: the panel proposes the source's name; the path
    // typed over it has two missing folders, and the copy lands there whole.
    std::future<bool> duplicated = std::async(std::launch::async, [&] { return app.trigger(21); });
    ASSERT_TRUE(waitFor([&] { return shows("panel"); })) << app.standardError();
    EXPECT_EQ(field(app.widget("panel/fileNameEdit"), "text"), Value("Harbour"));
    std::string const copy = home + "/new/deeper/Copy";
    app.key("panel/fileNameEdit", "Ctrl+A");
    inspect("Insert", {"'panel/fileNameEdit'", "'" + copy + "'"});
    app.key("panel", "Return");
    ASSERT_TRUE(duplicated.get()) << app.standardError();
    // Every file of the source, the same bytes under the same relative path.
    auto const copiedWhole = [&] {
        std::size_t files = 0;
        for (auto const& entry : std::filesystem::recursive_directory_iterator(harbour)) {
            if (!entry.is_regular_file())
                continue;
            ++files;
            std::filesystem::path const copied = std::filesystem::path(copy) / std::filesystem::relative(entry.path(), harbour);
            std::error_code failed;
            if (std::filesystem::file_size(copied, failed) != entry.file_size() || failed)
                return false;
            std::ifstream original(entry.path(), std::ios::binary), other(copied, std::ios::binary);
            std::ostringstream originalBytes, otherBytes;
            originalBytes << original.rdbuf();
            otherBytes << other.rdbuf();
            if (originalBytes.str() != otherBytes.str())
                return false;
        }
        return files >= 3u;
    };
    EXPECT_TRUE(waitFor(copiedWhole)) << app.standardError();

    // Save Logging Document: the document typed into the panel names the
    // source and its three clips, as another program reads it.
    std::future<bool> logged = std::async(std::launch::async, [&] { return app.trigger(27); });
    ASSERT_TRUE(waitFor([&] { return shows("panel"); })) << app.standardError();
    std::string const document = home + "/Harbour log.qrntlog";
    app.key("panel/fileNameEdit", "Ctrl+A");
    inspect("Insert", {"'panel/fileNameEdit'", "'" + document + "'"});
    app.key("panel", "Return");
    ASSERT_TRUE(logged.get()) << app.standardError();
    std::string const readBack =
        "import plistlib, sys\n"
        "d = plistlib.load(open(sys.argv[1], 'rb'))\n"
        "s = d['Sources']\n"
        "s = list(s.values()) if isinstance(s, dict) else s\n"
        "print(d['Version'], len(d['Clips']), [e['Name'] for e in s], sorted(d['Clips']) == sorted(s[0]['Clips']))\n";
    TestSupport::ProgramResult const read = TestSupport::runProgram({"python3", "-c", readBack, document});
    EXPECT_EQ(read.output, "1 3 ['Harbour'] True\n") << read.errors << app.standardError();

    // Remove: the online folder source goes offline and stays listed; asked
    // again (its turn comes after the first, should that wait for work to
    // end), it leaves the list once its records' removal is agreed to.
    ASSERT_TRUE(waitFor([&] { return sourceRows().size() == 2u && sourceRows()[0].as<Array>().at(2) == Value(""); }))
        << app.standardError();
    EXPECT_TRUE(app.trigger(6001)) << app.standardError();
    EXPECT_EQ(orderedSources(), 2u);
    std::future<bool> removed = std::async(std::launch::async, [&] { return app.trigger(6001); });
    Value const asked = app.waitForAlert();
    ASSERT_TRUE(asked.is<Dictionary>()) << app.standardError();
    EXPECT_EQ(field(asked, "message"), Value("Remove File Source"));
    app.answer("OK");
    EXPECT_TRUE(removed.get()) << app.standardError();
    EXPECT_TRUE(waitFor([&] { return orderedSources() == 1u; })) << app.standardError();
    EXPECT_TRUE(std::filesystem::is_directory(harbour)) << "the folder itself stays";

    // The Window menu's item hides the browser and shows it again, titled
    // for what it will do.
    auto const toggleTitle = [&] {
        Value const menu = app.menu("browser/Window");
        for (Value const& item : menu.as<Array>())
            if (field(item, "tag") == Value(std::int64_t{26}))
                return field(item, "title");
        return Value();
    };
    EXPECT_EQ(toggleTitle(), Value("Hide Browser"));
    EXPECT_TRUE(app.trigger(26));
    EXPECT_TRUE(waitFor([&] { return !shows("browser"); }));
    EXPECT_EQ(toggleTitle(), Value("Show Browser"));
    EXPECT_TRUE(app.trigger(26));
    EXPECT_TRUE(waitFor([&] { return shows("browser"); }));
    quitThroughTheDesktop(app);
    EXPECT_EQ(app.waitForExit(std::chrono::seconds(20)), 0) << app.standardError();
}

// Without its window (the import plug-in starts it so) the program still
// asks about a failed import, and OK lets the import queued behind it
// finish. Activated, it shows the browser, where the subclip chosen in the
// metadata pane moves the player.
TEST(SkiffaProgram, WithoutItsWindowAFailedImportStillAsksAndOnceShownTheSubclipChosenMovesThePlayer)
{
    TestSupport::TestBus bus;
    ProgramHome const programHome("skiffa-nowindow-home-");
    std::string const& home = programHome.folder;
    std::string const quay = home + "/Quay", cards = home + "/Cards", out = home + "/out";
    ASSERT_EQ(TestSupport::runProgram({SKIFFA_FIXTURES, "plain", quay}).status, 0);
    std::filesystem::remove(quay + "/Sub folder/C clip.mxf");
    ASSERT_EQ(TestSupport::runProgram({SKIFFA_FIXTURES, "card", cards}).status, 0);
    // The card's clips with their metadata and proxies in the catalogue and
    // the cache, as the browser would have left them.
    TestSupport::ProgramResult const added = TestSupport::runProgram({SKIFFA_CORE, "--home", home, "add", cards + "/A"});
    ASSERT_EQ(added.status, 0) << added.errors;
    std::filesystem::create_directories(out);
    std::filesystem::create_directories(home + "/.config");
    ASSERT_TRUE(Foundation::PropertyList::toFile(
        Value(Dictionary{{"ImportDirectory", Value(out)}, {"UseDiscNameForClipsFolder", Value(false)}}),
        home + "/.config/com.vorn.quel.skiffa.plist", Foundation::PropertyList::Format::XML));
    SkiffaProcess app(bus, programHome.options({"-nowindow"}));
    std::string const application = "com.vorn.quel.skiffa.Application";
    // Up to two minutes a step: the card's clips come in behind their
    // proxies' work, which a machine running many tests at once slows. A
    // step is done the first time it is seen done: the grid reloads its
    // rows as the clips' details arrive, so asking twice can miss it.
    auto const waitFor = [](std::function<bool()> const& done) { return TestSupport::waitUntil(done, 2400); };
    auto const text = [](Value const& value) { return value.is<std::string>() ? value.as<std::string>() : std::string(); };
    auto const browserShown = [&] {
        Value const windows = app.windows();
        for (Value const& window : windows.as<Array>())
            if (field(window, "name") == Value("browser") && field(window, "visible") == Value(true))
                return true;
        return false;
    };

    // Quay's standard definition clip is cut to half once its size was
    // read; importing it, then the other, fails the first with the alert.
    Value const source = app.call(SkiffaBus::applicationPath, application, "AddSource", {"'file://" + quay + "'"});
    ASSERT_TRUE(source.is<Array>() && source.as<Array>().size() == 1u) << app.standardError();
    std::vector<std::string> clips;
    ASSERT_TRUE(waitFor([&] {
        Value const listed = app.call(source.as<Array>()[0].as<std::string>(), "org.freedesktop.DBus.Properties",
                                      "Get", {"'com.vorn.quel.skiffa.Source'", "'orderedClips'"});
        clips.clear();
        for (Value const& clip : listed.is<Array>() ? listed.as<Array>() : Array())
            clips.push_back(clip.as<std::string>());
        return clips.size() == 2u;
    })) << app.standardError();
    std::string cut, good;
    for (std::string const& clip : clips) {
        std::string size;
        ASSERT_TRUE(waitFor([&] {
            size = text(app.call(clip, "org.freedesktop.DBus.Properties", "Get",
                                 {"'com.vorn.quel.skiffa.Clip'", "'displaySize'"}));
            return !size.empty();
        })) << clip;
        (size.find("1080") == std::string::npos ? cut : good) = clip;
    }
    ASSERT_FALSE(cut.empty() || good.empty()) << app.standardError();
    std::string const cutFile = quay + "/A clip.mxf";
    std::filesystem::resize_file(cutFile, std::filesystem::file_size(cutFile) / 2);
    Value const imported = app.call(SkiffaBus::applicationPath, application, "Import",
                                    {"[objectpath '" + cut + "', '" + good + "']", "@a{sv} {}"});
    ASSERT_TRUE(imported.is<Array>() && imported.as<Array>().size() == 2u) << app.standardError();
    // Other work reading the cut clip may fail first: answered on the way.
    Value alerted;
    for (int shown = 0; shown < 4 && alerted.isNull(); ++shown) {
        Value const up = app.waitForAlert(std::chrono::seconds(120));
        ASSERT_FALSE(up.isNull()) << app.standardError();
        if (field(up, "message") == Value("Import Error"))
            alerted = up;
        else
            app.answer("OK");
    }
    ASSERT_FALSE(alerted.isNull()) << app.standardError();
    EXPECT_FALSE(text(field(alerted, "informative")).empty());
    EXPECT_FALSE(browserShown()) << "asked without the window";
    app.answer("OK");
    EXPECT_TRUE(waitFor([&] {
        std::vector<std::string> names;
        for (std::filesystem::directory_entry const& entry : std::filesystem::directory_iterator(out))
            names.push_back(entry.path().filename().string());
        return names.size() == 1u && !names[0].starts_with("InProgress-");
    })) << app.standardError();

    // Activated: the window.
    app.call(SkiffaBus::applicationPath, "org.freedesktop.Application", "Activate", {"@a{sv} {}"});
    ASSERT_TRUE(waitFor(browserShown)) << app.standardError();
    std::string card;
    ASSERT_TRUE(waitFor([&] {
        Value const rows = field(app.widget("browser/sources"), "rows");
        for (Value const& row : rows.is<Array>() ? rows.as<Array>() : Array())
            if (text(row.as<Array>().at(0)) != "Quay")
                card = text(row.as<Array>().at(0));
        return !card.empty();
    })) << app.standardError();
    ASSERT_NE(std::tolower(static_cast<unsigned char>(card[0])), 'q') << card;
    auto const selectedName = [&] {
        Value const table = app.widget("browser/sources");
        Value const rows = field(table, "rows"), selected = field(table, "selectedRows");
        if (!rows.is<Array>() || !selected.is<Array>() || selected.as<Array>().size() != 1u)
            return std::string();
        std::size_t const row = static_cast<std::size_t>(selected.as<Array>()[0].integerValue());
        return row < rows.as<Array>().size() ? text(rows.as<Array>()[row].as<Array>().at(0)) : std::string();
    };
    // The card picked by typing its name's first letter.
    ASSERT_TRUE(waitFor([&] { return !selectedName().empty(); })) << app.standardError();
    if (selectedName() != card)
        app.key("browser/sources", std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(card[0])))));
    ASSERT_TRUE(waitFor([&] { return selectedName() == card; })) << selectedName();

    // The card's clip chosen in the grid and shown; the metadata mode with
    // its subclips list, where a subclip marked from frame 5 to 10 is added.
    std::size_t cell = 0;
    ASSERT_TRUE(waitFor([&] {
        Value const rows = field(app.widget("browser/clips/grid"), "rows");
        if (!rows.is<Array>() || field(app.widget("browser/clips/grid"), "visible") != Value(true))
            return false;
        // A row is the clip's name, then its badges once its facts are loaded.
        for (cell = 0; cell < rows.as<Array>().size(); ++cell)
            if (std::string const row = text(rows.as<Array>()[cell]); row.substr(0, row.find('\t')) == "A0002.MP4")
                return true;
        return false;
    })) << app.standardError();
    int const columns = std::max(
        1, static_cast<int>(field(app.widget("browser/clips/grid"), "geometry").as<Array>().at(2).integerValue() / 180));
    app.click("browser/clips/grid", static_cast<int>(cell % columns) * 180 + 90, static_cast<int>(cell / columns) * 180 + 90);
    auto const inspect = [&](char const* method, std::vector<std::string> const& arguments = {}) {
        return app.call(SkiffaBus::inspectorPath, SkiffaBus::inspectorInterface, method, arguments);
    };
    auto const state = [&] { return inspect("PreviewState"); };
    ASSERT_TRUE(waitFor([&] { return !text(field(state(), "md5")).empty(); })) << app.standardError();
    app.click("browser/metadata/header/segment1", 5, 5);
    std::string const subclips = "browser/metadata/subclips/table";
    auto const subclipRows = [&] {
        Value const rows = field(app.widget(subclips), "rows");
        return rows.is<Array>() ? rows.as<Array>().size() : 0u;
    };
    ASSERT_TRUE(waitFor([&] { return field(app.widget(subclips), "visible") == Value(true) && subclipRows() == 1u; }))
        << subclipRows();
    auto const seek = [&](std::int64_t frame) {
        inspect("PreviewSeek", {std::to_string(frame)});
        return waitFor([&] { return field(state(), "frame") == Value(frame); });
    };
    ASSERT_TRUE(seek(5));
    inspect("PreviewAction", {"'setMarkInPoint'"});
    ASSERT_TRUE(seek(10));
    inspect("PreviewAction", {"'setMarkOutPoint'"});
    ASSERT_TRUE(waitFor([&] { return subclipRows() == 2u; })) << app.standardError();
    Value const marked = state();
    ASSERT_NE(field(marked, "in"), field(marked, "out"));

    // The whole clip chosen (the first of the list's 18-point rows): no
    // selection, the play head left; the subclip again: its points, the
    // play head at its in frame.
    ASSERT_TRUE(seek(15));
    struct Choice {
        char const* name;
        int y;
        std::int64_t frame;
        bool points;
    };
    // Clicked right of the check boxes, in the names.
    int const x = static_cast<int>(field(app.widget(subclips), "geometry").as<Array>().at(2).integerValue() / 2);
    for (Choice const& c : {Choice{"the whole clip", 9, 15, false}, Choice{"the subclip", 27, 5, true}}) {
        SCOPED_TRACE(c.name);
        app.click(subclips, x, c.y);
        EXPECT_TRUE(waitFor([&] { return field(state(), "frame") == Value(c.frame); }))
            << field(state(), "frame").integerValue();
        EXPECT_TRUE(waitFor([&] { return (field(state(), "in") == field(marked, "in")) == c.points; }))
            << text(field(state(), "in"));
        EXPECT_EQ(field(state(), "out") == field(marked, "out"), c.points) << text(field(state(), "out"));
    }
    quitThroughTheDesktop(app);
    EXPECT_EQ(app.waitForExit(std::chrono::seconds(20)), 0) << app.standardError();
}

namespace {

// The pixels of a pure yellow, which the fixtures' colour bars hold and the
// browser draws nowhere else: a clip's picture drawn.
int yellowPixels(QImage const& image)
{
    QImage const picture = image.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            QRgb const pixel = picture.pixel(x, y);
            count += qRed(pixel) > 190 && qGreen(pixel) > 190 && qBlue(pixel) < 70;
        }
    return count;
}

} // namespace

// Media come in as a user brings them: File > Add Source... with a disc, a
// card reader's folder, a plain folder and two clip files named in the
// panel; a folder dropped on the sources list under the drop highlight; a
// file that gives nothing, said in the window's status line; and a second
// start with a relative folder, which hands it to the running program and
// ends. The grid then draws the clips' pictures.
TEST(SkiffaProgram, MediaComeInThroughTheAddPanelADropAndASecondStartOfTheProgram)
{
    TestSupport::TestBus bus;
    ProgramHome const programHome("skiffa-add-home-");
    std::string const media = programHome.folder + "/media";
    for (auto const& [kind, name] : {std::pair{"disc", "Harbour"}, std::pair{"card", "Reader"},
                                     std::pair{"plain", "Rushes"}, std::pair{"plain", "Pair"},
                                     std::pair{"plain", "Dropped"}, std::pair{"plain", "Later"}})
        ASSERT_EQ(TestSupport::runProgram({SKIFFA_FIXTURES, kind, media + "/" + name}).status, 0) << name;
    SkiffaProcess app(bus, programHome.options());
    auto const waitFor = [](std::function<bool()> const& done) { return TestSupport::waitUntil(done, 600); };
    auto const inspect = [&](char const* method, std::vector<std::string> const& arguments) {
        return app.call(SkiffaBus::inspectorPath, SkiffaBus::inspectorInterface, method, arguments);
    };
    auto const sourceNames = [&app] {
        std::vector<std::string> names;
        Value const rows = field(app.widget("browser/sources"), "rows");
        if (rows.is<Array>())
            for (Value const& row : rows.as<Array>())
                if (row.is<Array>() && !row.as<Array>().empty() && row.as<Array>()[0].is<std::string>())
                    names.push_back(row.as<Array>()[0].as<std::string>());
        return names;
    };
    auto const shows = [&app](std::string const& name) {
        Value const windows = app.windows();
        for (Value const& window : windows.as<Array>())
            if (field(window, "name") == Value(name) && field(window, "visible") == Value(true))
                return true;
        return false;
    };
    auto const image = [&app](std::string const& path) {
        Foundation::Data const png = app.grab(path);
        return QImage::fromData(png.data(), static_cast<int>(png.size())).convertToFormat(QImage::Format_RGB32);
    };

    // The Add button stands beside Remove and runs the same panel.
    EXPECT_EQ(field(app.widget("browser/addSource"), "enabled"), Value(true));
    std::future<void> clicked = std::async(std::launch::async, [&] { app.click("browser/addSource", 5, 5); });
    ASSERT_TRUE(waitFor([&] { return shows("panel"); })) << app.standardError();
    app.key("panel", "Escape");
    clicked.get();
    ASSERT_TRUE(waitFor([&] { return !shows("panel"); }));
    EXPECT_TRUE(sourceNames().empty());

    // File > Add Source...: a disc, the card reader's folder (cards A, B
    // and C), a plain folder, and two clip files of another folder.
    std::future<bool> added = std::async(std::launch::async, [&] { return app.trigger(20); });
    ASSERT_TRUE(waitFor([&] { return shows("panel"); })) << app.standardError();
    std::string chosen;
    for (std::string const& path : {media + "/Harbour", media + "/Reader", media + "/Rushes", media + "/Pair/A clip.mxf",
                                    media + "/Pair/B.MXF"})
        chosen += "\"" + path + "\" ";
    inspect("Insert", {TestSupport::gvariantString("panel/fileNameEdit"), TestSupport::gvariantString(chosen)});
    app.key("panel/fileNameEdit", "Return");
    EXPECT_TRUE(added.get());
    EXPECT_FALSE(shows("panel"));
    EXPECT_TRUE(waitFor([&] {
        return sourceNames() == std::vector<std::string>{"A", "B", "C", "Harbour", "Pair", "Rushes"};
    })) << testing::PrintToString(sourceNames()) << app.standardError();
    // The two chosen files are the clips selected, and the preview shows one.
    EXPECT_TRUE(waitFor([&] {
        Value const selected = field(app.widget("browser/clips/grid"), "selectedRows");
        return selected.is<Array>() && selected.as<Array>().size() == 2u;
    })) << app.standardError();

    // Harbour alone: its clips' pictures in the grid, drawn from their
    // thumbnails (the fixture's colour bars hold a pure yellow).
    app.click("browser/sources", 20, 3 * 40 + 20);
    EXPECT_TRUE(waitFor([&] { return yellowPixels(image("browser/clips/grid")) > 400; })) << app.standardError();

    // A folder dragged over the sources list lights its ring; dropped, it
    // is a source.
    std::string const droppedUri = "file://" + media + "/Dropped";
    QImage const unlit = image("browser/sources");
    EXPECT_EQ(inspect("DragFiles", {TestSupport::gvariantString("browser/sources"), "['" + droppedUri + "']", "false"}),
              Value(true));
    EXPECT_EQ(field(app.widget("browser/dropHighlight"), "visible"), Value(true));
    QImage const lit = image("browser/sources");
    // The list's edge, below its last row: grey or white before, the
    // highlight colour while the drag lasts.
    QColor const before(unlit.pixel(1, unlit.height() - 20));
    QColor const during(lit.pixel(1, lit.height() - 20));
    EXPECT_LT(before.saturation(), 60) << before.name().toStdString();
    EXPECT_GT(during.saturation(), 100) << during.name().toStdString();
    EXPECT_EQ(inspect("DragFiles", {TestSupport::gvariantString("browser/sources"), "['" + droppedUri + "']", "true"}),
              Value(true));
    EXPECT_TRUE(waitFor([&] {
        std::vector<std::string> const names = sourceNames();
        return std::find(names.begin(), names.end(), "Dropped") != names.end();
    })) << app.standardError();
    EXPECT_EQ(field(app.widget("browser/dropHighlight"), "visible"), Value(false));
    // A drop that gives no source says so.
    inspect("DragFiles", {TestSupport::gvariantString("browser/sources"),
                          "['file://" + media + "/Rushes/readme.txt']", "true"});
    EXPECT_TRUE(waitFor([&] {
        return field(app.widget("browser/statusMessage"), "text") ==
               Value("'readme.txt' is no folder or clip this program reads");
    })) << field(app.widget("browser/statusMessage"), "text").as<std::string>();
    // Nor does a folder that is neither a card nor holds clips.
    std::filesystem::create_directories(media + "/Empty");
    std::ofstream(media + "/Empty/notes.txt") << "notes";
    inspect("DragFiles", {TestSupport::gvariantString("browser/sources"), "['file://" + media + "/Empty']", "true"});
    EXPECT_TRUE(waitFor([&] {
        return field(app.widget("browser/statusMessage"), "text") ==
               Value("'Empty' holds no clips this program reads");
    })) << field(app.widget("browser/statusMessage"), "text").as<std::string>();

    // A second start with a folder relative to its working folder hands it
    // to the running program and ends at once.
    SkiffaProcess::Options second = programHome.options({"-C", media, SKIFFA_PROGRAM, "Later"});
    second.program = "/usr/bin/env";
    second.busName.clear();
    SkiffaProcess other(bus, second);
    EXPECT_EQ(other.waitForExit(std::chrono::seconds(60)), 0) << other.standardError();
    EXPECT_TRUE(waitFor([&] {
        std::vector<std::string> const names = sourceNames();
        return std::find(names.begin(), names.end(), "Later") != names.end();
    })) << app.standardError();
    // Its first clip selected, and the preview shows it.
    EXPECT_TRUE(waitFor([&] {
        return field(app.widget("browser/clips/grid"), "selectedRows") == Value(Array{Value(std::int64_t(0))});
    })) << testing::PrintToString(field(app.widget("browser/clips/grid"), "selectedRows"));
    EXPECT_TRUE(waitFor([&] {
        Value const shown = inspect("PreviewState", {});
        return field(shown, "md5").is<std::string>() && !field(shown, "md5").as<std::string>().empty();
    }));
    quitThroughTheDesktop(app);
    EXPECT_EQ(app.waitForExit(std::chrono::seconds(20)), 0) << app.standardError();
}

// Through the program's bus: a folder holding a FIFO, a socket, a device and
// a clip outside linked in, another writer's MXF file and a text file
// beside two clips ends its add at once, lists the two, and its source's
// information names the others; a drive's own layout ends its pass too,
// without an alert, and the grid draws its clips' pictures.
TEST(SkiffaProgram, AFolderOfFaultsAndADriveLayoutAddedThroughTheBusEndTheirPasses)
{
    TestSupport::TestBus bus;
    ProgramHome const programHome("skiffa-faults-home-");
    std::string const media = programHome.folder + "/media";
    ASSERT_EQ(TestSupport::runProgram({SKIFFA_FIXTURES, "plain", media + "/elsewhere"}).status, 0);
    ASSERT_EQ(TestSupport::runProgram({SKIFFA_FIXTURES, "drive", media + "/Drive"}).status, 0);
    std::string const faults = media + "/Faults";
    std::filesystem::create_directories(faults);
    for (char const* name : {"A clip.mxf", "B.MXF", "ffmpeg dv.mxf", "readme.txt"})
        std::filesystem::copy_file(media + "/elsewhere/" + name, faults + "/" + name);
    ASSERT_EQ(::mkfifo((faults + "/pipe.MXF").c_str(), 0644), 0);
    ASSERT_EQ(TestSupport::runProgram({"python3", "-c", "import socket,sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])",
                                       faults + "/sock.MXF"})
                  .status,
              0);
    std::filesystem::create_symlink("/dev/zero", faults + "/x.MXF");
    std::filesystem::create_symlink(media + "/elsewhere/B.MXF", faults + "/out.MXF");
    SkiffaProcess app(bus, programHome.options());
    auto const waitFor = [](std::function<bool()> const& done) { return TestSupport::waitUntil(done, 600); };
    std::string const application = "com.vorn.quel.skiffa.Application";
    auto const started = std::chrono::steady_clock::now();
    Value const added = app.call(SkiffaBus::applicationPath, application, "AddSource", {"'file://" + faults + "'"});
    ASSERT_TRUE(added.is<Array>() && added.as<Array>().size() == 1u) << app.standardError();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    Value const listed = field(app.widget("browser/clips/grid"), "rows");
    EXPECT_EQ(listed.is<Array>() ? listed.as<Array>().size() : 0u, 2u) << app.standardError();
    std::string unread;
    // The information pane beside the preview, once the window holds it.
    EXPECT_TRUE(waitFor([&] {
        try {
            // The row shows the count, then each file with its reason, its
            // lines broken to the pane's width.
            Value const text = field(app.widget("browser/sourceUnreadFiles"), "text");
            unread = text.is<std::string>() ? text.as<std::string>() : "";
        } catch (Foundation::Exception const&) {
            return false;
        }
        std::replace(unread.begin(), unread.end(), '\n', ' ');
        return unread.starts_with("6 files are not clips this program reads");
    })) << unread;
    for (char const* name : {"ffmpeg dv.mxf: ", "out.MXF: ", "pipe.MXF: it is a named pipe",
                             "readme.txt: ", "sock.MXF: it is a socket", "x.MXF: "})
        EXPECT_NE(unread.find(std::string(" ") + name), std::string::npos) << name << " in " << unread;
    // All of it fits the row it is drawn in.
    Value const texts = app.call(SkiffaBus::inspectorPath, SkiffaBus::inspectorInterface, "Texts",
                                 {TestSupport::gvariantString("browser")});
    bool found = false;
    for (Value const& entry : texts.is<Array>() ? texts.as<Array>() : Array())
        if (Value const path = field(entry, "path");
            path.is<std::string>() && path.as<std::string>().ends_with("/sourceUnreadFiles")) {
            found = true;
            EXPECT_EQ(field(entry, "cut"), Value(false)) << testing::PrintToString(field(entry, "size"));
        }
    EXPECT_TRUE(found);

    Value const drive = app.call(SkiffaBus::applicationPath, application, "AddSource", {"'file://" + media + "/Drive'"});
    ASSERT_TRUE(drive.is<Array>() && drive.as<Array>().size() == 1u) << app.standardError();
    auto const yellowInGrid = [&app] {
        Foundation::Data const png = app.grab("browser/clips/grid");
        return yellowPixels(QImage::fromData(png.data(), static_cast<int>(png.size())));
    };
    EXPECT_TRUE(waitFor([&] { return yellowInGrid() > 400; })) << app.standardError();
    Value const windows = app.windows();
    for (Value const& window : windows.as<Array>())
        EXPECT_FALSE(field(window, "class") == Value("QMessageBox") && field(window, "visible") == Value(true))
            << "an alert is up";
    quitThroughTheDesktop(app);
    EXPECT_EQ(app.waitForExit(std::chrono::seconds(30)), 0) << app.standardError();
}
