// A disc clip gathered into its facts the way a mounted volume does it: the
// disc's documents read into the volume's cache and index, then the clip;
// and a disc beside a fixture's with some of its files altered.
#pragma once

#include "ZentSDK/Reader/MetadataPreprocessor/MetadataPreprocessor.h"
#include "ZentSDK/SDKCommon/StringUtils.h"
#include "ZentSDK/TestSupport/DiscClipFolder.h"

#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

struct Gathered {
    std::shared_ptr<ZENTCORE::VolumeMetadataCache> cache;
    std::shared_ptr<ZENTCORE::GDXML::IndexFileManager> index;
    std::shared_ptr<ZENTCORE::NS_ClipReader::MetadataPreprocessor> facts;
};

inline Gathered gather(std::string const& disc, std::wstring const& clipId, _ZENT_DATA_ITEM_MODE mode = 0,
                       bool readEssenceHeader = true)
{
    Gathered g;
    g.cache = ZENTCORE::VolumeMetadataCache::create(util::widen(disc));
    g.cache->addMaterial(clipId);
    g.index = std::make_shared<ZENTCORE::GDXML::IndexFileManager>();
    g.index->parse(*g.cache->getIndexStream());
    g.facts = ZENTCORE::NS_ClipReader::MetadataPreprocessor::create(g.cache, g.index, util::widen(disc), clipId, mode,
                                                                    readEssenceHeader);
    return g;
}

inline Gathered gather(DiscClip const& clip, _ZENT_DATA_ITEM_MODE mode = 0, bool readEssenceHeader = true)
{
    return gather(clip.disc, clip.spec.clipId, mode, readEssenceHeader);
}

// A disc folder beside a fixture's: its documents copied (INDEX.XML with
// one text replaced), its clip files hard-linked (copied where the two lie
// on different file systems; a symbolic link would lead out of the disc
// folder, which the volume refuses), some left out or replaced.
class AlteredDisc {
public:
    explicit AlteredDisc(DiscClip const& clip) : clip_(clip)
    {
        std::filesystem::create_directories(clipFolder());
        std::filesystem::copy_file(clip.discMetaPath, disc() + "/MIDUN/DISCMETA.XML");
        for (auto const& entry : std::filesystem::directory_iterator(clip.clipFolder)) {
            std::string const copy = clipFolder() + "/" + entry.path().filename().string();
            std::error_code apart;
            std::filesystem::create_hard_link(entry.path(), copy, apart);
            if (apart)
                std::filesystem::copy_file(entry.path(), copy);
        }
        index(L"", L"");
    }
    std::string disc() const { return folder_.path() + "/disc"; }
    std::string clipFolder() const { return disc() + "/MIDUN/CLPR/" + util::narrow(clip_.spec.clipId); }

    // INDEX.XML with the first `from` replaced by `to`.
    AlteredDisc& index(std::wstring const& from, std::wstring const& to)
    {
        std::ifstream in(clip_.indexPath, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!from.empty()) {
            std::size_t const at = text.find(util::narrow(from));
            EXPECT_NE(at, std::string::npos) << util::narrow(from);
            if (at != std::string::npos)
                text.replace(at, util::narrow(from).size(), util::narrow(to));
        }
        std::ofstream(disc() + "/MIDUN/INDEX.XML", std::ios::binary) << text;
        return *this;
    }
    AlteredDisc& remove(std::string const& suffix)
    {
        std::filesystem::remove(file(suffix));
        return *this;
    }
    AlteredDisc& replace(std::string const& suffix, std::vector<unsigned char> const& bytes)
    {
        remove(suffix);
        folder_.write("disc/MIDUN/CLPR/" + util::narrow(clip_.spec.clipId) + "/" + name(suffix), bytes);
        return *this;
    }
    std::string file(std::string const& suffix) const { return clipFolder() + "/" + name(suffix); }

private:
    std::string name(std::string const& suffix) const { return util::narrow(clip_.spec.clipId) + suffix; }

    DiscClip const& clip_;
    TemporaryFolder folder_;
};

// A copy of `clip` in the folder `disc` whose stored picture `editUnit`
// claims its whole element as its length: more than its edit unit's room.
inline DiscClip withOverlongPicture(DiscClip const& clip, std::string const& disc, unsigned editUnit)
{
    DiscClip copy = clip.copyTo(disc);
    DiscPicture const& picture = copy.pictures.at(editUnit);
    std::uint32_t const claimed = picture.elementSize;
    DiscClip::patch(copy.videoPath, picture.elementOffset + 16,
                    {0x83, static_cast<unsigned char>(claimed >> 16), static_cast<unsigned char>(claimed >> 8),
                     static_cast<unsigned char>(claimed)});
    return copy;
}
