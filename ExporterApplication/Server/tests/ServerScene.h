// A small world for the server's tests: a fresh folder with movies (any
// bytes: only their kind and name matter before a run), an output folder,
// a folder that stands for a mounted disc (with its Clip folder), a canary
// folder beside them that nothing may write into, and a site whose disc
// volumes are the fake one.
#pragma once

#include "ConverterApplication/TestSupport/Programs.h"
#include "Devices/TestSupport/FakeMounts.h"
#include "Server/LumoExportWorkItem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

struct ServerScene {
    std::string root = TestSupport::makeTemporaryFolder("outpost-");
    std::string movies = root + "/movies";
    std::string out = root + "/out";
    std::string disc = root + "/DISC01";
    std::string canary = root + "/canary";
    std::optional<std::string> defaultDestination;
    std::vector<std::string> volumes;

    ServerScene()
    {
        for (std::string const& folder : {movies, out, disc, disc + "/Clip", canary})
            std::filesystem::create_directories(folder);
    }
    ~ServerScene()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    ServerScene(ServerScene const&) = delete;
    ServerScene& operator=(ServerScene const&) = delete;

    // A file with a few bytes at the path, made now.
    static std::string touch(std::string const& path)
    {
        std::ofstream(path) << "movie";
        return path;
    }
    std::string movie(std::string const& name = "m.mov") const { return touch(movies + "/" + name); }

    LumoExportSite site()
    {
        LumoExportSite site;
        site.defaultDestination = [this] { return defaultDestination; };
        site.glimmerVolumes = [this] { return volumes; };
        site.isGlimmer = [this](std::string const& path) { return path.rfind(disc, 0) == 0; };
        site.mountPoint = [this](std::string const& path) {
            return path.rfind(disc, 0) == 0 ? std::optional<std::string>(disc) : std::nullopt;
        };
        return site;
    }

    // The names in a folder, sorted.
    static std::vector<std::string> entries(std::string const& folder)
    {
        std::vector<std::string> names;
        std::error_code error;
        for (auto const& entry : std::filesystem::directory_iterator(folder, error))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// A removable volume of the type on the device, as FakeMounts shows it.
inline Devices::Testing::FakeVolume fakeVolume(std::string folder, std::string type, std::string device,
                                               bool removable = true)
{
    Devices::Testing::FakeVolume volume;
    volume.folder = std::move(folder);
    volume.type = std::move(type);
    volume.device = std::move(device);
    volume.removable = removable;
    return volume;
}
