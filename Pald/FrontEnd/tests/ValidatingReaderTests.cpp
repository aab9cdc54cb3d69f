/*
 * Builds small MXF files in memory and reads them through PaldReaderImpl to test which validators
 * run and what they report. Each file is put together from partitions whose metadata and index
 * bytes are coded first, then padded, so that offsets and counts can be filled in from the real
 * sizes. One file breaks the D-10 profile twice and shows how the findings depend on the handlers
 * set and on repeated reads. The others follow the layout of each format and must give no finding
 * at all. Counting handlers behind the reader show that events still arrive.
 */
#include "FrontEnd/PaldEssenceContainers.h"
#include "FrontEnd/PaldMetadataCoder.h"
#include "FrontEnd/PaldMetadataModelBuilder.h"
#include "FrontEnd/PaldReader.h"
#include "KLV/KLVConstants.h"
#include "KLV/KLVEmitters.h"
#include "KLV/ValueCoding.h"
#include "Labels/CommonLabels.h"
#include "Labels/EssenceLabels.h"
#include "Stream/MXFIndexTable.h"
#include "TestSupport/KLVLengthVerifier.h"
#include "TestSupport/KLVRecorder.h"
#include "TestSupport/MetadataBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

namespace {

using Bytes = std::vector<unsigned char>;
using Findings = std::vector<std::string>;

// The reports alone, without the reader's start and end.
struct FindingRecorder : RecordingErrorHandler {
    void setLocator(Locator&) override {}
    void start() override {}
    void end() override {}
};

// Runs the callback between start and end of a verifying writer and returns the bytes. Length form
// 0x83 makes each BER length four octets, which the fill arithmetic in pad relies on.
Bytes klv(std::function<void(KLVHandler&)> const& write)
{
    VerifiedKLVWriter out;
    out.monitor.start(true);
    out.monitor.lengthForm(0x83);
    write(out.monitor);
    out.monitor.end();
    return out.bytes();
}

// Brings the bytes to a multiple of the KAG with one fill item.
void pad(Bytes& bytes, std::uint32_t kag)
{
    // KAG 0 must return here, before the remainder would divide by zero. Empty bytes stay empty,
    // so an absent region gets no fill item and its byte count remains 0.
    if (kag <= 1 || bytes.size() % kag == 0)
        return;
    std::size_t gap = kag - bytes.size() % kag;
    // A fill item takes at least 20 octets, 16 of key and 4 of length, so a smaller gap grows by
    // one KAG. With KAG 512, 1000 octets leave a gap of 24 and get 4 zeros, ending at 1024; 1010
    // octets leave 14, which becomes 526 with 506 zeros, ending at 1536. One KAG is enough for the
    // 512 used here, but not for very small ones.
    if (gap < 20)
        gap += kag;
    Bytes const zeros(gap - 20);
    Bytes const fill = klv([&](KLVHandler& out) { writeKLVItem(out, FillItemKey, zeros.data(), zeros.size()); });
    bytes.insert(bytes.end(), fill.begin(), fill.end());
}

// The bytes are fetched only after endIndex, when the coder has been given the whole table.
Bytes indexBytes(std::vector<MXFIndexTableSegment> const& segments)
{
    VerifiedKLVWriter out;
    MXFIndexCoder coder(out.monitor);
    coder.startIndex();
    for (auto const& segment : segments)
        coder.handle(segment);
    coder.endIndex();
    return out.bytes();
}

// One partition of a file: its pack value (offsets, counts and KAG are
// filled in when the file is put together) and its regions.
struct Part {
    KLVKey key;
    MXFPartitionValue value;
    // Left empty when the partition has no such region; the same holds for index.
    Bytes metadata;
    Bytes index;
};

// The partitions one after another, each region padded to the KAG, offsets
// and byte counts as they come out; with a random index pack when asked.
std::string assemble(std::vector<Part> parts, std::uint32_t kag, bool randomIndex)
{
    Bytes file;
    MXFRandomIndex entries;
    // The header keeps 0 here; each later partition gets the offset of the one before it.
    unsigned long long previous = 0;
    for (Part& part : parts) {
        // Padding comes before the counts are taken, because headerByteCount and indexByteCount
        // include the fill.
        pad(part.metadata, kag);
        pad(part.index, kag);
        MXFPartitionValue& value = part.value;
        value.kagSize = kag;
        // What has been written so far ends on a KAG boundary, so the file size is both the offset
        // of this partition and an aligned one.
        value.thisPartition = file.size();
        value.previousPartition = previous;
        // The partitions are written in one pass, so the footer's offset is known only when the
        // footer itself is reached; the earlier packs carry 0.
        value.footerPartition = part.key[13] == 0x04 ? file.size() : 0;
        value.headerByteCount = part.metadata.size();
        value.indexByteCount = part.index.size();
        // Coded last, once the fields above are final; a value changed after this would not reach
        // the file.
        Bytes coded;
        externalize(coded, value);
        Bytes pack = klv([&](KLVHandler& out) { writeKLVFixedLengthPack(out, part.key, coded); });
        pad(pack, kag);
        for (Bytes const* bytes : {&pack, &part.metadata, &part.index})
            file.insert(file.end(), bytes->begin(), bytes->end());
        // One entry for each partition in file order, including those with bodySID 0.
        entries.push_back({value.bodySID, value.thisPartition});
        previous = value.thisPartition;
    }
    if (randomIndex) {
        Bytes coded;
        // The form must be the one klv writes: the pack closes with its overall length, which
        // counts the key and the length octets too. Nothing is padded after it, as the pack has to
        // end the file.
        externalize(coded, entries, 0x83);
        Bytes const pack = klv([&](KLVHandler& out) { writeKLVFixedLengthPack(out, RandomIndexPackKey, coded); });
        file.insert(file.end(), pack.begin(), pack.end());
    }
    return std::string(file.begin(), file.end());
}

// Sets only what assemble cannot work out; the KAG, offsets and byte counts it leaves alone are
// overwritten there.
MXFPartitionValue packValue(std::vector<KLVKey> const& containers, KLVKey const& pattern, std::uint32_t bodySID,
                            std::uint32_t indexSID)
{
    MXFPartitionValue value;
    value.essenceContainers = containers;
    value.operationalPattern = pattern;
    value.bodySID = bodySID;
    value.indexSID = indexSID;
    return value;
}

// Duration and edit unit size are the same for each format; the tests vary only the rate and the
// identifiers.
MXFIndexTableSegment segment(MXFRational rate, std::uint32_t bodySID, std::uint32_t indexSID)
{
    MXFIndexTableSegment s;
    s.indexEditRate = rate;
    s.indexDuration = 250;
    s.editUnitByteCount = 250000;
    s.bodySID = bodySID;
    s.indexSID = indexSID;
    return s;
}

// The house layout of each format, as the toolkit writes it: D-10, DV and
// proxy keep metadata and index in the header; MPEG HD has the index in a
// later body partition and the footer, and ends with a random index pack.
std::string ownFile(std::shared_ptr<PaldDefaultMetadata> const& record)
{
    using namespace PaldEssenceFormat;
    Enum const format = record->essenceFormat;
    // Derived from the same record as the metadata, so the labels in the partition packs and in
    // the header metadata agree.
    std::vector<KLVKey> const containers = getEssenceContainers(format, record->bitRate, record->editRate);
    KLVKey const pattern = format == Proxy ? ProxyOperationalPattern : OP1aMultiTrack;
    Bytes const metadata = toolkitMetadataBytes(createPaldMetadataModel(record));
    // The proxy index counts in units of two seconds, 1/2 per second, not in frames.
    MXFRational const indexRate = format == Proxy ? MXFRational{1, 2} : record->editRate;
    Bytes const index = indexBytes({segment(indexRate, 1, 2)});
    if (format != MPEGHD) {
        // With 0, pad adds nothing and the proxy regions follow one another directly.
        std::uint32_t const kag = format == Proxy ? 0 : 512;
        return assemble({{HeaderClosedCompletePartitionPackKey, packValue(containers, pattern, 1, 2), metadata, index},
                         {FooterClosedCompletePartitionPackKey, packValue(containers, pattern, 0, 0), {}, {}}},
                        kag, false);
    }
    // The partition with bodySID 1 alone holds no essence octets; its pack only declares the
    // stream. The same index is written twice, in the second body and in the footer.
    return assemble({{HeaderClosedCompletePartitionPackKey, packValue(containers, pattern, 0, 0), metadata, {}},
                     {BodyClosedCompletePartitionPackKey, packValue(containers, pattern, 1, 0), {}, {}},
                     {BodyClosedCompletePartitionPackKey, packValue(containers, pattern, 1, 2), {}, index},
                     {FooterClosedCompletePartitionPackKey, packValue(containers, pattern, 0, 2), {}, index}},
                    512, true);
}

// Fills a record with the values that vary by format and constants for the rest. The identifiers,
// body 1 and index 2, must match those ownFile puts into the packs and the index segment.
std::shared_ptr<PaldDefaultMetadata> record(PaldEssenceFormat::Enum format, MXFRational rate, std::uint32_t bitRate,
                                            std::uint32_t channels, std::uint32_t bits, bool progressive)
{
    auto r = std::make_shared<PaldDefaultMetadata>();
    r->essenceFormat = format;
    r->editRate = rate;
    r->bitRate = bitRate;
    r->progressive = progressive;
    r->aspectRatio = {16, 9};
    r->closedGOP = true;
    r->maxGOP = 12;
    r->bPictureCount = 2;
    r->profileAndLevel = format == PaldEssenceFormat::MPEGHD ? 0x82 : 0;
    r->channelCount = channels;
    r->quantizationBits = bits;
    // True for 30000/1001, but also for 24000/1001, since only the denominator is looked at.
    r->dropFrame = rate.denominator == 1001;
    r->duration = 250;
    r->indexSID = 2;
    r->bodySID = 1;
    return r;
}

struct NullMetadata : PaldMetadataHandler {
    int models = 0;
    void startMetadata() override {}
    void endMetadata() override {}
    void model(MetadataModel const&) override { ++models; }
    void xmlMetadata(unsigned char const*, unsigned long) override {}
};

// Does nothing but count, so a test can tell that events got past the validators to the caller's
// handler.
struct StructureCount : DullMXFStructureHandler {
    int partitions = 0;
    int randomIndexes = 0;
    void startPartition(KLVKey const&, MXFPartitionValue const&, unsigned long long) override { ++partitions; }
    void randomIndex(MXFRandomIndex const&) override { ++randomIndexes; }
};

struct IndexCount : MXFIndexHandler {
    int segments = 0;
    void startIndex() override {}
    void endIndex() override {}
    void handle(MXFIndexTableSegment const&) override { ++segments; }
};

// A D-10 file that breaks the profile twice: a random index pack, and an
// index segment without body SID.
std::string faultyD10File()
{
    // The header pack names essence 1 and index 2, but the segment has bodySID 0, so only its
    // bodySID is refused. The segment lies in the header partition and the random index pack at
    // the end, which fixes the order of the two findings.
    std::vector<KLVKey> const containers{D10Container625x50I50Defined};
    return assemble({{HeaderClosedCompletePartitionPackKey, packValue(containers, OP1aMultiTrack, 1, 2), {},
                      indexBytes({segment({25, 1}, 0, 2)})},
                     {FooterClosedCompletePartitionPackKey, packValue(containers, OP1aMultiTrack, 0, 0), {}, {}}},
                    512, true);
}

std::string const RandomIndexFinding = "error(487F5E8A-94A6-4018-AF78-48697253FDB5, unexpected random index)";
std::string const BodySIDFinding = "error(D2B285AC-3D69-4BBF-8EF6-A15BD8744508, unexpected bodySID value)";

} // namespace

