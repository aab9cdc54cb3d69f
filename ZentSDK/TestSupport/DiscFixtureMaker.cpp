// Makes the named disc clip fixtures under the folder given, from the
// essence sources in it.
#include "ZentSDK/TestSupport/DiscClipFolder.h"

#include <exception>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: disc_fixture_maker FIXTURE_FOLDER\n";
        return 2;
    }
    try {
        makeDiscClipFixtures(argv[1]);
    } catch (std::exception const& failure) {
        std::cerr << "disc_fixture_maker: " << failure.what() << "\n";
        return 1;
    }
    return 0;
}
