// The import plug-in against a fake browse server on a private bus: the
// client's calls, its lists kept until a notification drops them, the
// start of the converter when nothing serves; and the window's model: its
// tables over the records (hostile ones too), the import button, the
// status text and the actions.
#include "ConverterApplication/TestSupport/ServeUntil.h"
#include "ConverterApplication/TestSupport/Programs.h"
#include "ConverterApplication/TestSupport/SkiffaProcess.h"
#include "ConverterApplication/TestSupport/TestBus.h"
#include "Foundation/Exception.h"
#include "Foundation/UserDefaults.h"
#include "Interapp/DistributedNotificationCenter.h"
#include "Interapp/ExportedObject.h"
#include "HostProject.h"
#include "Pullway.h"
#include "PullwayClient.h"
#include "PullwayController.h"
#include "PullwayRecords.h"
#include "PullwayWindow.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using Foundation::Array;
using Foundation::Dictionary;
using Foundation::Value;

// All sources made here are online, so tests vary only whether a source is available.
Dictionary pullwaySourceRecord(std::int64_t id, std::string const& name, bool available)
{
    return {{"sourceID", Value(id)}, {"displayName", Value(name)}, {"online", Value(true)},
            {"available", Value(available)}};
}

// The format is a plain string, while start, duration and the two rates each sit in a nested
// dictionary under "display". The tests on the clip table rely on this difference in depth and on
// these texts, such as "5s" for the duration.
Dictionary pullwayFileRecord(std::int64_t fileID, std::int64_t sourceID, std::string const& name)
{
    Dictionary const display{{"display", Value(std::string("00:00:01:00"))}};
    Dictionary const properties{{"MXFClipDisplayFormat", Value(std::string("DV 25"))},
                                {"MXFClipDisplayStartTimecodePackage", Value(display)},
                                {"MXFClipDisplayDurationPackage", Value(Dictionary{{"display", Value(std::string("5s"))}})},
                                {"MXFClipDisplayBitRatePackage", Value(Dictionary{{"display", Value(std::string("25"))}})},
                                {"MXFClipDisplayEditRatePackage", Value(Dictionary{{"display", Value(std::string("25"))}})}};
    return {{"fileID", Value(fileID)},
            {"sourceID", Value(sourceID)},
            {"displayName", Value(name)},
            {"displayProperties", Value(properties)}};
}

// The converter's browse server as the plug-in sees it: it owns the name on
// its own connection, records the calls and answers what the test sets.
struct PullwayFakeServer {
    // The methods are exported before the name is requested, so a client that finds the name can
    // already call them.
    explicit PullwayFakeServer(TestSupport::TestBus& bus)
        : connection(Interapp::Bus::connect(bus.address())), notifications(connection)
    {
        // Makes a handler that logs the call and gives a fixed answer, captured when the table is
        // built. Methods whose answer a test may change later, such as version or sources, need
        // their own lambdas that read the member at call time.
        auto const record = [this](std::string const& method, Value answer) {
            return [this, method, answer](Array const& arguments) {
                calls.push_back({method, arguments});
                return answer;
            };
        };
        // Each entry gives the method's name, its argument signature, its result signature and its
        // handler. The signatures are D-Bus type strings: "aa{sv}" is an array of dictionaries
        // with string keys, "v" a single value of any type.
        std::vector<Interapp::Method> methods = {
            {"version", "", "x", [this](Array const&) { calls.push_back({"version", {}}); return Value(version); }},
            {"initialised", "", "b", record("initialised", Value(true))},
            {"sources", "", "aa{sv}", [this](Array const&) { calls.push_back({"sources", {}}); return Value(sources); }},
            {"filesForSource", "v", "aa{sv}",
             [this](Array const& arguments) {
                 calls.push_back({"filesForSource", arguments});
                 // An id that is no integer becomes -1, which no test gives a source, so it ends
                 // like an unknown id in an empty list.
                 std::int64_t const id = arguments.at(0).is<std::int64_t>() ? arguments.at(0).as<std::int64_t>() : -1;
                 auto const found = files.find(id);
                 return Value(found == files.end() ? Array{} : found->second);
             }},
            {"convert", "aa{sv}a{sv}", "aa{sv}",
             [this](Array const& arguments) {
                 // Answers one package however many clips are passed, so a test that converts two
                 // clips still expects one package back.
                 calls.push_back({"convert", arguments});
                 return Value(Array{Value(Dictionary{{"path", Value(std::string("/out/A.mov"))}})});
             }},
            {"select", "aa{sv}", "", record("select", Value())},
            {"activate", "v", "", record("activate", Value())},
            {"exportLocation", "", "s",
             [this](Array const&) { calls.push_back({"exportLocation", {}}); return Value(location); }},
            {"setExportLocation", "s", "", record("setExportLocation", Value())},
        };
        object = std::make_unique<Interapp::ExportedObject>(connection, PullwayClient::objectPath,
                                                            PullwayClient::interfaceName, std::move(methods));
        // Without the name the constructor throws, so a test cannot go on against some other
        // server on the same bus.
        if (!Interapp::Service(connection).request(PullwayClient::serverName))
            throw std::runtime_error("the fake browse server cannot own its name");
    }

    std::size_t count(std::string const& method) const
    {
        return static_cast<std::size_t>(
            std::count_if(calls.begin(), calls.end(), [&](auto const& call) { return call.first == method; }));
    }
    Array const& last(std::string const& method) const
    {
        // Searches from the newest call back. The answer refers into calls, which may move when
        // another call is logged, so it must be used before the client calls again.
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->first == method)
                return it->second;
        throw std::runtime_error("no call of " + method);
    }
    // Posts and waits until the client has heard it.
    void post(std::string const& name, Dictionary const& info, std::function<bool()> heard)
    {
        // Delivery is asynchronous: the post returns before the client has seen it. The condition
        // must therefore be one that is false now and turns true only through this notification,
        // such as a call count above its earlier value.
        notifications.post(name, {}, info);
        EXPECT_TRUE(TestSupport::serveUntil(heard)) << name;
    }

    // The order of these members counts. The connection is made first and the notification center
    // is built on it; on destruction the exported object goes before both.
    Interapp::Bus connection;
    Interapp::DistributedNotificationCenter notifications;
    std::unique_ptr<Interapp::ExportedObject> object;
    std::vector<std::pair<std::string, Array>> calls;
    // The protocol number the plug-in accepts. Tests set 5 to provoke the protocol alert.
    std::int64_t version = 6;
    Array sources;
    std::map<std::int64_t, Array> files;
    std::string location = "/srv/imports";
};

// Logs each notification as a word and an id, so a test can check both which callback ran and what
// id was read from the notification.
struct PullwayHeard : PullwayClientDelegate {
    void remoteSourceWasAdded(std::optional<std::int64_t> id) override { heard.push_back({"added", id}); }
    void remoteSourceWasRemoved(std::optional<std::int64_t> id) override { heard.push_back({"removed", id}); }
    void remoteSourceWasMounted(std::optional<std::int64_t> id) override { heard.push_back({"mounted", id}); }
    void remoteSourceWasUnmounted(std::optional<std::int64_t> id) override { heard.push_back({"unmounted", id}); }
    void fileInfoWasCompletedForFile(std::optional<std::int64_t> file, std::optional<std::int64_t>) override
    {
        // Only the file's id is kept; the source's id that comes with it is not logged.
        heard.push_back({"file", file});
    }
    std::vector<std::pair<std::string, std::optional<std::int64_t>>> heard;
};

