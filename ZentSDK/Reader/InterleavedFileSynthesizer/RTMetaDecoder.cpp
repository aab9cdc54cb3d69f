/*
 * Reads fields at fixed offsets of a record that the caller owns, checking the end of each field
 * before touching it. The LTC and UMID come back as copies, the data item as a pointer that is
 * good only while the record lives.
 */
#include "ZentSDK/Reader/InterleavedFileSynthesizer/RTMetaDecoder.h"

#include "ZentSDK/SDKCommon/SDKException.h"

#include <algorithm>
#include <string>

namespace ZENTCORE::NS_ClipReader {

// `end` is exclusive: the LTC needs 20, so a record of 20 octets passes and one of 19 throws.
void RTMetaDecoder::require(std::size_t end) const
{
    if (end > size_)
        throw SDKException(__FILE__, __LINE__, SDKError::Internal, "rtmeta record size = " + std::to_string(size_));
}

SMPTE331MTimecodeValue RTMetaDecoder::getLtc() const
{
    require(LtcOffset + 8);
    SMPTE331MTimecodeValue ltc;
    std::copy_n(record_ + LtcOffset, 4, ltc.timecode.begin());
    std::copy_n(record_ + LtcOffset + 4, 4, ltc.binaryGroups.begin());
    return ltc;
}

UMID RTMetaDecoder::getUmid() const
{
    UMID umid(UMID::Extended);
    require(UmidOffset + umid.size());
    std::copy_n(record_ + UmidOffset, umid.size(), umid.data());
    return umid;
}

unsigned char const* RTMetaDecoder::getS436MDataItemPointer(std::size_t dataItemSize) const
{
    // The cap keeps a huge size from wrapping the sum, and such a size still fails, since 96 +
    // size_ exceeds size_.
    require(S436MDataItemOffset + std::min(dataItemSize, size_));
    return record_ + S436MDataItemOffset;
}

} // namespace ZENTCORE::NS_ClipReader
