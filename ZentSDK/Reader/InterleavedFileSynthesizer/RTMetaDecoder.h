// The fields of one edit unit's real-time metadata record, as the clip's
// rtmeta file stores them: its LTC, its extended UMID and its SMPTE 436M
// data item. A view on the caller's bytes for one edit unit.
#pragma once

#include "KLV/Identifiers.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace ZENTCORE::NS_ClipReader {

// An LTC as SMPTE 331M carries it: four time-code octets (frames, seconds,
// minutes, hours as SMPTE 12M with their flag bits), then the four octets of
// the binary groups.
struct SMPTE331MTimecodeValue {
    std::array<unsigned char, 4> timecode{};
    std::array<unsigned char, 4> binaryGroups{};

    friend bool operator==(SMPTE331MTimecodeValue const&, SMPTE331MTimecodeValue const&) = default;
};

class RTMetaDecoder {
public:
    // Where the fields lie in a record.
    static constexpr std::size_t LtcOffset = 12;
    static constexpr std::size_t UmidOffset = 24;
    static constexpr std::size_t S436MDataItemOffset = 96;

    // `record` holds `size` octets; every field read must lie in them.
    RTMetaDecoder(unsigned char const* record, std::size_t size) : record_(record), size_(size) {}
    virtual ~RTMetaDecoder() = default;

    // Record octets 12 to 19.
    virtual SMPTE331MTimecodeValue getLtc() const;
    // An extended UMID of record octets 24 to 87.
    virtual UMID getUmid() const;
    // Record octet 96 on, where `dataItemSize` octets must follow.
    virtual unsigned char const* getS436MDataItemPointer(std::size_t dataItemSize) const;

private:
    void require(std::size_t end) const;

    unsigned char const* record_;
    std::size_t size_;
};

} // namespace ZENTCORE::NS_ClipReader
