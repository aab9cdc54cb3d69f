/*
 * Opens a seekable MXF stream by collecting its partition packs and index table segments, then
 * serves structure, metadata, index and essence from them. open() finds the run-in, tries the
 * random index pack at the stream's end and scans the head of each partition listed there. The
 * read methods take their positions from the records and segments stored by that scan: an edit
 * unit becomes an offset in a body stream, then a partition, then a stream position. They fail
 * until open() has succeeded, and they move the very stream given to open(), which must outlive
 * them.
 */
#include "API/MXFRandomReader.h"

#include "IO/StreamAdapter.h"
#include "KLV/Assertion.h"
#include "KLV/DullKLVHandler.h"
#include "KLV/KLVReader.h"
#include "Stream/MXFPartitionFilter.h"
#include "Stream/MXFReader.h"
#include "Stream/MXFSplitter.h"

#include <limits>

namespace {

// Copies the random index pack it is shown.
class MXFRandomIndexGrabber : public DullMXFStructureHandler {
public:
    explicit MXFRandomIndexGrabber(MXFRandomIndex& target) : target_(target) {}
    void randomIndex(MXFRandomIndex const& rip) override { target_ = rip; }

private:
    MXFRandomIndex& target_;
};

// Collects the segments of an index region and ends the scan at its end.
class MXFIndexGrabber : public MXFIndexHandler {
public:
    // Not derived from std::exception, so scan() can catch this planned stop by its type and let
    // real failures pass to its caller.
    class exception {};

    explicit MXFIndexGrabber(std::vector<MXFIndexTableSegment>& segments) : segments_(segments) {}
    void startIndex() override {}
    // Segments handed over before the throw stay in the caller's vector, so stopping here loses
    // none of them.
    void endIndex() override { throw exception(); }
    void handle(MXFIndexTableSegment const& segment) override { segments_.push_back(segment); }

private:
    std::vector<MXFIndexTableSegment>& segments_;
};

// Ends a scan when the region it stands for begins.
class StartStreamThrower : public DullKLVHandler {
public:
    class exception {};

    void start(bool) override { throw exception(); }
};

// Stands in when no index handler is set, which lets readIndex() run without null tests.
class DullIndexHandler : public MXFIndexHandler {
public:
    void startIndex() override {}
    void endIndex() override {}
    void handle(MXFIndexTableSegment const&) override {}
};

// A key and the longest BER length.
constexpr unsigned long long StopItemHead = 16 + 9;

// a + b, or nothing when the sum does not fit.
bool checkedSum(unsigned long long a, unsigned long long b, unsigned long long& sum)
{
    // Compares before adding, because an unsigned sum would wrap silently: with b = 1 and a at the
    // maximum, a exceeds maximum - 1 and the sum is refused. Both operands are copies, so a caller
    // may pass the same variable as a and as sum, as essenceStart() does.
    if (a > std::numeric_limits<unsigned long long>::max() - b)
        return false;
    sum = a + b;
    return true;
}

// Leaves the stream at its end, so the caller has to seek before it reads. A failed tellg() yields
// -1, which would turn into a huge size if it were cast unchecked.
unsigned long long streamSizeOf(std::istream& in)
{
    in.clear();
    in.seekg(0, std::ios_base::end);
    std::streampos const end = in.tellg();
    util::assertion_check(in.good() && end != std::streampos(-1), "successful seekg()");
    return static_cast<unsigned long long>(static_cast<std::streamoff>(end));
}

// Whether a random index can be used as it stands: its partitions in
// ascending order, each within the stream once moved by the run-in.
bool usableRandomIndex(MXFRandomIndex const& rip, unsigned long long runIn, unsigned long long size)
{
    unsigned long long previous = 0;
    for (std::size_t i = 0; i < rip.size(); ++i) {
        unsigned long long position = 0;
        if (!checkedSum(rip[i].byteOffset, runIn, position) || position >= size)
            return false;
        // Equal positions are refused too: with a run-in of 10, offsets 0, 100, 100 give 10, 110,
        // 110 and fail at the third. The first entry is exempt because it may lie at position 0,
        // the starting value of previous.
        if (i != 0 && position <= previous)
            return false;
        previous = position;
    }
    return true;
}

} // namespace

// --- grabbers ------------------------------------------------------------------

