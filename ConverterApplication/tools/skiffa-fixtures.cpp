// skiffa-fixtures KIND DIR: makes a folder of media for trying the sources
// by hand ("plain": a plain folder of clips, refused files among them;
// "disc": a disc's layout as a drive in file-access mode shows it, copied
// out; "drive": the layout the drive itself holds, which the disc library
// reads; "card": cards A, B and C holding one take of three parts and a clip
// of A's own). Prints the relative paths of the clips (plain, card: the takes
// too) or the files (disc, drive).
#include "ConverterApplication/TestSupport/MediaFolders.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <string_view>

namespace {

struct Kind {
    std::string_view name;
    std::function<std::vector<std::string>(std::string const& folder)> make;
};

Kind const Kinds[] = {
    {"plain", [](std::string const& folder) { return makePlainFolder(folder); }},
    {"disc", [](std::string const& folder) { return makeDiscLayoutFolder(DiscLayoutSpec(), folder); }},
    // What bench/add_folder adds: 100 DV house clips of 25 to 100 frames.
    {"bench-plain",
     [](std::string const& folder) {
         std::filesystem::create_directories(folder);
         std::vector<std::string> made;
         for (std::size_t index = 0; index < 100; ++index) {
             std::string const name = "/C" + std::to_string(1000 + index) + ".MXF";
             makeHouseClip({"dv", "dv25_625.mxf", 25 + index * 75 / 99, 0}, folder + name);
             made.push_back(name);
         }
         return made;
     }},
    // What bench/thumbnails adds: a disc layout of 20 clips, the default
    // disc's three fixture clips in turn, each of UMIDs of its own (its edit
    // list kept: the first and third clips are of the default's kinds).
    {"bench-disc",
     [](std::string const& folder) {
         DiscLayoutSpec spec;
         std::vector<DiscLayoutClip> const family = spec.clips;
         spec.clips.clear();
         for (std::size_t index = 0; index < 20; ++index) {
             char id[24];
             std::snprintf(id, sizeof id, "C%04zu", index + 1);
             spec.clips.push_back({family[index % family.size()].fixture, id, 101 + index});
         }
         return makeDiscLayoutFolder(spec, folder);
     }},
    {"card", [](std::string const& folder) {
         CardFolders const made = makeCardFolder(CardFolderSpec(), folder);
         std::vector<std::string> paths;
         for (auto const* items : {&made.clips, &made.takes})
             for (CardFolderItem const& item : *items)
                 paths.push_back(item.path.substr(item.path.find("/" + item.card + "/Klob/")));
         return paths;
     }},
    {"drive", [](std::string const& folder) { return makeDriveLayoutFolder(DiscLayoutSpec(), folder); }},
};

} // namespace

int main(int argc, char** argv)
{
    Kind const* kind = nullptr;
    for (Kind const& each : Kinds)
        if (argc == 3 && each.name == argv[1])
            kind = &each;
    if (kind == nullptr) {
        std::fprintf(stderr, "usage: skiffa-fixtures plain|disc|drive|bench-plain|bench-disc|card DIR\n");
        return 2;
    }
    try {
        for (std::string const& path : kind->make(argv[2]))
            std::printf("%s\n", path.c_str());
    } catch (std::exception const& failure) {
        std::fprintf(stderr, "skiffa-fixtures: %s\n", failure.what());
        return 1;
    }
    return 0;
}
