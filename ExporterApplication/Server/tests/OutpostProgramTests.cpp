// The outpost program itself on a private bus, offscreen: requests from
// another process (gdbus), refusals as named errors, clips written one
// after the other, the completion signals as a listener on the bus sees
// them, the intermediate movies deleted, the exit after the last item; and
// a second instance that cannot serve but still exports what it is given.
#include "ConverterApplication/TestSupport/GVariantText.h"
#include "ConverterApplication/TestSupport/SkiffaProcess.h"
#include "ConverterApplication/TestSupport/TestBus.h"
#include "Foundation/RunLoop.h"
#include "Foundation/UserDefaults.h"
#include "Interapp/Client.h"
#include "Interapp/DistributedNotificationCenter.h"
#include "ConverterApplication/TestSupport/ServeUntil.h"
#include "ServerScene.h"
#include "Server/OutpostServer.h"
#include "TestSupport/Fixtures.h"
#include "ExportMovies.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>

using Foundation::Value;
using TestSupport::gvariantString;
using TestSupport::SkiffaProcess;

namespace {

// A request in GVariant's text form, as a client types it for gdbus.
std::string requestText(std::vector<std::pair<std::string, std::string>> const& entries)
{
    std::string text = "{";
    for (auto const& [key, value] : entries)
        text += (text.size() > 1 ? ", " : "") + gvariantString(key) + ": <" + value + ">";
    return text + "}";
}

// Through gdbus, as a client on the command line sends it.
Value send(std::string const& request)
{
    return TestSupport::gdbusCall(outpostServerName, outpostServerPath, outpostServerInterface,
                                  "exportMovieWithParams", {request});
}

struct ProgramScene : ServerScene {
    std::string config = root + "/config";
    std::string cache = root + "/cache";
    // The converter's default export folder under this cache folder.
    std::string intermediate = cache + "/Vorn Skiffa";

    ProgramScene() { std::filesystem::create_directories(intermediate); }

    std::unique_ptr<Devices::Testing::FakeMounts> mounts;

