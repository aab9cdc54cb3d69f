// Clip files opened as a volume opens them, and the oracle of their bytes:
// the file that assembleClipFile writes straight from the layout and the
// renderers.
#pragma once

#include "ZentSDK/Reader/ClipReader.h"
#include "ZentSDK/Reader/RealtimeFileReader/FileAccess.h"
#include "ZentSDK/SDKCommon/StringUtils.h"
#include "ZentSDK/TestSupport/AssembleClipFile.h"
#include "ZentSDK/TestSupport/DiscClipFolder.h"
#include "ZentSDK/Volume/VolumeMetadataCache.h"
#include "ZentSDK/XML/IndexFileManager.h"

#include "TestSupport/Fixtures.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The documents of a disc folder as a mounted volume holds them.
struct ClipVolume {
    std::shared_ptr<ZENTCORE::VolumeMetadataCache> cache;
    std::shared_ptr<ZENTCORE::GDXML::IndexFileManager> index;
    std::wstring root;

    ClipVolume(std::string const& disc, std::wstring const& clipId)
        : cache(ZENTCORE::VolumeMetadataCache::create(util::widen(disc))),
          index(std::make_shared<ZENTCORE::GDXML::IndexFileManager>()), root(util::widen(disc))
    {
        cache->addMaterial(clipId);
        index->parse(*cache->getIndexStream());
    }

    std::shared_ptr<ZENTCORE::ClipReader> open(std::wstring const& clipId, unsigned flags = 0,
                                               std::shared_ptr<ZENTCORE::NS_ClipReader::SeparateFileIO> io = nullptr,
                                               _ZENT_DATA_ITEM_MODE mode = _ZENT_DATA_ITEM_MODE_ON,
                                               ZENTCORE::ClipBodyReads reads = ZENTCORE::ClipBodyReads::ByDevice) const
    {
        return ZENTCORE::ClipReader::create(nullptr, cache, index, root, clipId, flags, mode, std::move(io), reads);
    }
    long long listedSize(std::wstring const& clipId, _ZENT_DATA_ITEM_MODE mode = _ZENT_DATA_ITEM_MODE_ON) const
    {
        return ZENTCORE::ClipReader::GetFileSize_static(cache, index, root, clipId, mode);
    }
};

inline std::shared_ptr<ZENTCORE::ClipReader>
openClip(DiscClip const& clip, unsigned flags = 0,
         std::shared_ptr<ZENTCORE::NS_ClipReader::SeparateFileIO> io = nullptr,
         ZENTCORE::ClipBodyReads reads = ZENTCORE::ClipBodyReads::ByDevice)
{
    return ClipVolume(clip.disc, clip.spec.clipId)
        .open(clip.spec.clipId, flags, std::move(io), _ZENT_DATA_ITEM_MODE_ON, reads);
}

// `count` bytes read at `at` (fewer at the end of the file).
inline std::vector<unsigned char> readClipAt(ZENTCORE::ClipReader& reader, long long at, unsigned count)
{
    reader.Seek(at, nullptr, _ZENT_SEEK_BEGIN);
    std::vector<unsigned char> bytes(count);
    unsigned got = ~0u;
    reader.Read(bytes.data(), count, &got);
    bytes.resize(got);
    return bytes;
}

// The named fixture's file in data-item mode, assembled once per test
// program.
inline std::vector<unsigned char> const& assembledClipBytes(std::string const& name)
{
    static std::map<std::string, std::vector<unsigned char>> files;
    auto const found = files.find(name);
    if (found != files.end())
        return found->second;
    TemporaryFolder folder;
    std::string const path = folder.path() + "/" + name + ".mxf";
    assembleClipFile(discClipFixture(name), path);
    return files[name] = readFileBytes(path);
}
