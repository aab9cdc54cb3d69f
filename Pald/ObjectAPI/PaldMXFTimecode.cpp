/*
 * Unpacks timecodes and timestamps from their stored bytes into plain integers, and carries
 * timecodes to and from dictionary values. Both byte constructors of the timecode meet in decode,
 * which wants its four bytes in the order frame, second, minute, hour.
 */
#include "ObjectAPI/PaldMXFTimecode.h"

#include "KLV/Assertion.h"

#include <cstdint>

std::string PaldMXFTimecode::description() const
{
    return std::to_string(hours()) + ":" + std::to_string(minutes()) + ":" + std::to_string(seconds()) + ":" +
           std::to_string(frame());
}

namespace {

// Two decimal digits: units in bits 0 to 3, tens in the bits of tensMask.
int decimal(unsigned char byte, unsigned char tensMask)
{
    util::assertion_check((byte & 0x0F) <= 9, "valid decimal units");
    // Byte 0x59 with mask 0x70 gives 5 * 10 + 9 = 59. Both masks begin at bit 4, so one shift
    // serves them.
    return ((byte & tensMask) >> 4) * 10 + (byte & 0x0F);
}

} // namespace

PaldMXFTimecodeImpl::PaldMXFTimecodeImpl(MXFGDProxyTimecode const& entry)
{
    decode(entry.data());
}

PaldMXFTimecodeImpl::PaldMXFTimecodeImpl(SMPTE326MDateTime const& stamp)
{
    decode(stamp.data() + 1);
}

PaldMXFTimecodeImpl::PaldMXFTimecodeImpl(int hours, int minutes, int seconds, int frame)
    : frame_(frame), hours_(hours), minutes_(minutes), seconds_(seconds)
{
}

void PaldMXFTimecodeImpl::decode(unsigned char const* bytes)
{
    // Tens of frames and hours need two bits, tens of minutes and seconds three; the wider mask
    // here would take a flag bit for part of the number.
    frame_ = decimal(bytes[0], 0x30);
    hours_ = decimal(bytes[3], 0x30);
    minutes_ = decimal(bytes[2], 0x70);
    seconds_ = decimal(bytes[1], 0x70);
}

Foundation::Value timecodeValue(PaldMXFTimecode const& timecode)
{
    return Foundation::Dictionary{{"hours", timecode.hours()},
                                  {"minutes", timecode.minutes()},
                                  {"seconds", timecode.seconds()},
                                  {"frame", timecode.frame()}};
}

std::shared_ptr<PaldMXFTimecode> timecodeFromValue(Foundation::Value const& value)
{
    // Anything but a dictionary gives 0:0:0:0, so callers never get a null pointer.
    if (!value.is<Foundation::Dictionary>())
        return std::make_shared<PaldMXFTimecodeImpl>(0, 0, 0, 0);
    Foundation::Dictionary const& fields = value.as<Foundation::Dictionary>();
    auto field = [&](char const* key) { return static_cast<int>(Foundation::valueForKey(fields, key).integerValue()); };
    return std::make_shared<PaldMXFTimecodeImpl>(field("hours"), field("minutes"), field("seconds"), field("frame"));
}

// Year bytes 0x07 0xE8 give 2024; the cast to 16 bits makes 0xFF 0xFF the year -1.
PaldMXFTimestampImpl::PaldMXFTimestampImpl(std::array<unsigned char, 8> const& bytes)
    : year_(static_cast<std::int16_t>((bytes[0] << 8) | bytes[1])),
      month_(bytes[2]),
      day_(bytes[3]),
      hours_(bytes[4]),
      minutes_(bytes[5]),
      seconds_(bytes[6]),
      // Stored in units of 4 ms.
      milliseconds_(bytes[7] * 4)
{
}
