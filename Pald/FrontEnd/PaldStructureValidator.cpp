/*
 * Checks each partition event against rules chosen by the file's class, then forwards it. The
 * class is worked out from the primary essence key held by the cross validator, and values that
 * must agree across the file are handed to that validator. A few flags record what has passed, so
 * that randomIndex and endStream can judge the file as a whole. Events must come as startStream,
 * then paired startPartition and endPartition calls, with the random index between partitions.
 * Findings do not stop an event; a failed state assertion does.
 */
#include "FrontEnd/PaldStructureValidator.h"

#include "FrontEnd/RationalMatch.h"
#include "KLV/Assertion.h"
#include "Labels/EssenceLabels.h"
#include "Labels/FrontEndLabels.h"
#include "Model/EssenceMappings.h"
#include "Stream/ErrorReports.h"
#include "Stream/PartitionKeys.h"

namespace {

// Octets of a partition pack key, counted from 0.
constexpr std::size_t PartitionStatusOctet = 14;
constexpr unsigned char ClosedComplete = 0x04;

} // namespace

// Worked out anew on each call instead of being stored, because the primary key can become known
// while partitions are read. A key that fits no class gives None, which skips the checks that
// depend on the class.
PaldStructureValidator::FileClass PaldStructureValidator::fileClass() const
{
    KLVKey const& primary = crossValidator_.getPrimaryEssenceKey();
    if (isD10EssenceContainer(primary))
        return FileClass::D10;
    if (isDVEssenceContainer(primary))
        return FileClass::DV;
    if (primary == MPEGESVideo0FrameWrappedLabel)
        return FileClass::MPEGHD;
    if (primary == MPEGProxyContainerLabel)
        return FileClass::Proxy;
    return FileClass::None;
}

void PaldStructureValidator::clear()
{
    headerPartitionSeen_ = false;
    firstBodyPartition_ = true;
    footerPartitionSeen_ = false;
    randomIndexSeen_ = false;
    // A stream that broke off inside a partition leaves this set; without the reset, the first
    // partition of the next stream would fail the state check.
    inPartition_ = false;
    crossValidator_.clear();
}

void PaldStructureValidator::startStream()
{
    clear();
    structureHandler_.startStream();
}

