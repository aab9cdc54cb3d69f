#include "API/PaldDriverImpl.h"

#include "FrontEnd/PaldEssenceContainers.h"
#include "FrontEnd/PaldMetadataCoder.h"
#include "FrontEnd/PaldMetadataModelBuilder.h"
#include "FrontEnd/RationalMatch.h"
#include "KLV/Assertion.h"
#include "KLV/KLVWriter.h"
#include "Labels/CommonLabels.h"
#include "Labels/EssenceLabels.h"
#include "Labels/FrontEndLabels.h"
#include "Model/Preface.h"
#include "Stream/MXFGCWriting.h"
#include "Stream/MXFIndexBuilding.h"
#include "Stream/MXFIndexTable.h"
#include "Stream/MXFSDTICPSystem.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <streambuf>

namespace {

using namespace PaldEssenceFormat;

constexpr std::uint32_t KAGSize = 512;
constexpr unsigned long long HeaderByteCount = 15872;
constexpr unsigned long long StandardIndexByteCount = 512;
constexpr std::uint32_t SystemItemSize = 512;
constexpr unsigned long long PictureAlignment = 2048;
// Key and four-octet length of the fill item that completes a region.
constexpr std::uint64_t FillItemOverhead = 16 + 4;

constexpr unsigned int UMIDItemTag = 0x83;
constexpr unsigned int ExtraDataItemTag = 0x88;
constexpr std::uint8_t SystemBitmap = 0x4C;
constexpr std::uint8_t UserStampBit = 0x10;

// What the writing side derives from an edit rate.
struct RateValues {
    MXFRational rate;
    // At 48 kHz.
    std::uint32_t audioSamples;
    // The content package rate of the system metadata pack: the rate code
    // shifted left by one, plus one for the 1000/1001 rates.
    std::uint8_t packageRate;
    // 0: no DV at this rate.
    std::uint32_t dvFrameSize;
    std::uint32_t mpegHDIndexByteCount;
};

constexpr RateValues Rates[] = {
    {Rate23976, 2002, 3, 0, 4096},      {Rate25, 1920, 4, 144000, 4096}, {Rate2997, 1602, 7, 120000, 5120},
    {Rate50, 960, 10, 0, 8192},         {Rate5994, 801, 13, 0, 9728},
};

RateValues const& rateValues(MXFRational const& rate)
{
    for (RateValues const& values : Rates)
        if (matchesRatio(rate, values.rate))
            return values;
    util::assertion_fail("valid edit rate");
}

// A region of fixed size takes content of exactly its size or content that
// leaves room for the fill item completing it.
bool fitsRegion(std::uint64_t content, std::uint64_t region)
{
    return content == region || content + FillItemOverhead <= region;
}

// An output that only counts what is written to it.
class CountingBuffer : public std::streambuf {
public:
    std::uint64_t count = 0;

protected:
    std::streamsize xsputn(char const*, std::streamsize n) override
    {
        count += static_cast<std::uint64_t>(n);
        return n;
    }
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            ++count;
        return traits_type::not_eof(c);
    }
};

// Measures what the writer's coders will make of a value by coding it once
// into a counting output.
class Gauge {
public:
    Gauge() : stream_(&buffer_), writer_(stream_) {}

    std::uint64_t headerMetadata(std::shared_ptr<Preface> const& model)
    {
        return measure([&] {
            PaldMetadataFactory factory;
            PaldMetadataCoder coder(writer_, factory);
            coder.startMetadata();
            coder.model({model});
            coder.endMetadata();
        });
    }

    std::uint64_t indexSegment(MXFIndexTableSegment const& segment)
    {
        return measure([&] {
            MXFIndexCoder coder(writer_);
            coder.startIndex();
            coder.handle(segment);
            coder.endIndex();
        });
    }

