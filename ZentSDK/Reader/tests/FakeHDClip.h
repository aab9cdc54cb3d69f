// Clip facts of made-up MPEG HD clips that no fixture could give (long
// clips, sparse I pictures, many channels), for the layout's and the
// reader's tests.
#pragma once

#include "ZentSDK/Reader/MetadataPreprocessor/InstanceUID.h"
#include "ZentSDK/Reader/MetadataPreprocessor/MetadataPreprocessor.h"

#include <functional>
#include <vector>

// Clip facts of a made-up MPEG HD clip: pictures of `pictureSize` bytes, an
// I picture wherever `isI` says, LPCM24 channels.
class FakeClip : public ZENTCORE::NS_ClipReader::MetadataPreprocessor {
public:
    FakeClip(MXFRational rate, unsigned frames, std::function<bool(unsigned)> const& isI, unsigned channels = 4,
             std::uint64_t s436m = 0, std::size_t header = 4000, std::uint32_t pictureSize = 100352)
        : rate_(rate), channels_(channels), s436m_(s436m), header_(header, 0x11)
    {
        for (unsigned j = 0; j < frames; ++j) {
            ZENTCORE::NS_ClipReader::PictureTableElement picture;
            picture.elementSize = pictureSize;
            picture.flags = isI(j) ? 0xC0 : 0x22;
            picture.streamOffset = 65536 + static_cast<std::int64_t>(j) * pictureSize;
            table_.push_back(picture);
        }
    }

    std::uint32_t getNumberOfFrames() const override { return static_cast<std::uint32_t>(table_.size()); }
    MXFRational getEditRate() const override { return rate_; }
    std::uint32_t getNumberOfAudioChannels() const override { return channels_; }
    std::uint64_t getHeaderMetadataSize() const override { return header_.size(); }
    std::vector<unsigned char> const& getHeaderMetadata() const override { return header_; }
    std::uint32_t getAudioSampleSize(unsigned int) const override { return 3; }
    MXFRational getAudioSampleRate(unsigned int) const override { return {48000, 1}; }
    bool isHD() const override { return true; }
    ZENTCORE::NS_ClipReader::PictureTableElement const& getPictureTable(unsigned int n) const override { return table_.at(n); }
    std::vector<ZENTCORE::NS_ClipReader::PictureTableElement> const& getPictureTableArray() const override { return table_; }
    std::uint64_t getS436MDataSize() const override { return s436m_; }
    MXFUID getIndexInstanceUID(unsigned int n) const override { return uids_.get(n + 60); }

private:
    MXFRational rate_;
    unsigned channels_;
    std::uint64_t s436m_;
    std::vector<unsigned char> header_;
    std::vector<ZENTCORE::NS_ClipReader::PictureTableElement> table_;
    ZENTCORE::NS_ClipReader::InstanceUIDGenerator uids_{MXFUID(MXFUID::Octets{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})};
};
