/*
 * Builds 16-octet identifiers, UMIDs of 32 or 64 octets, and the sampling frequency bits of AES3
 * channel status. A UMID made with a material type takes a new MXFUID as its material number, and
 * its length octet is kept in step with its type.
 */
#include "KLV/Identifiers.h"

#include "Foundation/Uuid.h"
#include "KLV/Assertion.h"

#include <algorithm>

MXFUID::MXFUID()
{
    Foundation::UuidBytes const fresh = Foundation::newUuid();
    std::copy(fresh.begin(), fresh.end(), octets_.begin());
}

MXFUID::MXFUID(unsigned char const* octets)
{
    std::copy(octets, octets + 16, octets_.begin());
}

namespace {

// Any value other than Extended becomes Basic, so type_ and the length of bytes_ agree.
UMID::Type normalised(UMID::Type type)
{
    return type == UMID::Extended ? UMID::Extended : UMID::Basic;
}

std::size_t lengthOf(UMID::Type type)
{
    return type == UMID::Extended ? 64 : 32;
}

} // namespace

UMID::UMID() : UMID(NotIdentified, Basic)
{
}

// Leaves all octets zero, with no label or material number. bytes_ is sized from type_, so type_
// must be declared first in the class.
UMID::UMID(Type type) : type_(normalised(type)), bytes_(lengthOf(type_), 0)
{
}

UMID::UMID(MaterialType materialType, Type type) : type_(normalised(type))
{
    init(materialType);
}

void UMID::init(MaterialType materialType)
{
    static constexpr unsigned char label[10] = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01};
    std::size_t const n = lengthOf(type_);
    bytes_.resize(n, 0);
    std::copy(std::begin(label), std::end(label), bytes_.begin());
    bytes_[10] = materialType;
    // Creation methods: the material number is a UUID.
    bytes_[11] = 0x23;
    // Number of octets that follow the length octet.
    bytes_[12] = static_cast<unsigned char>(n - 13);
    // Instance number 0.
    bytes_[13] = bytes_[14] = bytes_[15] = 0;
    MXFUID const materialNumber;
    std::copy(materialNumber.octets().begin(), materialNumber.octets().end(), bytes_.begin() + 16);
}

// Growing appends 32 zero octets and shrinking drops the last 32; the material number in octets 16
// to 31 stays.
void UMID::setKind(Type type)
{
    type_ = normalised(type);
    std::size_t const n = lengthOf(type_);
    bytes_.resize(n, 0);
    bytes_[12] = static_cast<unsigned char>(n - 13);
}

AES3ChannelStatusData& AES3ChannelStatusData::setSamplingFrequency(std::uint16_t rate)
{
    unsigned char code = 0;
    switch (rate) {
    case 0:
        code = 0;
        break;
    case 44100:
        code = 1;
        break;
    case 48000:
        code = 2;
        break;
    case 32000:
        code = 3;
        break;
    default:
        // Throws before octets_ is touched, so a refused rate leaves the old code.
        util::assertion_fail("valid sampling_frequency");
    }
    // The code goes into the top two bits and the lower six are kept: 48000 has code 2, which sets
    // 0x80.
    octets_[0] = static_cast<unsigned char>((octets_[0] & 0x3F) | (code << 6));
    return *this;
}
