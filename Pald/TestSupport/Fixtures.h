// The clips that ffmpeg makes into the build tree for the integration tests,
// and whole files read into memory.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

// Every MXF clip ffmpeg makes for the tests.
inline constexpr std::array<char const*, 4> FixtureClips{"d10_50_625.mxf", "dv25_625.mxf", "dv25_525.mxf",
                                                        "mpeg2_422_1080.mxf"};

// What a user reads for the fixture clips this system refuses: ffmpeg's DV
// clips carry their two channels in one AES3 track, and its long-GOP clip is
// in a container this system does not read.
inline constexpr char const* FixtureSeveralChannelsRefusal =
    "A clip with several sound channels in one AES3 track is not a clip this system reads: it reads clips with "
    "one AES3 track per sound channel";
inline constexpr char const* FixtureOtherContainerRefusal =
    "The clip's essence container is not one this system reads: it reads D-10, DV, MPEG HD long-GOP and proxy "
    "clips in their own containers";

// Where the fixture of this name is (or is made).
std::string fixturePath(std::string const& name);

// Makes the file at `path` through `write`, which writes the name it is given:
// one beside `path` of this process, renamed over `path` once `write` says it
// is whole, so that test programs making the same fixture at once never read
// half a file. When `write` fails its part is removed and false returned.
bool placeFile(std::string const& path, std::function<bool(std::string const& part)> const& write);

// The whole file; empty when it cannot be read.
std::string readFileText(std::string const& path);
std::vector<unsigned char> readFileBytes(std::string const& path);
