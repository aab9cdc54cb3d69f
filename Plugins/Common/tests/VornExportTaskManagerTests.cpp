// The export server client against a fake server on a private bus: the
// server found, or started from a fixture installation once and waited for
// on a fake sleeper; the connection reused while its server lives and made
// again when it vanished; refusals shown as alerts; the connection failures;
// a name owned by another user refused before anything is sent.
#include "ConverterApplication/TestSupport/Programs.h"
#include "ConverterApplication/TestSupport/TestBus.h"
#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "Foundation/Exception.h"
#include "Interapp/Bus.h"
#include "Interapp/ExportedObject.h"
#include "VornExportTaskManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

using Foundation::Dictionary;
using Foundation::Value;

namespace {

namespace fs = std::filesystem;

constexpr char serverName[] = "com.vorn.quel.outpost.exportserver";

// What the export server does with a request: keeps it, or refuses it.
struct FakeServer {
    // Members are destroyed in reverse order, so the exported object goes before the bus
    // connection it was made on.
    Interapp::Bus bus;
    std::vector<Dictionary>* requests;
    std::optional<Foundation::Exception> refusal;
    // The object's handler captures `this`, so a FakeServer must stay at one address; Scene holds
    // it through a unique_ptr.
    std::unique_ptr<Interapp::ExportedObject> object;

    FakeServer(std::string const& address, std::vector<Dictionary>* kept)
        : bus(Interapp::Bus::connect(address)), requests(kept)
    {
        object = std::make_unique<Interapp::ExportedObject>(
            bus, "/com/vorn/quel/outpost/exportserver", serverName,
            std::vector<Interapp::Method>{{"exportMovieWithParams", "a{sv}", "", [this](Foundation::Array const& a) {
                                               // The refusal is looked at when a request arrives,
                                               // so a test can set it after the server has begun
                                               // serving.
                                               if (refusal)
                                                   throw *refusal;
                                               requests->push_back(a.at(0).as<Dictionary>());
                                               return Value();
                                           }}});
        // As the server names its refusals: "Export Failed" as
        // "...Error.Export_Failed".
        object->setErrorMapping([](Foundation::Exception const& refusal) {
            std::string name = refusal.name();
            std::replace(name.begin(), name.end(), ' ', '_');
            return std::string(serverName) + ".Error." + name;
        });
        // The name is requested after the object is exported and its error mapping set, so a
        // client that sees the name finds the server ready to answer.
        EXPECT_TRUE(Interapp::Service(bus).request(serverName));
    }
};

using RecordingPresenter = ScriptedAlertPresenter;

void writeFile(fs::path const& path, std::string const& text, fs::perms permissions = fs::perms::owner_all)
{
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the text is on file before the
    // permissions change.
    std::ofstream(path) << text;
    fs::permissions(path, permissions);
}

// An installation of the converter application: its desktop entry, its
// program and the server beside it, as the install layout places them.
struct Scene {
    // Declared first and so destroyed last: the private bus outlives the server connected to it.
    TestSupport::TestBus bus;
    std::string root = TestSupport::makeTemporaryFolder("plugin-client-");
    std::string applications = root + "/tree/share/applications";
    std::string outpost = root + "/tree/libexec/skiffa/outpost";
    // Kept here and not in the server, so the requests add up across server restarts.
    std::vector<Dictionary> requests;
    std::unique_ptr<FakeServer> server;
    std::vector<std::string> launches;
    int sleeps = 0;
    // The sleep after which the launched server has its name; none: never.
    std::optional<int> servesAfterSleeps = 3;
    std::shared_ptr<RecordingPresenter> presenter = std::make_shared<RecordingPresenter>();