    SkiffaProcess::Options outpost(std::vector<std::string> arguments = {}, bool waitForName = true) const
    {
        SkiffaProcess::Options options;
        options.program = OUTPOST_PROGRAM;
        options.arguments = std::move(arguments);
        options.busName = waitForName ? outpostServerName : "";
        options.environment = {{"XDG_CONFIG_HOME", config}, {"XDG_CACHE_HOME", cache}};
        if (mounts)
            options.environment["OUTPOST_SYSTEM_ROOT"] = mounts->root();
        return options;
    }
    std::string copyMovie(std::string const& path) const
    {
        std::filesystem::copy_file(fixturePath("export_ffmpeg_d10.mov"), path);
        return path;
    }
};

TEST(OutpostProgram, ExportsRequestsInOrderSignalsEachAndQuitsAfterTheLast)
{
    ProgramScene scene;
    TestSupport::TestBus bus;
    // The disc: a removable Glimmer volume whose Clip folder is there.
    scene.mounts = std::make_unique<Devices::Testing::FakeMounts>();
    scene.mounts->show(fakeVolume(scene.disc, "glimmer", "/dev/sr1"));
    // The program's own defaults: quitting after the last item is its
    // registered default; a destination for files without one.
    Foundation::UserDefaults(std::string("com.vorn.quel.outpost"), scene.config)
        .setObject(Value(scene.out), "ExportDestination");
    std::string const one = scene.copyMovie(scene.intermediate + "/one.mov");
    std::string const two = scene.copyMovie(scene.intermediate + "/two.mov");
    std::string const given = scene.copyMovie(scene.movies + "/given.mov");

    Interapp::Bus const listener = Interapp::Bus::connect(bus.address());
    Interapp::DistributedNotificationCenter centre(listener);
    std::vector<Interapp::DistributedNotification> heard;
    auto const observation = centre.addObserver(outpostExportCompleteNotification, "",
                                                [&heard](auto const& notification) { heard.push_back(notification); });
    pid_t const monitor = TestSupport::startProgram(
        {"dbus-monitor", "--address", bus.address(), "type='signal',member='Posted'"}, {}, scene.root + "/monitor.out",
        "/dev/null");
    ASSERT_GT(monitor, 0);
    // The monitor listens once it has seen a notification of ours.
    ASSERT_TRUE(centre.isListening());
    ASSERT_TRUE(TestSupport::serveUntil([&] {
        centre.post("OutpostTestProbe");
        return TestSupport::readFile(scene.root + "/monitor.out").find("OutpostTestProbe") != std::string::npos;
    }));

    SkiffaProcess server(bus, scene.outpost());
    // A second instance: the name is taken, it says so and still exports
    // the movie it was given, keeping that movie.
    {
        SkiffaProcess second(bus, scene.outpost({given}, false));
        EXPECT_EQ(second.waitForExit(std::chrono::seconds(120)), 0) << second.standardError();
        EXPECT_NE(second.standardError().find("Failed to register distributed object server with name "
                                              "'com.vorn.quel.outpost.exportserver'. There is probably another "
                                              "instance running."),
                  std::string::npos)
            << second.standardError();
    }
    EXPECT_TRUE(std::filesystem::exists(given));
    EXPECT_TRUE(std::filesystem::exists(scene.out + "/given.mov.MXF"));

    // Refusals answer at once with the error named after the exception.
    struct Refused {
        std::string request;
        std::string error;
        std::string reason;
    };
    std::vector<Refused> const refusals = {
        {requestText({{"movie", gvariantString("movies/one.mov")}}), "Export_Failed",
         "Invalid export request: the value of 'movie' is not one the server takes: it takes an absolute path "
         "without NUL characters"},
        {requestText({{"movie", gvariantString(scene.root + "/none.mov")}}), "Export_Failed",
         "Given the path of a nonexistent or unreadable movie file at '" + scene.root + "/none.mov'"},
        {requestText({{"movie", gvariantString(one)}, {"destination", gvariantString(scene.out)}}), "Export_Failed",
         "No clip name was given for the export to '" + scene.out + "'"},
    };
    for (Refused const& refused : refusals) {
        try {
            send(refused.request);
            ADD_FAILURE() << refused.request;
        } catch (Foundation::Exception const& error) {
            EXPECT_EQ(error.name(), std::string(outpostServerInterface) + ".Error." + refused.error);
            EXPECT_EQ(error.reason(), refused.reason);
        }
    }

    // The two requests back to back from one client: the server quits after
    // its last item, so a request that came after the first had ended would
    // find it gone.
    Interapp::Client const client(listener);
    for (std::string const& movie : {one, two})
        EXPECT_EQ(client.call(outpostServerName, outpostServerPath, outpostServerInterface, "exportMovieWithParams",
                              {Value(Foundation::Dictionary{{"movie", Value(movie)},
                                                            {"destination", Value(scene.disc)},
                                                            {"name", Value("ignored on a disc")}})},
                              std::chrono::seconds(20), "a{sv}"),
                  Value());
    EXPECT_EQ(server.waitForExit(std::chrono::seconds(180)), 0) << server.standardError();
    ASSERT_TRUE(TestSupport::serveUntil([&] { return heard.size() == 3; }));

    std::vector<std::string> const clips = {scene.out + "/given.mov.MXF", scene.disc + "/Clip/C0001.MXF",
                                            scene.disc + "/Clip/C0002.MXF"};
    for (std::size_t i = 0; i < clips.size(); ++i) {
        EXPECT_EQ(heard[i].object, clips[i]);
        EXPECT_EQ(heard[i].userInfo, (Foundation::Dictionary{{"status", Value(0)}}));
        TestSupport::ProgramResult const probe =
            TestSupport::runProgram({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name", "-of",
                                     "csv=p=0", clips[i]});
        EXPECT_EQ(probe.status, 0) << probe.errors;
        EXPECT_NE(probe.output.find("mpeg2video"), std::string::npos) << probe.output;
    }
    // The refused requests queued nothing.
    EXPECT_EQ(ServerScene::entries(scene.disc + "/Clip"), (std::vector<std::string>{"C0001.MXF", "C0002.MXF"}));
    EXPECT_FALSE(std::filesystem::exists(one));
    EXPECT_FALSE(std::filesystem::exists(two));

    ::kill(monitor, SIGTERM);
    TestSupport::waitForExit(monitor, std::chrono::seconds(5));
    std::string const monitored = TestSupport::readFile(scene.root + "/monitor.out");
    for (std::string const& clip : clips) {
        EXPECT_NE(monitored.find("string \"" + clip + "\""), std::string::npos) << monitored;
    }
}

// A movie the check refuses would be refused on every run: its alert only
// acknowledges the end (no "Try Again"), and the end is signalled with the
// reason.
TEST(OutpostProgram, ARefusedMovieIsNotOfferedAgainAndIsSignalledWithItsReason)
{
    ProgramScene scene;
    TestSupport::TestBus bus;
    std::string const movie = ServerScene::touch(scene.intermediate + "/broken.mov");
    Interapp::Bus const listener = Interapp::Bus::connect(bus.address());
    Interapp::DistributedNotificationCenter centre(listener);
    std::vector<Interapp::DistributedNotification> heard;
    auto const observation = centre.addObserver(outpostExportCompleteNotification, "",
                                                [&heard](auto const& notification) { heard.push_back(notification); });
    SkiffaProcess::Options options = scene.outpost();
    options.environment["OUTPOST_ALERT_ANSWERS"] = "OK";
    SkiffaProcess server(bus, options);
    EXPECT_EQ(Interapp::Client(listener).call(
                  outpostServerName, outpostServerPath, outpostServerInterface, "exportMovieWithParams",
                  {Value(Foundation::Dictionary{{"movie", Value(movie)}, {"destination", Value(scene.out)},
                                                {"name", Value("broken")}})},
                  std::chrono::seconds(20), "a{sv}"),
              Value());
    EXPECT_EQ(server.waitForExit(std::chrono::seconds(120)), 0) << server.standardError();
    ASSERT_TRUE(TestSupport::serveUntil([&] { return heard.size() == 1; }));
    EXPECT_EQ(heard[0].object, scene.out + "/broken.MXF");
    Value const& reason = Foundation::valueForKey(heard[0].userInfo, "reason");
    ASSERT_TRUE(reason.is<std::string>());
    EXPECT_EQ(heard[0].userInfo, (Foundation::Dictionary{{"status", Value(-1)}, {"reason", reason}}));
    // A file that is no movie: the alert says so, not to check the volume.
    EXPECT_EQ(reason.as<std::string>(),
              "The file is not a movie this system reads: it exports QuickTime movies of D-10, DV or MPEG HD pictures");
    std::string const shown = "Alert \"Export Failed\": The file 'broken.mov' is not a movie this system can "
                              "export.\n\n" + reason.as<std::string>() + "\n";
    std::string const errors = server.standardError();
    EXPECT_NE(errors.find(shown + " [OK]"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("Try Again"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("Alert "), errors.rfind("Alert ")) << "one alert: " << errors;
    // The partial clip and the movie in the export folder are gone.
    EXPECT_TRUE(ServerScene::entries(scene.out).empty());
    EXPECT_FALSE(std::filesystem::exists(movie));
}

// The program over every movie the check refuses, dropped on it as files:
// each alert says which file is no movie it can export and what the movie
// is, in words; nothing of a check, a status or the volume reaches its
// errors, and nothing is written.
TEST(OutpostProgram, RefusedMoviesSayWhatTheyAreInTheAlert)
{
    ProgramScene scene;
    TestSupport::TestBus bus;
    Foundation::UserDefaults(std::string("com.vorn.quel.outpost"), scene.config)
        .setObject(Value(scene.out), "ExportDestination");
    std::vector<std::string> files;
    std::string answers;
    for (RefusedExportMovie const& refused : refusedExportMovies()) {
        ExportMovieSpec spec;
        refused.change(spec);
        files.push_back(scene.movies + "/" + refused.name + ".mov");
        makeExportMovie(spec, files.back());
        answers += answers.empty() ? "OK" : ",OK";
    }
    // Each alert is answered with its one button, which for a refused movie
    // ends the item (a run again would be refused again).
    SkiffaProcess::Options options = scene.outpost(files, false);
    options.environment["OUTPOST_ALERT_ANSWERS"] = answers;
    SkiffaProcess server(bus, options);
    EXPECT_EQ(server.waitForExit(std::chrono::seconds(180)), 0) << server.standardError();
    std::string const errors = server.standardError();
    for (RefusedExportMovie const& refused : refusedExportMovies()) {
        SCOPED_TRACE(refused.name);
        EXPECT_NE(errors.find("Alert \"Export Failed\": The file '" + std::string(refused.name) +
                              ".mov' is not a movie this system can export.\n\n" + refused.sentence + "\n [OK]"),
                  std::string::npos)
            << errors;
    }
    EXPECT_EQ(errors.find("assertion failure"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("valid"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("succeeded"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("volume"), std::string::npos) << errors;
    EXPECT_TRUE(ServerScene::entries(scene.out).empty());
    // Movies given as files are the user's: they stay.
    for (std::string const& file : files)
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
}

} // namespace
