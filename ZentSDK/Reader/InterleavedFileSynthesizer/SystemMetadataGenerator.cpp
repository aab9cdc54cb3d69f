#include "ZentSDK/Reader/InterleavedFileSynthesizer/SystemMetadataGenerator.h"

#include "KLV/KLVFill.h"
#include "KLV/KLVMonitor.h"
#include "KLV/KLVWriter.h"
#include "ZentSDK/SDKCommon/MemoryDevices.h"
#include "ZentSDK/SDKCommon/SDKException.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace ZENTCORE::NS_ClipReader {

namespace {

// Key and four-octet length of every KLV item here.
constexpr std::size_t KLVHeader = 20;
// An item of the package metadata set: tag and two-octet length.
constexpr std::size_t LocalItemHeader = 3;
constexpr std::size_t FillItemHeaderSize = 20;

// Package metadata set item tags.
constexpr unsigned int UmidTag = 0x83;
constexpr unsigned int KlvMetadataTag = 0x88;

// Where the pack's continuity count (two octets, most significant first)
// and user date/time stamp lie in the item, which the pack opens.
constexpr std::size_t ContinuityAt = KLVHeader + 5;
constexpr std::size_t UserDateTimeAt = KLVHeader + 40;

// Where the package metadata set's UMID lies: after the pack, the set's key
// and length, and the UMID item's tag and length. The KLV metadata item
// follows it.
constexpr std::size_t UmidAt = KLVHeader + SDTICPSystemMetadataSize + KLVHeader + LocalItemHeader;

// Universal label, user date/time stamp, picture and sound items present.
constexpr std::uint8_t SystemMetadataBitmap = 0x5C;
// The user date/time stamp carries an SMPTE 12M time code.
constexpr unsigned char TimecodeStampType = 0x81;

} // namespace

std::shared_ptr<SystemMetadataGenerator> SystemMetadataGenerator::create(KLVKey const& label, MXFRational editRate)
{
    bool const drop = editRate.denominator == 1001;
    std::int32_t const rounded = drop ? editRate.numerator / 1000 : editRate.numerator;
    // 50 and 60 share the codes of 25 and 30.
    std::uint8_t code = 0;
    switch (rounded) {
    case 24:
        code = 1;
        break;
    case 25:
    case 50:
        code = 2;
        break;
    case 30:
    case 60:
        code = 3;
        break;
    default:
        break;
    }
    assertionCheck(__FILE__, __LINE__, code != 0, SDKError::Internal, "rounded edit rate = " + std::to_string(rounded));
    return std::shared_ptr<SystemMetadataGenerator>(
        new SystemMetadataGenerator(label, static_cast<std::uint8_t>(code << 1 | (drop ? 1 : 0))));
}

SystemMetadataGenerator::~SystemMetadataGenerator() = default;

bool SystemMetadataGenerator::klvMetadataFits(std::size_t umidSize, std::size_t size)
{
    std::size_t const pack = KLVHeader + SDTICPSystemMetadataSize;
    std::size_t const set = KLVHeader + LocalItemHeader + umidSize + (size == 0 ? 0 : LocalItemHeader + size);
    if (size > static_cast<std::size_t>(SystemItemSize))
        return false;
    std::size_t const content = pack + set;
    return content == static_cast<std::size_t>(SystemItemSize) ||
           content + FillItemHeaderSize <= static_cast<std::size_t>(SystemItemSize);
}

