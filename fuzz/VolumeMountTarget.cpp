// Mounting a disc whose ALIAS.XML is the input: a mount ends with a volume
// or with the library's exception, and every name of the tree that an alias
// made is a sound file name (no delimiter, no control character, not "." or
// "..", whole in a find record), in both naming modes. One mount in the
// arbitrary mode serves both: the tree keeps both names of every node, and a
// canonical mount reads the same list the same way, only to name nothing
// after it (mounting twice halved the executions for no path of the input's).
#include "FuzzSupport.h"
#include "ZentSDK/SDKCommon/SDKException.h"
#include "ZentSDK/TestSupport/DiscVolumeFolder.h"
#include "ZentSDK/VFS/VFSUtils.h"
#include "ZentSDK/Volume/FileStructureManager.h"
#include "ZentSDK/Volume/VolumeManager.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

using namespace ZENTCORE;

namespace {

// Three clips and two edit lists of documents only, made once per process
// and removed when it ends.
struct Disc {
    std::string folder;
    DiscVolume volume;

    Disc()
    {
        folder = fuzz::temporaryFolder("mount");
        DiscVolumeSpec spec;
        for (wchar_t const* id : {L"C0001", L"C0002", L"C0003"}) {
            DiscVolumeClip clip;
            clip.id = id;
            spec.clips.push_back(clip);
        }
        for (wchar_t const* id : {L"E0001", L"E0002"}) {
            DiscVolumeEditlist edit;
            edit.id = id;
            spec.editlists.push_back(edit);
        }
        volume = makeDiscVolume(spec, folder);
    }
    ~Disc() { std::filesystem::remove_all(folder); }
};

void checkNames(VFS::VFSNode const& directory, _ZENT_NAMING_MODE mode)
{
    for (auto const& node : directory.getSortedEntries(mode)) {
        std::wstring const& name = node->getArbitraryName();
        if (name.empty() || name.size() > 63 || name == L"." || name == L".." || !VFS::validateCharacters(name, true))
            fuzz::finding("a name made from an alias is no file name");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static Disc const disc;
    std::ofstream(disc.volume.aliasPath, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<char const*>(data), static_cast<std::streamsize>(size));
    auto const manager = std::make_shared<VolumeManager>();
    try {
        auto const volume = manager->CreateVolume(disc.volume.root, _ZENT_NAMING_ARBITRARY);
        auto const root = volume->getRoot();
        for (_ZENT_NAMING_MODE const mode : {_ZENT_NAMING_CANONICAL, _ZENT_NAMING_ARBITRARY})
            for (wchar_t const* folder : {L"Clip", L"Edit", L"Sub"})
                checkNames(*root->find(folder, mode), mode);
        volume->Close();
    } catch (SDKException const&) {
        // The library's own refusal (a damaged list, two names alike): its
        // text may quote the input, so it is not searched.
    }
    return 0;
}
