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
    // Mixed into the clip's UMIDs in place of the fixture's own seed when not
    // 0, so that one fixture clip can appear on a disc many times, each a
    // clip of its own.
    std::uint64_t seed = 0;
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

// --- card layouts -------------------------------------------------------------------

// A clip of a card: made by makeCardClip as "Klob/Clip/<name>.MP4" of its
// card, with its metadata document beside it as "<name>M01.XML".
struct CardLayoutClip {
    std::string card;
    std::string name;
    unsigned frames = 30;
    unsigned width = 1280;
    unsigned height = 720;
    unsigned rateNumerator = 60000;
    unsigned rateDenominator = 1001;
    bool interlaced = false;
    unsigned megabitsPerSecond = 35;
};
// A take: its parts are clips by name, in take order, possibly on several
// cards. Every card that holds a part holds the take's file
// ("Klob/Take/<name>.SMI", all the parts listed, then a forward reference
// to the next clip when `forwardReferenceTo` names one) and lists the take
// in its media profile.
struct CardLayoutTake {
    std::string name;
    std::vector<std::string> parts;
    std::string forwardReferenceTo;
};
// The fixture cards by default: take T0001 of three parts (30, 20 and 40
// frames of 1280x720 at 60000/1001, 35 Mb/s) on cards A, B and C, and a
// clip of A's own.
struct CardFolderSpec {
    std::vector<std::string> cards{"A", "B", "C"};
    std::vector<CardLayoutClip> clips{{"A", "A0001", 30}, {"B", "B0001", 20}, {"C", "C0001", 40}, {"A", "A0002", 25}};
    std::vector<CardLayoutTake> takes{{"T0001", {"A0001", "B0001", "C0001"}, ""}};
    // UMIDs in the media profiles in lower case, as some cards write them.
    bool lowerCaseUmids = false;
};
struct CardFolderItem {
    std::string card;
    std::string name;
    // Of the file: "<folder>/<card>/Klob/Clip/<name>.MP4", ".../Take/<name>.SMI".
    std::string path;
    // Upper-case hex, as the media profile writes it.
    std::string umid;
    unsigned frames = 0;
};
struct CardFolders {
    std::vector<CardFolderItem> clips;
    std::vector<CardFolderItem> takes;
    CardFolderItem const& clip(std::string const& name) const;
};

// One card folder per card under `folder` ("<folder>/<card>", each with
// "Klob/CLPR", "Klob/Clip", "Klob/Take" and "Klob/MEDIAPRO.XML" written by
// the disc library's media profile manager); raises what makeCardClip
// raises.
CardFolders makeCardFolder(CardFolderSpec const& spec, std::string const& folder);

// What a drive holds in its own layout: the disc folder itself (MIDUN with
// INDEX.XML, DISCMETA.XML, CLPR and EDTR; General), as the disc library
// reads it, made in `folder` (made; it should be empty). The clips, proxies,
// lists and titles are those makeDiscLayoutFolder copies out. Answers the
// relative paths (each beginning with "/") of the files made, in name order.
std::vector<std::string> makeDriveLayoutFolder(DiscLayoutSpec const& spec, std::string const& folder);