void MXFRandomReader::MXFPartitionGrabber::addPartition(MXFRandomIndexEntry const& entry)
{
    PartitionRecord record;
    // scan() passes an offset that already includes the run-in, so byteOffset in a record is a
    // true stream position. The body SID of the entry is dropped; lookups use the one in the
    // partition pack.
    record.byteOffset = entry.byteOffset;
    records_.push_back(std::move(record));
}

// Fills the record that addPartition() appended, so that call must come first. The record is
// complete before the throw, since scan() tests found afterwards. Without index octets there is
// nothing more to collect; otherwise the scan runs on towards the index region.
void MXFRandomReader::MXFPartitionGrabber::startPartition(KLVKey const& key, MXFPartitionValue const& value,
                                                          unsigned long long packSize)
{
    util::assertion_check(!records_.empty(), "has partition");
    PartitionRecord& record = records_.back();
    record.key = key;
    record.value = value;
    record.packSize = packSize;
    record.found = true;
    if (value.indexByteCount == 0)
        throw exception();
}

void MXFRandomReader::MXFPartitionGrabber::endPartition(KLVKey const&)
{
    // Stops before another partition pack could overwrite the record just filled.
    throw exception();
}

void MXFRandomReader::MXFIndexOffsetter::handle(MXFIndexTableSegment const& segment)
{
    // Works on a copy so that the reader's stored segments keep their body stream offsets, which
    // later lookups depend on. An entry whose offset no partition covers makes the whole call
    // fail.
    MXFIndexTableSegment copy = segment;
    for (MXFIndexEntry& entry : copy.indexEntryArray) {
        PartitionRecord const& record = reader_.partitionForStreamOffset(copy.bodySID, entry.streamOffset);
        entry.streamOffset = reader_.streamPosition(record, entry.streamOffset);
    }
    handler_.handle(copy);
}

// --- opening -------------------------------------------------------------------

void MXFRandomReader::clearHandlers()
{
    structure_ = nullptr;
    metadata_ = nullptr;
    index_ = nullptr;
    essence_ = nullptr;
    errorHandler_ = nullptr;
}

void MXFRandomReader::seek(std::istream& in, unsigned long long position) const
{
    // An earlier parse may have left the end or failure bits set, and seekg() does nothing on a
    // failed stream.
    in.clear();
    in.seekg(static_cast<std::streamoff>(position));
    util::assertion_check(in.good(), "successful seekg()");
}

MXFRandomIndex MXFRandomReader::readRandomIndex(std::istream& in) const
{
    // The pack ends with its own overall length, which must reach back no
    // further than the header partition.
    unsigned long long const size = streamSize_;
    // Also keeps the unsigned subtractions below from wrapping on a very short stream.
    if (size < runIn_ + 4)
        return {};
    seek(in, size - 4);
    unsigned char octets[4];
    in.read(reinterpret_cast<char*>(octets), 4);
    if (!in.good()) {
        in.clear();
        return {};
    }
    // Big-endian: octets 00 00 01 04 give 260. The first octet is widened before its shift because
    // a value of 0x80 or more, moved up 24 bits, does not fit a 32-bit int.
    unsigned long long const length = static_cast<unsigned long long>(octets[0]) << 24 | octets[1] << 16 |
                                      octets[2] << 8 | octets[3];
    // With a size of 1000 and a run-in of 100, a length of 901 is refused because the pack would
    // begin at 99, inside the run-in.
    if (length < 20 || length > size - runIn_)
        return {};
    seek(in, size - length);

    MXFRandomIndex rip;
    MXFRandomIndexGrabber grabber(rip);
    StartStreamThrower thrower;
    MXFSplitter splitter(grabber, thrower, thrower, thrower, false);
    GenericKLVReader reader(splitter);
    // Neither a parse failure nor a region other than structure is an error here. If no pack was
    // delivered, rip stays empty and the caller gets an empty index.
    try {
        reader.parse(in);
    } catch (std::exception const&) {
    } catch (StartStreamThrower::exception const&) {
    }
    in.clear();
    // A damaged pack is no error: the scan falls back to the header partition.
    return usableRandomIndex(rip, runIn_, size) ? rip : MXFRandomIndex{};
}

