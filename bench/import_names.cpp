// Choosing the free names of one import request: the movie folder and name
// of every item, each reserved by its placeholder, as the request does on
// the program's main thread before it schedules them. With unique names the
// n-th import of the same clip tries n names, so this is the request's
// worst case; distinct clips try one name each.
//
//   import_names COUNT same|distinct
//
// Prints the request's time and the time an item.
#include "ConverterApplication/core/actions/LumoImportConfigCategory.h"
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/media/sources/LumoSingleFileSource.h"
#include "ConverterApplication/core/media/tasks/LumoImportWorkItem.h"
#include "ConverterApplication/core/store/cache/LumoImportPlaceholders.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "Foundation/UserDefaults.h"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct BenchClip : LumoMediaObject {
    using LumoMediaObject::LumoMediaObject;
    int type() const override { return 0; }
    std::string standardExtension() const override { return "MXF"; }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || (std::string(argv[2]) != "same" && std::string(argv[2]) != "distinct")) {
        std::fprintf(stderr, "usage: import_names COUNT same|distinct\n");
        return 2;
    }
    int const count = std::stoi(argv[1]);
    bool const same = std::string(argv[2]) == "same";
    std::string const root = fs::temp_directory_path() / ("import-names-" + std::to_string(::getpid()));
    std::string const base = root + "/base";
    for (std::string const& folder : {root + "/home", root + "/config", root + "/media", base})
        fs::create_directories(folder);
    ::setenv("HOME", (root + "/home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    LumoImportPlaceholders::setJournalFolder(root + "/journals");
    LumoDefaults::sharedDefaults().userDefaults().registerDefaults(
        {{"ConvertToOutputDirectory", Foundation::Value(true)},
         {"ImportDirectory", Foundation::Value(base)},
         {"UseDiscNameForClipsFolder", Foundation::Value(false)}});

    auto const source = std::make_shared<LumoSingleFileSource>(root + "/media");
    source->setName("Disc");
    std::vector<std::shared_ptr<BenchClip>> clips;
    std::vector<std::unique_ptr<LumoFullResConversionWorkItem>> items;
    for (int i = 0; i < count; ++i) {
        if (clips.empty() || !same) {
            clips.push_back(std::make_shared<BenchClip>(root + "/media/C" + std::to_string(1000 + i) + ".MXF"));
            clips.back()->setSource(source.get());
        }
        items.push_back(std::make_unique<LumoFullResConversionWorkItem>(clips.back()));
    }

    auto const start = std::chrono::steady_clock::now();
    LumoImportPlaceholders::BeingWritten request;
    for (auto const& item : items)
        LumoImportConfigCategory().importLocationForWorkItem(*item, &request);
    double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("items %d time %.4f per-item-ms %.3f\n", count, seconds, seconds * 1000 / count);
    fs::remove_all(root);
    return 0;
}
