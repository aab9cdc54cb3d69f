/*
 * Derives one index entry per content package while the body is written. Each matching picture
 * element is scanned up to its first picture header, and the result advances the GOP state in
 * MPEGIndexer. Structure events meanwhile record where the package and its elements start. When
 * the package ends, entry() is combined with those positions and added to the segment, so the
 * package's picture must have arrived before its end event.
 */
#include "Stream/MXFIndexBuilding.h"

#include "KLV/Assertion.h"
#include "Labels/FrontEndLabels.h"

#include <algorithm>
#include <limits>

namespace {

// Start codes, as the last four octets read.
constexpr std::uint32_t SequenceHeaderCode = 0x000001B3;
constexpr std::uint32_t GroupOfPicturesCode = 0x000001B8;
constexpr std::uint32_t PictureStartCode = 0x00000100;

// Edit-unit flags.
constexpr std::uint8_t RandomAccess = 0x80;
constexpr std::uint8_t SequenceHeader = 0x40;
constexpr std::uint8_t OffsetOutOfRange = 0x08;
constexpr std::uint8_t PPicture = 0x22;
constexpr std::uint8_t BPicture = 0x33;
// A B picture predicted from the key frame's GOP only.
constexpr std::uint8_t BPictureFromKeyFrame = 0x13;

// An offset that does not fit eight bits is clamped, and the entry says so:
// readers must not take a wrapped value for a real one.
std::int8_t clampedOffset(std::int64_t offset, std::uint8_t& flags)
{
    constexpr std::int64_t low = std::numeric_limits<std::int8_t>::min();
    constexpr std::int64_t high = std::numeric_limits<std::int8_t>::max();
    if (offset < low || offset > high)
        flags |= OffsetOutOfRange;
    return static_cast<std::int8_t>(std::clamp(offset, low, high));
}

} // namespace

MPEG2PictureInfo scanMPEG2Picture(unsigned char const* begin, unsigned char const* end)
{
    MPEG2PictureInfo info;
    // An octet of all ones is in no start code prefix, so a match needs four octets from the
    // buffer. From 0, a buffer beginning 01 B3 would match falsely.
    std::uint32_t state = 0xFFFFFFFF;
    for (unsigned char const* p = begin; p < end; ++p) {
        state = (state << 8) | *p;
        switch (state) {
        case SequenceHeaderCode:
            info.sequenceHeader = true;
            state = 0xFFFFFFFF;
            break;
        case GroupOfPicturesCode: {
            // 25 bits of time code, then closed_gop and broken_link.
            util::assertion_check(end - p > 4, "valid MPEG-2 group_of_pictures_header");
            unsigned char const flags = p[4];
            info.closedGOP = (flags & 0x40) != 0;
            info.brokenLink = (flags & 0x20) != 0;
            state = 0xFFFFFFFF;
            break;
        }
        case PictureStartCode: {
            // 10 bits of temporal_reference, then 3 of picture_coding_type.
            util::assertion_check(end - p > 2, "valid MPEG-2 picture_header");
            unsigned char const x = p[1];
            unsigned char const y = p[2];
            // With x = 0x01 and y = 0x50 the reference is 4 + 1 = 5 and the type is 10 & 7 = 2, a
            // P picture.
            info.temporalReference = static_cast<std::uint16_t>(x * 4 + (y >> 6));
            info.pictureCodingType = static_cast<std::uint8_t>((y >> 3) & 7);
            return info;
        }
        default:
            break;
        }
    }
    util::assertion_fail("valid MPEG-2 frame buffer");
}

// --- MPEGIndexer ----------------------------------------------------------------

void MPEGIndexer::picture(MPEG2PictureInfo const& info)
{
    std::uint8_t const type = info.pictureCodingType;
    util::assertion_check(type >= 1 && type <= 3, "expected MPEG-2 picture_coding_type");
    flags_ = 0;
    ++count_;
    switch (type) {
    case 1:
        gopStart_ = lastAnchor_ = count_;
        display_ = count_ + info.temporalReference;
        if (info.closedGOP) {
            keyFrame_ = count_;
            if (info.sequenceHeader)
                flags_ = RandomAccess;
        }
        if (info.sequenceHeader)
            flags_ |= SequenceHeader;
        break;
    case 2:
        lastAnchor_ = count_;
        flags_ = PPicture;
        keyFrame_ = gopStart_;
        display_ = gopStart_ + info.temporalReference;
        break;
    default:
        flags_ = lastAnchor_ == keyFrame_ ? BPictureFromKeyFrame : BPicture;
        break;
    }
}

MXFIndexEntry MPEGIndexer::entry() const
{
    MXFIndexEntry entry;
    entry.flags = flags_;
    entry.temporalOffset = display_ == count_ ? clampedOffset(lastAnchor_ - display_, entry.flags) : 1;
    entry.keyFrameOffset = gopStart_ == count_ ? 0 : clampedOffset(keyFrame_ - count_, entry.flags);
    return entry;
}

// --- MXFGCIndexer ---------------------------------------------------------------

unsigned long long MXFGCIndexer::position()
{
    std::streamoff const offset = locator_.getPosition();
    util::assertion_check(offset >= 0, "valid position");
    return static_cast<unsigned long long>(offset);
}

void MXFGCIndexer::startContentPackage()
{
    // Measured before the event is passed on, because the next handler may write.
    packageStart_ = position();
    elementOffsets_.clear();
    firstElement_ = true;
    next_.startContentPackage();
}

void MXFGCIndexer::startElement()
{
    // The subtraction works modulo 2^32, so an offset is right even when the position passes 4 GiB
    // inside a package: 0x100000010 less 0xFFFFFFF0 gives 0x20. The package itself must stay below
    // 4 GiB.
    if (firstElement_)
        firstElement_ = false;
    else
        elementOffsets_.push_back(static_cast<unsigned int>(position()) - static_cast<unsigned int>(packageStart_));
    next_.startElement();
}

void MXFGCIndexer::endContentPackage()
{
    next_.endContentPackage();
    indexContentPackage(packageStart_, elementOffsets_);
}

// --- MXFMPEGIndexer -------------------------------------------------------------

void MXFMPEGIndexer::pictureElement(KLVKey const& key, unsigned char const* data, unsigned long long length)
{
    if (key == MPEGFrameWrappedPictureElementKey)
        indexer_.picture(scanMPEG2Picture(data, data + length));
    nextEssence_.pictureElement(key, data, length);
}

void MXFMPEGIndexer::indexContentPackage(unsigned long long position, std::vector<unsigned int> const& elementOffsets)
{
    MXFIndexEntry entry = indexer_.entry();
    entry.streamOffset = position;
    entry.sliceOffset = elementOffsets;
    segment_.indexEntryArray.push_back(std::move(entry));
    segment_.indexDuration += 1;
}