    std::uint64_t systemItem(MXFSDTICPSystemMetadata const& pack, MXFSystemLocalItems const& items)
    {
        return measure([&] {
            MXFGCSystemCoder elements(writer_);
            MXFSDTICPSystemCoder coder(elements);
            writer_.start(true);
            coder.systemMetadata(pack);
            coder.packageMetadata(items);
            writer_.end();
        });
    }

private:
    template <class Code>
    std::uint64_t measure(Code const& code)
    {
        buffer_.count = 0;
        code();
        return buffer_.count;
    }

    CountingBuffer buffer_;
    std::ostream stream_;
    GenericKLVWriter writer_;
};

// Sets, or with no value removes, the duration of every sequence and
// component below the packages' tracks. The driver built the model and owns
// every object of it, so it may change what the getters show as constant.
void setModelDuration(Preface const& preface, std::optional<std::int64_t> duration)
{
    auto const set = [&](Component const& shown) {
        auto& component = const_cast<Component&>(shown);
        if (duration)
            component.setDuration(*duration);
        else
            component.resetDuration();
    };
    std::shared_ptr<ContentStorage const> const storage = preface.contentStorage();
    if (!storage)
        return;
    for (std::size_t p = 0; p < storage->countPackages(); ++p) {
        std::shared_ptr<GenericPackage const> const package = storage->getPackage(p);
        for (std::size_t t = 0; t < package->countTracks(); ++t) {
            std::shared_ptr<Segment const> const segment = package->getTrack(t)->segment();
            if (!segment)
                continue;
            set(*segment);
            if (auto const sequence = std::dynamic_pointer_cast<Sequence const>(segment))
                for (std::size_t c = 0; c < sequence->countComponents(); ++c)
                    set(*sequence->getComponent(c));
        }
    }
}

// Everything about the file that is fixed before its first octet, checked.
struct Plan {
    Enum format = NotSet;
    MXFRational editRate;
    std::vector<KLVKey> essenceContainers;
    KLVKey systemLabel;
    std::uint8_t packageRate = 0;
    // DV and MPEG HD.
    unsigned channels = 0;
    std::vector<KLVKey> soundKeys;
    // The padded block of one channel's sound element.
    std::uint32_t soundBlock = 0;
    // D-10: picture and sound blocks; DV: the frame block.
    std::uint32_t pictureBlock = 0;
    std::uint32_t d10SoundBlock = 0;
    // MPEG HD.
    unsigned long long indexByteCount = 0;
    std::uint64_t longestPartition = 0;
    std::uint16_t maxGOP = 0;
    MXFIndexTableSegment segment;
    std::shared_ptr<Preface> model;
    // The duration the master metadata declares, if any.
    std::optional<std::int64_t> duration;
};

