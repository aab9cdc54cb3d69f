// An export request as another process sends it: the input is a property
// list (either form) taken as the request dictionary, checked as the export
// server checks it and, when accepted, given its output file. Paths that
// begin with "$ROOT" stand for a test folder made once per process (a movie,
// an output folder, a folder taken as a disc with its Clip folder, and a
// canary folder beside them). Each request ends in the server's refusal or
// in one new file directly in the folder it names (the disc's Clip folder
// for a disc); nothing is ever made elsewhere, and the canary stays empty.
#include "FuzzSupport.h"
#include "Foundation/PathStrings.h"
#include "Foundation/PropertyList.h"
#include "Server/LumoExportWorkItem.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <fcntl.h>

namespace {

struct Scene {
    std::string root = fuzz::temporaryFolder("export");
    std::string disc = root + "/disc";
    Scene()
    {
        for (char const* folder : {"/movies", "/out", "/disc/Clip", "/canary"})
            std::filesystem::create_directories(root + folder);
        std::ofstream(root + "/movies/m.mov") << "movie";
        std::ofstream(root + "/movies/m.mp4") << "movie";
        std::ofstream(disc + "/ALIAS.XML") << "<alias/>";
    }
    ~Scene() { std::filesystem::remove_all(root); }

    std::size_t entries(std::string const& folder) const
    {
        std::error_code error;
        std::size_t count = 0;
        for (auto it = std::filesystem::directory_iterator(folder, error); !error && it != std::filesystem::directory_iterator();
             it.increment(error))
            ++count;
        return count;
    }
};

Scene& scene()
{
    static Scene made;
    return made;
}

// "$ROOT" at the start of a string value stands for the scene's folder.
void place(Foundation::Dictionary& request, std::string const& root)
{
    for (auto& [key, value] : request)
        if (value.is<std::string>() && value.as<std::string>().rfind("$ROOT", 0) == 0)
            value = Foundation::Value(root + value.as<std::string>().substr(5));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::optional<Foundation::Value> value = Foundation::PropertyList::fromData({data, size});
    if (!value || !value->is<Foundation::Dictionary>())
        return 0;
    Scene& s = scene();
    Foundation::Dictionary request = value->as<Foundation::Dictionary>();
    place(request, s.root);

    std::string expectedFolder;
    LumoExportSite site;
    site.defaultDestination = [] { return std::optional<std::string>(); };
    site.glimmerVolumes = [&s] { return std::vector<std::string>{s.disc}; };
    site.isGlimmer = [&s](std::string const& path) { return path.rfind(s.disc, 0) == 0; };
    site.mountPoint = [&s](std::string const& path) {
        return path.rfind(s.disc, 0) == 0 ? std::optional<std::string>(s.disc) : std::nullopt;
    };
    // A refusal's reason quotes the request, so its text says nothing of
    // the server; any other exception is a finding.
    try {
        LumoExportWorkItem item = exportWorkItemFromRequest(request, site);
        std::string destination = item.destination;
        while (destination.size() > 1 && destination.back() == '/')
            destination.pop_back();
        expectedFolder = item.onDisc ? s.disc + "/Clip" : destination;
        // A request may name any folder: files are made only in the scene.
        if (expectedFolder.rfind(s.root + "/", 0) == 0) {
            LumoExportOutput output = createExportOutput(item, site);
            // The clip's file must lie directly in the expected folder.
            std::string const parent = PathStrings::deletingLastPathComponent(output.path);
            std::string const name = PathStrings::lastPathComponent(output.path);
            if (parent != expectedFolder || name.empty() || name == "." || name == ".." ||
                output.path != expectedFolder + "/" + name)
                fuzz::finding("an output file outside its folder: " + output.path);
            if (output.descriptor >= 0) {
                ::close(output.descriptor);
                placeExportOutput(output);
                ::unlink(output.path.c_str());
            }
        }
    } catch (Foundation::Exception const&) {
    }
    if (s.entries(s.root + "/canary") != 0 || s.entries(s.root) != 4 || s.entries(s.root + "/out") != 0 ||
        s.entries(s.disc) != 2 || s.entries(s.disc + "/Clip") != 0)
        fuzz::finding("a file was left or made beside the folders");
    return 0;
}
