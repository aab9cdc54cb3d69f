// The readers of the object interface: the sequential reader (the whole
// file, its metadata only, or whether it is supported), the random reader,
// and the partition object through which random requests are read.
#pragma once

#include "Foundation/Exception.h"
#include "ObjectAPI/PaldMXF.h"
#include "ObjectAPI/PaldMXFEssenceReader.h"

#include <memory>
#include <optional>

class PaldMXFImpl;

class PaldMXFSequentialReaderImpl : public PaldMXFEssenceReader, public PaldMXFSequentialReader {
public:
    // Keeps the file object alive.
    explicit PaldMXFSequentialReaderImpl(std::shared_ptr<PaldMXFImpl> mxf);

    std::optional<Foundation::Dictionary> const& userMetadata() const override
    {
        return PaldMXFEssenceReader::userMetadata();
    }
    void setDelegate(PaldMXFReaderDelegate* delegate) override { PaldMXFEssenceReader::setDelegate(delegate); }
    PaldMXFReaderDelegate* delegate() const override { return PaldMXFEssenceReader::delegate(); }
    bool checkSupported() override;
    PaldMXFMetadata readMetadata() override;
    void startReading() override;

    // The failure of the read, or nothing when it ended normally; what the
    // delegate throws is rethrown here unchanged.
    std::optional<Foundation::Exception> startReadingImpl();
    // Stores what the read collected through `metadata` in every case.
    std::optional<Foundation::Exception> readMetadataImpl(PaldMXFMetadata& metadata);
    // Nothing when the file is supported, else why not.
    std::optional<Foundation::Exception> checkSupportedImpl();

protected:
    std::shared_ptr<PaldMXFImpl> const& mxf() const { return mxf_; }

private:
    std::shared_ptr<PaldMXFImpl> mxf_;
};

class PaldMXFRandomReaderImpl : public PaldMXFSequentialReaderImpl, public PaldMXFRandomReader {
public:
    using PaldMXFSequentialReaderImpl::PaldMXFSequentialReaderImpl;

    void setDelegate(PaldMXFReaderDelegate* delegate) override { PaldMXFEssenceReader::setDelegate(delegate); }
    PaldMXFReaderDelegate* delegate() const override { return PaldMXFEssenceReader::delegate(); }
    // Read through the file object's first partition, which is given this
    // reader's delegate; a file object without partitions raises
    // "Essence Exception".
    bool getEssenceStartingAtIndex(unsigned long long index, unsigned long long duration) override;
    std::optional<Foundation::Dictionary> getEssenceAtIndex(unsigned long long index) override;
};

// One partition of an opened file. The first one of a file object serves
// every random request, from the body SID of its user metadata.
class PaldMXFPartition : public PaldMXFEssenceReader {
public:
    // Not owned: the file object owns its partitions.
    void setContainingMXF(std::weak_ptr<PaldMXFImpl> mxf) { mxf_ = std::move(mxf); }

    // As the random reader's operations of the same names.
    std::optional<Foundation::Dictionary> getEssenceAtIndex(unsigned long long index);
    bool getEssenceStartingAtIndex(unsigned long long index, unsigned long long duration);
    // Reads the run; false when the delegate stopped it. The pieces of the
    // last edit unit read stay in the partition.
    bool getEssenceAtIndexImpl(unsigned long long index, unsigned long long duration);

private:
    std::weak_ptr<PaldMXFImpl> mxf_;
};