// Gives the client its own connection to the private bus, apart from the server's, so calls really
// cross the bus. Waiting and launching are replaced, so no test sleeps or starts a program unless
// it puts something else in their place. The counters are held by pointer and must outlive the
// client.
PullwayClient::Environment pullwayEnvironment(TestSupport::TestBus& bus, std::vector<std::string> folders = {},
                                              int* sleeps = nullptr,
                                              std::vector<std::vector<std::string>>* launched = nullptr)
{
    PullwayClient::Environment environment;
    environment.bus = Interapp::Bus::connect(bus.address());
    environment.applicationFolders = std::move(folders);
    environment.sleep = [sleeps](std::chrono::milliseconds) {
        if (sleeps != nullptr)
            ++*sleeps;
    };
    environment.launch = [launched](std::vector<std::string> const& arguments) {
        if (launched != nullptr)
            launched->push_back(arguments);
    };
    return environment;
}

// A fresh folder, removed with the object.
struct PullwayFolder {
    PullwayFolder() : root(TestSupport::makeTemporaryFolder("pullway-")) {}
    // The overload with an error code is used because a destructor must not throw; a folder that
    // cannot be removed does not fail the test.
    ~PullwayFolder() { std::error_code ignored; fs::remove_all(root, ignored); }
    std::string const& path() const { return root; }
    std::string root;
};

} // namespace

// Runs one table of values through both conversions, because they differ: a value may have a truth
// value and yet no integer.
TEST(PullwayRecords, ValuesAreReadByKindAndAnythingElseIsNone)
{
    struct Case {
        Value value;
        std::optional<std::int64_t> integer;
        std::optional<bool> boolean;
    };
    // 2.5 is not whole and 1e300 does not fit into 64 bits, so neither has an integer, but both
    // are nonzero and so true. The string "7" is not parsed, and a null or an array gives nothing
    // either way.
    Case const cases[] = {
        {Value(std::int64_t{7}), 7, true},
        {Value(0.0), 0, false},
        {Value(3.0), 3, true},
        {Value(2.5), std::nullopt, true},
        {Value(1e300), std::nullopt, true},
        {Value(true), 1, true},
        {Value(std::string("7")), std::nullopt, std::nullopt},
        {Value(), std::nullopt, std::nullopt},
        {Value(Array{}), std::nullopt, std::nullopt},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(PullwayRecord::integerValue(c.value), c.integer);
        EXPECT_EQ(PullwayRecord::booleanValue(c.value), c.boolean);
    }
    // A record that is no dictionary has no fields; a string id is none.
    EXPECT_EQ(PullwaySource::sourceID(Value(std::string("x"))), std::nullopt);
    // The key is there and looks like a number, but its value is a string, which is not parsed
    // into an id.
    EXPECT_EQ(PullwaySource::sourceID(Value(Dictionary{{"sourceID", Value(std::string("4"))}})), std::nullopt);
    // A text such as "YES" has no truth value, and a source whose flag cannot be read counts as
    // unavailable.
    EXPECT_FALSE(PullwaySource::available(Value(Dictionary{{"available", Value(std::string("YES"))}})));
    EXPECT_EQ(PullwayFile::displayProperties(Value(Dictionary{{"displayProperties", Value(Array{})}})), std::nullopt);
}

// Follows one client through its life: the first calls fill its lists, repeated calls are served
// from them, each kind of notification empties them, and the requests carry the right arguments.
// The server's call counts show which answers came over the bus.
TEST(PullwayClient, CallsTheServerAndKeepsItsListsUntilANotification)
{
    TestSupport::TestBus bus;
    PullwayFakeServer server(bus);
    server.sources = {Value(pullwaySourceRecord(1, "Disc", true))};
    server.files[1] = {Value(pullwayFileRecord(10, 1, "C0001"))};
    PullwayHeard delegate;
    PullwayClient client(pullwayEnvironment(bus));
    ASSERT_TRUE(client.connect(&delegate));
    EXPECT_EQ(client.version(), 6);
    EXPECT_TRUE(client.initialised());
    EXPECT_EQ(client.sources().size(), 1u);
    EXPECT_EQ(client.filesForSource(1).size(), 1u);
    EXPECT_EQ(client.filesForSource(2).size(), 0u);
    // These two calls must not reach the server, so their results are ignored and only the counts
    // matter. One call for sources and two for clips remain, the two being source 1 and source 2;
    // the empty list of source 2 cost a call as well.
    client.sources();
    client.filesForSource(1);
    EXPECT_EQ(server.count("sources"), 1u);
    EXPECT_EQ(server.count("filesForSource"), 2u);
    // The newest call is still the one for source 2, which shows that the repeated request for
    // source 1 was answered from the kept list.
    EXPECT_EQ(server.last("filesForSource"), Array{Value(std::int64_t{2})});

    // Each notification drops both lists and tells the delegate its ids.
    struct Posted {
        char const* name;
        Dictionary info;
        char const* heard;
        std::optional<std::int64_t> id;
    };
    // The second entry carries no id and the third carries the string "3": both must still be
    // passed on, with none as the id. The last checks the file's id, 10, not the source's.
    Posted const posted[] = {
        {"LumoSourceWasAddedNotification", {{"sourceID", Value(std::int64_t{3})}}, "added", 3},
        {"LumoSourceWasRemovedNotification", {}, "removed", std::nullopt},
        {"LumoSourceWasMountedNotification", {{"sourceID", Value(std::string("3"))}}, "mounted", std::nullopt},
        {"LumoSourceWasUnmountedNotification", {{"sourceID", Value(std::int64_t{1})}}, "unmounted", 1},
        {"LumoFileInfoCompletedNotification", {{"fileID", Value(std::int64_t{10})}, {"sourceID", Value(std::int64_t{1})}},
         "file", 10},
    };
    // One call has been made so far. Each of the five notifications empties the list and so costs
    // exactly one more, which brings the count from 1 to 6.
    std::size_t expectedSources = 1;
    for (Posted const& p : posted) {
        // Taken before posting, so that the wait ends on this notification and not on one heard in
        // an earlier round.
        std::size_t const before = delegate.heard.size();
        server.post(p.name, p.info, [&] { return delegate.heard.size() > before; });
        ASSERT_EQ(delegate.heard.size(), before + 1);
        EXPECT_EQ(delegate.heard.back(), std::make_pair(std::string(p.heard), p.id)) << p.name;
        client.sources();
        client.filesForSource(1);
        EXPECT_EQ(server.count("sources"), ++expectedSources) << p.name;
    }

    // The requests' arguments.
    Array const files{Value(pullwayFileRecord(10, 1, "C0001"))};
    Array const converted = client.convert(files, "/tmp/out", "Project 1");
    EXPECT_EQ(converted.size(), 1u);
    Dictionary const params{{"location", Value(std::string("/tmp/out"))}, {"project", Value(std::string("Project 1"))}};
    // The clips travel as the first argument, unchanged, and the location and project as a
    // dictionary in the second.
    EXPECT_EQ(server.last("convert"), (Array{Value(files), Value(params)}));
    client.activate(std::vector<std::string>{"Project 1", "Reel"}, std::string("Reel"));
    Dictionary const request{{"projects", Value(Array{Value(std::string("Project 1")), Value(std::string("Reel"))})},
                             {"name", Value(std::string("Reel"))}};
    EXPECT_EQ(server.last("activate"), Array{Value(request)});
    // Absent values leave their keys out, so the converter gets an empty dictionary and not keys
    // with null values.
    client.activate(std::nullopt, std::nullopt);
    EXPECT_EQ(server.last("activate"), Array{Value(Dictionary{})});
    client.select(files);
    EXPECT_EQ(server.last("select"), Array{Value(files)});
    EXPECT_EQ(client.exportLocation(), "/srv/imports");
    client.setExportLocation("/tmp/b");
    EXPECT_EQ(server.last("setExportLocation"), Array{Value(std::string("/tmp/b"))});
}

