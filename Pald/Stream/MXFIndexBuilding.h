// Building the index table of long-GOP MPEG-2 essence while its body is
// written: each content package has its own size, and the type and place in
// the GOP of its picture decide its entry's flags and offsets.
//
// The generic-container indexer is a filter on the body's structure events
// that measures where each content package and each of its elements starts;
// the MPEG indexer also sits in the essence path, reads the headers of each
// picture and adds one entry per content package to an index table segment.
#pragma once

#include "KLV/KLVHandler.h"
#include "KLV/MXFTypes.h"
#include "Stream/MXFIndexTable.h"
#include "Stream/StreamHandlers.h"

#include <cstdint>
#include <vector>

// What the headers before the first picture of an MPEG-2 frame say; every
// field is zero when its header was not seen.
struct MPEG2PictureInfo {
    // A sequence header came before the picture.
    bool sequenceHeader = false;
    bool closedGOP = false;
    bool brokenLink = false;
    // 1 I, 2 P, 3 B.
    std::uint8_t pictureCodingType = 0;
    // Ten bits.
    std::uint16_t temporalReference = 0;

    friend bool operator==(MPEG2PictureInfo const&, MPEG2PictureInfo const&) = default;
};

inline constexpr std::uint8_t MPEG2IPicture = 1;

// Reads the headers up to the first picture header in [begin, end). Contract
// failures: "valid MPEG-2 group_of_pictures_header" and "valid MPEG-2
// picture_header" for a header cut off by the end, "valid MPEG-2 frame
// buffer" when no picture header comes at all.
MPEG2PictureInfo scanMPEG2Picture(unsigned char const* begin, unsigned char const* end);

// The GOP state of the pictures seen so far, in stored order, and the index
// entry it gives. Positions count pictures from 0; -1 is "none yet".
class MPEGIndexer {
public:
    MPEGIndexer() = default;
    virtual ~MPEGIndexer() = default;

    // Takes the next picture in stored order. A coding type other than I, P
    // or B fails "expected MPEG-2 picture_coding_type" and changes nothing.
    void picture(MPEG2PictureInfo const& info);

    // The entry of the last picture: flags, temporal offset (where the
    // picture displayed at this position is stored, relative to it) and
    // key-frame offset (back to the picture decoding starts from). An offset
    // beyond eight bits is clamped to -128 or 127 and flagged as out of range.
    // Stream and slice offsets are left empty.
    MXFIndexEntry entry() const;

private:
    std::int64_t count_ = -1;
    std::int64_t keyFrame_ = -1;
    std::int64_t gopStart_ = -1;
    std::int64_t lastAnchor_ = -1;
    std::int64_t display_ = -1;
    std::uint8_t flags_ = 0;
};

// Passes every structure event on and measures each content package: where
// it starts and, for every element after the first, how far from its start.
// The positions come from the locator of the body's writer.
class MXFGCIndexer : public MXFGCStructureHandler {
public:
    MXFGCIndexer(MXFGCStructureHandler& next, Locator& locator) : next_(next), locator_(locator) {}

    void start(unsigned long long kagSize) override { next_.start(kagSize); }
    void end() override { next_.end(); }
    void startContentPackage() override;
    // After passing the event on, the package is indexed.
    void endContentPackage() override;
    void startElement() override;
    void endElement() override { next_.endElement(); }
    void startPaddedBlock(unsigned long long length) override { next_.startPaddedBlock(length); }
    void endPaddedBlock() override { next_.endPaddedBlock(); }
    void startAlignedBlock(unsigned long long alignment) override { next_.startAlignedBlock(alignment); }
    void endAlignedBlock() override { next_.endAlignedBlock(); }

    // One content package written: where it starts, and the offsets of its
    // second and later elements from there.
    virtual void indexContentPackage(unsigned long long position, std::vector<unsigned int> const& elementOffsets) = 0;

private:
    unsigned long long position();

    MXFGCStructureHandler& next_;
    Locator& locator_;
    unsigned long long packageStart_ = 0;
    std::vector<unsigned int> elementOffsets_;
    bool firstElement_ = false;
};

// Indexes long-GOP MPEG-2 pictures: the picture elements with the frame-wrapped
// MPEG picture key are read before they are passed on, and every content
// package adds one entry (its stream offset, its element offsets as slice
// offsets) to the segment and one edit unit to its duration. Nothing else of
// the segment is touched. A picture whose headers break a contract is not
// passed on.
class MXFMPEGIndexer : public MXFGCIndexer, public MXFGCEssenceHandler {
public:
    MXFMPEGIndexer(MXFGCStructureHandler& next, MXFGCEssenceHandler& nextEssence, Locator& locator,
                   MXFIndexTableSegment& segment)
        : MXFGCIndexer(next, locator), nextEssence_(nextEssence), segment_(segment)
    {
    }

    void indexContentPackage(unsigned long long position, std::vector<unsigned int> const& elementOffsets) override;

    bool wantsEssence(KLVKey const& key, unsigned long long length) override
    {
        return nextEssence_.wantsEssence(key, length);
    }
    void pictureElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;
    void soundElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override
    {
        nextEssence_.soundElement(key, data, length);
    }
    void dataElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override
    {
        nextEssence_.dataElement(key, data, length);
    }
    void compoundElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override
    {
        nextEssence_.compoundElement(key, data, length);
    }
    void lengthForm(unsigned char form) override { nextEssence_.lengthForm(form); }

private:
    MXFGCEssenceHandler& nextEssence_;
    MXFIndexTableSegment& segment_;
    MPEGIndexer indexer_;
};