void PaldStructureValidator::startPartition(KLVKey const& key, MXFPartitionValue const& value,
                                            unsigned long long packSize)
{
    util::assertion_check(!inPartition_, "valid state change, entering MXF partition");
    // The kind is taken before anything changes, so that a key that is no
    // partition pack key leaves the validator as it was.
    bool const header = isHeaderPartitionKey(key);
    bool const body = isBodyPartitionKey(key);
    inPartition_ = true;

    if (key[PartitionStatusOctet] != ClosedComplete)
        reportWarning(errorHandler_, PaldPartitionStatusWarningId, "open or incomplete partition status");

    // This has to precede fileClass(): the containers of this very pack may fix the primary key,
    // and the class chosen from it governs the checks that follow.
    crossValidator_.validateEssenceContainers(value.essenceContainers);
    FileClass const kind = fileClass();
    bool const standardDefinition = kind == FileClass::D10 || kind == FileClass::DV;

    // A proxy file must state a KAG of 0. The other known classes need a non-zero multiple of 512,
    // so 512 and 1024 pass while 0 and 256 are reported.
    if (kind == FileClass::Proxy) {
        if (value.kagSize != 0)
            reportError(errorHandler_, PaldKAGErrorId, "unsupported KAG value");
    } else if (kind != FileClass::None) {
        if (value.kagSize == 0 || value.kagSize % 512 != 0)
            reportError(errorHandler_, PaldKAGErrorId, "unsupported KAG value");
    }
    // The zero test also prevents a division by zero. With a KAG of 512, a partition at 1536 is
    // aligned and one at 1000 is not, as 488 octets remain. An unsupported KAG is still used here,
    // so one pack can give both findings.
    if (value.kagSize != 0 && value.thisPartition % value.kagSize != 0)
        reportError(errorHandler_, PaldKAGErrorId, "incorrect KLV alignment");

    crossValidator_.validateOperationalPattern(value.operationalPattern);

    KLVKey const& primary = crossValidator_.getPrimaryEssenceKey();
    if (kind == FileClass::D10)
        crossValidator_.validateEditRate(is25HzD10EssenceContainer(primary) ? Rate25 : Rate2997);
    else if (kind == FileClass::DV)
        crossValidator_.validateEditRate(is25HzDVEssenceContainer(primary) ? Rate25 : Rate2997);

    if (header) {
        headerPartitionSeen_ = true;
        if (value.headerByteCount > MaximumHeaderByteCount)
            reportError(errorHandler_, PaldHeaderByteCountErrorId, "unsupported headerByteCount value");
        // Proxy files and files of no known class get no check of their stream identifiers, here
        // or in the other kinds of partition.
        if (standardDefinition) {
            crossValidator_.validateBodySID(value.bodySID);
            crossValidator_.validateIndexSID(value.indexSID);
        } else if (kind == FileClass::MPEGHD) {
            if (value.bodySID != 0)
                reportError(errorHandler_, PaldBodySIDErrorId, "unexpected bodySID value");
            if (value.indexSID != 0)
                reportError(errorHandler_, PaldIndexSIDErrorId, "unexpected indexSID value");
        }
    } else if (body) {
        if (standardDefinition) {
            reportError(errorHandler_, PaldPartitionKindErrorId, "unexpected body partition");
        } else if (kind == FileClass::MPEGHD) {
            if (value.headerByteCount != 0)
                reportWarning(errorHandler_, PaldHeaderByteCountErrorId, "non-zero headerByteCount value");
            crossValidator_.validateBodySID(value.bodySID);
            // The flag is cleared only for MPEG HD files. From the second body partition on, the
            // index SID is compared through the cross validator instead of having to be 0.
            if (firstBodyPartition_) {
                // The first body partition carries essence only.
                if (value.indexSID != 0)
                    reportError(errorHandler_, PaldIndexSIDErrorId, "non-zero indexSID value");
                firstBodyPartition_ = false;
            } else {
                crossValidator_.validateIndexSID(value.indexSID);
            }
        }
    } else {
        if (footerPartitionSeen_)
            reportError(errorHandler_, PaldPartitionKindErrorId, "unexpected footer partition");
        footerPartitionSeen_ = true;
        if (value.headerByteCount != 0)
            reportWarning(errorHandler_, PaldHeaderByteCountErrorId, "non-zero headerByteCount value");
        if (standardDefinition) {
            // An index SID in this footer is only a warning, whereas an MPEG HD footer has its
            // index SID checked by the cross validator.
            if (value.indexSID != 0)
                reportWarning(errorHandler_, PaldIndexSIDErrorId, "non-zero indexSID value");
        } else if (kind == FileClass::MPEGHD) {
            crossValidator_.validateIndexSID(value.indexSID);
        }
    }

    structureHandler_.startPartition(key, value, packSize);
}

void PaldStructureValidator::endPartition(KLVKey const& key)
{
    util::assertion_check(inPartition_, "valid state change, leaving MXF partition");
    inPartition_ = false;
    structureHandler_.endPartition(key);
}

void PaldStructureValidator::randomIndex(MXFRandomIndex const& rip)
{
    util::assertion_check(!inPartition_, "valid state, between MXF partitions");
    randomIndexSeen_ = true;
    FileClass const kind = fileClass();
    // Reported only once a header partition has been seen. For MPEG HD files the pack is merely
    // remembered, as endStream requires it.
    if (headerPartitionSeen_ && (kind == FileClass::D10 || kind == FileClass::DV))
        reportError(errorHandler_, PaldRandomIndexErrorId, "unexpected random index");
    structureHandler_.randomIndex(rip);
}

void PaldStructureValidator::endStream()
{
    // A stream that ends inside a partition, or that never had a header, gets neither finding:
    // what is missing at the end can be judged only for a file whose partitions were closed.
    if (!inPartition_ && headerPartitionSeen_) {
        if (!footerPartitionSeen_)
            reportError(errorHandler_, PaldMissingFooterErrorId, "missing footer partition");
        if (fileClass() == FileClass::MPEGHD && !randomIndexSeen_)
            reportError(errorHandler_, PaldRandomIndexErrorId, "missing random index");
    }
    structureHandler_.endStream();
}