// Appends one record per listed partition, in the same order, which is why readMetadata() can take
// a partition number as an index into the records. The list must be ascending, because each entry
// bounds the scan of the one before it.
void MXFRandomReader::scan(std::istream& in, MXFRandomIndex const& partitions, std::vector<PartitionRecord>& records,
                           std::vector<MXFIndexTableSegment>& segments) const
{
    MXFPartitionGrabber partitionGrabber(records);
    MXFIndexGrabber indexGrabber(segments);
    DullKLVHandler metadata;
    MXFIndexParser index(indexGrabber);
    StartStreamThrower essence;
    MXFSplitter splitter(partitionGrabber, metadata, index, essence, false);

    for (std::size_t n = 0; n < partitions.size(); ++n) {
        unsigned long long const position = partitions[n].byteOffset + runIn_;
        // A partition's regions end where the next listed partition begins,
        // whatever its pack claims: a claim past it would otherwise take
        // every later partition into this one's scan, and the scans of all
        // partitions would read the file once per partition.
        unsigned long long const next = n + 1 < partitions.size() ? partitions[n + 1].byteOffset + runIn_ : 0;
        MXFPartitionFilter bounds(splitter, std::streampos(static_cast<std::streamoff>(next)), false);
        GenericKLVReader reader(bounds);
        seek(in, position);
        // Must precede the parse, which writes into the last record.
        partitionGrabber.addPartition({partitions[n].bodySID, position});
        // The four exceptions caught here are planned stops. Anything else leaves scan() and makes
        // open() fail.
        try {
            reader.parse(in);
        } catch (MXFPartitionGrabber::exception const&) {
        } catch (MXFIndexGrabber::exception const&) {
        } catch (StartStreamThrower::exception const&) {
        } catch (MXFPartitionFilter::exception const&) {
        }
        in.clear();
        // A parse can also end without having met a partition pack, which would leave a record
        // with no usable values.
        util::assertion_check(records.back().found, "found partition pack");
    }
}

void MXFRandomReader::open(std::istream& in)
{
    // Cleared first and set again as the last step, so a failed open() leaves a reader that
    // checkInitialized() rejects. Records and segments are built in locals for the same reason:
    // they replace the old ones once all checks have passed.
    stream_ = nullptr;
    streamSize_ = streamSizeOf(in);
    seek(in, 0);
    MXFRunInSkipper skipper;
    if (errorHandler_ != nullptr)
        skipper.setErrorHandler(*errorHandler_);
    runIn_ = skipper.skip(in, MXFRunInSkipper::MaximumRunIn);

    MXFRandomIndex rip = readRandomIndex(in);
    // Offset 0 plus the run-in is the header partition. It is then the one partition scanned, so
    // the index has to be found there.
    if (rip.empty())
        rip.push_back({0, 0});

    std::vector<PartitionRecord> records;
    std::vector<MXFIndexTableSegment> segments;
    scan(in, rip, records, segments);

    util::assertion_check(!segments.empty(), "found index");
    for (MXFIndexTableSegment const& segment : segments) {
        // A segment may start anywhere: a constant-size one still gives every
        // edit unit its offset from the start of the essence container.
        if (segment.editUnitByteCount != 0)
            util::assertion_check(segment.indexEntryArray.empty(), "valid index entry array");
        // The sign is tested before the cast, since a duration of -1 would become a huge unsigned
        // number. A segment with neither entries nor a constant size passes, but streamOffset()
        // finds nothing in it.
        if (!segment.indexEntryArray.empty())
            util::assertion_check(segment.indexDuration >= 0 && static_cast<unsigned long long>(segment.indexDuration) ==
                                                                     segment.indexEntryArray.size(),
                                  "correct index duration");
        for (MXFIndexEntry const& entry : segment.indexEntryArray)
            util::assertion_check(entry.sliceOffset.size() == segment.sliceCount,
                                  "valid index entry array slice offsets");
    }

    records_ = std::move(records);
    segments_ = std::move(segments);
    stream_ = &in;
}

// --- positions -----------------------------------------------------------------

void MXFRandomReader::checkInitialized() const
{
    util::assertion_check(stream_ != nullptr, "is initialized");
}

