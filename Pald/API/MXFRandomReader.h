// Reads an MXF file by position. Opening scans the file once for its
// partition packs and index table segments; afterwards the partition
// structure, the header metadata of one partition, the index of one index
// stream and any run of edit units of one body stream are read, in any order
// and as often as asked, by seeking straight to the bytes concerned.
//
// Positions. A random index pack counts its offsets from the first octet of
// the header partition pack, so they are moved by the length of the run-in
// before they are used; the records below hold stream positions. Every count
// and offset taken from the file is checked against the size of the stream
// before anything seeks to it.
#pragma once

#include "Diagnostics/ErrorHandler.h"
#include "KLV/KLVHandler.h"
#include "KLV/MXFTypes.h"
#include "Stream/MXFIndexTable.h"
#include "Stream/StreamHandlers.h"

#include <istream>
#include <vector>

class MXFRandomReader {
public:
    // One partition as the scan found it.
    struct PartitionRecord {
        KLVKey key;
        // Stream position of the partition pack.
        unsigned long long byteOffset = 0;
        MXFPartitionValue value;
        // The pack and the fill item directly after it.
        unsigned long long packSize = 0;
        // Whether the scan met the pack.
        bool found = false;
    };

    // Fills the record of the partition being scanned, and ends the scan of
    // that partition where nothing more is wanted from it: at once when it
    // has no index, at its end otherwise.
    class MXFPartitionGrabber : public DullMXFStructureHandler {
    public:
        class exception {};

        explicit MXFPartitionGrabber(std::vector<PartitionRecord>& records) : records_(records) {}

        void startPartition(KLVKey const& key, MXFPartitionValue const& value, unsigned long long packSize) override;
        void endPartition(KLVKey const& key) override;
        // Starts the record of the partition whose pack lies at `entry`.
        virtual void addPartition(MXFRandomIndexEntry const& entry);

    private:
        std::vector<PartitionRecord>& records_;
    };

    // Hands on copies of the segments in which every index entry's stream
    // offset is replaced by the stream position of those essence bytes.
    class MXFIndexOffsetter : public MXFIndexHandler {
    public:
        MXFIndexOffsetter(MXFIndexHandler& handler, MXFRandomReader const& reader) : handler_(handler), reader_(reader)
        {
        }

        void startIndex() override { handler_.startIndex(); }
        void endIndex() override { handler_.endIndex(); }
        void handle(MXFIndexTableSegment const& segment) override;

    private:
        MXFIndexHandler& handler_;
        MXFRandomReader const& reader_;
    };

    MXFRandomReader() = default;
    MXFRandomReader(MXFRandomReader const&) = delete;
    MXFRandomReader& operator=(MXFRandomReader const&) = delete;
    virtual ~MXFRandomReader() = default;

    // Handlers are referenced, not owned; an unset one is replaced by a null
    // handler at read time.
    virtual void setStructureHandler(MXFStructureHandler& handler) { structure_ = &handler; }
    virtual void setMetadataHandler(KLVHandler& handler) { metadata_ = &handler; }
    virtual void setIndexHandler(MXFIndexHandler& handler) { index_ = &handler; }
    virtual void setEssenceHandler(KLVHandler& handler) { essence_ = &handler; }
    virtual void setErrorHandler(ErrorHandler& handler) { errorHandler_ = &handler; }
    // Unsets all five handlers.
    virtual void clearHandlers();

    // Scans the stream. Fails "found index" when no index table segment was
    // found, and with the checks of the segments; the reader then stays as
    // it was before. The stream must outlive the reader's use of it.
    virtual void open(std::istream& stream);

    // Every read fails "is initialized" until open has succeeded.
    // The partition packs in stream order, then a random index listing them
    // by stream position, even when the file has none.
    virtual void readStructure();
    // The header metadata of the partition with this number ("has partition").
    virtual void readMetadata(unsigned int partition);
    // The segments of one index SID in the order they were found; with
    // `fileOffsets`, with stream positions in place of stream offsets.
    virtual void readIndex(unsigned int indexSID, bool fileOffsets);
    // Every edit unit of the body stream; one edit unit; `count` edit units
    // from `first`, a negative count meaning up to the end. The essence
    // handler gets one start and end per stretch of one partition read.
    virtual void readEssence(unsigned int bodySID);
    virtual void readEssence(unsigned int bodySID, unsigned long long editUnit);
    virtual void readEssence(unsigned int bodySID, unsigned long long first, long long count);

    std::vector<PartitionRecord> const& records() const { return records_; }
    std::vector<MXFIndexTableSegment> const& segments() const { return segments_; }
    // The octets in front of the header partition.
    unsigned long long runIn() const { return runIn_; }

    // Stream offset of an edit unit of a body stream ("found edit unit in index").
    unsigned long long streamOffset(unsigned int bodySID, unsigned long long editUnit) const;
    // The record of the partition holding a stream offset of a body stream
    // ("found partition for streamOffset").
    PartitionRecord const& partitionForStreamOffset(unsigned int bodySID, unsigned long long streamOffset) const;
    // The record of the partition holding a stream position ("found partition
    // for fileOffset").
    PartitionRecord const& partitionForFileOffset(unsigned long long position) const;
    // Stream position of a stream offset within a partition that holds it
    // ("valid stream position": it lies within the stream).
    unsigned long long streamPosition(PartitionRecord const& record, unsigned long long streamOffset) const;

private:
    void checkInitialized() const;
    MXFRandomIndex readRandomIndex(std::istream& stream) const;
    void scan(std::istream& stream, MXFRandomIndex const& partitions, std::vector<PartitionRecord>& records,
              std::vector<MXFIndexTableSegment>& segments) const;
    // Where the essence of a partition starts, checked against the stream.
    unsigned long long essenceStart(PartitionRecord const& record) const;
    unsigned long long streamPositionOfEditUnit(unsigned int bodySID, unsigned long long editUnit) const;
    void seek(std::istream& stream, unsigned long long position) const;

    std::istream* stream_ = nullptr;
    MXFStructureHandler* structure_ = nullptr;
    KLVHandler* metadata_ = nullptr;
    MXFIndexHandler* index_ = nullptr;
    KLVHandler* essence_ = nullptr;
    ErrorHandler* errorHandler_ = nullptr;
    std::vector<PartitionRecord> records_;
    std::vector<MXFIndexTableSegment> segments_;
    unsigned long long runIn_ = 0;
    unsigned long long streamSize_ = 0;
};
