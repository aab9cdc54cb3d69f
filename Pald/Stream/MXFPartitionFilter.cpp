/*
 * Passes KLV events to the next handler while tracking where items end, and breaks off reading
 * with an exception at a boundary. An item's end callback records the locator's position, and the
 * next start callback compares that record with the stop position before forwarding anything. On a
 * stop, end() runs first, so the next handler is closed before the exception leaves. Because end()
 * also drops the locator, setLocator() must come before each start().
 */
#include "Stream/MXFPartitionFilter.h"

#include "KLV/Assertion.h"
#include "Stream/PartitionKeys.h"

MXFPartitionFilter::MXFPartitionFilter(KLVHandler& next, std::streampos stopPosition, bool partitionPacksEnd)
    : DullKLVFilter(next), stopPosition_(stopPosition), partitionPacksEnd_(partitionPacksEnd)
{
}

void MXFPartitionFilter::takePosition()
{
    util::assertion_check(locator_ != nullptr, "has locator");
    position_ = locator_->getPosition();
}

void MXFPartitionFilter::stopCheck()
{
    // With a stop at 1000, an item beginning at 999 passes whole even if it ends at 5000; one
    // beginning exactly at 1000 does not pass.
    if (stopPosition_ != std::streampos(0) && position_ >= stopPosition_) {
        end();
        throw StopPosition();
    }
}

void MXFPartitionFilter::setLocator(Locator& locator)
{
    locator_ = &locator;
    DullKLVFilter::setLocator(locator);
}

void MXFPartitionFilter::start(bool accurateLengths)
{
    util::assertion_check(locator_ != nullptr, "has locator");
    util::assertion_check(accurateLengths, "has accurate lengths");
    // Both steps precede started_: if reading begins at or beyond the stop position, the exception
    // leaves without the next handler seeing start() or end().
    takePosition();
    stopCheck();
    started_ = true;
    DullKLVFilter::start(accurateLengths);
}

void MXFPartitionFilter::end()
{
    locator_ = nullptr;
    if (!started_)
        return;
    // Cleared before forwarding, so a call made while the next handler is still ending returns
    // above.
    started_ = false;
    DullKLVFilter::end();
}

bool MXFPartitionFilter::startIndividualItem(KLVKey const& key, unsigned long long length)
{
    stopCheck();
    return DullKLVFilter::startIndividualItem(key, length);
}

void MXFPartitionFilter::endIndividualItem(KLVKey const& key)
{
    // Recorded before forwarding, so position() already gives this item's end during the next
    // handler's callback.
    takePosition();
    DullKLVFilter::endIndividualItem(key);
}

bool MXFPartitionFilter::startLabel(KLVKey const& key)
{
    stopCheck();
    return DullKLVFilter::startLabel(key);
}

void MXFPartitionFilter::endLabel(KLVKey const& key)
{
    takePosition();
    DullKLVFilter::endLabel(key);
}

bool MXFPartitionFilter::startUniversalSet(KLVKey const& key, unsigned long long length)
{
    stopCheck();
    return DullKLVFilter::startUniversalSet(key, length);
}

void MXFPartitionFilter::endUniversalSet(KLVKey const& key)
{
    takePosition();
    DullKLVFilter::endUniversalSet(key);
}

bool MXFPartitionFilter::startLocalSet(KLVKey const& key, unsigned long long length, KLVTagType tagType,
                                       KLVLengthType lengthType)
{
    stopCheck();
    return DullKLVFilter::startLocalSet(key, length, tagType, lengthType);
}

void MXFPartitionFilter::endLocalSet(KLVKey const& key)
{
    takePosition();
    DullKLVFilter::endLocalSet(key);
}

bool MXFPartitionFilter::startFixedLengthPack(KLVKey const& key, unsigned long long length)
{
    // Checked first, so a partition pack beginning at the stop position gives StopPosition, not
    // EndPartition.
    stopCheck();
    if (partitionPacksEnd_ && isPartitionPackKey(key)) {
        end();
        throw EndPartition();
    }
    return DullKLVFilter::startFixedLengthPack(key, length);
}

void MXFPartitionFilter::endFixedLengthPack(KLVKey const& key)
{
    takePosition();
    DullKLVFilter::endFixedLengthPack(key);
}

bool MXFPartitionFilter::startVariableLengthPack(KLVKey const& key, unsigned long long length,
                                                 KLVLengthType lengthType)
{
    stopCheck();
    return DullKLVFilter::startVariableLengthPack(key, length, lengthType);
}

void MXFPartitionFilter::endVariableLengthPack(KLVKey const& key)
{
    takePosition();
    DullKLVFilter::endVariableLengthPack(key);
}

bool MXFPartitionFilter::startWrapper(KLVKey const& key, unsigned long long length, bool simple)
{
    stopCheck();
    return DullKLVFilter::startWrapper(key, length, simple);
}

void MXFPartitionFilter::endWrapper(KLVKey const& key)
{
    takePosition();
    DullKLVFilter::endWrapper(key);
}