// The first segment that fits decides. A constant size of 1000 puts edit unit 5 at 5000, with no
// check against the segment's duration. A segment starting at 100 with 50 entries serves unit 120
// from entry 20, while unit 150 falls through to the next segment.
unsigned long long MXFRandomReader::streamOffset(unsigned int bodySID, unsigned long long editUnit) const
{
    for (MXFIndexTableSegment const& segment : segments_) {
        if (segment.bodySID != bodySID)
            continue;
        if (segment.editUnitByteCount != 0) {
            util::assertion_check(editUnit <= std::numeric_limits<unsigned long long>::max() / segment.editUnitByteCount,
                                  "found edit unit in index");
            return editUnit * segment.editUnitByteCount;
        }
        // A negative start would become a huge number in the cast below.
        if (segment.indexStartPosition < 0)
            continue;
        auto const start = static_cast<unsigned long long>(segment.indexStartPosition);
        // Testing against start first keeps the subtraction from wrapping, and subtracting avoids
        // a sum of start and size that could overflow.
        if (editUnit >= start && editUnit - start < segment.indexEntryArray.size())
            return segment.indexEntryArray[editUnit - start].streamOffset;
    }
    util::assertion_fail("found edit unit in index");
}

MXFRandomReader::PartitionRecord const& MXFRandomReader::partitionForStreamOffset(unsigned int bodySID,
                                                                                  unsigned long long offset) const
{
    // Searching from the back finds the latest partition that begins at or before the offset: with
    // body offsets 0, 4000 and 9000, offset 5000 belongs to the second. This relies on body
    // offsets rising with stream order.
    for (auto record = records_.rbegin(); record != records_.rend(); ++record)
        if (record->value.bodySID == bodySID && record->value.bodyOffset <= offset)
            return *record;
    util::assertion_fail("found partition for streamOffset");
}

MXFRandomReader::PartitionRecord const& MXFRandomReader::partitionForFileOffset(unsigned long long position) const
{
    // The comparison is strict so that a position exactly at a partition's start belongs to the
    // partition before it: with records at 0 and 8000, position 8000 yields the first.
    // readEssence() needs this to learn which partition has just ended.
    for (auto record = records_.rbegin(); record != records_.rend(); ++record)
        if (record->byteOffset < position)
            return *record;
    util::assertion_fail("found partition for fileOffset");
}

unsigned long long MXFRandomReader::essenceStart(PartitionRecord const& record) const
{
    // A partition at 1000 with a pack of 120, 3000 header octets and 500 index octets has its
    // essence at 4620. A result equal to the stream size is allowed, as a last partition may hold
    // no essence.
    unsigned long long position = record.byteOffset;
    bool const fits = checkedSum(position, record.packSize, position) &&
                      checkedSum(position, record.value.headerByteCount, position) &&
                      checkedSum(position, record.value.indexByteCount, position);
    util::assertion_check(fits && position <= streamSize_, "valid stream position");
    return position;
}

unsigned long long MXFRandomReader::streamPosition(PartitionRecord const& record, unsigned long long offset) const
{
    // Keeps the subtraction below from wrapping. With essence at 4620 and a body offset of 4000,
    // stream offset 5000 lies at 5620.
    util::assertion_check(offset >= record.value.bodyOffset, "found partition for streamOffset");
    unsigned long long position = 0;
    bool const fits = checkedSum(essenceStart(record), offset - record.value.bodyOffset, position);
    util::assertion_check(fits && position <= streamSize_, "valid stream position");
    return position;
}

unsigned long long MXFRandomReader::streamPositionOfEditUnit(unsigned int bodySID, unsigned long long editUnit) const
{
    unsigned long long const offset = streamOffset(bodySID, editUnit);
    return streamPosition(partitionForStreamOffset(bodySID, offset), offset);
}

// --- reads ---------------------------------------------------------------------

void MXFRandomReader::readStructure()
{
    checkInitialized();
    DullMXFStructureHandler dull;
    MXFStructureHandler& handler = structure_ != nullptr ? *structure_ : dull;
    handler.startStream();
    MXFRandomIndex rip;
    rip.reserve(records_.size());
    for (PartitionRecord const& record : records_) {
        handler.startPartition(record.key, record.value, record.packSize);
        handler.endPartition(record.key);
        rip.push_back({record.value.bodySID, record.byteOffset});
    }
    handler.randomIndex(rip);
    handler.endStream();
}

void MXFRandomReader::readMetadata(unsigned int partition)
{
    checkInitialized();
    util::assertion_check(partition < records_.size(), "has partition");
    PartitionRecord const& record = records_[partition];
    // The whole partition head lies within the stream, so these sums fit.
    unsigned long long const end = essenceStart(record) - record.value.indexByteCount;
    unsigned long long const start = record.byteOffset + record.packSize;

    DullKLVHandler dull;
    MXFPartitionFilter filter(metadata_ != nullptr ? *metadata_ : dull,
                              std::streampos(static_cast<std::streamoff>(end)));
    GenericKLVReader reader(filter);
    if (errorHandler_ != nullptr)
        reader.setErrorHandler(*errorHandler_);
    seek(*stream_, start);
    try {
        reader.parse(*stream_);
    } catch (MXFPartitionFilter::exception const&) {
    }
    stream_->clear();
}

