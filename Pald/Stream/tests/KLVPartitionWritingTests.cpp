// A small MXF file written through the KLV writing chain: a header partition
// padded to a 512-octet grid, a footer partition and a random index. Read
// back, the partition offsets it records are the real ones.
#include "KLV/DullKLVHandler.h"
#include "KLV/KLVConstants.h"
#include "KLV/KLVEmitters.h"
#include "KLV/KLVFill.h"
#include "KLV/KLVReader.h"
#include "KLV/ValueCoding.h"
#include "Labels/CommonLabels.h"
#include "TestSupport/KLVLengthVerifier.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Collects every fixed-length pack with the offset of its key, and the offset
// of every top-level element.
class PackCollector : public DullKLVHandler {
public:
    struct Pack {
        KLVKey key;
        unsigned long long offset;
        std::vector<unsigned char> value;
    };
    std::vector<Pack> packs;
    std::vector<std::pair<unsigned long long, KLVKey>> elements;

    void setLocator(Locator& locator) override { locator_ = &locator; }
    void lengthForm(unsigned char form) override { form_ = form; }
    bool startIndividualItem(KLVKey const& key, unsigned long long) override
    {
        elements.emplace_back(itemStart(), key);
        return false;
    }
    bool startFixedLengthPack(KLVKey const& key, unsigned long long) override
    {
        elements.emplace_back(itemStart(), key);
        packs.push_back({key, itemStart(), {}});
        return true;
    }
    void value(unsigned char const* bytes, unsigned long long count) override
    {
        packs.back().value.insert(packs.back().value.end(), bytes, bytes + count);
    }

private:
    // The locator stands after the key and length when a start event arrives.
    unsigned long long itemStart() const
    {
        return static_cast<unsigned long long>(static_cast<std::streamoff>(locator_->getPosition())) - 16 -
               berLengthOctetCount(form_);
    }
    Locator* locator_ = nullptr;
    unsigned char form_ = KLVNoLengthForm;
};

} // namespace

TEST(PartitionWriting, OffsetsRecordedInPacksAndRandomIndexAreTheRealOnes)
{
    VerifiedKLVWriter out;
    KLVFiller filler(out.monitor);
    filler.setLocator(out.monitor.getLocator());
    filler.setPadding(KLVFiller::PadToAlignment, 512, 0);

    KLVKey const essenceKey =
        createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x15, 0x01, 0x05, 0x01);
    std::vector<unsigned char> const essence(700, 0x42);

    MXFPartitionValue header;
    header.kagSize = 512;
    header.footerPartition = 1536;
    header.bodySID = 1;
    header.operationalPattern = OP1aMultiTrack;
    header.essenceContainers = {OP1aMultiTrack};
    MXFPartitionValue footer = header;
    footer.thisPartition = 1536;
    footer.bodySID = 0;

    filler.start(true);
    filler.lengthForm(0x83);
    for (auto const& [key, value, element] :
         {std::tuple{HeaderClosedCompletePartitionPackKey, header, true},
          std::tuple{FooterClosedCompletePartitionPackKey, footer, false}}) {
        filler.startFill();
        std::vector<unsigned char> coded;
        externalize(coded, value);
        writeKLVFixedLengthPack(filler, key, coded);
        filler.endFill();
        if (element) {
            filler.startFill();
            writeKLVItem(filler, essenceKey, essence.data(), essence.size());
            filler.endFill();
        }
    }
    std::vector<unsigned char> rip;
    externalize(rip, MXFRandomIndex{{1, 0}, {0, 1536}}, 0x83);
    writeKLVFixedLengthPack(filler, RandomIndexPackKey, rip);
    filler.end();

    std::vector<unsigned char> const bytes = out.bytes();
    std::string const text(bytes.begin(), bytes.end());
    std::istringstream in(text);
    PackCollector collector;
    GenericKLVReader reader(collector);
    reader.parse(in);

    // Header pack, fill to 512, essence, fill to 1536, footer pack, fill, random index.
    ASSERT_EQ(collector.packs.size(), 3u);
    std::vector<unsigned long long> starts;
    for (auto const& [offset, key] : collector.elements)
        if (key != FillItemKey)
            starts.push_back(offset);
    EXPECT_EQ(starts, (std::vector<unsigned long long>{0, 512, 1536, 2048}));

    for (int i = 0; i < 2; ++i) {
        MXFPartitionValue decoded;
        internalize(collector.packs[i].value, decoded);
        EXPECT_EQ(decoded.thisPartition, collector.packs[i].offset);
        EXPECT_EQ(decoded.footerPartition, collector.packs[1].offset);
    }
    MXFRandomIndex index;
    internalize(collector.packs[2].value, index, 0x83);
    ASSERT_EQ(index.size(), 2u);
    EXPECT_EQ(index[0].byteOffset, collector.packs[0].offset);
    EXPECT_EQ(index[1].byteOffset, collector.packs[1].offset);
    // The pack's last four octets give its whole length, which ends the file.
    EXPECT_EQ(collector.packs[2].offset + 16 + 4 + collector.packs[2].value.size(), bytes.size());
}