// The session bus admits other users' programs: a server under this name
// that another user runs, or whose owner the bus cannot tell, is not
// connected to, and nothing is asked of it.
TEST(PullwayClient, AServerOfAnotherUserIsNotConnectedTo)
{
    TestSupport::TestBus bus;
    PullwayFakeServer server(bus);
    PullwayHeard delegate;
    // The first user is certainly not the one running the test; the second case stands for a bus
    // that cannot name the owner. Both must be refused, so not knowing counts the same as a wrong
    // user.
    for (std::optional<uid_t> const user : {std::optional<uid_t>(::getuid() + 1), std::optional<uid_t>()}) {
        PullwayClient::Environment environment = pullwayEnvironment(bus);
        // Replaces only the lookup of the server's owner, since the test cannot run a server as
        // another user.
        environment.serverUser = [user] { return user; };
        PullwayClient client(std::move(environment));
        EXPECT_FALSE(client.connect(&delegate));
    }
    // The refusal comes before the lists are requested.
    EXPECT_EQ(server.count("sources"), 0u);
    // The same server is accepted once the owner is looked up in the ordinary way, so the refusals
    // above were due to the user alone.
    PullwayClient own(pullwayEnvironment(bus));
    EXPECT_TRUE(own.connect(&delegate));
}

// Covers the start of the converter from a desktop entry: found or not, answering or not, and once
// with a real process. What is compared is the number of launches, the number of waits, the
// command line and the log.
TEST(PullwayClient, StartsTheConverterOnceWhenNothingServesAndGivesUpOnAFailure)
{
    TestSupport::TestBus bus;
    PullwayFolder folder;
    // An installation: the desktop entry beside bin/skiffa.
    fs::create_directories(folder.path() + "/share/applications");
    fs::create_directories(folder.path() + "/bin");
    // The converter stand-in tells its arguments, one a line.
    std::string const told = folder.path() + "/arguments";
    { std::ofstream(folder.path() + "/bin/skiffa") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + told + "\n"; }
    ::chmod((folder.path() + "/bin/skiffa").c_str(), 0755);
    // The entry names its program as "skiffa %F". The expected command line further down has the
    // full path of bin/skiffa and no trace of %F, so the test also covers finding the program and
    // dropping the placeholder.
    std::string const apps = folder.path() + "/share/applications";
    { std::ofstream(apps + "/Skiffa.app") << "[Desktop Entry]\nType=Application\nExec=skiffa %F\n"; }
    fs::create_directories(folder.path() + "/empty");

    struct Case {
        char const* name;
        std::string folder;
        bool serverComes;
        bool connected;
        std::size_t launches;
        int sleeps;
        char const* log;
        bool realLaunch = false;
    };
    // In the second case the client launches once and then waits connectionTries times before it
    // gives up. In the third the server appears during the first wait, so one sleep is enough. The
    // last has 0 launches because the recording stub is taken out and the client's own launch runs
    // instead.
    Case const cases[] = {
        {"not installed", folder.path() + "/empty", false, false, 0, 0,
         "Pullway: Exception launching Vorn Skiffa: Cannot locate Vorn Skiffa"},
        {"never answers", apps, false, false, 1, PullwayClient::connectionTries, "Pullway: Launching Skiffa at '"},
        {"answers after the start", apps, true, true, 1, 1, "Pullway: Launching Skiffa at '"},
        {"started for real", apps, true, true, 0, 1, "Pullway: Launching Skiffa at '", true},
    };
    for (Case const& c : cases) {
        int sleeps = 0;
        std::vector<std::vector<std::string>> launched;
        // Declared before the client, so it is destroyed after it. It is also gone at the end of
        // each round, so the next case again starts with nobody serving.
        std::unique_ptr<PullwayFakeServer> server;
        PullwayClient::Environment environment = pullwayEnvironment(bus, {c.folder}, &sleeps, &launched);
        if (c.serverComes)
            environment.sleep = [&](std::chrono::milliseconds) {
                // This function replaces the counting one from pullwayEnvironment, so it has to
                // count for itself. Starting the server here puts its arrival between the first
                // failed attempt and the next.
                ++sleeps;
                server = std::make_unique<PullwayFakeServer>(bus);
            };
        if (c.realLaunch)
            environment.launch = nullptr;
        PullwayClient client(std::move(environment));
        // The log goes to standard error. The capture is ended right after connecting, before any
        // check can fail and print into it.
        testing::internal::CaptureStderr();
        bool const connected = client.connect(nullptr);
        std::string const log = testing::internal::GetCapturedStderr();
        // The launched script runs on its own, so its output file may appear only after connect
        // has returned. The size is checked too, because the shell creates the file before it
        // writes to it.
        if (c.realLaunch) {
            // Started detached, without a shell: exactly one argument.
            EXPECT_TRUE(TestSupport::serveUntil([&] { return fs::exists(told) && fs::file_size(told) > 0; }));
            EXPECT_EQ(TestSupport::readFile(told), "-nowindow\n");
        }
        EXPECT_EQ(connected, c.connected) << c.name;
        EXPECT_EQ(launched.size(), c.launches) << c.name;
        EXPECT_EQ(sleeps, c.sleeps) << c.name;
        EXPECT_NE(log.find(c.log), std::string::npos) << c.name << ": " << log;
        // The expected path is made canonical, since the temporary folder may be reached through a
        // symbolic link.
        for (auto const& arguments : launched)
            EXPECT_EQ(arguments, (std::vector<std::string>{fs::canonical(folder.path() + "/bin/skiffa").string(),
                                                           "-nowindow"}))
                << c.name;
    }
}

// A broken installation must be told apart from a missing one, so each entry here exists but leads
// to no program that could be run.
TEST(PullwayClient, AnEntryWithoutAProgramIsCorrupted)
{
    PullwayFolder folder;
    struct Case {
        char const* text;
    };
    // In turn: no Exec line, an Exec line whose quote is never closed, and an Exec line naming a
    // program that does not exist. The same exception is expected for all three.
    Case const cases[] = {{"[Desktop Entry]\nType=Application\n"}, {"[Desktop Entry]\nExec=\"unterminated\n"},
                          {"[Desktop Entry]\nExec=/nowhere/skiffa\n"}};
    for (Case const& c : cases) {
        std::string const entry = folder.path() + "/Skiffa.app";
        { std::ofstream(entry) << c.text; }
        try {
            // Reaching the next line means that nothing was raised, which is recorded as a failure
            // together with the entry's text.
            PullwayClient::applicationExecutable(entry);
            ADD_FAILURE() << c.text;
        } catch (Foundation::Exception const& failure) {
            EXPECT_EQ(failure.name(), "Connection Failed");
            EXPECT_EQ(failure.reason(), "Vorn Skiffa appears to be corrupted");
        }
    }
}

