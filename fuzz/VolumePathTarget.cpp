// A client's path or search pattern over a mounted disc: the input (one
// character a byte) opened, answered as a real path, asked for its
// attributes and used as a search pattern, in both naming modes. Each ends
// with a handle, an answer, a record or the library's refusal, and nothing
// outside the disc folder shows: a real path lies inside it, and no handle
// or record ever carries the canary beside it (its bytes or its size).
#include "DiscTargets.h"
#include "FuzzSupport.h"
#include "ZentSDK/SDKCommon/GenericReaderWriter.h"
#include "ZentSDK/SDKCommon/SDKException.h"
#include "ZentSDK/SDKCommon/StringUtils.h"
#include "ZentSDK/TestSupport/DiscVolumeFolder.h"
#include "ZentSDK/VFS/VFSNode.h"
#include "ZentSDK/Volume/FileStructureManager.h"
#include "ZentSDK/Volume/Finder.h"
#include "ZentSDK/Volume/VolumeManager.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace ZENTCORE;

namespace {

constexpr std::uint64_t CanarySize = 7919;
std::string const canaryText = "canary!";

// Two clips and an edit list of documents only, General files and links
// out of the disc, and the canary beside the disc folder; made once per
// process and removed when it ends.
struct Disc {
    std::string folder;
    DiscVolume volume;
    std::shared_ptr<VolumeManager> manager = std::make_shared<VolumeManager>();
    std::shared_ptr<FileStructureManager> canonical, arbitrary;

    Disc()
    {
        folder = fuzz::temporaryFolder("path");
        std::string canary;
        while (canary.size() < CanarySize)
            canary += canaryText;
        canary.resize(CanarySize);
        std::ofstream(folder + "/canary", std::ios::binary) << canary;
        DiscVolumeSpec spec = fuzz::aliasedDiscSpec();
        spec.general["sub/b.txt"] = "b";
        volume = makeDiscVolume(spec, folder + "/disc");
        std::string const root = util::narrow(volume.root);
        std::filesystem::create_symlink(folder + "/canary", root + "/General/link");
        std::filesystem::create_symlink("../../../canary", root + "/General/sub/up");
        std::filesystem::create_symlink(folder, root + "/General/out");
        canonical = manager->CreateVolume(volume.root, _ZENT_NAMING_CANONICAL);
        arbitrary = manager->CreateVolume(volume.root, _ZENT_NAMING_ARBITRARY);
    }
    ~Disc() { std::filesystem::remove_all(folder); }
};

// Whether the path, its links followed as far as it exists, lies in the
// folder: the library's answer checked by other means than its own.
bool liesInside(std::string const& path, std::string const& folder)
{
    std::error_code boundError, pathError;
    std::filesystem::path const bound = std::filesystem::canonical(folder, boundError);
    std::filesystem::path const resolved = std::filesystem::weakly_canonical(path, pathError);
    if (boundError || pathError)
        return false;
    auto const [end, at] = std::mismatch(bound.begin(), bound.end(), resolved.begin(), resolved.end());
    return end == bound.end();
}

// The library's refusals are normal outcomes; their texts quote the path,
// so they are not searched for failures' marks.
template <class Call>
void refusalsAllowed(Call&& call)
{
    try {
        call();
    } catch (SDKException const&) {
    } catch (VFS::VFSNotFound const&) {
    }
}

void checkRecord(_ZENT_FIND_DATA const& record)
{
    if (record.size == CanarySize)
        fuzz::finding("a record describes the canary");
    if (record.name[63] != L'\0')
        fuzz::finding("a record's name is not terminated");
}

void exercise(Disc const& disc, FileStructureManager& volume, std::wstring const& path)
{
    refusalsAllowed([&] {
        auto const handle = volume.CreateFile(path, _ZENT_ACCESS_READ, 0, nullptr, 0, 0, nullptr);
        std::vector<char> buffer(64);
        unsigned got = 0;
        try {
            handle->Read(buffer.data(), static_cast<unsigned>(buffer.size()), &got);
            if (std::string(buffer.data(), got).starts_with(canaryText))
                fuzz::finding("a handle reads the canary");
            if (handle->GetFileSize() == static_cast<long long>(CanarySize))
                fuzz::finding("a handle has the canary's size");
        } catch (SDKException const&) {
            // A folder reads nothing.
        }
        handle->Close();
    });
    refusalsAllowed([&] {
        std::wstring real;
        volume.GetDrelPath(path, real);
        if (!liesInside(util::narrow(real), util::narrow(disc.volume.root)))
            fuzz::finding("a real path outside the disc folder");
    });
    refusalsAllowed([&] {
        std::uint32_t attributes = 0;
        volume.GetFileAttributes(path, &attributes);
    });
    refusalsAllowed([&] {
        _ZENT_FIND_DATA record;
        auto const finder = volume.FindFirstFile(path, &record);
        checkRecord(record);
        for (int more = 0; more < 40; ++more) {
            try {
                finder->Find(&record);
            } catch (VFS::VFSNotFound const&) {
                break;
            } catch (SDKException const&) {
                continue;
            }
            checkRecord(record);
        }
        finder->Close();
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static Disc const disc;
    std::string const text(reinterpret_cast<char const*>(data), size);
    std::wstring path = util::widen(text);
    if (path.find(L'\0') != std::wstring::npos)
        path.resize(path.find(L'\0'));
    exercise(disc, *disc.canonical, path);
    exercise(disc, *disc.arbitrary, path);
    for (auto const* volume : {disc.canonical.get(), disc.arbitrary.get()})
        if (volume->openFileCount() != 0 || volume->openFinderCount() != 0)
            fuzz::finding("a handle or search stays registered");
    return 0;
}
