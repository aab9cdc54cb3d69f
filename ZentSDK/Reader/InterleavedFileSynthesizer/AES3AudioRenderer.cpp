/*
 * Builds one channel's sound element as key and length, samples, then fill. renderAround writes
 * everything but the samples and computes the total size; renderEditUnit calls it and then copies
 * the samples into the gap it left.
 */
#include "ZentSDK/Reader/InterleavedFileSynthesizer/AES3AudioRenderer.h"

#include "ZentSDK/Reader/InterleavedFileSynthesizer/ElementHeaders.h"
#include "ZentSDK/SDKCommon/CopyBytes.h"
#include "ZentSDK/SDKCommon/MXFUtil.h"

#include <cstring>

namespace ZENTCORE::NS_ClipReader {

std::shared_ptr<AES3AudioRenderer> AES3AudioRenderer::create(unsigned int channels)
{
    return std::shared_ptr<AES3AudioRenderer>(new AES3AudioRenderer(channels));
}

AES3AudioRenderer::~AES3AudioRenderer() = default;

long long AES3AudioRenderer::renderEditUnit(unsigned int channel, long long size, unsigned char const* source,
                                            unsigned char* destination) const
{
    long long const written = renderAround(channel, size, destination);
    copyBytes(destination + ElementHeaderSize, source, static_cast<std::size_t>(size));
    return written;
}

long long AES3AudioRenderer::renderAround(unsigned int channel, long long size, unsigned char* destination) const
{
    writeAES3SoundElementHeader(channel, channels_, static_cast<std::uint64_t>(size), destination);
    long long const written = static_cast<long long>(ElementHeaderSize) + size;
    // The fill starts right behind the sample area, and the position passed with it counts from
    // the element's own start, so it is the element's length that is padded, wherever the
    // destination lies.
    return written + MXF::addFiller(written, destination + written, 512, 0);
}

} // namespace ZENTCORE::NS_ClipReader
