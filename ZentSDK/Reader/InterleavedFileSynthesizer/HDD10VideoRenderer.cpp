#include "ZentSDK/Reader/InterleavedFileSynthesizer/HDD10VideoRenderer.h"

#include "ZentSDK/SDKCommon/CopyBytes.h"
#include "ZentSDK/SDKCommon/MXFUtil.h"
#include "ZentSDK/SDKCommon/SDKException.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace ZENTCORE::NS_ClipReader {

namespace {

constexpr long long ElementKeySize = 16;

} // namespace

std::shared_ptr<HDD10VideoRenderer> HDD10VideoRenderer::create(long long fillAlignment)
{
    return std::shared_ptr<HDD10VideoRenderer>(new HDD10VideoRenderer(fillAlignment));
}

HDD10VideoRenderer::~HDD10VideoRenderer() = default;

long long HDD10VideoRenderer::renderEditUnit(unsigned char const* source, long long available,
                                             unsigned char* destination, long long room) const
{
    long long elementSize = 0;
    long long const written = renderAround(source, available, destination, room, elementSize);
    copyBytes(destination, source, static_cast<std::size_t>(elementSize));
    return written;
}

long long HDD10VideoRenderer::renderAround(unsigned char const* source, long long available,
                                           unsigned char* destination, long long room, long long& elementSize) const
{
    // The stored element's key and BER length must lie in what was read
    // before they are decoded; then its whole length must fit both what was
    // read and the room the layout gave the picture, fill included, or the
    // edit unit would overrun its neighbours.
    bool fits = available > ElementKeySize;
    unsigned long long valueLength = 0;
    long long headerSize = 0;
    if (fits) {
        headerSize = ElementKeySize + MXF::readMXFLSize(source);
        fits = headerSize <= available;
    }
    if (fits) {
        valueLength = MXF::readMXFLength(source);
        long long const limit = std::min(available, room) - headerSize;
        fits = valueLength <= static_cast<unsigned long long>(std::max(limit, 0LL));
    }
    elementSize = headerSize + static_cast<long long>(valueLength);
    // The filled size is the element's own or at least 20 octets more.
    if (fits)
        fits = MXF::getFilledSize(elementSize, fillAlignment_, 0) <= room;
    if (!fits)
        throw SDKException(__FILE__, __LINE__, SDKError::Content, "picture element size = " + std::to_string(valueLength));
    return elementSize + MXF::addFiller(elementSize, destination + elementSize, fillAlignment_, 0);
}

} // namespace ZENTCORE::NS_ClipReader
