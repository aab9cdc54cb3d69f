/*
 * Copies KLV packets into an element of fixed size, dropping fill items and closing the gap with
 * one new fill item. Separate read and write offsets walk source and destination, and the first
 * packet that is cut short or does not fit ends the walk.
 */
#include "ZentSDK/Reader/InterleavedFileSynthesizer/S436MAncillaryDataPacketRenderer.h"

#include "KLV/KLVKey.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/ElementHeaders.h"
#include "ZentSDK/SDKCommon/MXFUtil.h"

#include <algorithm>
#include <cstring>

namespace ZENTCORE::NS_ClipReader {

namespace {

constexpr long long KeySize = 16;
constexpr long long FillItemHeader = 20;

} // namespace

std::shared_ptr<S436MAncillaryDataPacketRenderer> S436MAncillaryDataPacketRenderer::create(long long elementSize)
{
    // A negative size becomes 0, for which rendering returns before it touches either buffer.
    return std::shared_ptr<S436MAncillaryDataPacketRenderer>(
        new S436MAncillaryDataPacketRenderer(std::max(elementSize, 0LL)));
}

S436MAncillaryDataPacketRenderer::~S436MAncillaryDataPacketRenderer() = default;

long long S436MAncillaryDataPacketRenderer::renderEditUnit(unsigned char const* source,
                                                           unsigned char* destination) const
{
    long long const size = elementSize_;
    if (size == 0)
        return 0;
    long long in = 0;
    long long out = 0;
    // More than a key must be left, because the length field begins right after it.
    while (out < size && size - in > KeySize) {
        unsigned char const* packet = source + in;
        long long const lengthSize = MXF::readMXFLSize(packet);
        long long const left = size - in;
        // The length field must lie wholly in the source before it is decoded.
        if (left < KeySize + lengthSize)
            break;
        // Compared before adding, so that a length near 2^64 cannot wrap
        // into a small packet.
        unsigned long long const valueLength = MXF::readMXFLength(packet);
        bool const whole = valueLength <= static_cast<unsigned long long>(left - KeySize - lengthSize);
        // A cut packet is taken to reach the end of the source: a cut fill item thus ends the
        // loop, and any other is refused below.
        long long const packetSize = whole ? KeySize + lengthSize + static_cast<long long>(valueLength) : left;
        if (isFillItemKey(KLVKey(packet))) {
            in += packetSize;
            continue;
        }
        // With 100 octets free, a packet of 80 or 100 is copied, but one of 90 would leave 10 and
        // stops the walk.
        long long const after = size - out - packetSize;
        if (!whole || after < 0 || (after > 0 && after < FillItemHeader))
            break;
        std::memcpy(destination + out, packet, static_cast<std::size_t>(packetSize));
        in += packetSize;
        out += packetSize;
    }
    long long const rest = size - out;
    // Each copied packet leaves either nothing or at least 20 octets, so zeros are written only
    // when the element itself is shorter than 20.
    if (rest < FillItemHeader)
        std::memset(destination + out, 0, static_cast<std::size_t>(rest));
    else
        MXF::addFiller(out, destination + out, 1, size);
    return size;
}

} // namespace ZENTCORE::NS_ClipReader