    Scene()
    {
        // The bare program name exercises the lookup beside the entry:
        // share/applications/../../bin/skiffa is the file written next.
        writeFile(applications + "/skiffa.desktop", "[Desktop Entry]\nType=Application\nExec=skiffa %F\n");
        writeFile(root + "/tree/bin/skiffa", "#!/bin/sh\n");
        writeFile(outpost, "#!/bin/sh\n");
        // The presenter is shared by the whole process, so the destructor takes it out again
        // before the next scene installs its own.
        LumoAlertUtilities::setPresenter(presenter);
    }
    ~Scene()
    {
        LumoAlertUtilities::setPresenter(nullptr);
        server.reset();
        fs::remove_all(root);
    }

    void serve() { server = std::make_unique<FakeServer>(bus.address(), &requests); }

    // The returned functions capture this scene, so it must outlive the manager that uses them;
    // the tests declare the scene first. connectionUser stays empty, which leaves the manager's
    // own bus lookup in use.
    VornExportTaskManager::Environment environment()
    {
        VornExportTaskManager::Environment environment;
        // The manager gets a connection of its own, separate from the fake server's, so requests
        // really travel over the bus.
        environment.bus = Interapp::Bus::connect(bus.address());
        environment.applicationFolders = {applications};
        environment.sleep = [this](std::chrono::milliseconds delay) {
            EXPECT_EQ(delay, std::chrono::milliseconds(250));
            // An empty optional equals no count, so after reset() the server never appears however
            // long the manager waits.
            if (++sleeps == servesAfterSleeps)
                serve();
        };
        environment.launch = [this](std::string const& executable) {
            launches.push_back(executable);
            // Sleeps are counted from the latest launch, so a second launch also waits three
            // sleeps for its server.
            sleeps = 0;
            return true;
        };
        return environment;
    }
};

// The defaults cover tests that care about the connection and not about what the request holds.
bool exportOne(VornExportTaskManager& manager, std::optional<std::string> name = "Clip 1",
               std::optional<std::string> frontPanel = std::nullopt)
{
    return manager.exportMovie("/movies/one.mov", "/exports", name, frontPanel, true, false);
}

TEST(VornExportTaskManager, StartsTheServerOnceAndReusesTheConnectionWhileItServes)
{
    Scene scene;
    VornExportTaskManager manager(scene.environment());
    // The first lookup finds no owner, so the server is launched and the first sleep follows. Two
    // more lookups miss, the third sleep brings the server up and the fourth lookup finds it,
    // which gives the three sleeps expected below.
    EXPECT_TRUE(exportOne(manager, "Clip \u00e9", "Front"));
    // The manager launches the resolved path, so the expected one is resolved too in case the
    // temporary folder lies behind a link.
    EXPECT_EQ(scene.launches, std::vector<std::string>{fs::canonical(scene.outpost).string()});
    EXPECT_EQ(scene.sleeps, 3);
    // A fatal check, since the next statement indexes the vector.
    ASSERT_EQ(scene.requests.size(), 1u);
    EXPECT_EQ(scene.requests[0], (Dictionary{{"movie", Value("/movies/one.mov")},
                                             {"destination", Value("/exports")},
                                             {"useCustomFilename", Value(true)},
                                             {"anamorphic", Value(false)},
                                             {"name", Value("Clip \u00e9")},
                                             {"frontPanel", Value("Front")}}));

    // A second request goes to the same server: nothing started, no wait;
    // what was not given is not in the request.
    manager.exportMovie("/movies/two.mov", "/exports", std::nullopt, std::nullopt, false, true);
    EXPECT_EQ(scene.launches.size(), 1u);
    // The count would start again from 0 at a launch, so an unchanged 3 together with the single
    // launch shows that the connection was reused.
    EXPECT_EQ(scene.sleeps, 3);
    ASSERT_EQ(scene.requests.size(), 2u);
    EXPECT_EQ(scene.requests[1], (Dictionary{{"movie", Value("/movies/two.mov")},
                                             {"destination", Value("/exports")},
                                             {"useCustomFilename", Value(false)},
                                             {"anamorphic", Value(true)}}));
    EXPECT_TRUE(scene.presenter->shown.empty());

    // The server quits after its last item: the next request starts it anew.
    scene.server.reset();
    exportOne(manager);
    EXPECT_EQ(scene.launches.size(), 2u);
    // Two requests from before the restart and one after it.
    EXPECT_EQ(scene.requests.size(), 3u);
}

TEST(VornExportTaskManager, AServerAlreadyServingIsUsedWithoutStartingAnother)
{
    Scene scene;
    scene.serve();
    VornExportTaskManager manager(scene.environment());
    // Connecting first means that the export below takes the path for a connection that already
    // exists.
    EXPECT_TRUE(manager.connect());
    exportOne(manager);
    EXPECT_TRUE(scene.launches.empty());
    // The owner is found on the first try, before the loop reaches its launch or its sleep.
    EXPECT_EQ(scene.sleeps, 0);
    EXPECT_EQ(scene.requests.size(), 1u);
}

TEST(VornExportTaskManager, ARefusalIsShownWithTheErrorsNameAndTheReasonsSecondLine)
{
    // `name` and `reason` are what the server throws; `title` and `message` are what the alert
    // must show.
    struct Case {
        std::string name;
        std::string reason;
        std::string title;
        std::string message;
    };
    // The name makes a round trip: "No Ombra" travels as an error name ending in ".Error.No_Ombra"
    // and is turned back into "No Ombra" for the title. The reasons cover one line, three lines,
    // two lines and an empty second line.
    for (Case const& c : std::vector<Case>{
             {"Export Failed", "The movie cannot be read", "Export Failed", "The movie cannot be read"},
             {"Export Failed", "a\nb\nc", "Export Failed", "b"},
             {"No Ombra", "first\nsecond", "No Ombra", "second"},
             {"Export Failed", "a\n", "Export Failed", ""},
         }) {
        // A fresh scene per case brings its own presenter, so exactly one alert is expected each
        // time.
        Scene scene;
        scene.serve();
        scene.server->refusal = Foundation::Exception(c.name, c.reason);
        VornExportTaskManager manager(scene.environment());
        EXPECT_FALSE(exportOne(manager)) << "a refusal is no request taken";
        ASSERT_EQ(scene.presenter->shown.size(), 1u) << c.reason;
        EXPECT_EQ(scene.presenter->shown[0].messageText, c.title);
        EXPECT_EQ(scene.presenter->shown[0].informativeText, c.message);
        // The fake throws before it stores the request, so nothing is kept.
        EXPECT_TRUE(scene.requests.empty());
    }
}

TEST(VornExportTaskManager, ConnectionFailuresNameWhatWasMissing)
{
    // `arrange` breaks one part of a working scene; the other fields are the reason and the counts
    // that must result.
    struct Case {
        std::string what;
        std::function<void(Scene&)> arrange;
        std::string reason;
        std::size_t launches;
        int sleeps;
    };
    std::string const corrupted = "Outpost.app appears to be corrupted";
    // The faults in the installation are found while looking for the executable, before the launch
    // and the first sleep, so both counts are 0. When the server never appears, there is one
    // launch and one sleep for each of the 120 tries.
    for (Case const& c : std::vector<Case>{
             {"no application", [](Scene& s) { fs::remove(s.applications + "/skiffa.desktop"); },
              "Cannot locate Vorn Skiffa", 0, 0},
             {"no server", [](Scene& s) { fs::remove(s.outpost); }, corrupted, 0, 0},
             {"a server that is no program",
              [](Scene& s) { fs::permissions(s.outpost, fs::perms::owner_read | fs::perms::owner_write); },
              corrupted, 0, 0},
             {"a link out of the support folder",
              [](Scene& s) {
                  // This target is executable, so the refusal can come only from its folder: the
                  // link resolves into elsewhere/, not into libexec/skiffa.
                  writeFile(s.root + "/elsewhere/outpost", "#!/bin/sh\n");
                  fs::remove(s.outpost);
                  fs::create_symlink(s.root + "/elsewhere/outpost", s.outpost);
              },
              corrupted, 0, 0},
             {"an entry that runs nothing",
              [](Scene& s) { writeFile(s.applications + "/skiffa.desktop", "[Desktop Entry]\nName=Skiffa\n"); },
              corrupted, 0, 0},
             {"an entry whose program is missing", [](Scene& s) { fs::remove(s.root + "/tree/bin/skiffa"); },
              corrupted, 0, 0},
             {"a server that never comes", [](Scene& s) { s.servesAfterSleeps.reset(); },
              "Failed to connect to Vorn Outpost", 1, 120},
         }) {
        Scene scene;
        // The fault is put in place before the manager exists and before anything is looked up.
        c.arrange(scene);
        VornExportTaskManager manager(scene.environment());
        try {
            exportOne(manager);
            // Reached only when nothing was thrown. The failure is not fatal, so the counts below
            // are still checked for this case.
            ADD_FAILURE() << c.what;
        } catch (Foundation::Exception const& error) {
            EXPECT_EQ(error.name(), "Connection Failed") << c.what;
            EXPECT_EQ(error.reason(), c.reason) << c.what;
        }
        EXPECT_EQ(scene.launches.size(), c.launches) << c.what;
        // The launch sets the count to 0 before the first wait, so 120 covers the whole search.
        EXPECT_EQ(scene.sleeps, c.sleeps) << c.what;
        EXPECT_TRUE(scene.requests.empty()) << c.what;
    }
}

TEST(VornExportTaskManager, TheEntrysProgramMayBeGivenByItsPathOrAsALinkIntoTheInstallation)
{
    Scene scene;
    // Both ways of naming the program must lead to this one server.
    std::string const expected = fs::canonical(scene.outpost).string();
    // A quoted absolute path, and a link elsewhere to the installation's
    // program: the server is the one beside the program's real path.
    fs::create_directories(scene.root + "/links");
    fs::create_symlink(scene.root + "/tree/bin/skiffa", scene.root + "/links/skiffa");
    // The first form is quoted and followed by an argument, so parsing stops at the closing quote.
    // The second is unquoted with nothing after it, so the rest of the line is the program.
    for (std::string const& exec : {"\"" + scene.root + "/tree/bin/skiffa\" %F", scene.root + "/links/skiffa"}) {
        // The entry also tests the parser: the Exec key of the [Other] group must be passed over,
        // and the spaces around '=' must be accepted.
        writeFile(scene.applications + "/skiffa.desktop", "[Other]\nExec=nothing\n[Desktop Entry]\nExec = " + exec + "\n");
        EXPECT_EQ(VornExportTaskManager::serverExecutable(scene.applications + "/skiffa.desktop"), expected) << exec;
    }
}

TEST(VornExportTaskManager, ANameOwnedByAnotherUserGetsNoRequest)
{
    Scene scene;
    scene.serve();
    // The user lookup is replaced before the manager is built, and the constructor keeps a
    // function that is already set.
    VornExportTaskManager::Environment environment = scene.environment();
    std::vector<std::string> asked;
    environment.connectionUser = [&asked](std::string const& connection) -> std::optional<uid_t> {
        asked.push_back(connection);
        // Any id other than the test's own will do, since the manager only compares the two.
        return ::getuid() + 1;
    };
    VornExportTaskManager manager(std::move(environment));
    try {
        exportOne(manager);
        ADD_FAILURE() << "sent to another user's server";
    } catch (Foundation::Exception const& error) {
        EXPECT_EQ(error.name(), "Connection Failed");
        EXPECT_EQ(error.reason(), "Failed to connect to Vorn Outpost");
    }
    // The user is asked for once, and by the owner's unique connection name instead of the
    // well-known server name.
    EXPECT_EQ(asked, std::vector<std::string>{scene.server->bus.uniqueName()});
    EXPECT_TRUE(scene.requests.empty());
    // A foreign owner ends the search with an exception; it is not treated as a missing server, so
    // none is started.
    EXPECT_TRUE(scene.launches.empty());
}

} // namespace