namespace {

// The window's model over the fake server, with the alerts and the window's
// stops recorded.
struct PullwayScene {
    // With serving false there is no server, and the client's only application folder is the
    // scene's own fresh one, so there is no converter to start either and connecting must fail.
    explicit PullwayScene(TestSupport::TestBus& bus, bool serving = true)
    {
        if (serving)
            server = std::make_unique<PullwayFakeServer>(bus);
        PullwayController::Environment environment;
        environment.makeClient = [&bus, this] {
            return std::make_unique<PullwayClient>(pullwayEnvironment(bus, {folder.path()}));
        };
        environment.alert = [this](std::string const& title, std::string const& message) {
            alerts.push_back(title + ": " + message);
        };
        // Stands in for the modal loop: it makes the window key, lets the test act through
        // whileShown and returns at once. Stopping is therefore only counted and does not end
        // anything here.
        environment.runWindow = [this](PullwayController& c) {
            c.windowDidBecomeKey();
            if (whileShown)
                whileShown(c);
        };
        environment.stopWindow = [this] { ++stops; };
        environment.desktopFolder = [] { return std::string("/home/u/Desktop"); };
        // onChange is looked up on each call, so a test can set it after the scene is built, once
        // its window exists.
        environment.changed = [this] {
            if (onChange)
                onChange();
        };
        controller = std::make_unique<PullwayController>(std::move(environment));
        controller->setProjectName(std::string("Project 1"));
    }

    // Members are destroyed in reverse order, so the controller and its client go before the
    // server they talk to, and the folder is removed after both.
    PullwayFolder folder;
    std::unique_ptr<PullwayFakeServer> server;
    std::unique_ptr<PullwayController> controller;
    std::function<void(PullwayController&)> whileShown;
    std::function<void()> onChange;
    std::vector<std::string> alerts;
    int stops = 0;
};

} // namespace

// Makes the window key in three situations and checks what the model then shows. Each case builds
// its own scene on the same bus, so the name is free again when the next server asks for it.
TEST(PullwayController, ConnectsWhenKeyAndShowsTheSourcesAndClips)
{
    TestSupport::TestBus bus;
    struct Case {
        char const* name;
        bool serving;
        std::int64_t version;
        std::vector<std::string> alerts;
        std::size_t sources;
        std::string status;
    };
    // With another protocol version the user is alerted, yet the two sources are still listed and
    // can be used. Only when nothing serves is the list empty and the status asks for a device.
    Case const cases[] = {
        {"served", true, 6, {}, 2, ""},
        {"other protocol", true, 5,
         {"Communications Error: The protocol implemented by the current version of the Vorn Skiffa is not supported "
          "by this plugin"},
         2, ""},
        {"nothing serves", false, 6,
         {"Failed to connect to Vorn Skiffa: Please check that the Vorn Skiffa is installed correctly"}, 0,
         PullwayController::noDeviceStatus},
    };
    for (Case const& c : cases) {
        PullwayScene scene(bus, c.serving);
        if (scene.server) {
            scene.server->version = c.version;
            scene.server->sources = {Value(pullwaySourceRecord(4, "Disc", true)),
                                     Value(pullwaySourceRecord(5, "Card", false))};
            scene.server->files[4] = {Value(pullwayFileRecord(40, 4, "C0001")), Value(pullwayFileRecord(41, 4, "C0002"))};
        }
        PullwayController& controller = *scene.controller;
        EXPECT_EQ(controller.windowTitle(), "Import Vorn Ombra clips into 'Project 1'");
        controller.windowDidBecomeKey();
        // The second call must change nothing. In the cases that alert, a second attempt would
        // show up as a second entry in the alerts.
        controller.windowDidBecomeKey();
        EXPECT_EQ(scene.alerts, c.alerts) << c.name << ": the connection is tried once";
        EXPECT_EQ(controller.numberOfSources(), c.sources) << c.name;
        EXPECT_EQ(controller.statusText(), c.status) << c.name;
        if (c.sources == 0)
            continue;
        // The location comes from the server while connecting, and having one also turns on the
        // export to a specified location.
        EXPECT_EQ(controller.exportLocation(), std::optional<std::string>("/srv/imports"));
        EXPECT_TRUE(controller.exportToSpecifiedLocation());
        // Nothing was selected by hand: the first source and the first of its clips are chosen as
        // the lists arrive, so import is enabled from the start.
        EXPECT_EQ(controller.selectedSource(), std::optional<std::size_t>(0));
        EXPECT_EQ(controller.selectedFileRows(), std::vector<std::size_t>{0});
        EXPECT_EQ(controller.numberOfFiles(), 2u);
        std::vector<std::string> row;
        // Reads row 1, the second clip, so that an answer taken from the wrong row would show in
        // the first column. The image column has no text, only a picture.
        for (char const* column : PullwayController::fileColumns)
            row.push_back(controller.fileText(column, 1));
        EXPECT_EQ(row, (std::vector<std::string>{"C0002", "DV 25", "00:00:01:00", "5s", "25", "25", ""})) << c.name;
        EXPECT_EQ(controller.fileText("unknown", 1), "");
        // Two clips give rows 0 and 1, so row 2 is the first one beyond the table.
        EXPECT_EQ(controller.fileText("clip", 2), "");
        EXPECT_TRUE(controller.importEnabled());
    }
}

// Import needs an available source and at least one selected clip that exists. The test first
// varies the selection and then changes the server's data under a selection that stays put.
TEST(PullwayController, TheImportButtonFollowsTheSourceAndTheSelectedClips)
{
    TestSupport::TestBus bus;
    PullwayScene scene(bus);
    PullwayFakeServer& server = *scene.server;
    server.sources = {Value(pullwaySourceRecord(4, "Disc", true)), Value(pullwaySourceRecord(5, "Card", false)),
                      Value(pullwaySourceRecord(6, "Empty", true))};
    server.files[4] = {Value(pullwayFileRecord(40, 4, "C0001")), Value(pullwayFileRecord(41, 4, "C0002"))};
    server.files[5] = {Value(pullwayFileRecord(50, 5, "C0001"))};
    PullwayController& controller = *scene.controller;
    controller.windowDidBecomeKey();
    struct Case {
        std::optional<std::size_t> source;
        std::vector<std::size_t> files;
        bool enabled;
    };
    // Source 0 is available and has two clips, so rows 0 and 1 enable the button. Row 7 does not
    // exist and is dropped, which leaves nothing selected. Source 1 has a clip but is unavailable,
    // source 2 is available but has no clips, and the last case has no source at all.
    Case const cases[] = {
        {0, {0, 1}, true}, {0, {}, false}, {0, {7}, false}, {1, {0}, false}, {2, {0}, false}, {std::nullopt, {0}, false},
    };
    for (Case const& c : cases) {
        // The source goes first, because selecting it selects the first clip by itself; the clip
        // selection of the case then replaces that.
        controller.selectSource(c.source);
        controller.selectFiles(c.files);
        EXPECT_EQ(controller.importEnabled(), c.enabled) << c.source.value_or(99) << " " << c.files.size();
    }
    // The source made unavailable: the button goes off after the reload.
    controller.selectSource(0);
    controller.selectFiles({1});
    ASSERT_TRUE(controller.importEnabled());
    // Changing the server's record alone has no effect on the controller, whose client still keeps
    // the old list. The notification below is what makes it ask again.
    server.sources[0] = Value(pullwaySourceRecord(4, "Disc", false));
    // Noted before posting, so that the wait ends once the sources have been requested again.
    std::size_t const listed = server.count("sources");
    server.post("LumoSourceWasUnmountedNotification", {{"sourceID", Value(std::int64_t{4})}},
                [&] { return server.count("sources") > listed; });
    EXPECT_FALSE(controller.importEnabled());
    EXPECT_EQ(controller.selectedFileRows(), std::vector<std::size_t>{1}) << "the selection stays";
    // File information reloads the clips, not the sources.
    server.files[4].push_back(Value(pullwayFileRecord(42, 4, "C0003")));
    std::size_t const sourceCalls = server.count("sources");
    std::size_t const fileCalls = server.count("filesForSource");
    // This notification names only the file, not its source, and the clips of the selected source
    // are still loaded again: the list grows from two to three.
    server.post("LumoFileInfoCompletedNotification", {{"fileID", Value(std::int64_t{42})}},
                [&] { return server.count("filesForSource") > fileCalls; });
    EXPECT_EQ(controller.numberOfFiles(), 3u);
    EXPECT_EQ(server.count("sources"), sourceCalls + 1) << "asked again only for the selected source's id";
    // No sources: the status asks for a device.
    server.sources.clear();
    // The selected source has disappeared together with the list, so the clip table must be empty
    // and the button off, even though a clip was selected before.
    std::size_t const before = server.count("sources");
    server.post("LumoSourceWasRemovedNotification", {}, [&] { return server.count("sources") > before; });
    EXPECT_EQ(controller.statusText(), PullwayController::noDeviceStatus);
    EXPECT_EQ(controller.numberOfFiles(), 0u);
    EXPECT_FALSE(controller.importEnabled());
}

