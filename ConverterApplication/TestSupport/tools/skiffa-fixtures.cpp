// skiffa-fixtures KIND DIR: makes a folder of media for trying the sources
// by hand ("plain": a plain folder of clips, refused files among them).
#include "ConverterApplication/TestSupport/MediaFolders.h"

#include <cstdio>
#include <exception>
#include <string_view>

int main(int argc, char** argv)
{
    if (argc != 3 || std::string_view(argv[1]) != "plain") {
        std::fprintf(stderr, "usage: skiffa-fixtures plain DIR\n");
        return 2;
    }
    try {
        for (std::string const& clip : makePlainFolder(argv[2]))
            std::printf("%s\n", clip.c_str());
    } catch (std::exception const& failure) {
        std::fprintf(stderr, "skiffa-fixtures: %s\n", failure.what());
        return 1;
    }
    return 0;
}
