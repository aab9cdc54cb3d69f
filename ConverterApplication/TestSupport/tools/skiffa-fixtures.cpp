// skiffa-fixtures KIND DIR: makes a folder of media for trying the sources
// by hand ("plain": a plain folder of clips, refused files among them;
// "disc": a disc's layout as a drive in file-access mode shows it, copied
// out; "drive": the layout the drive itself holds, which the disc library
// reads). Prints the relative paths of the clips (plain) or the files (disc,
// drive).
#include "ConverterApplication/TestSupport/MediaFolders.h"

#include <cstdio>
#include <exception>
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
        std::fprintf(stderr, "usage: skiffa-fixtures plain|disc|drive DIR\n");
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
