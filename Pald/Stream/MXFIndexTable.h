// Index table segments: their in-memory form, the parser that turns the KLV
// events of an index region into whole segments, and the coder that writes
// segments back as local sets.
#pragma once

#include "Diagnostics/ErrorHandler.h"
#include "KLV/MXFTypes.h"
#include "Stream/MXFMetadataStream.h"
#include "Stream/StreamHandlers.h"

#include <cstdint>
#include <map>
#include <vector>

inline constexpr ErrorId MissingIndexPropertyErrorId{"957C1456-077A-4326-BABD-89A2C1950961"};
inline constexpr ErrorId InvalidIndexPropertyErrorId{"A10CAA5D-7200-4770-96EB-DAA34DE65D03"};
inline constexpr ErrorId InconsistentIndexSegmentWarningId{"E05591BF-9094-43A0-94C0-9FAD33B4B320"};

// One segment of an index table: edit units of one essence container mapped
// to offsets in its body stream. A constant-rate segment has an edit unit
// byte count and no entries; a variable-rate one has one entry per edit unit.
// The instance UID of the coded set is not kept.
struct MXFIndexTableSegment {
    MXFRational indexEditRate;
    std::int64_t indexStartPosition = 0;
    std::int64_t indexDuration = 0;
    std::uint32_t editUnitByteCount = 0;
    std::uint32_t indexSID = 0;
    std::uint32_t bodySID = 0;
    std::uint8_t sliceCount = 0;
    std::uint8_t posTableCount = 0;
    std::vector<MXFDeltaEntry> deltaEntryArray;
    // Every entry carries sliceCount slice offsets and posTableCount
    // position-table entries.
    std::vector<MXFIndexEntry> indexEntryArray;

    friend bool operator==(MXFIndexTableSegment const&, MXFIndexTableSegment const&) = default;
};

// Writes segments as index table segment local sets with four-octet BER
// lengths, each with a fresh instance UID.
class MXFIndexCoder : public MXFIndexHandler {
public:
    explicit MXFIndexCoder(KLVHandler& out) : out_(out) {}

    void startIndex() override;
    void endIndex() override;
    void handle(MXFIndexTableSegment const& segment) override;
    // Whether the optional index SID, slice count and index entry array are
    // written also when they are 0 or empty.
    virtual bool writesAllProperties() { return true; }

private:
    bool started_ = false;
    KLVHandler& out_;
};

// The index region of a partition as whole segments. Local tags are resolved
// through the fixed tags of the index table segment, whatever primer the file
// carries; sets other than index table segments are skipped silently.
class MXFIndexParser : public MXFPrimedSetParser {
public:
    explicit MXFIndexParser(MXFIndexHandler& handler) : handler_(handler) {}

    void start(bool accurateLengths) override;
    void end() override;

    std::map<unsigned short, KLVKey> const& primerMap() override;
    bool wantsSet(KLVKey const& key) override { return isIndexTableSegmentKey(key); }
    // Decodes the segment, reports what is missing, invalid or inconsistent,
    // and hands it on in every case.
    void primedSet(MXFPrimedSet const& set) override;
    virtual bool isIndexTableSegmentKey(KLVKey const& key);

private:
    MXFIndexHandler& handler_;
};