long long SystemMetadataGenerator::getData(SMPTE331MTimecodeValue const& timecode, std::uint16_t continuity,
                                           UMID const& umid, std::vector<unsigned char> const& klvMetadata,
                                           long long maximum, unsigned char* destination) const
{
    SMPTE326MDateTime dateTime{};
    dateTime[0] = TimecodeStampType;
    std::copy(timecode.timecode.begin(), timecode.timecode.end(), dateTime.begin() + 1);
    std::copy(timecode.binaryGroups.begin(), timecode.binaryGroups.end(), dateTime.begin() + 5);
    static std::vector<unsigned char> const none;
    std::vector<unsigned char> const& carried =
        klvMetadataFits(umid.size(), klvMetadata.size()) ? klvMetadata : none;
    std::lock_guard const lock(lastLock_);
    // Every edit unit's item has the same layout as long as its UMID and KLV
    // metadata keep their sizes: writing the item through the KLV writer each
    // time took a twentieth of reading a clip, and a clip whose UMIDs carry
    // the time of each picture would take that on every edit unit.
    bool const same = lastLaidOut_ && umid.size() == lastUmidSize_ && carried.size() == lastKlvSize_;
    if (!same) {
        last_.clear();
        generate(last_, continuity, dateTime, umid, carried);
        lastLaidOut_ = laidOut(umid, carried);
        lastUmidSize_ = umid.size();
        lastKlvSize_ = carried.size();
    }
    auto const size = static_cast<long long>(last_.size());
    if (maximum < 0 || size > maximum)
        throw SDKException(__FILE__, __LINE__, SDKError::Internal,
                           "system metadata size = " + std::to_string(size) + "/" + std::to_string(maximum));
    std::memcpy(destination, last_.data(), last_.size());
    if (same) {
        destination[ContinuityAt] = static_cast<unsigned char>(continuity >> 8);
        destination[ContinuityAt + 1] = static_cast<unsigned char>(continuity);
        std::memcpy(destination + UserDateTimeAt, dateTime.data(), dateTime.size());
        std::memcpy(destination + UmidAt, umid.data(), umid.size());
        if (!carried.empty())
            std::memcpy(destination + UmidAt + umid.size() + LocalItemHeader, carried.data(), carried.size());
    }
    return size;
}

bool SystemMetadataGenerator::laidOut(UMID const& umid, std::vector<unsigned char> const& carried) const
{
    // The item just made must hold the UMID and the KLV metadata, each after
    // its tag and length, where they are written over in the items after it.
    auto const holds = [this](std::size_t at, unsigned int tag, unsigned char const* bytes, std::size_t size) {
        return at >= LocalItemHeader && at + size <= last_.size() && last_[at - 3] == tag &&
               last_[at - 2] == static_cast<unsigned char>(size >> 8) &&
               last_[at - 1] == static_cast<unsigned char>(size) && std::memcmp(last_.data() + at, bytes, size) == 0;
    };
    std::size_t const klvAt = UmidAt + umid.size() + LocalItemHeader;
    return holds(UmidAt, UmidTag, umid.data(), umid.size()) &&
           (carried.empty() || holds(klvAt, KlvMetadataTag, carried.data(), carried.size()));
}

void SystemMetadataGenerator::generate(std::vector<unsigned char>& out, std::uint16_t continuity,
                                       SMPTE326MDateTime const& dateTime, UMID const& umid,
                                       std::vector<unsigned char> const& klvMetadata) const
{
    MemoryOutputStream stream{MemorySink(out)};
    GenericKLVWriter writer(stream);
    KLVMonitor monitor(writer);
    KLVFiller filler(monitor);
    filler.setLocator(monitor.getLocator());
    filler.setPadding(KLVFiller::PadToLength, SystemItemSize, SystemItemSize);
    filler.start(true);
    filler.lengthForm(0x83);
    filler.startFill();
    MXFGCSystemCoder gcCoder(filler);
    MXFSDTICPSystemCoder coder(gcCoder);
    generateSystemMetadataPackData(coder, continuity, dateTime);
    generatePackageMetadataSet(coder, umid, klvMetadata);
    filler.endFill();
    filler.end();
    stream.flush();
}

void SystemMetadataGenerator::generateSystemMetadataPackData(MXFSDTICPSystemHandler& out, std::uint16_t continuity,
                                                             SMPTE326MDateTime const& dateTime) const
{
    MXFSDTICPSystemMetadata pack;
    pack.bitmap = SystemMetadataBitmap;
    pack.contentPackageRate = rate_;
    pack.contentPackageType = 0;
    pack.channelHandle = 0;
    pack.continuityCount = continuity;
    pack.label = label_;
    pack.userDateTime = dateTime;
    out.systemMetadata(pack);
}

void SystemMetadataGenerator::generatePackageMetadataSet(MXFSDTICPSystemHandler& out, UMID const& umid,
                                                         std::vector<unsigned char> const& klvMetadata) const
{
    MXFSystemLocalItems items;
    items.emplace_back(UmidTag, umid.bytes());
    if (!klvMetadata.empty())
        items.emplace_back(KlvMetadataTag, klvMetadata);
    out.packageMetadata(items);
}

} // namespace ZENTCORE::NS_ClipReader