Plan makePlan(std::shared_ptr<PaldMasterMetadata> const& shared, Gauge& gauge)
{
    PaldMasterMetadata const& metadata = *shared;
    Plan plan;
    plan.format = metadata.getEssenceFormat();
    util::assertion_check(plan.format == D10 || plan.format == DV || plan.format == MPEGHD, "valid essence format");
    plan.editRate = metadata.getEditRate();
    std::uint32_t const bitRate = metadata.getBitRate();
    plan.essenceContainers = getEssenceContainers(plan.format, bitRate, plan.editRate);
    plan.systemLabel = getSystemEssenceContainer(plan.format, bitRate, plan.editRate);
    RateValues const& rate = rateValues(plan.editRate);
    plan.packageRate = rate.packageRate;

    MXFIndexTableSegment& segment = plan.segment;
    segment.indexEditRate = plan.editRate;
    segment.indexSID = metadata.getIndexSID();
    segment.bodySID = metadata.getBodySID();

    if (plan.format == D10) {
        std::int64_t const bits = static_cast<std::int64_t>(bitRate) * plan.editRate.denominator /
                                  plan.editRate.numerator;
        std::uint32_t const pictureSize = static_cast<std::uint32_t>(bits) / 8;
        plan.pictureBlock = kagElementSize(pictureSize);
        // Eight channels of four octets a sample after a four-octet header.
        plan.d10SoundBlock = kagElementSize(4 + 32 * rate.audioSamples);
        segment.editUnitByteCount = SystemItemSize + plan.pictureBlock + plan.d10SoundBlock;
        segment.deltaEntryArray = {{0, 0, 0}, {0, 0, SystemItemSize}, {0, 0, SystemItemSize + plan.pictureBlock}};
    } else {
        std::uint32_t const channels = metadata.getChannelCount();
        // The element count octet of the sound keys holds no more.
        util::assertion_check(channels <= 255, "valid audio channel count");
        plan.channels = channels;
        for (unsigned c = 0; c < channels; ++c)
            plan.soundKeys.push_back(aes3SoundElementKey(c, channels));
        auto const bytesPerSample = static_cast<std::uint16_t>((metadata.getQuantizationBits() + 7) / 8);
        plan.soundBlock = kagElementSize(rate.audioSamples * bytesPerSample);
        if (plan.format == DV) {
            util::assertion_check(rate.dvFrameSize != 0, "valid edit rate");
            plan.pictureBlock = kagElementSize(rate.dvFrameSize);
            segment.editUnitByteCount = SystemItemSize + plan.pictureBlock + channels * plan.soundBlock;
            segment.deltaEntryArray = {{0, 0, 0}, {0, 0, SystemItemSize}};
            for (unsigned c = 0; c < channels; ++c)
                segment.deltaEntryArray.push_back({0, 0, SystemItemSize + plan.pictureBlock + c * plan.soundBlock});
        } else {
            plan.indexByteCount = rate.mpegHDIndexByteCount;
            plan.longestPartition = (10ULL * static_cast<std::uint64_t>(plan.editRate.numerator) +
                                     static_cast<std::uint64_t>(plan.editRate.denominator) - 1) /
                                    static_cast<std::uint64_t>(plan.editRate.denominator);
            plan.maxGOP = metadata.getMaxGOP();
            segment.sliceCount = 1;
            segment.deltaEntryArray = {{0, 0, 0}, {-1, 0, SystemItemSize}};
            for (unsigned c = 0; c < channels; ++c)
                segment.deltaEntryArray.push_back({0, 1, c * plan.soundBlock});
        }
    }

    // The largest segment the file will carry must fit the index region: for
    // MPEG HD that of a body partition of the longest length, which the
    // driver never exceeds.
    MXFIndexTableSegment largest = segment;
    unsigned long long indexRegion = StandardIndexByteCount;
    if (plan.format == MPEGHD) {
        indexRegion = plan.indexByteCount;
        MXFIndexEntry entry;
        entry.sliceOffset = {0};
        largest.indexDuration = static_cast<std::int64_t>(plan.longestPartition);
        largest.indexEntryArray.assign(plan.longestPartition, entry);
    }
    util::assertion_check(fitsRegion(gauge.indexSegment(largest), indexRegion),
                          "index table segment fits its partition");

    plan.model = createPaldMetadataModel(shared);
    if (metadata.getDuration() >= 0)
        plan.duration = metadata.getDuration();
    // Measured with a duration in every component: the closing metadata of a
    // clip whose length is known only at the end carries one.
    setModelDuration(*plan.model, plan.duration.value_or(0));
    util::assertion_check(fitsRegion(gauge.headerMetadata(plan.model), HeaderByteCount),
                          "header metadata fits its partition");
    setModelDuration(*plan.model, plan.duration);
    return plan;
}

// One call of drive.
class Run {
public:
    Run(PaldSource& source, PaldWriter& writer, Plan& plan, Gauge& gauge)
        : source_(source), writer_(writer), plan_(plan), gauge_(gauge), revisable_(writer.canCompleteHeader())
    {
        value_.kagSize = KAGSize;
        value_.operationalPattern = OP1aMultiTrack;
        value_.essenceContainers = plan.essenceContainers;
        system_.bitmap = SystemBitmap;
        system_.contentPackageRate = plan.packageRate;
        system_.label = plan.systemLabel;
    }

