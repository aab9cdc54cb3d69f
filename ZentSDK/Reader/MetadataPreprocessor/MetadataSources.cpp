/*
 * Turns a clip's index entry into the metadata record from which the header model is built. The
 * common constructor runs first and fills the fields that all formats share; the constructor of
 * the format then adds bit rate, channel status and GOP facts, and may replace a value already
 * set. All the work happens during construction, so a source is complete once it exists, and an
 * unsupported audio sample size means that none comes into being.
 */
#include "ZentSDK/Reader/MetadataPreprocessor/MetadataSources.h"

#include "ZentSDK/SDKCommon/SDKException.h"
#include "ZentSDK/SDKCommon/ZentIdentity.h"

namespace ZENTCORE::NS_ClipReader {

namespace {

// The rate stays a numerator and denominator pair and is never divided, so a fractional rate loses
// nothing. The casts are explicit because the values go into a braced initialiser.
MXFRational editRateOf(GDXML::FpsType const& fps)
{
    auto const [n, d] = fps.getFrameRate();
    return {static_cast<std::int32_t>(n), static_cast<std::int32_t>(d)};
}

// Blocks are in channel order, and each is made from its own channel's codec, so PCM and non-PCM
// channels can be mixed in one clip. No audio channels gives an empty vector.
std::vector<AES3ChannelStatusData> channelStatuses(std::wstring const& clipId, GDXML::IndexFileManager const& index)
{
    std::vector<AES3ChannelStatusData> blocks;
    unsigned int const channels = index.getNumberOfAudio(clipId);
    for (unsigned int ch = 0; ch < channels; ++ch)
        blocks.push_back(channelStatusFor(index.getAudioType(clipId, ch)));
    return blocks;
}

} // namespace

AES3ChannelStatusData channelStatusFor(GDXML::AudioCodecType const& codec)
{
    AES3ChannelStatusData block;
    block.setSamplingFrequency(48000);
    // Or-ing keeps the bits already in octet 0: 0x81 becomes 0x85 here, and 0x87 if the non-audio
    // bit follows.
    block[0] |= 0x04; // emphasis 1
    if (codec.isNonLPCM())
        block[0] |= 0x02;
    return block;
}

CommonMetadataSource::CommonMetadataSource(std::wstring const& clipId,
                                           std::shared_ptr<GDXML::IndexFileManager const> const& index,
                                           std::int64_t startTimecode)
{
    productIdentification.companyName = ZENTCORE::Identity::MetadataCompanyName;
    productIdentification.productName = ZENTCORE::Identity::MetadataProductName;
    productIdentification.versionString = ZENTCORE::Identity::MetadataVersionString;
    materialPackageUID = index->getClipUmid(clipId);
    GDXML::FpsType const& fps = index->getClipFps(clipId);
    editRate = editRateOf(fps);
    progressive = fps.isProgressive();
    auto const [an, ad] = index->getClipAspectRatio(clipId).getRatio();
    aspectRatio = {an, ad};
    halfVerticalResolution = false;
    channelCount = index->getClipCh(clipId);
    // Channel 0 speaks for the whole clip; the sample sizes of further channels are not compared
    // with it.
    GDXML::AudioCodecType const& first = index->getAudioType(clipId, 0);
    if (first.is16Bit())
        quantizationBits = 16;
    else if (first.is24Bit())
        quantizationBits = 24;
    else
        throw SDKException(__FILE__, __LINE__, SDKError::Internal, "audio codec = " + std::to_string(first.getValue()));
    dropFrame = fps.isDropFrameRate();
    // The parameter hides the field of the same name, hence the explicit this.
    this->startTimecode = startTimecode;
    origin = index->getVideoClipBegin(clipId);
    duration = index->getClipDur(clipId);
    indexSID = 1;
    bodySID = 2;
}

CommonMetadataSource::~CommonMetadataSource() = default;

HDMetadataSource::HDMetadataSource(std::wstring const& clipId,
                                   std::shared_ptr<GDXML::IndexFileManager const> const& index,
                                   std::shared_ptr<PicturePointerProcessor const> const& pictures,
                                   std::int64_t startTimecode)
    : CommonMetadataSource(clipId, index, startTimecode)
{
    essenceFormat = PaldEssenceFormat::MPEGHD;
    GDXML::VideoCodecType const& video = index->getVideoType(clipId);
    bitRate = video.getBitRate();
    profileAndLevel = video.getProfileAndLevel();
    // Replaces the false that the common constructor has stored.
    halfVerticalResolution = video.is540Line();
    fixedChannelStatusData = channelStatuses(clipId, *index);
    singleSequence = constantBFrames = lowDelay = closedGOP = identicalGOP = false;
    maxGOP = static_cast<std::uint16_t>(pictures->getMaxGop());
    bPictureCount = static_cast<std::uint16_t>(pictures->getBPictureCount());
}

HDMetadataSource::~HDMetadataSource() = default;

DVMetadataSource::DVMetadataSource(std::wstring const& clipId,
                                   std::shared_ptr<GDXML::IndexFileManager const> const& index,
                                   std::int64_t startTimecode)
    : CommonMetadataSource(clipId, index, startTimecode)
{
    essenceFormat = PaldEssenceFormat::DV;
    bitRate = index->getVideoType(clipId).getBitRate();
    fixedChannelStatusData = channelStatuses(clipId, *index);
}

DVMetadataSource::~DVMetadataSource() = default;

D10MetadataSource::D10MetadataSource(std::wstring const& clipId,
                                     std::shared_ptr<GDXML::IndexFileManager const> const& index,
                                     std::int64_t startTimecode)
    : CommonMetadataSource(clipId, index, startTimecode)
{
    essenceFormat = PaldEssenceFormat::D10;
    bitRate = index->getVideoType(clipId).getBitRate();
    // Each GOP is a single picture, so no GOP depends on another and all have the same structure.
    singleSequence = constantBFrames = lowDelay = closedGOP = identicalGOP = true;
    maxGOP = 1;
}

D10MetadataSource::~D10MetadataSource() = default;

} // namespace ZENTCORE::NS_ClipReader
