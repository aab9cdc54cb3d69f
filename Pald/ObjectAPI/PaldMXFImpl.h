// One opened MXF file of the object interface: its stream, the user and
// non-real-time metadata read at opening, its partitions, its index table and,
// once random access is asked for, the random reader with its callbacks.
#pragma once

#include "API/PaldAPI.h"
#include "ObjectAPI/PaldMXF.h"
#include "ObjectAPI/PaldMXFIndexTable.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class PaldMXFPartition;
class PaldMXFReaderCallbacks;

class PaldMXFImpl : public PaldMXF, public std::enable_shared_from_this<PaldMXFImpl> {
    struct Token {};

public:
    // An object with nothing in it; give it a stream with setStream.
    static std::shared_ptr<PaldMXFImpl> create();
    // Opens the stream: reads its header metadata from the start, then
    // rewinds it. Raises the metadata read's exceptions, and "Exception
    // opening file" for other failures.
    static std::shared_ptr<PaldMXFImpl> createWithStream(std::shared_ptr<PaldMXFStream> stream);

    explicit PaldMXFImpl(Token) {}
    PaldMXFImpl(PaldMXFImpl const&) = delete;
    PaldMXFImpl& operator=(PaldMXFImpl const&) = delete;
    ~PaldMXFImpl() override;

    long long duration() const override;
    std::shared_ptr<PaldMXFSequentialReader> createSequentialReader() override;
    std::shared_ptr<PaldMXFRandomReader> createRandomReader() override;
    std::shared_ptr<PaldMXFIndexTable> indexTable() override;
    std::shared_ptr<PaldNRTMetadata> nrtMetadata() const override { return nrtMetadata_; }
    std::optional<Foundation::Dictionary> const& userMetadata() const override { return userMetadata_; }
    void setStream(std::shared_ptr<PaldMXFStream> stream) override;
    std::shared_ptr<PaldMXFStream> stream() const override { return stream_; }
    void setPath(std::optional<std::string> path) override;
    std::optional<std::string> const& path() const override { return path_; }
    bool placeholder() const override { return false; }
    void cancel() override;

    void setUserMetadata(std::optional<Foundation::Dictionary> metadata);
    void setNRTMetadata(std::shared_ptr<PaldNRTMetadata> metadata);

    // Whether the user and NRT metadata are those that the open read from
    // the stream the object still reads, so that a metadata read of it
    // would give them again: true from a successful open until the stream
    // or its path is changed, the stream is killed or the metadata is set.
    bool holdsMetadataOfItsOpening() const { return metadataOfOpening_; }

    // Makes the file object the partition's container (a weak reference).
    void addPartition(std::shared_ptr<PaldMXFPartition> partition);
    std::vector<std::shared_ptr<PaldMXFPartition>> const& getPartitions() const { return partitions_; }

    // The name by which failure texts call the file: the last component of
    // the path, else of the stream's own path, else "<Unknown>".
    std::string exceptionDisplayPath() const;

    // The random reader and its callbacks, made on first use and kept.
    // Raises "Invalid file" when no input stream can be made over the
    // stream, "Random Reader Exception" for every other failure; a failed
    // set-up leaves nothing behind, so the next request tries again.
    std::shared_ptr<PaldRandomReader> getRandomReader();
    std::shared_ptr<PaldMXFReaderCallbacks> getRandomReaderSplitter();
    void tearDownReaderStructures();

private:
    void initWithStream(std::shared_ptr<PaldMXFStream> stream);
    void setupReaderStructures();
    void ensureReaderStructures();

    std::optional<std::string> path_;
    std::shared_ptr<PaldMXFStream> stream_;
    std::shared_ptr<PaldRandomReader> reader_;
    std::shared_ptr<PaldMXFReaderCallbacks> splitter_;
    std::optional<Foundation::Dictionary> userMetadata_;
    std::shared_ptr<PaldNRTMetadata> nrtMetadata_;
    std::shared_ptr<PaldMXFIndexTableImpl> indexTable_;
    std::vector<std::shared_ptr<PaldMXFPartition>> partitions_;
    bool metadataOfOpening_ = false;
};