    void standardDefinition()
    {
        MXFStructureHandler& structure = writer_.getStructureHandler();
        PaldMetadataHandler& metadata = writer_.getMetadataHandler();
        MXFIndexHandler& index = writer_.getIndexHandler();
        MXFGCStructureHandler& body = writer_.getGCStructureHandler();
        MXFSDTICPSystemHandler& system = writer_.getSDTICPSystemHandler();
        MXFGCEssenceHandler& essence = writer_.getGCEssenceHandler();

        structure.startStream();
        value_.headerByteCount = HeaderByteCount;
        value_.indexByteCount = StandardIndexByteCount;
        value_.indexSID = plan_.segment.indexSID;
        value_.bodySID = plan_.segment.bodySID;
        KLVKey const& header = headerKey();
        structure.startPartition(header, value_, 0);
        writeMetadata(metadata);
        index.startIndex();
        index.handle(plan_.segment);
        index.endIndex();

        body.start(0);
        while (source_.nextEditUnit()) {
            startContentPackage(body, system);
            if (plan_.format == D10) {
                padded(body, plan_.pictureBlock, [&](PaldSourceBuffer const& b) {
                    essence.pictureElement(D10PictureElementKey, b.data(), b.size());
                }, source_.getD10PictureBuffer());
                padded(body, plan_.d10SoundBlock, [&](PaldSourceBuffer const& b) {
                    essence.soundElement(D10SoundElementKey, b.data(), b.size());
                }, source_.getD10SoundBuffer());
            } else {
                padded(body, plan_.pictureBlock, [&](PaldSourceBuffer const& b) {
                    essence.compoundElement(DVFrameWrappedElementKey, b.data(), b.size());
                }, source_.getDVBuffer());
                writeSound(body, essence);
            }
            body.endElement();
            body.endContentPackage();
            ++written_;
        }
        body.end();
        structure.endPartition(header);

        value_.headerByteCount = 0;
        value_.indexByteCount = 0;
        value_.indexSID = 0;
        value_.bodyOffset = 0;
        value_.bodySID = 0;
        bool const closing = closingMetadata();
        if (closing)
            value_.headerByteCount = HeaderByteCount;
        structure.startPartition(FooterClosedCompletePartitionPackKey, value_, 0);
        if (closing)
            writeMetadata(metadata);
        structure.endPartition(FooterClosedCompletePartitionPackKey);
        structure.endStream();
        completeHeader();
    }

