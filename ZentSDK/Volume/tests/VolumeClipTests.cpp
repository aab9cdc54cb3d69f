// The synthesized clip files of a mounted disc of real essence (an HD clip
// of each rate, one with ancillary data, D-10 and DV): opened by canonical
// and alias names they read the bytes of the assembled file and of the clip
// reader opened directly, whatever the read pattern; their records give the
// size read and the newest time of their files; a clip that cannot be
// gathered is listed with size 0 and the listing goes on.
#include "MountedDisc.h"
#include "TestSupport/Fixtures.h"

#include "TestSupport/Command.h"
#include "TestSupport/TemporaryFolder.h"
#include "ZentSDK/Reader/ClipReader.h"
#include "ZentSDK/SDKCommon/SDKTimeStamp.h"
#include "ZentSDK/SDKCommon/StringUtils.h"
#include "ZentSDK/TestSupport/AssembleClipFile.h"
#include "ZentSDK/TestSupport/XMLFailure.h"
#include "ZentSDK/VFS/VFSNode.h"
#include "ZentSDK/Volume/Finder.h"
#include "ZentSDK/Volume/VolumeMetadataCache.h"
#include "ZentSDK/XML/IndexFileManager.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace ZENTCORE;
using namespace ZENTCORE::VFS;

namespace {

using Bytes = std::vector<unsigned char>;

using EssenceClip = DiscEssenceClip;
EssenceClip const essenceClips[] = {
    {"hd_2997_2ch", L"C0001", L"Harbour"},
    {"hd_25_8ch_anc", L"C0002", L"Ancillary"},
    {"d10_50_625", L"C0003", nullptr},
    {"dv_525", L"C0004", L"Dv"},
};

// The disc made once for the tests that only read it.
MountedDisc const& sharedDisc()
{
    static MountedDisc const disc(essenceDiscSpec(essenceClips, FIXTURE_DIR));
    return disc;
}

Bytes assembled(DiscClip const& clip, _ZENT_DATA_ITEM_MODE mode)
{
    static std::map<std::pair<std::string, _ZENT_DATA_ITEM_MODE>, Bytes> files;
    auto const key = std::make_pair(clip.clipFolder, mode);
    auto const found = files.find(key);
    if (found != files.end())
        return found->second;
    TemporaryFolder folder;
    std::string const path = folder.path() + "/clip.mxf";
    assembleClipFile(clip, path, mode);
    return files[key] = readFileBytes(path);
}

Bytes readAt(GenericReaderWriter& handle, long long at, unsigned count)
{
    long long position = -1;
    handle.Seek(at, &position, _ZENT_SEEK_BEGIN);
    EXPECT_EQ(position, at);
    Bytes bytes(count);
    unsigned got = ~0u;
    handle.Read(bytes.data(), count, &got);
    bytes.resize(got);
    return bytes;
}

Bytes readInPieces(GenericReaderWriter& handle, unsigned piece)
{
    handle.Seek(0, nullptr, _ZENT_SEEK_BEGIN);
    Bytes bytes;
    Bytes buffer(piece);
    for (;;) {
        unsigned got = 0;
        handle.Read(buffer.data(), piece, &got);
        if (got == 0)
            return bytes;
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + got);
    }
}

std::wstring clipName(EssenceClip const& clip, _ZENT_NAMING_MODE mode)
{
    return std::wstring(mode == _ZENT_NAMING_ARBITRARY && clip.alias != nullptr ? clip.alias : clip.id) + L".MXF";
}

_ZENT_FIND_DATA recordOf(FileStructureManager& volume, std::wstring const& pattern)
{
    _ZENT_FIND_DATA record;
    volume.FindFirstFile(pattern, &record)->Close();
    return record;
}

} // namespace

TEST(VolumeClips, ClipFilesReadTheSynthesizedBytesInBothNamings)
{
    MountedDisc const& disc = sharedDisc();
    ASSERT_EQ(disc.disc.essenceClips.size(), std::size(essenceClips));
    for (_ZENT_NAMING_MODE const mode : {_ZENT_NAMING_CANONICAL, _ZENT_NAMING_ARBITRARY}) {
        auto const volume = disc.mount(mode);
        for (std::size_t i = 0; i < std::size(essenceClips); ++i) {
            EssenceClip const& clip = essenceClips[i];
            std::wstring const path = L"/Clip/" + clipName(clip, mode);
            SCOPED_TRACE(util::narrow(path));
            Bytes const& expected = assembled(disc.disc.essenceClips[i], 0);
            auto const handle = volume->CreateFile(path, _ZENT_ACCESS_READ, 0, nullptr, 0, 0, nullptr);
            EXPECT_EQ(handle->GetClipId(), clip.id);
            EXPECT_EQ(handle->GetFileSize(), static_cast<long long>(expected.size()));
            EXPECT_EQ(std::uint64_t{recordOf(*volume, path).size}, expected.size());
            EXPECT_EQ(readAt(*handle, 0, static_cast<unsigned>(expected.size()) + 100), expected);
            EXPECT_EQ(readInPieces(*handle, 65536), expected);

            // The reader opened directly, and random pieces at random places.
            auto const direct = ClipReader::create(nullptr, volume->getVolumeMetadataCache(),
                                                   volume->getIndexFileManager(), disc.disc.root, clip.id, 0, 0);
            std::mt19937_64 random(1000 + i + 10 * mode);
            for (int piece = 0; piece < 24; ++piece) {
                long long const at = static_cast<long long>(random() % expected.size());
                unsigned const count = 1 + static_cast<unsigned>(random() % (3u << 20));
                Bytes const bytes = readAt(*handle, at, count);
                ASSERT_EQ(bytes, readAt(*direct, at, count)) << "at " << at << " count " << count;
                Bytes const want(expected.begin() + at,
                                 expected.begin() + std::min<long long>(at + count, expected.size()));
                ASSERT_EQ(bytes, want) << "at " << at << " count " << count;
            }
            handle->Close();
        }
        EXPECT_EQ(volume->openFileCount(), 0u);
    }
}

