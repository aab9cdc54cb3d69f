/*
 * Backs Boost.Iostreams streams with a byte vector the devices only point to. The source's read
 * and seek share one position; the sink needs none, as it appends at the end.
 */
#include "ZentSDK/SDKCommon/MemoryDevices.h"

#include <algorithm>
#include <cstring>

namespace ZENTCORE {

std::streamsize MemorySource::read(char* s, std::streamsize n)
{
    std::uint64_t const size = bytes_->size();
    if (position_ >= size || n <= 0)
        return -1;
    // The check above keeps this subtraction from wrapping.
    std::uint64_t const count = std::min<std::uint64_t>(static_cast<std::uint64_t>(n), size - position_);
    std::memcpy(s, bytes_->data() + position_, static_cast<std::size_t>(count));
    position_ += count;
    return static_cast<std::streamsize>(count);
}

std::streampos MemorySource::seek(boost::iostreams::stream_offset offset, std::ios_base::seekdir way)
{
    auto const size = static_cast<boost::iostreams::stream_offset>(bytes_->size());
    boost::iostreams::stream_offset base = 0;
    if (way == std::ios_base::cur)
        base = static_cast<boost::iostreams::stream_offset>(position_);
    else if (way == std::ios_base::end)
        base = size;
    // base + offset without overflow: an offset of either sign is clamped to
    // what can be reached from base.
    boost::iostreams::stream_offset target;
    // With 10 bytes and base 4, an offset of 9 exceeds the 6 left and lands on 10; -7 is below -4
    // and lands on 0.
    if (offset >= 0)
        target = offset > size - base ? size : base + offset;
    else
        target = offset < -base ? 0 : base + offset;
    position_ = static_cast<std::uint64_t>(target);
    return boost::iostreams::offset_to_position(target);
}

std::streamsize MemorySink::write(char const* s, std::streamsize n)
{
    if (n > 0)
        bytes_->insert(bytes_->end(), reinterpret_cast<unsigned char const*>(s),
                       reinterpret_cast<unsigned char const*>(s) + n);
    // A vector that cannot grow throws, so no short count is reported.
    return n;
}

} // namespace ZENTCORE