// Plays each action inside a modal run and checks three things: what the converter was asked, what
// present answers, and that the window was told to stop.
TEST(PullwayController, TheActionsHandTheClipsToTheConverter)
{
    TestSupport::TestBus bus;
    Array const twoFiles{Value(pullwayFileRecord(40, 4, "C0001")), Value(pullwayFileRecord(41, 4, "C0002"))};
    enum class Action { Import, ImportWithoutLocation, DoubleClick, Switch, ImportThenClose };
    struct Case {
        char const* name;
        Action action;
        std::size_t converts;
        std::string location;
        std::size_t selects;
        std::size_t packages;
    };
    // An import converts and returns the one package of the fake server. A double click hands the
    // clips over with select and converts nothing; the switch only brings the converter forward.
    // In the last case the conversion did take place, but closing by the user drops its package,
    // so present answers none.
    Case const cases[] = {
        {"import", Action::Import, 1, "/srv/imports", 0, 1},
        {"no location: the Desktop", Action::ImportWithoutLocation, 1, "/home/u/Desktop", 0, 1},
        {"double click", Action::DoubleClick, 0, "", 1, 0},
        {"switch", Action::Switch, 0, "", 0, 0},
        {"closed by the user", Action::ImportThenClose, 1, "/srv/imports", 0, 0},
    };
    for (Case const& c : cases) {
        PullwayScene scene(bus);
        PullwayFakeServer& server = *scene.server;
        server.sources = {Value(pullwaySourceRecord(4, "Disc", true))};
        server.files[4] = twoFiles;
        // Must happen before present, because the location is read while the client connects. With
        // none set, the Desktop folder of the scene's environment is expected in the request.
        if (c.action == Action::ImportWithoutLocation)
            server.location.clear();
        scene.whileShown = [&c](PullwayController& controller) {
            // Selected in reverse on purpose. The comparisons with twoFiles below expect row
            // order, C0001 before C0002, whatever order the rows were given in.
            controller.selectFiles({1, 0});
            switch (c.action) {
            case Action::Import:
            case Action::ImportWithoutLocation:
                controller.importFiles();
                break;
            case Action::DoubleClick:
                controller.fileWasDoubleClicked();
                break;
            case Action::Switch:
                controller.switchToImporter();
                break;
            case Action::ImportThenClose:
                controller.importFiles();
                // By now the package has arrived and the window has been told to stop; the close
                // by the user still has to clear the packages before present returns them.
                controller.closeImportWindow(true);
                break;
            }
        };
        Array const packages = scene.controller->present();
        EXPECT_TRUE(scene.alerts.empty()) << c.name;
        // At least one and not exactly one: the last case both imports and closes, and each may
        // stop the window.
        EXPECT_GE(scene.stops, 1) << c.name;
        EXPECT_EQ(packages.size(), c.packages) << c.name;
        EXPECT_EQ(server.count("convert"), c.converts) << c.name;
        EXPECT_EQ(server.count("select"), c.selects) << c.name;
        if (c.converts > 0) {
            Dictionary const params{{"location", Value(c.location)}, {"project", Value(std::string("Project 1"))}};
            EXPECT_EQ(server.last("convert"), (Array{Value(twoFiles), Value(params)})) << c.name;
        }
        if (c.selects > 0) {
            EXPECT_EQ(server.last("select"), Array{Value(twoFiles)});
        }
        if (c.action == Action::DoubleClick || c.action == Action::Switch) {
            // Both actions bring the converter forward without naming projects, so the request is
            // an empty dictionary.
            EXPECT_EQ(server.last("activate"), Array{Value(Dictionary{})}) << c.name;
        }
        EXPECT_EQ(scene.controller->client(), nullptr) << "the client ends with the window";
    }
    // A new location goes to the converter while a client exists.
    PullwayScene scene(bus);
    // This scene never runs the window, so the client has to be created by making the window key;
    // otherwise the new location would not be passed on to anyone.
    scene.controller->windowDidBecomeKey();
    scene.controller->setExportLocation(std::string("/tmp/there"));
    EXPECT_EQ(scene.server->last("setExportLocation"), Array{Value(std::string("/tmp/there"))});
}

// Feeds the model records whose values have the wrong kind and thumbnails that are no ordinary
// files. The rest of each record must still be shown, and a bad value must only empty its own
// cell.
TEST(PullwayController, HostileRecordsShowWhatTheyCanAndNeverRaise)
{
    TestSupport::TestBus bus;
    PullwayScene scene(bus);
    PullwayFakeServer& server = *scene.server;
    // Opening a pipe for reading blocks until someone writes to it, which would freeze the window.
    // The path must be turned down by the type of the file, without opening it.
    std::string const fifo = scene.folder.path() + "/thumb.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Holds only the first four bytes of an image and cannot be decoded. The model still answers
    // its path, since it looks at the kind and size of the file; decoding is left to the window.
    std::string const png = scene.folder.path() + "/thumb.png";
    { std::ofstream(png) << "\x89PNG"; }
    Dictionary noDisplay = pullwayFileRecord(1, 4, "no display");
    // The start time is a string where a dictionary with a "display" entry is expected, so there
    // is nothing to show in that column while the name stays readable.
    noDisplay["displayProperties"] = Value(Dictionary{{"MXFClipDisplayStartTimecodePackage", Value(std::string("x"))}});
    Dictionary wrongProperties = pullwayFileRecord(2, 4, "");
    wrongProperties["displayProperties"] = Value(Array{});
    // A number is not turned into text: the clip column stays empty and does not show 5.
    wrongProperties["displayName"] = Value(std::int64_t{5});
    Dictionary toFifo = pullwayFileRecord(3, 4, "fifo");
    toFifo["thumbnailPath"] = Value(fifo);
    Dictionary toPng = pullwayFileRecord(4, 4, "png");
    toPng["thumbnailPath"] = Value(png);
    Dictionary toFolder = pullwayFileRecord(5, 4, "folder");
    toFolder["thumbnailPath"] = Value(scene.folder.path());
    // The bus carries only dictionaries as records; records that are none
    // are the fuzz target's.
    server.files[4] = {Value(noDisplay), Value(wrongProperties), Value(toFifo), Value(toPng), Value(toFolder)};
    server.sources = {Value(pullwaySourceRecord(4, "Disc", true)),
                      Value(Dictionary{{"sourceID", Value(std::string("4"))}}), Value(Dictionary{})};
    // Together with the three sources above this makes 10003, enough to show that a long list is
    // taken whole.
    for (int i = 0; i < 10000; ++i)
        server.sources.push_back(Value(pullwaySourceRecord(100 + i, "Many", i % 2 == 0)));
    PullwayController& controller = *scene.controller;
    controller.windowDidBecomeKey();
    EXPECT_EQ(controller.numberOfSources(), 10003u);
    ASSERT_EQ(controller.numberOfFiles(), 5u);
    struct Case {
        std::size_t row;
        std::string clip;
        std::string start;
        bool image;
    };
    // Only row 3 has a picture: the first two records name no file, row 2 names a pipe and row 4 a
    // folder. The bad thumbnails leave the other columns of their rows alone.
    Case const cases[] = {{0, "no display", "", false}, {1, "", "", false}, {2, "fifo", "00:00:01:00", false},
                          {3, "png", "00:00:01:00", true}, {4, "folder", "00:00:01:00", false}};
    for (Case const& c : cases) {
        EXPECT_EQ(controller.fileText("clip", c.row), c.clip) << c.row;
        EXPECT_EQ(controller.fileText("start", c.row), c.start) << c.row;
        EXPECT_EQ(controller.fileImagePath(c.row).has_value(), c.image) << c.row;
    }
    // Sources without a readable id have no clips and never enable import.
    for (std::size_t source : {1u, 2u}) {
        controller.selectSource(source);
        // With no clips listed, row 0 is out of range and is dropped, so nothing remains to
        // import.
        controller.selectFiles({0});
        EXPECT_EQ(controller.numberOfFiles(), 0u);
        EXPECT_FALSE(controller.importEnabled());
    }
    // The rows run from 0 to 10002, so this is the first one past the end. It leaves no source
    // selected and does not fall back to the last row.
    controller.selectSource(std::size_t{10003});
    EXPECT_EQ(controller.selectedSource(), std::nullopt);
}