// The data-item mode of the mount reaches the clip reader: the clip with
// ancillary data carries it, as the assembled file in that mode does.
TEST(VolumeClips, DataItemModeReachesTheClipFile)
{
    MountedDisc const& disc = sharedDisc();
    auto const volume = disc.mount(_ZENT_NAMING_ARBITRARY | _ZENT_DATA_ITEM_MODE_ON);
    Bytes const& withData = assembled(disc.disc.essenceClips[1], _ZENT_DATA_ITEM_MODE_ON);
    ASSERT_NE(withData.size(), assembled(disc.disc.essenceClips[1], 0).size());
    auto const handle = volume->CreateFile(L"Clip/Ancillary.MXF", _ZENT_ACCESS_READ, 0, nullptr, 0, 0, nullptr);
    EXPECT_EQ(readInPieces(*handle, 1 << 20), withData);
    EXPECT_EQ(std::uint64_t{recordOf(*volume, L"Clip/Ancillary.MXF").size}, withData.size());
}

TEST(VolumeClips, ClipRecordsAndTheVolumesSizeCache)
{
    MountedDisc const disc(essenceDiscSpec(essenceClips, FIXTURE_DIR));
    DiscClip const& harbour = disc.disc.essenceClips[0];
    // Distinct times on every file of the clip; the newest is the last
    // audio file's.
    auto const touch = [](std::string const& when, std::string const& path) {
        ASSERT_EQ(runCommand("touch -d '" + when + " UTC' '" + path + "'").status, 0) << path;
    };
    touch("2009-03-01 10:00:00", harbour.videoPath);
    touch("2010-01-01 00:00:00", harbour.rtMetaPath);
    touch("2008-05-05 05:05:05", harbour.nrtMetaPath);
    for (std::string const& audio : harbour.audioPaths)
        touch("2008-06-06 06:06:06", audio);
    touch("2011-07-04 08:30:15", harbour.audioPaths.back());
    auto const volume = disc.mount(_ZENT_NAMING_ARBITRARY);
    Bytes const& expected = assembled(harbour, 0);

    _ZENT_FIND_DATA const record = recordOf(*volume, L"Clip/Harbour.MXF");
    EXPECT_EQ(util::narrow(record.name), "Harbour.MXF");
    EXPECT_EQ(std::uint64_t{record.size}, expected.size());
    EXPECT_EQ(NS_TIMESTAMP::secondsSince1970(record.lastWriteTime), 1309768215); // 2011-07-04 08:30:15 UTC
    EXPECT_TRUE(record.attributes & _ZENT_ATTRIBUTE_VIRTUAL);
    EXPECT_EQ(record.lastWriteTime.timeZone, 0);

    // Kept by the volume: the video file gone, the size stays.
    std::filesystem::remove(harbour.videoPath);
    EXPECT_EQ(std::uint64_t{recordOf(*volume, L"Clip/Harbour.MXF").size}, expected.size());
    // A fresh mount cannot gather it: size 0, and the listing goes on.
    std::filesystem::remove(util::narrow(disc.disc.root) + "/MIDUN/CLPR/C0004/C0004M01.XML");
    auto const fresh = disc.mount(_ZENT_NAMING_CANONICAL);
    std::map<std::string, std::uint64_t> sizes;
    _ZENT_FIND_DATA each;
    auto const finder = fresh->FindFirstFile(L"Clip/*.MXF", &each);
    for (;;) {
        sizes[util::narrow(each.name)] = each.size;
        try {
            finder->Find(&each);
        } catch (VFSNotFound const&) {
            break;
        }
    }
    EXPECT_EQ(sizes.size(), 4u);
    EXPECT_EQ(sizes["C0001.MXF"], 0u);                                        // no video file
    EXPECT_EQ(sizes["C0004.MXF"], 0u);                                        // no metadata file
    EXPECT_EQ(sizes["C0003.MXF"], assembled(disc.disc.essenceClips[2], 0).size());
    // Opening the clip without its video file still fails, with the reader's error.
    SDKFailure const failure =
        sdkFailure([&] { fresh->CreateFile(L"Clip/C0001.MXF", _ZENT_ACCESS_READ, 0, nullptr, 0, 0, nullptr); });
    EXPECT_NE(failure.code, 0);
    EXPECT_EQ(fresh->openFileCount(), 0u);
}
