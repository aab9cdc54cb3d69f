// Holds the partition structure of one MXF file to the house profile of disc
// clips while it is read: the status of every partition pack, the KAG and
// the alignment of partitions on it, the header byte count, which stream
// identifiers each kind of partition may carry, the footer partition and the
// random index pack. What the profile expects depends on the primary essence
// container, which the shared cross validator fixes from the partition packs'
// essence containers; the values that must agree across the file go to it.
//
// D-10 and DV files carry essence and index in the header partition and end
// with a footer, without body partitions or random index pack. MPEG HD files
// keep the header free of essence and index, carry essence in body partitions
// (the first without index), and end with a footer and a random index pack.
//
// Every event is passed on unchanged after the checks. Events out of order
// (a partition inside a partition, a random index pack inside one) are a
// fault of the event source: a contract failure, and the event goes no
// further.
#pragma once

#include "Diagnostics/ErrorHandler.h"
#include "FrontEnd/PaldCrossValidator.h"
#include "Stream/StreamHandlers.h"

// Finding identifiers; the SID findings use the cross validator's.
inline constexpr ErrorId PaldPartitionStatusWarningId{"98B40D98-7C0B-432D-A111-5D8E8455B2E1"};
// "unsupported KAG value" and "incorrect KLV alignment".
inline constexpr ErrorId PaldKAGErrorId{"29FDCF98-66E5-4FD7-ABD5-5FD9899248B8"};
inline constexpr ErrorId PaldHeaderByteCountErrorId{"6B75B4BB-512F-4EA1-84B6-F22BC1F49F06"};
// "unexpected body partition" and "unexpected footer partition".
inline constexpr ErrorId PaldPartitionKindErrorId{"A70DE289-BA66-4941-A718-6483EC5B0532"};
inline constexpr ErrorId PaldRandomIndexErrorId{"487F5E8A-94A6-4018-AF78-48697253FDB5"};
inline constexpr ErrorId PaldMissingFooterErrorId{"77B64B2B-F99F-4351-837E-C466ED85E66E"};

class PaldStructureValidator : public MXFStructureHandler {
public:
    // The largest header metadata a clip may have: 512 octets short of 5 MiB.
    static constexpr unsigned long long MaximumHeaderByteCount = 5242368;

    // Both must outlive the validator.
    PaldStructureValidator(MXFStructureHandler& structureHandler, PaldCrossValidator& crossValidator)
        : structureHandler_(structureHandler), crossValidator_(crossValidator)
    {
    }

    // Resets the state of the stream and clears the cross validator.
    void startStream() override;
    void endStream() override;
    // Partitions are aligned by the offset their pack declares, which the
    // stream core checks against where the pack really is.
    void startPartition(KLVKey const& key, MXFPartitionValue const& value, unsigned long long packSize) override;
    void endPartition(KLVKey const& key) override;
    void randomIndex(MXFRandomIndex const& rip) override;
    virtual void setErrorHandler(ErrorHandler& handler) { errorHandler_ = &handler; }
    // Back to the state before a stream; the cross validator is cleared too.
    // No event is passed on.
    void clear();

private:
    enum class FileClass { None, D10, DV, MPEGHD, Proxy };
    FileClass fileClass() const;

    MXFStructureHandler& structureHandler_;
    PaldCrossValidator& crossValidator_;
    ErrorHandler* errorHandler_ = nullptr;
    bool headerPartitionSeen_ = false;
    // No body partition of an MPEG HD file has passed yet.
    bool firstBodyPartition_ = true;
    bool footerPartitionSeen_ = false;
    bool randomIndexSeen_ = false;
    bool inPartition_ = false;
};
