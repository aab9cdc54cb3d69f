/*
 * Writes elements and fill into one KLV stream. The padder turns block events into filler settings
 * and the essence coder turns elements into KLV items; the muxer puts one monitor beneath them, so
 * the locator handed to the filler also counts the elements. The padder's start() must precede its
 * blocks, since it supplies that locator and the grid size.
 */
#include "Stream/MXFGCWriting.h"

#include "KLV/Assertion.h"
#include "KLV/KLVEmitters.h"

#include <limits>

std::uint32_t kagElementSize(std::uint32_t valueLength)
{
    constexpr std::uint64_t Grid = 512;
    constexpr std::uint64_t KeyAndLength = 16 + 4;
    // Summed in 64 bits so that a value length near the 32-bit limit reaches the check below
    // instead of wrapping.
    std::uint64_t const total = KeyAndLength + valueLength;
    std::uint64_t size = total;
    if (total % Grid != 0) {
        std::uint64_t const withFill = total + KeyAndLength;
        // A value of 492 octets makes 512 and needs no fill. One of 472 makes 492, and an empty
        // fill item ends exactly on 512. One of 480 makes 500, too close for a fill item's 20
        // octets, so the size becomes 1024.
        size = withFill % Grid == 0 ? withFill : (withFill / Grid + 1) * Grid;
    }
    util::assertion_check(size <= std::numeric_limits<std::uint32_t>::max(), "valid element size");
    return static_cast<std::uint32_t>(size);
}

// --- MXFGCStructurePadder ----------------------------------------------------

MXFGCStructurePadder::MXFGCStructurePadder(KLVHandler& next, Locator& locator) : locator_(locator), filler_(next) {}

void MXFGCStructurePadder::start(unsigned long long kagSize)
{
    kagSize_ = kagSize;
    filler_.setLocator(locator_);
    filler_.start(true);
    filler_.lengthForm(0x83);
}

void MXFGCStructurePadder::end()
{
    filler_.end();
}

void MXFGCStructurePadder::startBlock(std::int32_t mode, std::uint64_t alignment, std::uint64_t length)
{
    // Checked before the rule of the open block could change.
    util::assertion_check(!inBlock_, "not in filled item");
    filler_.setPadding(mode, alignment, length);
    filler_.startFill();
    inBlock_ = true;
}

void MXFGCStructurePadder::endBlock()
{
    filler_.endFill();
    inBlock_ = false;
}

void MXFGCStructurePadder::startPaddedBlock(unsigned long long length)
{
    startBlock(KLVFiller::PadToLength, kagSize_, length);
}

void MXFGCStructurePadder::endPaddedBlock()
{
    endBlock();
}

void MXFGCStructurePadder::startAlignedBlock(unsigned long long alignment)
{
    // A grid of 0 would make the remainder a division by zero. An alignment of 0 passes the check
    // and is replaced by the grid size below.
    if (kagSize_ != 0)
        util::assertion_check(alignment % kagSize_ == 0, "alignment is multiple of KAG size");
    startBlock(KLVFiller::PadToAlignment, alignment == 0 ? kagSize_ : alignment, 0);
}

void MXFGCStructurePadder::endAlignedBlock()
{
    endBlock();
}

// --- MXFGCEssenceCoder -------------------------------------------------------

void MXFGCEssenceCoder::element(KLVKey const& key, unsigned char const* data, unsigned long long length)
{
    unsigned char form = form_;
    if (form == KLVNoLengthForm)
        form = length <= 0xFFFFFF ? 0x83 : 0x87;
    // Sent before every element, because other writers on the same stream may have chosen another
    // form in between.
    next_.lengthForm(form);
    writeKLVItem(next_, key, data, length);
}

void MXFGCEssenceCoder::pictureElement(KLVKey const& key, unsigned char const* data, unsigned long long length)
{
    element(key, data, length);
}

void MXFGCEssenceCoder::soundElement(KLVKey const& key, unsigned char const* data, unsigned long long length)
{
    element(key, data, length);
}

void MXFGCEssenceCoder::dataElement(KLVKey const& key, unsigned char const* data, unsigned long long length)
{
    element(key, data, length);
}

void MXFGCEssenceCoder::compoundElement(KLVKey const& key, unsigned char const* data, unsigned long long length)
{
    element(key, data, length);
}

// --- MXFGCMuxer --------------------------------------------------------------

MXFGCMuxer::MXFGCMuxer(KLVHandler& output)
    : monitor_(output), padder_(monitor_, monitor_.getLocator()), systemCoder_(monitor_), essenceCoder_(monitor_)
{
}