TEST(PaldValidatingReader, ValidatorsWrapTheHandlersThatAreSet)
{
    struct Case {
        char const* name;
        // Which handlers the reader is given in this case. Validation needs the error handler as
        // well as the handler to be wrapped.
        bool structure, index, errors;
        Findings findings;
    } const cases[] = {
        {"structure and index", true, true, true, {BodySIDFinding, RandomIndexFinding}},
        // The cross validator learns nothing of the containers, and the
        // random index pack meets no validator.
        {"index only", false, true, true, {BodySIDFinding}},
        {"structure only", true, false, true, {RandomIndexFinding}},
        {"no handler: the stream reader alone", false, false, true, {}},
        {"no error handler: no validation", true, true, false, {}},
    };
    std::string const bytes = faultyD10File();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto errors = std::make_shared<FindingRecorder>();
        auto structure = std::make_shared<StructureCount>();
        auto index = std::make_shared<IndexCount>();
        PaldReaderImpl reader(std::make_shared<std::istringstream>(bytes));
        if (c.structure)
            reader.setStructureHandler(structure);
        if (c.index)
            reader.setIndexHandler(index);
        if (c.errors)
            reader.setErrorHandler(errors);
        reader.read();
        // Also holds when the recorder was never given to the reader: it then has to stay empty.
        EXPECT_EQ(errors->events, c.findings);
        // Every event reached the caller's handlers whatever was found.
        EXPECT_EQ(structure->partitions, c.structure ? 2 : 0);
        // A handler that was not set is still checked, and must have counted 0.
        EXPECT_EQ(structure->randomIndexes, c.structure ? 1 : 0);
        EXPECT_EQ(index->segments, c.index ? 1 : 0);
    }
}

