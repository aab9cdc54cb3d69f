/*
 * Derives numbered instance UIDs from one base and puts them into index segments as they are
 * coded.
 */
#include "ZentSDK/Reader/MetadataPreprocessor/InstanceUID.h"

#include <cstdint>

namespace ZENTCORE::NS_ClipReader {

namespace {

constexpr unsigned int InstanceUIDTag = 0x3C0A;

} // namespace

MXFUID InstanceUIDGenerator::get(unsigned long n) const
{
    if (n == 0)
        return base_;
    MXFUID uid = base_;
    std::uint32_t low = 0;
    for (int i = 3; i >= 0; --i)
        low = low << 8 | base_[static_cast<std::size_t>(i)];
    low += static_cast<std::uint32_t>(n / 64);
    for (std::size_t i = 0; i < 4; ++i)
        uid[i] = static_cast<unsigned char>(low >> (8 * i));
    // With base octet 7 at 0xFF, n = 1 gives 256 % 64 = 0, stored as 0xC0.
    uid[7] = static_cast<unsigned char>(((base_[7] + n) % 64) | 0xC0);
    return uid;
}

bool MXFIndexInstanceUIDReplacer::startLocalItem(unsigned int tag, unsigned long long length)
{
    if (!DullKLVFilter::startLocalItem(tag, length))
        return false;
    if (tag != InstanceUIDTag)
        return true;
    // The item's start has already gone through, so its value must follow here; false drops the
    // coder's own.
    getKLVHandler().value(replacement_.data(), replacement_.size());
    return false;
}

} // namespace ZENTCORE::NS_ClipReader
