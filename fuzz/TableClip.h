// Clip facts over a fuzzed picture pointer file (MPEG HD) or a fuzzed SD
// clip length, with the header sizes and file names that the layouts and the
// realtime reader ask for.
#pragma once

#include "ZentSDK/Reader/MetadataPreprocessor/MetadataPreprocessor.h"

#include <memory>
#include <string>
#include <vector>

namespace fuzz {

// Answers the clip queries of MetadataPreprocessor from a few stored values, so a fuzz target can
// shape a clip without parsing its metadata. Whether a table was passed to the constructor decides
// HD or SD once and for all, and with it where the frame count comes from. The public fields are
// read afresh on each call, so a target sets them after construction and before handing the object
// to a reader.
class TableClip : public ZENTCORE::NS_ClipReader::MetadataPreprocessor {
public:
    using PictureTableElement = ZENTCORE::NS_ClipReader::PictureTableElement;

    // HD when `table` is given, else SD of `sdFrames` edit units.
    TableClip(std::shared_ptr<ZENTCORE::NS_ClipReader::PicturePointerProcessor> table, MXFRational rate,
              unsigned channels, std::uint64_t s436m)
        : table_(std::move(table)), rate_(rate), channels_(channels), s436m_(s436m), header_(4000, 0)
    {
    }

    // Ignored when there is a table, because the frame count then comes from the table.
    std::uint32_t sdFrames = 0;
    std::uint32_t clipBegin = 0;
    // Bytes per sample, given for every channel alike; SeparateFilesTarget sets 2 for 16-bit
    // audio.
    std::uint32_t sampleSize = 3;
    std::uint64_t videoHeader = 65536, audioHeader = 32768, rtmetaHeader = 1024, pictureEditUnitSize = 0;

    std::uint32_t getNumberOfFrames() const override { return table_ ? table_->getNumberOfFrames() : sdFrames; }
    std::uint32_t getGopPrecharge() const override { return clipBegin; }
    MXFRational getEditRate() const override { return rate_; }
    std::uint32_t getNumberOfAudioChannels() const override { return channels_; }
    std::uint64_t getHeaderMetadataSize() const override { return header_.size(); }
    std::vector<unsigned char> const& getHeaderMetadata() const override { return header_; }
    std::uint32_t getReferenceAnnulusLength() const override
    {
        // Two seconds of frames at the nominal rate: 30000/1001 gives 30000 / 500 = 60, and 25/1
        // gives 2 * 25 = 50.
        return rate_.denominator == 1001 ? static_cast<std::uint32_t>(rate_.numerator) / 500
                                         : 2 * static_cast<std::uint32_t>(rate_.numerator);
    }
    std::wstring getRtmetaFileName() const override { return L"R01.BIM"; }
    std::uint64_t getRtMetadataHeaderSize() const override { return rtmetaHeader; }
    std::uint64_t getRtmetaEditUnitSize() const override { return 6144; }
    // Channels count from zero but file names from one, so channel 0 is A01.MXF.
    std::wstring getAudioFileName(unsigned int ch) const override { return L"A0" + std::to_wstring(ch + 1) + L".MXF"; }
    std::uint64_t getAudioHeaderSize(unsigned int) const override { return audioHeader; }
    std::uint32_t getAudioSampleSize(unsigned int) const override { return sampleSize; }
    MXFRational getAudioSampleRate(unsigned int) const override { return {48000, 1}; }
    std::wstring getVideoFileName() const override { return L"V01.MXF"; }
    std::uint64_t getVideoHeaderSize() const override { return videoHeader; }
    bool isHD() const override { return table_ != nullptr; }
    bool isSD() const override { return table_ == nullptr; }
    std::uint64_t getPictureEditUnitSize() const override { return pictureEditUnitSize; }
    // For HD clips only: table_ is null for SD, so ask isHD() first. The same holds for
    // getPictureTableArray().
    PictureTableElement const& getPictureTable(unsigned int n) const override { return table_->getPictureTable(n); }
    std::vector<PictureTableElement> const& getPictureTableArray() const override
    {
        return table_->getPictureTableArray();
    }
    std::uint64_t getS436MDataSize() const override { return s436m_; }
    MXFUID getIndexInstanceUID(unsigned int n) const override { return uids_.get(n + 60); }

private:
    // Shared ownership keeps the table alive for as long as this object, and null is what marks
    // the clip as SD.
    std::shared_ptr<ZENTCORE::NS_ClipReader::PicturePointerProcessor> table_;
    MXFRational rate_;
    unsigned channels_;
    std::uint64_t s436m_;
    std::vector<unsigned char> header_;
    ZENTCORE::NS_ClipReader::InstanceUIDGenerator uids_{MXFUID(MXFUID::Octets{})};
};

} // namespace fuzz
