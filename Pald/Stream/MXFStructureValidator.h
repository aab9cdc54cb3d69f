// Checks the partition structure of a stream while it is read: the order of
// header, body and footer partitions, the version and offsets in every
// partition pack, the KAG and SID rules, and the random index pack against
// the partitions seen. Every event is examined and then forwarded unchanged
// to the next handler. Problems in the file go to the error handler as
// warnings or errors; only a broken event order is a contract failure.
#pragma once

#include "Diagnostics/ErrorHandler.h"
#include "KLV/KLVHandler.h"
#include "Stream/StreamHandlers.h"

class MXFStructureValidator : public MXFStructureHandler {
public:
    explicit MXFStructureValidator(MXFStructureHandler& next) : next_(next) {}

    void startStream() override;
    void endStream() override;
    void startPartition(KLVKey const& key, MXFPartitionValue const& value, unsigned long long packSize) override;
    void endPartition(KLVKey const& key) override;
    void randomIndex(MXFRandomIndex const& rip) override;
    virtual void setErrorHandler(ErrorHandler& errorHandler) { errorHandler_ = &errorHandler; }
    // Without a locator no offset is checked. It must report, at
    // startPartition, the position where the partition's contents begin.
    virtual void setLocator(Locator& locator) { locator_ = &locator; }

private:
    enum State {
        BeforeStream,
        NoPartitionYet,
        InPartition,
        AfterPartition,
        InFooter,
        AfterFooter,
        AfterRandomIndex,
    };

    void checkVersion(MXFPartitionValue const& value);
    void checkOffsets(KLVKey const& key, MXFPartitionValue const& value, unsigned long long packSize);
    void warn(ErrorId const& id, char const* text);

    State state_ = BeforeStream;
    MXFStructureHandler& next_;
    ErrorHandler* errorHandler_ = nullptr;
    Locator* locator_ = nullptr;
    // Where the header partition pack begins, after any run-in.
    unsigned long long base_ = 0;
    // Every partition started so far: its body SID and its offset from the base.
    MXFRandomIndex partitions_;
    // The footer offset that an earlier header or body partition announced; 0 for none.
    unsigned long long announcedFooter_ = 0;
};
