// The byte layout of a synthesized MPEG HD clip over the picture table of a
// picture pointer file: body partition boundaries, index table segments and
// their sizes, packs and the maps between bytes and edit units. The first
// octet picks the edit rate, the second the channel count (low three bits
// plus one) and S436M data (bit 3); the rest is the picture pointer file.
#include "FuzzSupport.h"

#include "ZentSDK/Reader/FileStructureDatabase/HDFileStructureDatabase.h"
#include "ZentSDK/Reader/MetadataPreprocessor/MetadataPreprocessor.h"

#include <memory>
#include <sstream>
#include <string>

using namespace ZENTCORE::NS_ClipReader;

namespace {

class TableClip : public MetadataPreprocessor {
public:
    TableClip(std::shared_ptr<PicturePointerProcessor> table, MXFRational rate, unsigned channels, std::uint64_t s436m)
        : table_(std::move(table)), rate_(rate), channels_(channels), s436m_(s436m), header_(4000, 0)
    {
    }
    std::uint32_t getNumberOfFrames() const override { return table_->getNumberOfFrames(); }
    MXFRational getEditRate() const override { return rate_; }
    std::uint32_t getNumberOfAudioChannels() const override { return channels_; }
    std::uint64_t getHeaderMetadataSize() const override { return header_.size(); }
    std::vector<unsigned char> const& getHeaderMetadata() const override { return header_; }
    std::uint32_t getAudioSampleSize(unsigned int) const override { return 3; }
    MXFRational getAudioSampleRate(unsigned int) const override { return {48000, 1}; }
    bool isHD() const override { return true; }
    PictureTableElement const& getPictureTable(unsigned int n) const override { return table_->getPictureTable(n); }
    std::vector<PictureTableElement> const& getPictureTableArray() const override
    {
        return table_->getPictureTableArray();
    }
    std::uint64_t getS436MDataSize() const override { return s436m_; }
    MXFUID getIndexInstanceUID(unsigned int n) const override { return uids_.get(n + 60); }

private:
    std::shared_ptr<PicturePointerProcessor> table_;
    MXFRational rate_;
    unsigned channels_;
    std::uint64_t s436m_;
    std::vector<unsigned char> header_;
    InstanceUIDGenerator uids_{MXFUID(MXFUID::Octets{})};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size < 2)
        return 0;
    static constexpr MXFRational rates[] = {{24000, 1001}, {25, 1}, {30000, 1001}, {50, 1}, {60000, 1001}, {60, 1}};
    MXFRational const rate = rates[data[0] % 6];
    unsigned const channels = 1 + (data[1] & 7);
    std::uint64_t const s436m = (data[1] & 8) != 0 ? 1024 : 0;
    auto input = std::make_shared<std::istringstream>(std::string(reinterpret_cast<char const*>(data) + 2, size - 2));
    fuzz::tolerating([&] {
        auto const facts =
            std::make_shared<TableClip>(PicturePointerProcessor::create(input), rate, channels, s436m);
        auto const layout = HDFileStructureDatabase::create(facts);
        long long sum = layout->getFileSize();
        unsigned const partitions = layout->getNumberOfPartitions();
        for (unsigned p = 0; p < partitions; ++p)
            sum += static_cast<long long>(layout->getPartitionPack(p)->size());
        for (unsigned i = 0; i + 2 < partitions; ++i)
            sum += static_cast<long long>(layout->getIndexTableSegment(i).size());
        for (long long offset = 0; offset < layout->getFileSize(); offset += 1 + layout->getFileSize() / 64) {
            sum += layout->getEditUnitFromByteOffset(offset) + layout->getPartitionFromByteOffset(offset);
            EditUnitExtent const units = layout->getEditUnitExtentFromExtent({offset, 100000});
            sum += layout->getExtentFromEditUnitExtent(units).size;
        }
        volatile long long sink = sum;
        (void)sink;
    });
    return 0;
}
