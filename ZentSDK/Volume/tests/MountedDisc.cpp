/*
 * Turns a mounted volume's node tree into text by a recursive walk from its root, and builds the
 * specification of the three-clip disc that the volume tests mount.
 */
#include "MountedDisc.h"

#include "ZentSDK/SDKCommon/StringUtils.h"

using namespace ZENTCORE;
using namespace ZENTCORE::VFS;

namespace {

void dumpNode(VFSNode const& node, _ZENT_NAMING_MODE mode, std::string const& indent, std::string& out)
{
    // The type is printed as its enum number, so renumbering VFSFileType changes every dump that
    // holds a shifted value.
    out += indent + util::narrow(node.getCanonicalName()) + "|" + util::narrow(node.getArbitraryName()) + " " +
           util::narrow(node.getPath()) + " " + std::to_string(node.getType()) + "\n";
    VFSFileType const type = node.getType();
    // Only these four types are descended into; a node of another type ends as a single line, even
    // if it has children.
    if (type != VFS_ROOT && type != VFS_CLIP_DIRECTORY && type != VFS_EDIT_DIRECTORY && type != VFS_SUB_DIRECTORY)
        return;
    for (auto const& child : node.getSortedEntries(mode))
        dumpNode(*child, mode, indent + "  ", out);
}

} // namespace

std::string dumpTree(FileStructureManager const& volume)
{
    std::string out;
    // The root gets no indent, its children two spaces, their children four.
    dumpNode(*volume.getRoot(), volume.getNamingMode(), "", out);
    return out;
}

DiscVolumeSpec threeClipDisc(bool aliasList)
{
    DiscVolumeSpec spec;
    spec.aliasList = aliasList;
    DiscVolumeClip first;
    first.id = L"C0001";
    first.alias = L"Harbour";
    first.title = L"Harbour at dawn";
    first.audioCodecs = {L"LPCM16", L"LPCM16", L"LPCM24", L"LPCM16"};
    first.proxyFile = proxyFixture();
    DiscVolumeClip second;
    second.id = L"C0002";
    second.nrtMeta = false;
    second.dur = 300;
    DiscVolumeClip third;
    third.id = L"C0003";
    third.alias = L"Night";
    third.clipBegin = 12;
    third.dur = 488;
    third.fps = L"59.94i";
    third.aspectRatio = L"4:3";
    third.audioCodecs = {L"LPCM24", L"LPCM24"};
    // Tests change clips[0] by index, for instance its proxy file or alias, so C0001 must stay
    // first.
    spec.clips = {first, second, third};
    DiscVolumeEditlist cut;
    cut.id = L"E0001";
    cut.alias = L"Cut";
    cut.title = L"Rough cut";
    DiscVolumeEditlist plain;
    plain.id = L"E0002";
    plain.fps = {L"50i", L"25p"};
    plain.dur = 40;
    plain.ch = 4;
    spec.editlists = {cut, plain};
    return spec;
}
