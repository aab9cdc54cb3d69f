// Folders of media as users bring them, for the sources' tests and for
// skiffa-fixtures: clips our own writer made, ffmpeg's clips (which the
// toolkit refuses), impostors and other kinds of file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A clip our own reader, driver and writer make from the essence of one of
// ffmpeg's fixture clips, as a camera would write it.
struct HouseClipSpec {
    // The rewrap's format: "d10", "dv", "dv525", "mpeghd", "mpeghd-mono".
    std::string format = "dv";
    // ffmpeg's clip whose essence it takes.
    std::string essence = "dv25_625.mxf";
    // The first this many edit units; none: all there are.
    std::optional<std::size_t> frames;
    // The start timecode as a frame count.
    std::int64_t startTimecode = 0;
};

// The cameras' formats of the house fixtures.
inline HouseClipSpec const HouseD10_50_625{"d10", "d10_50_625.mxf", std::nullopt, 0};
inline HouseClipSpec const HouseDV25_625{"dv", "dv25_625.mxf", std::nullopt, 0};
inline HouseClipSpec const HouseDV25_525{"dv525", "dv25_525.mxf", std::nullopt, 0};
inline HouseClipSpec const HouseMPEG2_422_1080{"mpeghd", "mpeg2_422_1080.mxf", std::nullopt, 0};

struct HouseClip {
    std::string path;
    // The clip's own UMID, fresh for every clip made: lower-case hex.
    std::string umid;
    std::size_t frames = 0;
};

// Writes the clip beside `path` and renames it there once whole; raises
// what the rewrap raises (nothing is left behind).
HouseClip makeHouseClip(HouseClipSpec const& spec, std::string const& path);

// The relative paths (from the folder, each beginning with "/") of the
// clips a folder source must list, in name order. Each is a clip of its
// own (no two share a UMID), made from `spec` (the MPEG HD one from
// MPEG HD essence).
std::vector<std::string> makePlainFolder(HouseClipSpec const& spec, std::string const& folder);
inline std::vector<std::string> makePlainFolder(std::string const& folder)
{
    return makePlainFolder(HouseDV25_625, folder);
}