    void mpegHD()
    {
        MXFStructureHandler& structure = writer_.getStructureHandler();
        PaldMetadataHandler& metadata = writer_.getMetadataHandler();
        MXFIndexHandler& index = writer_.getIndexHandler();
        MXFIndexTableSegment& segment = plan_.segment;
        Locator& locator = writer_.getLocator(segment.bodySID);
        MXFGCStructureHandler& gcStructure = writer_.getGCStructureHandler();
        MXFGCEssenceHandler& gcEssence = writer_.getGCEssenceHandler();
        MXFMPEGIndexer indexer(gcStructure, gcEssence, locator, segment);
        MXFSDTICPSystemHandler& system = writer_.getSDTICPSystemHandler();

        structure.startStream();
        value_.headerByteCount = HeaderByteCount;
        KLVKey const& header = headerKey();
        structure.startPartition(header, value_, 0);
        writeMetadata(metadata);
        structure.endPartition(header);

        value_.headerByteCount = 0;
        value_.bodySID = segment.bodySID;
        std::uint64_t const longest = plan_.longestPartition;
        std::uint64_t inPartition = 0;
        while (source_.nextEditUnit()) {
            // Close the partition before an I picture once a whole GOP might
            // no longer fit; and in any case when it is full, so that a
            // stream without I pictures or with GOPs longer than it declares
            // cannot overflow the index region of the next partition.
            if (inPartition != 0) {
                bool close = inPartition >= longest;
                if (!close && inPartition + plan_.maxGOP > longest) {
                    std::shared_ptr<PaldSourceBuffer> const picture = present(source_.getMPEGHDBuffer());
                    close = scanMPEG2Picture(picture->data(), picture->data() + picture->size()).pictureCodingType ==
                            MPEG2IPicture;
                }
                if (close) {
                    indexer.end();
                    structure.endPartition(BodyClosedCompletePartitionPackKey);
                    inPartition = 0;
                }
            }
            if (inPartition == 0) {
                std::streamoff const offset = locator.getPosition();
                util::assertion_check(offset >= 0, "valid position");
                value_.bodyOffset = static_cast<unsigned long long>(offset);
                bool const indexed = planIndex();
                structure.startPartition(BodyClosedCompletePartitionPackKey, value_, 0);
                if (indexed) {
                    index.startIndex();
                    index.handle(segment);
                    segment.indexStartPosition += segment.indexDuration;
                    segment.indexDuration = 0;
                    segment.indexEntryArray.clear();
                    index.endIndex();
                }
                indexer.start(0);
            }
            startContentPackage(indexer, system);
            indexer.startAlignedBlock(PictureAlignment);
            std::shared_ptr<PaldSourceBuffer> picture = present(source_.getMPEGHDBuffer());
            indexer.pictureElement(MPEGFrameWrappedPictureElementKey, picture->data(), picture->size());
            picture.reset();
            indexer.endAlignedBlock();
            indexer.endElement();
            indexer.startElement();
            writeSound(indexer, indexer);
            indexer.endElement();
            indexer.endContentPackage();
            ++inPartition;
            ++written_;
        }
        if (inPartition != 0) {
            indexer.end();
            structure.endPartition(BodyClosedCompletePartitionPackKey);
        }

        value_.bodySID = 0;
        value_.bodyOffset = 0;
        bool const indexed = planIndex();
        bool const closing = closingMetadata();
        value_.headerByteCount = closing ? HeaderByteCount : 0;
        structure.startPartition(FooterClosedCompletePartitionPackKey, value_, 0);
        if (closing)
            writeMetadata(metadata);
        if (indexed) {
            index.startIndex();
            index.handle(segment);
            index.endIndex();
        }
        structure.endPartition(FooterClosedCompletePartitionPackKey);
        structure.randomIndex({});
        structure.endStream();
        completeHeader();
    }

private:
    static std::shared_ptr<PaldSourceBuffer> present(std::shared_ptr<PaldSourceBuffer>&& buffer)
    {
        util::assertion_check(buffer != nullptr, "essence buffer is present");
        return std::move(buffer);
    }

    // A header without the clip's duration is not complete. A declared
    // duration is only the source's word until the last edit unit: where the
    // header cannot be rewritten afterwards, it says that its metadata may
    // still change.
    KLVKey const& headerKey() const
    {
        if (!plan_.duration)
            return HeaderClosedIncompletePartitionPackKey;
        return revisable_ ? HeaderClosedCompletePartitionPackKey : HeaderOpenIncompletePartitionPackKey;
    }

    // The clip's duration once the source has ended: what it delivered,
    // but for MPEG HD at most what it declared. A long-GOP source delivers
    // the pictures its first shown one needs before it and those its last
    // shown ones need after it (the clip's origin and overrun), which a
    // camera's clip counts outside its duration too; a declared duration the
    // source did not reach is cut to what it delivered.
    std::int64_t realDuration() const
    {
        auto const delivered = static_cast<std::int64_t>(written_);
        if (plan_.format == MPEGHD && plan_.duration && delivered > *plan_.duration)
            return *plan_.duration;
        return delivered;
    }

    // The header's metadata is final as written: its duration was declared,
    // and it is the clip's real one.
    bool headerFinal() const
    {
        return plan_.duration == realDuration() && revisable_;
    }

    void writeMetadata(PaldMetadataHandler& metadata)
    {
        metadata.startMetadata();
        metadata.model({plan_.model});
        metadata.endMetadata();
    }

