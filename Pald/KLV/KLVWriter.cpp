/*
 * Turns key, length and value events into octets on a caller's stream. Item, set, pack and value
 * events work only between start and end and fail outside that run. Each set, pack or item event
 * gathers its key, tag or length in a small block and sends it in one write, while value passes
 * its octets straight through. The length form and the tag and length types are state left by
 * earlier events; they outlast end and carry into the next run.
 */
#include "KLV/KLVWriter.h"

#include "KLV/Assertion.h"

#include <cstring>
#include <ios>
#include <limits>

namespace {

// Appends `value` in n octets, most significant first.
void appendBigEndian(unsigned char* out, unsigned& count, std::uint64_t value, unsigned n)
{
    // The test before the decrement lets the unsigned index stop after 0. The value 1000 in three
    // octets gives 00 03 E8; higher octets would be dropped silently, so callers test with fits
    // first.
    for (unsigned i = n; i-- > 0;)
        out[count++] = static_cast<unsigned char>(value >> (8 * i));
}

bool fits(std::uint64_t value, unsigned octets)
{
    // Shifting a 64-bit value by 64 would be undefined, so eight octets are settled first. For one
    // octet, 255 >> 8 is 0 and fits, while 256 >> 8 is 1 and does not.
    return octets >= 8 || (value >> (8 * octets)) == 0;
}

} // namespace

void GenericKLVWriter::start(bool accurateLengths)
{
    util::assertion_check(!started_, "has not started");
    // Lengths go out before their values, so they must be right from the start.
    util::assertion_check(accurateLengths, "unbuffered output is possible");
    started_ = true;
}

void GenericKLVWriter::end()
{
    util::assertion_check(started_, "has started");
    started_ = false;
}

void GenericKLVWriter::lengthForm(unsigned char form)
{
    // 0x80 itself is refused, as it announces no length octets. A form above 0x88 passes here and
    // fails only when a length is coded.
    util::assertion_check(form == 0x01 || form > 0x80, "valid form");
    lengthForm_ = form;
}

void GenericKLVWriter::codeBERLength(Coded& coded, unsigned long long length) const
{
    unsigned char const form = lengthForm_;
    if (form >= 0x80) {
        // The low seven bits give the number of length octets: form 0x83 with length 1000 is coded
        // as 83 00 03 E8. With at most eight of them, key and length need 16 + 1 + 8 octets, which
        // just fills Coded.
        unsigned const n = form & 0x7F;
        util::assertion_check(n != 0, "long form");
        util::assertion_check(n <= 8, "valid long form");
        util::assertion_check(fits(length, n), "enough subsequent octets");
        coded.octets[coded.count++] = form;
        appendBigEndian(coded.octets, coded.count, length, n);
    } else {
        // lengthForm lets no other form below 0x80 through.
        util::assertion_check(length <= 127, "valid short form length");
        coded.octets[coded.count++] = static_cast<unsigned char>(length);
    }
}

void GenericKLVWriter::codeLocalLength(Coded& coded, unsigned long long length) const
{
    unsigned n = 0;
    switch (lengthType_) {
    case KLVLengthTypeBER:
        codeBERLength(coded, length);
        return;
    case KLVLengthType1:
        n = 1;
        break;
    case KLVLengthType2:
        n = 2;
        break;
    case KLVLengthType4:
        n = 4;
        break;
    default:
        util::assertion_fail("valid length type");
    }
    util::assertion_check(fits(length, n), "enough octets");
    appendBigEndian(coded.octets, coded.count, length, n);
}

void GenericKLVWriter::write(Coded const& coded)
{
    output_.write(reinterpret_cast<char const*>(coded.octets), coded.count);
    checkStream();
}

void GenericKLVWriter::checkStream()
{
    util::assertion_check(output_.good(), "successful write()");
}

void GenericKLVWriter::writeKeyAndLength(KLVKey const& key, unsigned long long length)
{
    util::assertion_check(started_, "has started");
    // Key and length leave in one write; when the length cannot be coded the
    // key still goes out first, as it would octet by octet.
    Coded coded;
    std::memcpy(coded.octets, key.data(), 16);
    coded.count = 16;
    try {
        codeBERLength(coded, length);
    } catch (util::assertion_failure const&) {
        coded.count = 16;
        // Should this write fail too, its own failure leaves instead of the length's.
        write(coded);
        throw;
    }
    write(coded);
}

bool GenericKLVWriter::startIndividualItem(KLVKey const& key, unsigned long long length)
{
    writeKeyAndLength(key, length);
    return true;
}

bool GenericKLVWriter::startLabel(KLVKey const& key)
{
    util::assertion_check(started_, "has started");
    Coded coded;
    std::memcpy(coded.octets, key.data(), 16);
    coded.count = 16;
    write(coded);
    return true;
}

bool GenericKLVWriter::startUniversalSet(KLVKey const& key, unsigned long long length)
{
    writeKeyAndLength(key, length);
    return true;
}

bool GenericKLVWriter::startLocalSet(KLVKey const& key, unsigned long long length, KLVTagType tagType,
                                     KLVLengthType lengthType)
{
    // The new types are stored only once key and length are out, so a failure here keeps the
    // previous ones.
    writeKeyAndLength(key, length);
    // Checked only when a tag or item length is written.
    tagType_ = tagType;
    lengthType_ = lengthType;
    return true;
}

bool GenericKLVWriter::startLocalItem(unsigned int tag, unsigned long long length)
{
    util::assertion_check(started_, "has started");
    unsigned n = 0;
    switch (tagType_) {
    case KLVTagType1:
        n = 1;
        break;
    case KLVTagType2:
        n = 2;
        break;
    case KLVTagType4:
        n = 4;
        break;
    default:
        util::assertion_fail("valid tag type");
    }
    util::assertion_check(fits(tag, n), "enough octets");
    Coded coded;
    // With two-octet tags and lengths, tag 0x3C0A and length 4 go out as 3C 0A 00 04.
    appendBigEndian(coded.octets, coded.count, tag, n);
    unsigned const tagCount = coded.count;
    try {
        codeLocalLength(coded, length);
    } catch (util::assertion_failure const&) {
        coded.count = tagCount;
        write(coded);
        throw;
    }
    write(coded);
    return true;
}

bool GenericKLVWriter::startFixedLengthPack(KLVKey const& key, unsigned long long length)
{
    writeKeyAndLength(key, length);
    return true;
}

bool GenericKLVWriter::startVariableLengthPack(KLVKey const& key, unsigned long long length,
                                               KLVLengthType lengthType)
{
    writeKeyAndLength(key, length);
    // Items of such a pack are written without a tag, so tagType_ keeps its value.
    lengthType_ = lengthType;
    return true;
}

bool GenericKLVWriter::startVariableLengthItem(unsigned long long length)
{
    util::assertion_check(started_, "has started");
    Coded coded;
    codeLocalLength(coded, length);
    write(coded);
    return true;
}

bool GenericKLVWriter::startWrapper(KLVKey const& key, unsigned long long length, bool)
{
    writeKeyAndLength(key, length);
    return true;
}

void GenericKLVWriter::value(unsigned char const* bytes, unsigned long long count)
{
    util::assertion_check(started_, "has started");
    util::assertion_check(count <= static_cast<unsigned long long>(std::numeric_limits<std::streamsize>::max()),
                          "valid streamsize");
    // With a count of 0, bytes is not touched, but the stream's state is still checked. The count
    // is not compared with the length announced earlier.
    if (count != 0)
        output_.write(reinterpret_cast<char const*>(bytes), static_cast<std::streamsize>(count));
    checkStream();
}