namespace {

// Three projects: one with a sequence directly inside, one whose clip lies deeper, in a bin, and
// one that holds only its name element. The tests use them to look up a project from elements at
// different depths.
std::string const pullwayProjects = R"(<xmeml version="5">
  <project><name>Project 1</name><children><sequence id="s1"><name>Sequence 1</name></sequence></children></project>
  <project><name>Reel</name><children><bin><name>Rushes</name><children>
    <clip id="c1"><name>Clip A</name></clip></children></bin></children></project>
  <project><name></name></project>
</xmeml>)";

} // namespace

// Asks for the project that holds the host's default element, or for a replacement when there is
// no default. The document is loaded by the test host, so the elements are those the plug-in would
// get from it.
TEST(Pullway, FindsTheProjectTheClipsGoInto)
{
    struct Case {
        char const* document;
        std::optional<std::string> defaultElement;
        std::string answer;
    };
    // The clip stands outside any project, so there is no project to find, whether or not the clip
    // is the default element.
    std::string const none = "<xmeml version=\"5\"><clip id=\"c\"><name>Loose</name></clip></xmeml>";
    // "Sequence 1" lies directly in its project and "Clip A" inside a bin, so the search has to go
    // up more than one level. A project that is itself the default answers its own name. Without a
    // default the first open project is taken, and without any project an exception is raised.
    Case const cases[] = {
        {pullwayProjects.c_str(), "Sequence 1", "Project 1"},
        {pullwayProjects.c_str(), "Clip A", "Reel"},
        {pullwayProjects.c_str(), "Reel", "Reel"},
        {pullwayProjects.c_str(), std::nullopt, "Project 1"},
        {none.c_str(), std::nullopt, "raised: Please select a Project to import clips into"},
        {none.c_str(), "Loose", "raised: Please select a Project to import clips into"},
        {pullwayProjects.c_str(), "", ""},
    };
    for (Case const& c : cases) {
        std::string error;
        EditorHost::ProjectOptions options;
        options.defaultElement = c.defaultElement;
        std::unique_ptr<EditorHost::Project> const project = EditorHost::Project::load(c.document, options, error);
        ASSERT_TRUE(project) << error;
        std::string answer;
        try {
            answer = Pullway::projectName(project->retrieveDefaultElement(),
                                          Pullway::openProjects(project->retrieveRootElement()))
                         .value_or("(none)");
        } catch (Foundation::Exception const& failure) {
            // Turned into text so that answers and exceptions can be compared in the same table.
            answer = "raised: " + failure.reason();
        }
        EXPECT_EQ(answer, c.answer) << c.defaultElement.value_or("(no default)");
    }
}

// Runs the menu command with the window setting off. The plug-in then connects by itself, sends
// the names of the open projects and brings the converter forward, without a controller window.
TEST(Pullway, TheCommandBringsTheConverterForwardWithTheProjects)
{
    TestSupport::TestBus bus;
    struct Case {
        char const* name;
        bool serving;
        std::int64_t version;
        std::optional<std::string> defaultElement;
        std::vector<std::string> alerts;
        bool activated;
    };
    // Another protocol version ends the command here: an alert and no activation. The import
    // window is more lenient, as it alerts and goes on. The wording of the alerts differs between
    // the two as well.
    Case const cases[] = {
        {"served", true, 6, "Clip A", {}, true},
        {"other protocol", true, 5, "Clip A",
         {"Communications Error: The protocol implemented by the currently running version of Vorn Skiffa is not "
          "supported by this plugin"},
         false},
        {"nothing serves", false, 6, "Clip A",
         {"Failed to Connect: It wasn't possible to connect to the Vorn Skiffa application"}, false},
        {"empty project", true, 6, "", {"No Project: Please select a project to import the clips into"}, false},
    };
    for (Case const& c : cases) {
        PullwayScene scene(bus, c.serving);
        if (scene.server)
            scene.server->version = c.version;
        // Only the callbacks this path uses are set. With the window setting answered as off no
        // window is run, so those for the window stay empty.
        Pullway::Environment environment;
        environment.controller.makeClient = [&bus, &scene] {
            return std::make_unique<PullwayClient>(pullwayEnvironment(bus, {scene.folder.path()}));
        };
        environment.controller.alert = [&scene](std::string const& title, std::string const& message) {
            scene.alerts.push_back(title + ": " + message);
        };
        environment.useImportPluginUI = [] { return false; };
        Pullway plugin(std::move(environment));
        std::string error;
        EditorHost::ProjectOptions options;
        options.defaultElement = c.defaultElement;
        std::unique_ptr<EditorHost::Project> const project = EditorHost::Project::load(pullwayProjects, options, error);
        ASSERT_TRUE(project) << error;
        // Keeps the messages of failed connections out of the test's output; the captured text is
        // not looked at.
        testing::internal::CaptureStderr();
        plugin.executeCommand(1, *project, project->retrieveDefaultElement(), Pullway::importCommandUserData);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(scene.alerts, c.alerts) << c.name;
        if (!scene.server)
            continue;
        EXPECT_EQ(scene.server->count("activate"), c.activated ? 1u : 0u) << c.name;
        if (c.activated) {
            // All projects are sent in document order, also the one without a proper name. "Reel"
            // is the current one because Clip A, the default element, lies in its bin.
            Array const names{Value(std::string("Project 1")), Value(std::string("Reel")), Value(std::string())};
            EXPECT_EQ(scene.server->last("activate"),
                      Array{Value(Dictionary{{"projects", Value(names)}, {"name", Value(std::string("Reel"))}})});
        }
    }
}

