// The master metadata of a disc clip, from its INDEX.XML entry (and, for MPEG
// HD, its picture table): the record from which the toolkit builds the
// synthesized file's header metadata. One source per essence format; each
// sets the record's fields in its constructor and adds nothing else.
#pragma once

#include "FrontEnd/PaldMasterMetadata.h"
#include "ZentSDK/Reader/MetadataPreprocessor/PicturePointerProcessor.h"
#include "ZentSDK/XML/IndexFileManager.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ZENTCORE::NS_ClipReader {

// What every format shares: the identity "VORN", "Opt ", "1.00", the clip's
// UMID as material package UID, rate, scan, aspect ratio, drop frame, channel
// count, quantization bits (channel 0's: 16 or 24, else SDKException -1
// "audio codec = N"), origin (the video's clipBegin), duration (the clip's
// dur), SIDs 1 and 2.
class CommonMetadataSource : public PaldDefaultMetadata {
public:
    CommonMetadataSource(std::wstring const& clipId, std::shared_ptr<GDXML::IndexFileManager const> const& index,
                         std::int64_t startTimecode);
    ~CommonMetadataSource() override;
};

// MPEG HD: bit rate and profile-and-level of the codec, half height for the
// 540-line codecs, one AES3 channel status block per channel, the GOP facts
// of the picture table.
class HDMetadataSource : public CommonMetadataSource {
public:
    HDMetadataSource(std::wstring const& clipId, std::shared_ptr<GDXML::IndexFileManager const> const& index,
                     std::shared_ptr<PicturePointerProcessor const> const& pictures, std::int64_t startTimecode);
    ~HDMetadataSource() override;
};

// DV: the codec's bit rate and one channel status block per channel.
class DVMetadataSource : public CommonMetadataSource {
public:
    DVMetadataSource(std::wstring const& clipId, std::shared_ptr<GDXML::IndexFileManager const> const& index,
                     std::int64_t startTimecode);
    ~DVMetadataSource() override;
};

// D-10: the codec's bit rate, an intra-only GOP of one picture, no channel
// status blocks (the D-10 sound element carries its own).
class D10MetadataSource : public CommonMetadataSource {
public:
    D10MetadataSource(std::wstring const& clipId, std::shared_ptr<GDXML::IndexFileManager const> const& index,
                      std::int64_t startTimecode);
    ~D10MetadataSource() override;
};

// The block of a channel: professional use, emphasis 1 (none indicated), 48
// kHz, and the non-audio bit for NonLPCM: octet 0 is 0x85 or 0x87.
AES3ChannelStatusData channelStatusFor(GDXML::AudioCodecType const& codec);

} // namespace ZENTCORE::NS_ClipReader