// An index SID that no segment carries is no error: the handler still sees the start and the end,
// with nothing between.
void MXFRandomReader::readIndex(unsigned int indexSID, bool fileOffsets)
{
    checkInitialized();
    DullIndexHandler dull;
    MXFIndexHandler& target = index_ != nullptr ? *index_ : dull;
    MXFIndexOffsetter offsetter(target, *this);
    MXFIndexHandler& handler = fileOffsets ? static_cast<MXFIndexHandler&>(offsetter) : target;
    handler.startIndex();
    for (MXFIndexTableSegment const& segment : segments_)
        if (segment.indexSID == indexSID)
            handler.handle(segment);
    handler.endIndex();
}

void MXFRandomReader::readEssence(unsigned int bodySID)
{
    // Any negative count means reading to the end of the body.
    readEssence(bodySID, 0, -1);
}

void MXFRandomReader::readEssence(unsigned int bodySID, unsigned long long editUnit)
{
    readEssence(bodySID, editUnit, 1);
}

void MXFRandomReader::readEssence(unsigned int bodySID, unsigned long long first, long long count)
{
    checkInitialized();
    // Unlike the stop below, a first edit unit that cannot be located is an error for the caller.
    unsigned long long start = streamPositionOfEditUnit(bodySID, first);
    // An end beyond the index leaves the read running to the end of the body.
    unsigned long long stop = 0;
    if (count >= 0) {
        unsigned long long last = 0;
        if (checkedSum(first, static_cast<unsigned long long>(count), last)) {
            // The stop is the start of the unit after the range. With 100 indexed units, first 99
            // and count 1 ask for unit 100, which has no entry, so stop becomes 0 and the filter
            // gets no end position.
            try {
                stop = streamPositionOfEditUnit(bodySID, last);
            } catch (util::assertion_failure const&) {
                stop = 0;
            }
        }
    }

    DullKLVHandler dull;
    // One filter serves all passes, and its position() tells after a pass where that pass ended.
    MXFPartitionFilter filter(essence_ != nullptr ? *essence_ : dull, std::streampos(static_cast<std::streamoff>(stop)));
    GenericKLVReader reader(filter);
    if (errorHandler_ != nullptr)
        reader.setErrorHandler(*errorHandler_);

    // One pass per partition the range runs through: a pass ends at the stop
    // position, at the end of the stream or at the next partition pack; the
    // range goes on where its body stream goes on, when that lies further on.
    while (start < streamSize_) {
        seek(*stream_, start);
        // The pass needs the octets up to the stop and the key and length of
        // the item there, which ends it: a stream that can make that one
        // read of just those octets is told so.
        if (stop > start)
            paldstream::limitNextRead(*stream_, static_cast<std::streamsize>(stop - start + StopItemHead));
        bool partitionEnded = false;
        try {
            reader.parse(*stream_);
        } catch (MXFPartitionFilter::StopPosition const&) {
        } catch (MXFPartitionFilter::EndPartition const&) {
            partitionEnded = true;
        }
        stream_->clear();
        if (!partitionEnded)
            break;
        auto const reached = static_cast<unsigned long long>(static_cast<std::streamoff>(filter.position()));
        // Turns the place where the pass ended back into a body stream offset: if the ended
        // partition has its essence at 4620 and body offset 4000, reaching 9620 means offset 9000.
        // The partition holding that offset tells where to go on.
        PartitionRecord const& ended = partitionForFileOffset(reached);
        unsigned long long const endedEssence = essenceStart(ended);
        util::assertion_check(reached >= endedEssence, "valid stream position");
        unsigned long long offset = 0;
        util::assertion_check(checkedSum(reached - endedEssence, ended.value.bodyOffset, offset),
                              "valid stream position");
        unsigned long long const next = streamPosition(partitionForStreamOffset(bodySID, offset), offset);
        // When no later partition continues the body, the lookup can return the ended one again,
        // and next equals reached. Stopping then also guarantees that each further pass starts
        // beyond the last, so the loop ends.
        if (next <= reached)
            break;
        start = next;
    }
}