// The setting is written into a private folder and read back from the same one, so the user's own
// settings neither influence the test nor are changed by it.
TEST(Pullway, TheWindowSettingIsANumberOfTheConvertersDomain)
{
    PullwayFolder folder;
    struct Case {
        std::optional<Value> value;
        bool on;
    };
    // A missing value means off. A truth value or a nonzero number turns the window on; the string
    // "YES" does not, since it is no number.
    Case const cases[] = {{std::nullopt, false},          {Value(true), true},  {Value(std::int64_t{1}), true},
                          {Value(std::int64_t{0}), false}, {Value(std::string("YES")), false}};
    for (Case const& c : cases) {
        Foundation::UserDefaults defaults("com.vorn.quel.skiffa", folder.path());
        // The same folder serves all cases, so the value of the previous one must be removed
        // first, above all for a case that sets none.
        defaults.removeObject("UseImportPluginUI");
        if (c.value)
            defaults.setObject(*c.value, "UseImportPluginUI");
        EXPECT_EQ(Pullway::useImportPluginUI(folder.path()), c.on);
    }
}

namespace {

// A PNG that is only a signature and a header chunk claiming the size.
std::string pullwayPNGHeader(std::uint32_t width, std::uint32_t height)
{
    // PNG stores numbers with the highest byte first. 20000 is 0x4E20 and so becomes the bytes 00
    // 00 4E 20.
    auto const big = [](std::uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    // The explicit length of 5 is needed because the text contains zero bytes, at the first of
    // which a plain conversion would stop.
    std::string const chunk = "IHDR" + big(width) + big(height) + std::string("\x08\x02\x00\x00\x00", 5);
    // The usual CRC-32, bit by bit, over the chunk's type and data but not its length. It starts
    // with all bits set and is inverted when written out. A reader that checks it accepts the
    // header, so the claimed size is what the test exercises.
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char byte : chunk) {
        crc ^= byte;
        // The subtraction gives all ones when the lowest bit is set and zero otherwise, so the
        // polynomial is mixed in only when a one is shifted out.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    // The length field counts only the data: 4 bytes of width, 4 of height and the 5 that follow
    // make 13. The type "IHDR" is not included.
    return std::string("\x89PNG\r\n\x1a\n", 8) + big(13) + chunk + big(~crc);
}

} // namespace

// Uses the real widgets over the scene's controller, in both directions: first the tables as the
// model fills them, then selections made in the tables as the model receives them.
TEST(PullwayWindow, ShowsTheModelAndPassesTheChoicesOn)
{
    TestSupport::TestBus bus;
    PullwayScene scene(bus);
    PullwayFakeServer& server = *scene.server;
    std::string const thumbnail = scene.folder.path() + "/thumb.png";
    QImage picture(32, 18, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString(thumbnail)));
    // A tiny file that claims 20000 pixels a side, well over the limit of 4096. Its path passes
    // the model's check on file size, so it is the window that has to refuse it.
    std::string const huge = scene.folder.path() + "/huge.png";
    { std::ofstream(huge, std::ios::binary) << pullwayPNGHeader(20000, 20000); }
    Dictionary withImage = pullwayFileRecord(40, 4, "C0001");
    withImage["thumbnailPath"] = Value(thumbnail);
    Dictionary withHuge = pullwayFileRecord(41, 4, "C0002");
    withHuge["thumbnailPath"] = Value(huge);
    server.sources = {Value(pullwaySourceRecord(4, "Disc", true)), Value(pullwaySourceRecord(5, "Card", false))};
    server.files[4] = {Value(withImage), Value(withHuge), Value(pullwayFileRecord(42, 4, "C0003"))};
    server.files[5] = {Value(pullwayFileRecord(50, 5, "C0001"))};

    PullwayWindow window(*scene.controller);
    // Joins controller and window as the plug-in does, so that each change in the model redraws
    // the tables.
    scene.onChange = [&window] { window.refresh(); };
    EXPECT_EQ(window.windowTitle().toStdString(), "Import Vorn Ombra clips into 'Project 1'");
    // The window is never shown here, so no show event connects the client and the test has to do
    // it.
    scene.controller->windowDidBecomeKey();
    window.refresh();
    auto* const sources = window.findChild<QTableWidget*>("sources");
    auto* const files = window.findChild<QTableWidget*>("files");
    auto* const import = window.findChild<QPushButton*>("import");
    ASSERT_TRUE(sources && files && import && window.findChild<QLabel*>("status"));
    EXPECT_EQ(sources->rowCount(), 2);
    EXPECT_EQ(sources->item(1, 0)->text().toStdString(), "Card");
    EXPECT_EQ(sources->item(0, 0)->foreground().color(), QColor(Qt::black));
    EXPECT_EQ(sources->item(1, 0)->foreground().color(), QColor(Qt::darkGray));
    ASSERT_EQ(files->rowCount(), 3);
    EXPECT_EQ(files->item(2, 0)->text().toStdString(), "C0003");
    EXPECT_EQ(files->item(2, 3)->text().toStdString(), "5s");
    struct Case {
        int row;
        bool image;
    };
    // Row 0 names a good picture, row 1 the oversized one and row 2 none at all. The last two must
    // look alike, with a cell that has no picture.
    for (Case const c : {Case{0, true}, Case{1, false}, Case{2, false}})
        EXPECT_EQ(!files->item(c.row, 6)->data(Qt::DecorationRole).value<QPixmap>().isNull(), c.image) << c.row;
    EXPECT_TRUE(import->isEnabled());
    // Choices in the tables reach the model; an unavailable source turns
    // the button off.
    files->clearSelection();
    // Selecting through the widget sends the same signal as a click, so this goes through the
    // window's own handler to the controller.
    files->selectRow(2);
    EXPECT_EQ(scene.controller->selectedFileRows(), std::vector<std::size_t>{2});
    sources->selectRow(1);
    EXPECT_EQ(scene.controller->selectedSource(), std::optional<std::size_t>(1));
    // No refresh is called by the test: the choice reaches the controller, which loads the clips
    // of the second source and reports a change, and that redraws the table with its single clip.
    EXPECT_EQ(files->rowCount(), 1);
    EXPECT_FALSE(import->isEnabled());
}

