// Where the DV frame builder writes a frame: a caller's block of octets.
#pragma once

#include <cstdint>

namespace tolk {

class OutputBuffer {
public:
    virtual ~OutputBuffer() = default;
    virtual unsigned char* data() = 0;
    virtual unsigned char const* dataForReading() const = 0;
    virtual std::uint32_t size() const = 0;
    virtual std::uint32_t sizeForReading() const = 0;
    // Called when the builder has written the frame.
    virtual void finish() = 0;
};

} // namespace tolk