TEST(PaldValidatingReader, EachRunValidatesAfresh)
{
    auto stream = std::make_shared<std::istringstream>(faultyD10File());
    auto errors = std::make_shared<FindingRecorder>();
    PaldReaderImpl reader(stream);
    reader.setStructureHandler(std::make_shared<StructureCount>());
    reader.setIndexHandler(std::make_shared<IndexCount>());
    // Reading to the end leaves the stream in a failed state, in which seekg would do nothing, so
    // clear has to come first.
    auto run = [&] {
        stream->clear();
        stream->seekg(0);
        reader.read();
    };
    reader.setErrorHandler(errors);
    run();
    // A copy, because the recorder's own list is emptied before the later runs.
    Findings const first = errors->events;
    EXPECT_EQ(first, (Findings{BodySIDFinding, RandomIndexFinding}));

    // Without the error handler nothing is validated; with it again, the same
    // findings as the first time, not those of a second file in one read.
    errors->events.clear();
    reader.setErrorHandler(nullptr);
    run();
    EXPECT_EQ(errors->events, Findings{});
    reader.setErrorHandler(errors);
    run();
    EXPECT_EQ(errors->events, first);
}

TEST(PaldValidatingReader, FilesOfTheToolkitsOwnLayoutGetNoFinding)
{
    using namespace PaldEssenceFormat;
    struct Case {
        char const* name;
        std::shared_ptr<PaldDefaultMetadata> record;
    } const cases[] = {
        {"D-10 625", record(D10, {25, 1}, 50000000, 4, 24, false)},
        {"D-10 525", record(D10, {30000, 1001}, 30000000, 8, 16, false)},
        {"DV 525", record(DV, {30000, 1001}, 25000000, 4, 16, false)},
        {"DV 625", record(DV, {25, 1}, 25000000, 4, 16, false)},
        {"MPEG HD 25", record(MPEGHD, {25, 1}, 35000000, 2, 24, true)},
        {"MPEG HD 23.98", record(MPEGHD, {24000, 1001}, 35000000, 4, 16, true)},
        {"proxy 25", record(Proxy, {25, 1}, 0, 8, 16, true)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto errors = std::make_shared<FindingRecorder>();
        auto structure = std::make_shared<StructureCount>();
        auto metadata = std::make_shared<NullMetadata>();
        auto index = std::make_shared<IndexCount>();
        // The file is built from the record of the case, so no fixture file on disk is needed.
        PaldReaderImpl reader(std::make_shared<std::istringstream>(ownFile(c.record)));
        reader.setStructureHandler(structure);
        reader.setMetadataHandler(metadata);
        reader.setIndexHandler(index);
        reader.setErrorHandler(errors);
        reader.read();
        // Nothing is filtered out: reports of the stream reader and of the metadata checks would
        // fail this too, not only those of the partition and index validators.
        EXPECT_EQ(errors->events, Findings{});
        // Only the header partition carries metadata, so exactly one model is expected, even for
        // the four partitions of MPEG HD.
        EXPECT_EQ(metadata->models, 1);
        // A lower bound, because the number of segments differs by format: one is written for
        // D-10, DV and proxy, two for MPEG HD.
        EXPECT_GE(index->segments, 1);
    }
}
