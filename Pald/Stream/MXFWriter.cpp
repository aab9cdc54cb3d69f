/*
 * Writes the partition packs and the random index pack of an MXF stream and sets the sizes of the
 * regions between them. The structure coder takes its offsets from the monitor's locator,
 * remembers each partition it starts, and configures the two padders before the caller sends
 * header metadata and index through them. The remembered list supplies the previous-partition
 * offsets and, at the end, the random index. startStream has to come first, because it starts the
 * filler that each pack passes through.
 */
#include "Stream/MXFWriter.h"

#include "KLV/Assertion.h"
#include "KLV/KLVEmitters.h"
#include "KLV/ValueCoding.h"
#include "Labels/CommonLabels.h"
#include "Stream/PartitionKeys.h"

#include <vector>

namespace {

// Key and four-octet BER length of a pack or a fill item.
constexpr unsigned long long KeyAndLength = 16 + 4;

// A KAG size of 0 means no grid, so any count passes; testing it first also avoids a division by
// zero. With 512, a count of 1024 passes and 1000 does not.
bool isMultiple(unsigned long long count, unsigned long long kagSize)
{
    return kagSize == 0 || count % kagSize == 0;
}

} // namespace

void writePartitionPack(KLVHandler& handler, KLVKey const& key, MXFPartitionValue const& value)
{
    std::vector<unsigned char> bytes;
    externalize(bytes, value);
    handler.lengthForm(0x83);
    writeKLVFixedLengthPack(handler, key, bytes);
}

// --- MXFStructureCoder ------------------------------------------------------

MXFStructureCoder::MXFStructureCoder(KLVMonitor& monitor, KLVStreamPadder& metadataPadder,
                                     KLVStreamPadder& indexPadder)
    : locator_(monitor.getLocator()), metadataPadder_(metadataPadder), indexPadder_(indexPadder), filler_(monitor)
{
}

unsigned long long MXFStructureCoder::position()
{
    std::streamoff const offset = locator_.getPosition();
    util::assertion_check(offset >= 0, "valid position");
    return static_cast<unsigned long long>(offset);
}

void MXFStructureCoder::startStream()
{
    filler_.setLocator(locator_);
    filler_.start(true);
}

void MXFStructureCoder::endStream()
{
    // Forgets the locator and ends the output.
    filler_.end();
}

void MXFStructureCoder::startPartition(KLVKey const& key, MXFPartitionValue const& value,
                                       unsigned long long packSize)
{
    bool const footer = isFooterPartitionKey(key);
    std::uint64_t const kagSize = value.kagSize;
    util::assertion_check(isMultiple(value.headerByteCount, kagSize), "header byte count is a multiple of KAG size");
    util::assertion_check(isMultiple(value.indexByteCount, kagSize), "index byte count is a multiple of KAG size");

    MXFPartitionValue pack = value;
    pack.thisPartition = position();
    // The first partition has no predecessor and gets 0. back() is still the preceding partition
    // here because this one is appended further down.
    pack.previousPartition = partitions_.empty() ? 0 : partitions_.back().byteOffset;
    pack.footerPartition = footer ? pack.thisPartition : 0;

    if (packSize != 0) {
        util::assertion_check(isMultiple(packSize, kagSize), "padded length is multiple of alignment");
        // The fill item after the pack must fit whole; found out here rather
        // than after the pack has gone out.
        std::vector<unsigned char> coded;
        externalize(coded, pack);
        unsigned long long const packLength = KeyAndLength + coded.size();
        // The pack must fill packSize exactly or leave room for a fill item's own key and length.
        // With one container label the pack takes 20 + 88 + 16 = 124 octets, so 124 passes, 130
        // fails and 144 is the smallest padded size.
        util::assertion_check(packSize == packLength || packSize >= packLength + KeyAndLength,
                              "achievable padded length");
        filler_.setPadding(KLVFiller::PadToLength, kagSize, packSize);
    } else {
        filler_.setPadding(KLVFiller::PadToAlignment, kagSize, 0);
    }

    partitions_.push_back({pack.bodySID, pack.thisPartition});

    metadataPadder_.setLocator(locator_);
    metadataPadder_.setPadding(KLVFiller::PadToLength, kagSize, pack.headerByteCount);
    indexPadder_.setLocator(locator_);
    indexPadder_.setPadding(KLVFiller::PadToLength, kagSize, pack.indexByteCount);

    filler_.startFill();
    writePartitionPack(filler_, key, pack);
    filler_.endFill();
}

void MXFStructureCoder::randomIndex(MXFRandomIndex const&)
{
    std::vector<unsigned char> bytes;
    // The value ends with the length of the whole pack, key and length field included, so the form
    // passed here must match the one set on the filler.
    externalize(bytes, partitions_, 0x83);
    filler_.lengthForm(0x83);
    writeKLVFixedLengthPack(filler_, RandomIndexPackKey, bytes);
}

// --- MXFMuxer ----------------------------------------------------------------

MXFMuxer::MXFMuxer()
    : streamFilter_(monitor_), metadataPadder_(streamFilter_), indexPadder_(streamFilter_),
      structureCoder_(monitor_, metadataPadder_, indexPadder_)
{
}

// --- MXFWriter -----------------------------------------------------------------

MXFWriter::MXFWriter(std::ostream& output) : writer_(output)
{
    // writer_ is declared before muxer_, so it already exists here and outlives the muxer that
    // refers to it.
    muxer_.setKLVHandler(writer_);
}
