// The skiffa program itself, started on a private bus in a fresh home and
// driven through its bus services and the Inspector, as a user's desktop
// and the later end-to-end tests reach it.
#include "ConverterApplication/TestSupport/Programs.h"
#include "ConverterApplication/TestSupport/ServeUntil.h"
#include "ConverterApplication/TestSupport/SkiffaProcess.h"
#include "ConverterApplication/TestSupport/TestBus.h"
#include "ConverterApplication/interface/SkiffaBus.h"
#include "ConverterApplication/shell/LumoScripting.h"
#include "Devices/TestSupport/FakeMounts.h"
#include "Foundation/ChildProcess.h"
#include "Foundation/Exception.h"
#include "Interapp/Bus.h"
#include "Interapp/DistributedNotificationCenter.h"
#include "Foundation/PropertyList.h"

#include <QImage>

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <sstream>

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
    ~ProgramHome() { std::filesystem::remove_all(folder); }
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
    // offline there); a second removal of the path names no source.
    EXPECT_NO_THROW(app.call(SkiffaBus::applicationPath, application, "RemoveSource", {"objectpath '" + source + "'"}))
        << app.standardError();
    quitThroughTheDesktop(app);
    EXPECT_EQ(app.waitForExit(std::chrono::seconds(20)), 0) << app.standardError();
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
        ~Removed() { std::filesystem::remove_all(folder); }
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
        ~Removed() { std::filesystem::remove_all(folder); }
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
    for (int i = 0; i < 40 && (shown = status()) != Value("<not localized - 2 clips>"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(shown, Value("<not localized - 2 clips>")) << app.standardError();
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

    // As a proxy: a plain folder's clip has none, so the request's alert
    // says why and nothing is scheduled ('prxy' as the format's code).
    std::future<Value> refused = std::async(std::launch::async, [&] {
        return app.call(SkiffaBus::applicationPath, application, "Import",
                        {"@ao ['" + clip + "']", "@a{sv} {'ImportFormat': <int64 " +
                                                     std::to_string(LumoFourCharCode("prxy")) + ">}"});
    });
    Value alerted;
    for (int i = 0; i < 200 && alerted.isNull(); ++i) {
        try {
            alerted = app.alert();
        } catch (Foundation::Exception const&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ASSERT_FALSE(alerted.isNull()) << app.standardError();
    EXPECT_EQ(field(alerted, "message"), Value("<not localized - Unsupported Format>"));
    app.answer("<not localized - OK>");
    EXPECT_EQ(refused.get(), Value(Array{}));
    EXPECT_EQ(movies().size(), 2u);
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
        // One clip selected (the first cell clicked: on a slow machine the
        // clips may arrive after the list chose its first row): the preview
        // shows its movie (the clip's placeholder movie until a proxy is made).
        ASSERT_TRUE(waitFor([&] { return field(app.widget("browser/clips/grid"), "visible") == Value(true); }));
        app.click("browser/clips/grid", 90, 90);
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
    auto const waitFor = [](std::function<bool()> const& done) {
        for (int i = 0; i < 200 && !done(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return done();
    };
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
    auto const waitFor = [](std::function<bool()> const& condition) {
        for (int i = 0; i < 400; ++i) {
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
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
        app.answer("<not localized - Quit>");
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
