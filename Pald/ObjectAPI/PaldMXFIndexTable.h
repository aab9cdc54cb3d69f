// The index table of an MXF file as clients that build sample tables need it:
// where each element of an edit unit lies in the file, how long it is, its
// index flags, and for long-GOP pictures how display order maps to stored
// (decode) order.
#pragma once

#include "Stream/MXFIndexTable.h"
#include "Stream/StreamHandlers.h"

#include <cstdint>
#include <vector>

// Every operation reports a failure as Foundation::Exception named
// "exception" whose reason is the contract failure's text.
class PaldMXFIndexTable {
public:
    virtual ~PaldMXFIndexTable() = default;

    // -1 for a constant-size table.
    virtual long long countOfEditUnit() = 0;
    virtual std::int8_t countOfElementPerEditUnit() = 0;
    virtual long long fileOffsetForEditUnit(long long editUnit, std::int8_t element) = 0;
    // -1 where the table does not record it (the last element of a
    // variable-size edit unit).
    virtual long long byteCountForEditUnit(long long editUnit, std::int8_t element) = 0;
    // 0 for a constant-size table.
    virtual std::uint8_t flagsForEditUnit(long long editUnit) = 0;
    // Display index minus decode index of the picture stored at this decode
    // index; 0 for a constant-size table, 127 where no picture maps here.
    virtual std::int8_t displayOffsetForEditUnit(long long decodeIndex) = 0;
    // The decode index of the key frame of the picture shown here.
    virtual long long prechargeDecodeIndexForDisplayIndex(long long displayIndex) = 0;
    // The larger of the display index and the decode index of its picture.
    virtual long long overrunDecodeIndexForDisplayIndex(long long displayIndex) = 0;
};

// Look-ups in variable-size (one entry per edit unit) index tables. Index
// SID 0 takes every segment.
class MXFMPEGIndexCalculator {
public:
    MXFMPEGIndexCalculator(std::vector<MXFIndexTableSegment> const& segments, std::uint32_t indexSID)
        : segments_(segments), indexSID_(indexSID)
    {
    }

    // Fails "found edit unit in index" when no segment covers the edit unit
    // and "found index entry in index" when the covering one has not one
    // entry per edit unit.
    MXFIndexEntry const* findIndexEntry(std::int64_t editUnit) const;
    std::int64_t decodeIndex(std::int64_t displayIndex) const;
    std::int64_t overrunDecodeIndex(std::int64_t displayIndex) const;
    std::int64_t prechargeDecodeIndex(std::int64_t displayIndex) const;

private:
    std::vector<MXFIndexTableSegment> const& segments_;
    std::uint32_t indexSID_;
};

// Where the essence of one partition lies: its body stream, the stream
// offset of its first essence byte, and the file position of that byte.
struct PaldMXFEssencePartition {
    std::uint32_t bodySID = 0;
    std::uint64_t bodyOffset = 0;
    std::uint64_t fileOffset = 0;

    friend bool operator==(PaldMXFEssencePartition const&, PaldMXFEssencePartition const&) = default;
};

class PaldMXFIndexTableImpl : public PaldMXFIndexTable {
public:
    PaldMXFIndexTableImpl();
    PaldMXFIndexTableImpl(PaldMXFIndexTableImpl const&) = delete;
    PaldMXFIndexTableImpl& operator=(PaldMXFIndexTableImpl const&) = delete;

    long long countOfEditUnit() override;
    std::int8_t countOfElementPerEditUnit() override;
    long long fileOffsetForEditUnit(long long editUnit, std::int8_t element) override;
    long long byteCountForEditUnit(long long editUnit, std::int8_t element) override;
    std::uint8_t flagsForEditUnit(long long editUnit) override;
    std::int8_t displayOffsetForEditUnit(long long decodeIndex) override;
    long long prechargeDecodeIndexForDisplayIndex(long long displayIndex) override;
    long long overrunDecodeIndexForDisplayIndex(long long displayIndex) override;

    // The file position of the first essence byte after the header
    // partition: where constant-size offsets start when the partitions of
    // the essence are not known.
    void setHeaderPartitionEssenceFileOffset(long long offset) { headerPartitionEssenceFileOffset_ = offset; }
    // The partitions through which constant-size stream offsets are mapped
    // to file positions, in file order.
    void setEssencePartitions(std::vector<PaldMXFEssencePartition> partitions);
    void removeAllIndexTableSegments();
    // Appends a segment that starts where the table ends ("index table is
    // contiguous"). A segment equal to one the table holds (the same segment
    // repeated in a later partition) is accepted and changes nothing.
    void addIndexTableSegment(MXFIndexTableSegment const& segment);
    void clearCachedStuff();

    // These let contract failures pass as they are.
    MXFIndexTableSegment const& backIndexTableSegment() const;
    std::uint32_t editUnitByteCount() const;
    long long fileOffsetForEditUnit(long long editUnit);
    MXFIndexEntry const* indexEntryForEditUnit(long long editUnit);
    long long elementDeltaForEditUnit(long long editUnit, std::int8_t element);

private:
    std::vector<MXFIndexTableSegment> index_;
    long long headerPartitionEssenceFileOffset_ = 0;
    std::vector<PaldMXFEssencePartition> essencePartitions_;
    MXFMPEGIndexCalculator indexCalculator_;
    long long cachedEditUnit_ = -1;
    MXFIndexEntry const* cachedIndexEntry_ = nullptr;
    std::vector<std::int8_t> cachedDisplayOffsets_;
};

// Fills an index table from a random reader's structure and index reads:
// the segments as they come, and from the partition packs and the random
// index where the essence of each partition starts.
class PaldMXFIndexTablePopulator : public MXFStructureHandler, public MXFIndexHandler {
public:
    explicit PaldMXFIndexTablePopulator(PaldMXFIndexTableImpl& table) : table_(table) {}

    void startStream() override;
    void endStream() override;
    void startPartition(KLVKey const& key, MXFPartitionValue const& value, unsigned long long packSize) override;
    void endPartition(KLVKey const&) override {}
    void randomIndex(MXFRandomIndex const& rip) override;

    void startIndex() override {}
    void endIndex() override {}
    void handle(MXFIndexTableSegment const& segment) override;

private:
    struct Partition {
        MXFPartitionValue value;
        unsigned long long packSize = 0;
    };

    PaldMXFIndexTableImpl& table_;
    long long essenceOffset_ = 0;
    std::vector<Partition> partitions_;
    MXFRandomIndex rip_;
};