    // The footer repeats the header metadata, with the real duration, when
    // the header as written did not give it or could not promise it.
    bool closingMetadata()
    {
        if (headerFinal())
            return false;
        setModelDuration(*plan_.model, realDuration());
        return true;
    }

    // A header written without the duration, or with a declared one that
    // the source did not deliver, gets the real one once the clip has ended,
    // where the output can seek back: readers that take the first header
    // metadata then find the clip as it is. The model already carries the
    // real duration, and its region was measured with one.
    void completeHeader()
    {
        if (!headerFinal())
            writer_.completeHeader(plan_.model);
    }

    // The index region of the next partition: the segment of the partition
    // before it, when that one had edit units.
    bool planIndex()
    {
        bool const indexed = plan_.segment.indexDuration != 0;
        value_.indexByteCount = indexed ? plan_.indexByteCount : 0;
        value_.indexSID = indexed ? plan_.segment.indexSID : 0;
        return indexed;
    }

    // Opens the content package with its system item. The source's values
    // for the item are taken and checked before anything of the package is
    // written.
    void startContentPackage(MXFGCStructureHandler& body, MXFSDTICPSystemHandler& system)
    {
        system_.userDateTime = source_.getTimestamp();
        if (system_.userDateTime[0] != 0)
            system_.bitmap |= UserStampBit;
        else
            system_.bitmap &= static_cast<std::uint8_t>(~UserStampBit);
        UMID const umid = source_.getSystemData();
        std::vector<unsigned char> extra = source_.getExtraData();
        MXFSystemLocalItems items{{UMIDItemTag, umid.bytes()}};
        if (!extra.empty())
            items.emplace_back(ExtraDataItemTag, std::move(extra));
        util::assertion_check(fitsRegion(gauge_.systemItem(system_, items), SystemItemSize),
                              "extra data fits the system item");

        body.startContentPackage();
        body.startElement();
        body.startPaddedBlock(SystemItemSize);
        system.systemMetadata(system_);
        ++system_.continuityCount;
        system.packageMetadata(items);
        body.endPaddedBlock();
    }

    // One element in a block of fixed size; the buffer goes as soon as it is
    // written.
    template <class Element>
    void padded(MXFGCStructureHandler& body, std::uint32_t block, Element const& element,
                std::shared_ptr<PaldSourceBuffer> buffer)
    {
        util::assertion_check(buffer != nullptr, "essence buffer is present");
        body.startPaddedBlock(block);
        element(*buffer);
        buffer.reset();
        body.endPaddedBlock();
    }

    void writeSound(MXFGCStructureHandler& body, MXFGCEssenceHandler& essence)
    {
        for (unsigned c = 0; c < plan_.channels; ++c)
            padded(body, plan_.soundBlock, [&](PaldSourceBuffer const& b) {
                essence.soundElement(plan_.soundKeys[c], b.data(), b.size());
            }, source_.getAES3ChannelBuffer(c));
    }

    PaldSource& source_;
    PaldWriter& writer_;
    Plan& plan_;
    Gauge& gauge_;
    MXFPartitionValue value_;
    MXFSDTICPSystemMetadata system_;
    std::uint64_t written_ = 0;
    // The writer can rewrite the header once the clip has ended.
    bool const revisable_;
};

} // namespace

void PaldDriverImpl::drive(std::shared_ptr<PaldWriter> writer)
{
    util::assertion_check(writer != nullptr, "writer is present");
    util::assertion_check(source_ != nullptr, "source is present");
    std::shared_ptr<PaldMasterMetadata> const metadata = source_->getMasterMetadata();
    util::assertion_check(metadata != nullptr, "master metadata is present");

    Gauge gauge;
    Plan plan = makePlan(metadata, gauge);
    Run run(*source_, *writer, plan, gauge);
    if (plan.format == MPEGHD)
        run.mpegHD();
    else
        run.standardDefinition();
}

std::shared_ptr<PaldDriver> createPaldDriver(std::shared_ptr<PaldSource> source)
{
    return std::make_shared<PaldDriverImpl>(std::move(source));
}
