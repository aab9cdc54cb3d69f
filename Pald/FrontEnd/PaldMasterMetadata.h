// The master metadata of a clip: the few values from which the toolkit builds
// a complete header-metadata model, and to which it reduces a parsed one.
// Whatever knows a clip (a disc clip's documents, a movie being exported)
// fills a PaldDefaultMetadata; the builders read it only through the getters.
#pragma once

#include "KLV/Identifiers.h"
#include "KLV/MXFTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace PaldEssenceFormat {
// The essence format of a clip; NotSet in a new record.
enum Enum : std::int32_t {
    NotSet = -1,
    D10 = 0,
    DV = 1,
    MPEGHD = 2,
    Proxy = 3,
};
} // namespace PaldEssenceFormat

// The product that made a clip: the identifying values of an Identification set.
struct PaldProductIdentification {
    std::wstring companyName;
    std::wstring productName;
    ProductVersion productVersion;
    std::wstring versionString;
    MXFUID productUID{MXFUID::Octets{}};
};

class PaldMasterMetadata {
public:
    virtual ~PaldMasterMetadata() = default;

    virtual PaldProductIdentification getProductIdentification() const = 0;
    virtual PaldEssenceFormat::Enum getEssenceFormat() const = 0;
    virtual UMID getMaterialPackageUID() const = 0;
    virtual UMID getSourcePackageUID() const = 0;
    virtual MXFRational getEditRate() const = 0;
    // Picture bit rate in bits per second; 0 when not known.
    virtual std::uint32_t getBitRate() const = 0;
    virtual bool isProgressive() const = 0;
    virtual MXFRational getAspectRatio() const = 0;
    // MPEG-2 coding of the picture.
    virtual bool isSingleSequence() const = 0;
    virtual bool isConstantBFrames() const = 0;
    virtual bool isLowDelay() const = 0;
    virtual bool isClosedGOP() const = 0;
    virtual bool isIdenticalGOP() const = 0;
    virtual std::uint16_t getMaxGOP() const = 0;
    virtual std::uint16_t getBPictureCount() const = 0;
    virtual std::uint8_t getProfileAndLevel() const = 0;
    // An HD picture stored at half height (544 lines progressive, 272 per field).
    virtual bool isHalfVerticalResolution() const = 0;
    // The lines of an MPEG HD frame: 1080, or 720 for a 1280x720 progressive
    // 4:2:2 Profile at High Level picture.
    virtual std::uint32_t getPictureLines() const { return 1080; }
    virtual std::uint32_t getChannelCount() const = 0;
    virtual std::uint32_t getQuantizationBits() const = 0;
    // The block of a channel, counted from 0; the default block for a channel
    // that has none.
    virtual AES3ChannelStatusData getFixedChannelStatusData(unsigned int channel) const = 0;
    virtual bool isDropFrame() const = 0;
    // Start timecode as a frame count.
    virtual std::int64_t getStartTimecode() const = 0;
    // Origin of the file source package's tracks, in edit units.
    virtual std::int64_t getOrigin() const = 0;
    // Duration in edit units; -1 when not known.
    virtual std::int64_t getDuration() const = 0;
    virtual std::uint32_t getIndexSID() const = 0;
    virtual std::uint32_t getBodySID() const = 0;

protected:
    PaldMasterMetadata() = default;
    PaldMasterMetadata(PaldMasterMetadata const&) = default;
    PaldMasterMetadata& operator=(PaldMasterMetadata const&) = default;
};

// The record with one public member per getter. Sources of master metadata
// derive from it and assign the members they know in their constructors.
class PaldDefaultMetadata : public PaldMasterMetadata {
public:
    // Both package UIDs are fresh basic UMIDs of material type 0x0D.
    PaldDefaultMetadata();

    PaldProductIdentification getProductIdentification() const override { return productIdentification; }
    PaldEssenceFormat::Enum getEssenceFormat() const override { return essenceFormat; }
    UMID getMaterialPackageUID() const override { return materialPackageUID; }
    UMID getSourcePackageUID() const override { return sourcePackageUID; }
    MXFRational getEditRate() const override { return editRate; }
    std::uint32_t getBitRate() const override { return bitRate; }
    bool isProgressive() const override { return progressive; }
    MXFRational getAspectRatio() const override { return aspectRatio; }
    bool isSingleSequence() const override { return singleSequence; }
    bool isConstantBFrames() const override { return constantBFrames; }
    bool isLowDelay() const override { return lowDelay; }
    bool isClosedGOP() const override { return closedGOP; }
    bool isIdenticalGOP() const override { return identicalGOP; }
    std::uint16_t getMaxGOP() const override { return maxGOP; }
    std::uint16_t getBPictureCount() const override { return bPictureCount; }
    std::uint8_t getProfileAndLevel() const override { return profileAndLevel; }
    bool isHalfVerticalResolution() const override { return halfVerticalResolution; }
    std::uint32_t getPictureLines() const override { return pictureLines; }
    std::uint32_t getChannelCount() const override { return channelCount; }
    std::uint32_t getQuantizationBits() const override { return quantizationBits; }
    AES3ChannelStatusData getFixedChannelStatusData(unsigned int channel) const override;
    bool isDropFrame() const override { return dropFrame; }
    std::int64_t getStartTimecode() const override { return startTimecode; }
    std::int64_t getOrigin() const override { return origin; }
    std::int64_t getDuration() const override { return duration; }
    std::uint32_t getIndexSID() const override { return indexSID; }
    std::uint32_t getBodySID() const override { return bodySID; }

    PaldProductIdentification productIdentification;
    PaldEssenceFormat::Enum essenceFormat = PaldEssenceFormat::NotSet;
    UMID materialPackageUID;
    UMID sourcePackageUID;
    MXFRational editRate;
    std::uint32_t bitRate = 0;
    bool progressive = false;
    MXFRational aspectRatio;
    bool singleSequence = false;
    bool constantBFrames = false;
    bool lowDelay = false;
    bool closedGOP = false;
    bool identicalGOP = false;
    std::uint16_t maxGOP = 0;
    std::uint16_t bPictureCount = 0;
    std::uint8_t profileAndLevel = 0;
    bool halfVerticalResolution = false;
    std::uint32_t pictureLines = 1080;
    std::uint32_t channelCount = 0;
    std::uint32_t quantizationBits = 0;
    // One block per channel, in channel order, or none.
    std::vector<AES3ChannelStatusData> fixedChannelStatusData;
    bool dropFrame = false;
    std::int64_t startTimecode = 0;
    std::int64_t origin = 0;
    std::int64_t duration = -1;
    std::uint32_t indexSID = 1;
    std::uint32_t bodySID = 2;
};