// Loads the built plug-in into the host program, in a process of its own, while the fake server
// stays in the test. This covers what the other tests replace: the module's entry, its environment
// and the modal window.
TEST(PullwayHost, TheCommandRunsInTheHostWithAndWithoutItsWindow)
{
    TestSupport::TestBus bus;
    PullwayFolder folder;
    PullwayFakeServer server(bus);
    server.sources = {Value(pullwaySourceRecord(4, "Disc", true))};
    server.files[4] = {Value(pullwayFileRecord(40, 4, "C0001")), Value(pullwayFileRecord(41, 4, "C0002"))};
    std::string const project = folder.path() + "/projects.xml";
    { std::ofstream(project) << pullwayProjects; }
    // The settings folder is redirected so that the host does not read the user's own, and the
    // offscreen platform lets the window run without a display.
    std::map<std::string, std::string> const environment = {{"XDG_CONFIG_HOME", folder.path() + "/config"},
                                                             {"QT_QPA_PLATFORM", "offscreen"}};
    auto const host = [&](std::vector<std::string> extra) {
        std::vector<std::string> arguments = {EDITOR_HOST, "--plugin", PULLWAY_PLUGIN, "--project", project,
                                              "--default", "Clip A"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        // The host calls a server that lives in this process, so the server has to keep answering
        // while the program runs; simply waiting for the program would leave its calls unanswered.
        return TestSupport::serving([&] { return TestSupport::runProgram(arguments, environment); });
    };
    // A first run without a command shows only that loading the plug-in registers its menu entry
    // and that the host accepted it with 0.
    TestSupport::ProgramResult const menus = host({});
    EXPECT_NE(menus.errors.find("registerDataInterchangeCommand(\"kImportCmd\", \"Vorn Ombra...\", 1, 0, 0) -> 0"),
              std::string::npos)
        << menus.errors;

    // Without the window: the converter comes forward with the projects.
    TestSupport::ProgramResult const forward = host({"--command", "kImportCmd"});
    ASSERT_EQ(forward.status, 0) << forward.errors;
    EXPECT_EQ(forward.errors.find("host: alert("), std::string::npos) << forward.errors;
    Array const names{Value(std::string("Project 1")), Value(std::string("Reel")), Value(std::string())};
    // The server lives through all the runs, so its counts add up. One activation here also means
    // that the first run, without a command, sent none.
    ASSERT_EQ(server.count("activate"), 1u) << forward.errors;
    EXPECT_EQ(server.last("activate"),
              Array{Value(Dictionary{{"projects", Value(names)}, {"name", Value(std::string("Reel"))}})});

    // With the window: the first clip of the first source is imported.
    Foundation::UserDefaults settings("com.vorn.quel.skiffa", folder.path() + "/config");
    // Written only now, because the run above needs the setting to be absent. The folder is the
    // one the host is given as its configuration folder.
    ASSERT_TRUE(settings.setObject(Value(true), "UseImportPluginUI"));
    // The script's "import" is the object name of the button, so renaming the widget would break
    // this run.
    TestSupport::ProgramResult const window = host({"--dialog-script", "import", "--command", "kImportCmd"});
    ASSERT_EQ(window.status, 0) << window.errors;
    EXPECT_EQ(window.errors.find("host: alert("), std::string::npos) << window.errors;
    ASSERT_EQ(server.count("convert"), 1u) << window.errors;
    Dictionary const params{{"location", Value(std::string("/srv/imports"))}, {"project", Value(std::string("Reel"))}};
    // The script selects nothing, so the converted clip is the one chosen on connecting: the first
    // of the two. The project is the one holding Clip A and the location the one the server names.
    EXPECT_EQ(server.last("convert"), (Array{Value(Array{server.files[4][0]}), Value(params)}));
}

// The plug-in's window in the host against the converter itself: the first
// clip of a fixture disc is imported into the folder the converter names.
TEST(PullwayHost, TheConverterImportsTheClipChosenInTheWindow)
{
    TestSupport::TestBus bus;
    PullwayFolder folder;
    std::string const disc = folder.path() + "/Harbour", out = folder.path() + "/out";
    // A separate program writes the fixture disc; its folder's name, Harbour, turns up again in
    // the path of the movie.
    ASSERT_EQ(TestSupport::runProgram({SKIFFA_FIXTURES, "disc", disc}).status, 0);
    fs::create_directories(out);
    TestSupport::SkiffaProcess::Options options;
    options.program = SKIFFA_PROGRAM;
    options.arguments = {"-nowindow"};
    TestSupport::SkiffaProcess converter(bus, options);
    // Arguments are given in the text form of D-Bus values, which is why the callers below put
    // quotes around strings and write the id as "<int64 ...>".
    auto const browse = [](std::string const& method, std::vector<std::string> const& arguments = {}) {
        return TestSupport::gdbusCall("com.vorn.quel.skiffa.browseserver", "/com/vorn/quel/skiffa/browseserver",
                                      "com.vorn.quel.skiffa.browseserver", method, arguments);
    };
    // Tries up to 600 times with 50 milliseconds in between, so about 30 seconds plus the time the
    // condition itself takes. An exception counts as not yet, since calls fail until the converter
    // is on the bus.
    auto const waitFor = [](std::function<bool()> const& condition) {
        for (int i = 0; i < 600; ++i) {
            try {
                if (condition())
                    return true;
            } catch (Foundation::Exception const&) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    ASSERT_TRUE(waitFor([&] { return browse("initialised") == Value(true); })) << converter.standardError();
    // Set before anything is imported, because the plug-in takes its export location from the
    // converter when it connects.
    browse("setExportLocation", {"'" + out + "'"});
    converter.call("/com/vorn/quel/skiffa", "com.vorn.quel.skiffa.Application", "AddSource", {"'file://" + disc + "'"});
    // The disc's clips with their information, as the window lists them.
    ASSERT_TRUE(waitFor([&] {
        Array const sources = browse("sources").as<Array>();
        if (sources.size() != 1u)
            return false;
        Value const id = Foundation::valueForKey(sources[0].as<Dictionary>(), "sourceID");
        Array const files = browse("filesForSource", {"<int64 " + std::to_string(id.integerValue()) + ">"}).as<Array>();
        // A clip can be listed before its information has been read. Waiting for its display
        // properties makes sure the window opens on a finished record.
        return !files.empty() &&
               Foundation::valueForKey(files[0].as<Dictionary>(), "displayProperties").is<Dictionary>();
    })) << converter.standardError();

    std::string const project = folder.path() + "/projects.xml";
    { std::ofstream(project) << pullwayProjects; }
    Foundation::UserDefaults settings("com.vorn.quel.skiffa", folder.path() + "/config");
    ASSERT_TRUE(settings.setObject(Value(true), "UseImportPluginUI"));
    // Nothing in this process has to answer calls here: the converter serves from its own process,
    // so the host can simply be waited for.
    TestSupport::ProgramResult const window = TestSupport::runProgram(
        {EDITOR_HOST, "--plugin", PULLWAY_PLUGIN, "--project", project, "--default", "Clip A", "--dialog-script",
         "import", "--command", "kImportCmd"},
        {{"XDG_CONFIG_HOME", folder.path() + "/config"}, {"QT_QPA_PLATFORM", "offscreen"}});
    ASSERT_EQ(window.status, 0) << window.errors;
    EXPECT_EQ(window.errors.find("host: alert("), std::string::npos) << window.errors;

    // The movie, whole once its placeholder is gone, read by ffprobe.
    std::vector<std::string> movies;
    EXPECT_TRUE(waitFor([&] {
        // The condition runs many times, so the list from the previous try must be emptied or the
        // same movie would be counted again.
        movies.clear();
        bool placeholder = false;
        for (fs::directory_entry const& entry : fs::recursive_directory_iterator(out)) {
            std::string const name = entry.path().filename().string();
            // One placeholder anywhere below the folder keeps the wait going, even when a finished
            // movie already lies beside it.
            placeholder = placeholder || name.starts_with("InProgress-");
            if (entry.path().extension() == ".mov" && !name.starts_with("InProgress-"))
                movies.push_back(entry.path().string());
        }
        return !placeholder && movies.size() == 1u;
    })) << converter.standardError() << window.errors;
    ASSERT_EQ(movies.size(), 1u);
    TestSupport::ProgramResult const probed = TestSupport::runProgram(
        {"ffprobe", "-v", "error", "-count_packets", "-select_streams", "v:0", "-show_entries",
         "stream=nb_read_packets", "-of", "csv=p=0", movies[0]});
    // ffprobe prints the number of packets in the first video stream. When it fails and prints
    // nothing, atoi gives 0, so an unreadable movie fails here as well.
    EXPECT_GT(std::atoi(probed.output.c_str()), 0) << probed.errors;
    EXPECT_EQ(movies[0], out + "/Harbour/C0001.mov") << "the first clip, in its disc's folder";
    // Told to end, the converter first waits for its sources' work (the
    // disc's other clips' information and previews): on a loaded machine
    // that takes longer than the usual grace.
    EXPECT_EQ(converter.stop(std::chrono::seconds(60)), 0);
}
