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

// --- disc layouts -------------------------------------------------------------------

// A clip of the disc's fixture family (discClipFixtureNames) under an id.
struct DiscLayoutClip {
    std::string fixture;
    std::string id;
};
// A reference of an edit list: frames of a clip from its first frame on.
struct DiscLayoutReference {
    std::string clip;
    unsigned clipBegin = 0;
    unsigned frames = 0;
};
struct DiscLayoutEditList {
    std::string id;
    std::vector<DiscLayoutReference> references;
};
// The fixture disc by default: three clips of two rates and one edit list
// over the two clips of the same rate.
struct DiscLayoutSpec {
    std::vector<DiscLayoutClip> clips{{"hd_2997_2ch", "C0001"}, {"d10_50_625", "C0002"}, {"dv_525", "C0003"}};
    std::vector<DiscLayoutEditList> editLists{{"E0001", {{"C0001", 0, 60}, {"C0003", 10, 45}}}};
    // DISCMETA.XML's main title and description, when not empty.
    std::string title = "Harbour rushes";
    std::string description = "Pier, harbour and gulls, shot on 14 March.";
};

// What a user gets by copying a disc that a drive shows in file-access mode:
// a disc folder of the clips, each with a proxy of ffmpeg's pictures and
// sound at the clip's rate and length, and of the edit lists, mounted by the
// disc library and every file its volume shows copied into `folder` (made;
// it should be empty) through the library's exported functions. Answers the
// relative paths (each beginning with "/") of the files copied, in the
// volume's listing order.
std::vector<std::string> makeDiscLayoutFolder(DiscLayoutSpec const& spec, std::string const& folder);

// What a drive holds in its own layout: the disc folder itself (MIDUN with
// INDEX.XML, DISCMETA.XML, CLPR and EDTR; General), as the disc library
// reads it, made in `folder` (made; it should be empty). The clips, proxies,
// lists and titles are those makeDiscLayoutFolder copies out. Answers the
// relative paths (each beginning with "/") of the files made, in name order.
std::vector<std::string> makeDriveLayoutFolder(DiscLayoutSpec const& spec, std::string const& folder);
