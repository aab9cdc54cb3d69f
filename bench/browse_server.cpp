// The browse server's two listings through a client on the session bus,
// beside an echo method of the same server that answers the same records
// already made: what the listing itself costs over carrying its answer.
//
//   dbus-run-session -- browse_server D10CLIP [clips] [rounds]   (1000 clips, 31 rounds unless told)
//
// One source holds the clips, each with the metadata package of the given
// D-10 clip merged (so that its display properties are filled) and a title
// of its own. In each round the client calls sources, its echo,
// filesForSource and its echo, in turn, each after an untimed call; the
// medians of the rounds are printed with their ratios. The server runs on the main thread, the client
// on a thread of its own with a connection of its own, as another process's
// would.
#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/media/clips/MXFFileMetadata.h"
#include "ConverterApplication/shell/LumoDistributedObjects.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"
#include "Foundation/RunLoop.h"
#include "Interapp/Bus.h"
#include "Interapp/Client.h"

#include <QCoreApplication>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

double browseMedian(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: browse_server D10CLIP [clips] [rounds]\n");
        return 2;
    }
    int const count = argc >= 3 ? std::atoi(argv[2]) : 1000;
    int const rounds = argc >= 4 ? std::atoi(argv[3]) : 31;
    std::string const folder =
        std::filesystem::temp_directory_path() / ("skiffa-bench-browse-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder + "/media");
    setenv("HOME", folder.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
    QCoreApplication application(argc, argv);
    LumoDatabase::setDatabaseLocation(folder + "/Database.sqlite3");

    LumoMetadataPackage const package = MXFFileMetadata::fetchMetadataForPath(argv[1]);
    auto const source = std::make_shared<MXFFileSource>(std::string("Harbour"), folder + "/media");
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/C%04d.MXF", i);
        auto const clip = std::make_shared<LumoMediaObject>(folder + "/media" + name);
        source->addClip(clip, std::nullopt, std::nullopt, false);
        clip->mergeMetadataPackage(package);
        clip->displayMetadata().setValue(Foundation::Value("Harbour take " + std::to_string(i)), "clipTitle");
    }
    LumoDistributedObjects::SourcesController sources;
    sources.addObject(source);
    LumoDistributedObjects server(sources, Interapp::Bus::session());
    server.startServer();
    if (!server.isServing()) {
        std::fprintf(stderr, "browse_server: no session bus, or the name is taken (run under dbus-run-session)\n");
        return 1;
    }
    LumoDistributedCallbacks callbacks;
    callbacks.sourceForID = [&source](std::int64_t id) {
        return id == source->transientSourceID() ? source : nullptr;
    };
    callbacks.selectFile = [](std::int64_t, std::int64_t) {};
    callbacks.scheduleConversions = [](auto const&, std::string const&, std::optional<std::string> const&,
                                       LumoDistributedCallbacks::ConversionsDone done) { done({}, std::nullopt); };
    callbacks.activateApplication = [](auto const&, auto const&) {};
    server.setDelegate(std::move(callbacks));
    Foundation::Value const sourceRecords(server.sources());
    Foundation::Value const fileRecords(server.filesForSource(Foundation::Value(std::int64_t{source->transientSourceID()})));
    std::string const echo = std::string(LumoDistributedObjects::interfaceName) + ".Echo";
    server.addInterface(echo, {{"sources", "aa{sv}", [&sourceRecords] { return sourceRecords; }},
                               {"filesForSource", "aa{sv}", [&fileRecords] { return fileRecords; }}});

    std::vector<double> listSources, echoSources, listFiles, echoFiles;
    std::size_t answered = 0;
    std::atomic<bool> done{false};
    std::string failure;
    std::thread client([&] {
        try {
            Interapp::Client const peer(Interapp::Bus::connect(std::getenv("DBUS_SESSION_BUS_ADDRESS")));
            auto const timed = [&](std::string const& interface, std::string const& method,
                                   Foundation::Array const& arguments, std::vector<double>& into) {
                // An untimed call first: what the last answer left to free
                // on either side is not the next call's.
                peer.call(LumoDistributedObjects::serverName, LumoDistributedObjects::objectPath,
                          LumoDistributedObjects::interfaceName, "version");
                Clock::time_point const start = Clock::now();
                Foundation::Value const answer = peer.call(LumoDistributedObjects::serverName,
                                                           LumoDistributedObjects::objectPath, interface, method,
                                                           arguments, std::chrono::seconds(60));
                into.push_back(std::chrono::duration<double>(Clock::now() - start).count());
                return answer.is<Foundation::Array>() ? answer.as<Foundation::Array>().size() : 0;
            };
            Foundation::Array const id{Foundation::Value(std::int64_t{source->transientSourceID()})};
            for (int round = 0; round < rounds; ++round) {
                timed(LumoDistributedObjects::interfaceName, "sources", {}, listSources);
                timed(echo, "sources", {}, echoSources);
                answered = timed(LumoDistributedObjects::interfaceName, "filesForSource", id, listFiles);
                timed(echo, "filesForSource", {}, echoFiles);
            }
        } catch (std::exception const& error) {
            failure = error.what();
        }
        done = true;
        Foundation::RunLoop::main().wakeUp();
    });
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        Foundation::RunLoop::main().runPending();
    }
    client.join();
    server.stopServer();
    std::filesystem::remove_all(folder);
    if (!failure.empty()) {
        std::fprintf(stderr, "browse_server: %s\n", failure.c_str());
        return 1;
    }
    double const s = browseMedian(listSources), se = browseMedian(echoSources), f = browseMedian(listFiles),
                 fe = browseMedian(echoFiles);
    std::printf("browse_server: %d rounds, medians: sources (1 record) %.2f ms, its echo %.2f ms (%.2fx); "
                "filesForSource (%zu records) %.2f ms, its echo %.2f ms (%.2fx)\n",
                rounds, s * 1e3, se * 1e3, se > 0 ? s / se : 0.0, answered, f * 1e3, fe * 1e3, fe > 0 ? f / fe : 0.0);
    return answered == std::size_t(count) ? 0 : 1;
}
