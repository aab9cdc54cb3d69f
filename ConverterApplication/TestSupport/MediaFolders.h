// Folders of media as users bring them, for the sources' tests and for
// skiffa-fixtures: clips our own writer made, ffmpeg's clips (which the
// toolkit refuses), impostors and other kinds of file.
#pragma once

#include <string>
#include <vector>

// The relative paths (from the folder, each beginning with "/") of the
// clips a folder source must list, in name order.
std::vector<std::string> makePlainFolder(std::string const& folder);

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
