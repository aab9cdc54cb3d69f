// The system item that opens every edit unit: an SDTI-CP system metadata
// pack (rate, continuity count, the container label and the LTC as user
// date/time stamp) and a package metadata set (the edit unit's UMID and, when
// it fits, the clip's KLV metadata), filled to exactly 512 octets.
#pragma once

#include "KLV/Identifiers.h"
#include "KLV/KLVKey.h"
#include "KLV/MXFTypes.h"
#include "Stream/MXFSDTICPSystem.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/RTMetaDecoder.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace ZENTCORE::NS_ClipReader {

class SystemMetadataGenerator {
public:
    static constexpr long long SystemItemSize = 512;

    // `label` is written into every pack. The rate rounds to 24, 25, 30, 50
    // or 60 (a 1001 denominator divides the numerator by 1000 and sets the
    // 1.001 flag), else SDKException -1 "rounded edit rate = N".
    static std::shared_ptr<SystemMetadataGenerator> create(KLVKey const& label, MXFRational editRate);
    virtual ~SystemMetadataGenerator();

    // Writes the system item of an edit unit to `destination` and returns its
    // size, 512; a larger one fails SDKException -1 "system metadata size =
    // N/maximum" before anything is written. KLV metadata that the item
    // cannot hold (see klvMetadataFits) is left out.
    virtual long long getData(SMPTE331MTimecodeValue const& timecode, std::uint16_t continuity, UMID const& umid,
                              std::vector<unsigned char> const& klvMetadata, long long maximum,
                              unsigned char* destination) const;

    // Whether KLV metadata of `size` octets fits a system item beside a UMID
    // of `umidSize` octets: the pack and set must leave nothing or room for a
    // fill item in the 512 octets (with an extended UMID, up to 325 octets,
    // or exactly 345).
    static bool klvMetadataFits(std::size_t umidSize, std::size_t size);

    // Bit 0: a 1001 rate; bits 1 to 7: the rate code.
    std::uint8_t contentPackageRate() const { return rate_; }

protected:
    virtual void generate(std::vector<unsigned char>& out, std::uint16_t continuity, SMPTE326MDateTime const& dateTime,
                          UMID const& umid, std::vector<unsigned char> const& klvMetadata) const;
    virtual void generateSystemMetadataPackData(MXFSDTICPSystemHandler& out, std::uint16_t continuity,
                                                SMPTE326MDateTime const& dateTime) const;
    virtual void generatePackageMetadataSet(MXFSDTICPSystemHandler& out, UMID const& umid,
                                            std::vector<unsigned char> const& klvMetadata) const;

private:
    SystemMetadataGenerator(KLVKey const& label, std::uint8_t rate) : label_(label), rate_(rate) {}

    KLVKey label_;
    std::uint8_t rate_;
    // Whether last_ holds the UMID and KLV metadata it was made of where
    // getData writes them over.
    bool laidOut(UMID const& umid, std::vector<unsigned char> const& carried) const;

    // The last item generated and the sizes of the UMID and KLV metadata it
    // holds: an item of ones of the same sizes differs from it only in the
    // pack's continuity count and user date/time stamp and in those octets,
    // which are written over a copy of it.
    mutable std::mutex lastLock_;
    mutable std::vector<unsigned char> last_;
    mutable bool lastLaidOut_ = false;
    mutable std::size_t lastUmidSize_ = 0;
    mutable std::size_t lastKlvSize_ = 0;
};

} // namespace ZENTCORE::NS_ClipReader
