/*
 * Builds the byte blocks that surround the essence in a synthesized clip file, and picks the
 * layout class for the clip. Partition packs and index segments are coded through a chain of KLV
 * stages into a memory buffer, while the header filler and the random index pack are put directly
 * into a sized vector. Apart from the random index pack, the blocks are padded to a grid of 512
 * bytes or to a size the caller gives.
 */
#include "ZentSDK/Reader/FileStructureDatabase/FileStructureDatabase.h"

#include "KLV/KLVFill.h"
#include "KLV/KLVMonitor.h"
#include "KLV/KLVWriter.h"
#include "Labels/CommonLabels.h"
#include "Stream/MXFWriter.h"
#include "ZentSDK/Reader/FileStructureDatabase/HDFileStructureDatabase.h"
#include "ZentSDK/Reader/FileStructureDatabase/SDFileStructureDatabase.h"
#include "ZentSDK/Reader/MetadataPreprocessor/InstanceUID.h"
#include "ZentSDK/Reader/MetadataPreprocessor/MetadataPreprocessor.h"
#include "ZentSDK/SDKCommon/MXFUtil.h"
#include "ZentSDK/SDKCommon/MemoryDevices.h"
#include "ZentSDK/SDKCommon/SDKException.h"

#include <cstring>

namespace ZENTCORE::NS_ClipReader {

namespace {

constexpr long long ElementGrid = 512;

} // namespace

std::shared_ptr<FileStructureDatabase> createFileStructureDatabase(std::shared_ptr<MetadataPreprocessor> const& facts)
{
    if (facts->isHD())
        return HDFileStructureDatabase::create(facts);
    return SDFileStructureDatabase::create(facts);
}

std::vector<unsigned char> filledHeaderMetadata(std::vector<unsigned char> const& header, long long filledSize)
{
    auto const size = static_cast<long long>(header.size());
    // A header of 1000 bytes with no size given grows to 1024, the last 24 being the fill item.
    long long const filled = filledSize != 0 ? filledSize : MXF::getFilledSize(size, ElementGrid, 0);
    // Must precede the resize, which would cut the metadata if the target were smaller than the
    // header.
    assertionCheck(__FILE__, __LINE__, MXF::isAchievableFiller(size, filled), SDKError::Internal,
                   "incorrect header metadata filler calculation");
    std::vector<unsigned char> bytes(header);
    bytes.resize(static_cast<std::size_t>(filled), 0);
    // The address is taken after the resize, since growing the vector may move its storage.
    MXF::addFiller(size, bytes.data() + size, 1, filled);
    return bytes;
}

std::vector<unsigned char> partitionPackBytes(KLVKey const& key, MXFPartitionValue const& value)
{
    std::vector<unsigned char> bytes;
    {
        MemoryOutputStream out{MemorySink(bytes)};
        GenericKLVWriter writer(out);
        KLVMonitor monitor(writer);
        KLVFiller filler(monitor);
        // The filler works out its padding from the monitor's count of bytes written. The buffer
        // starts empty, so aligning to the grid here also fixes the size of the block.
        filler.setLocator(monitor.getLocator());
        filler.setPadding(KLVFiller::PadToAlignment, ElementGrid, 0);
        filler.start(true);
        // 0x83 is the BER long form with three length octets after it, so the length field takes
        // four bytes whatever the value.
        filler.lengthForm(0x83);
        filler.startFill();
        writePartitionPack(filler, key, value);
        filler.endFill();
        filler.end();
        out.flush();
    }
    return bytes;
}

std::vector<unsigned char> indexSegmentBytes(MXFIndexTableSegment const& segment, MXFUID const& instanceUID,
                                             std::uint32_t length)
{
    std::vector<unsigned char> bytes;
    MemoryOutputStream out{MemorySink(bytes)};
    GenericKLVWriter writer(out);
    KLVMonitor monitor(writer);
    KLVStreamPadder padder(monitor);
    padder.setLocator(monitor.getLocator());
    if (length != 0)
        padder.setPadding(KLVFiller::PadToLength, length, length);
    else
        padder.setPadding(KLVFiller::PadToAlignment, ElementGrid, 0);
    // Sits between the coder and the padder, so the given UID replaces the segment's own on the
    // way out and the const segment stays untouched.
    MXFIndexInstanceUIDReplacer replacer(padder);
    replacer.setReplacementUID(instanceUID);
    MXFIndexCoder coder(replacer);
    coder.startIndex();
    coder.handle(segment);
    coder.endIndex();
    out.flush();
    return bytes;
}

std::vector<unsigned char> randomIndexPackBytes(std::vector<MXFRandomIndexEntry> const& partitions)
{
    // The fixed 24 bytes are a 16-byte key, a 4-byte length and the 4-byte overall length; an
    // entry takes 4 for the body SID and 8 for the offset. Three partitions give 60.
    std::size_t const size = 24 + 12 * partitions.size();
    std::vector<unsigned char> bytes(size);
    std::memcpy(bytes.data(), RandomIndexPackKey.data(), 16);
    bytes[16] = 0x83;
    // The KLV length leaves out the key and itself: 40 for a pack of 60 bytes.
    SetBigEndianValue(static_cast<long long>(size - 20), 3, bytes.data() + 17);
    unsigned char* at = bytes.data() + 20;
    for (MXFRandomIndexEntry const& entry : partitions) {
        at = SetBigEndianValue(entry.bodySID, 4, at);
        at = SetBigEndianValue(static_cast<long long>(entry.byteOffset), 8, at);
    }
    // Unlike the KLV length, this counts the whole pack, so a reader can step back from the end of
    // the file to the key.
    SetBigEndianValue(static_cast<long long>(size), 4, at);
    return bytes;
}

} // namespace ZENTCORE::NS_ClipReader
