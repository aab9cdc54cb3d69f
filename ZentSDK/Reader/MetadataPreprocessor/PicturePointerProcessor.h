// The picture pointer file of an HD clip (the clip id followed by "I01.PPN")
// read into the picture table: one entry per picture in stored (coded) order,
// with where its element lies in the video file and the three index-entry
// values of SMPTE 377M that the synthesized file's index needs.
//
// The file: 8 header octets (skipped), then one little-endian 64-bit record
// per picture in display order: bits 0 to 37 the position of the picture's
// data in the video file, bits 38 and 39 its type (0 I, 1 B predicted
// backward only, 2 P, 3 B), bits 40 to 62 the size of its data, bit 63 set
// on the picture that opens a GOP. Records are taken as they are, but a file
// that ends inside a record is refused as cut. Where an element lies is held
// against the video file only when the clip is gathered.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <vector>

namespace ZENTCORE::NS_ClipReader {

struct PictureTableElement {
    // Position of the picture's key in the video file: the data's position
    // less the 16-octet key and four-octet length in front of it.
    std::int64_t streamOffset = 0;
    // Octets of the element with its key, length and fill: getPictureSize.
    std::uint32_t elementSize = 0;
    std::int8_t temporalOffset = 0;
    std::int8_t keyFrameOffset = 0;
    // 0xC0 (closed GOP) or 0x40 for an I picture, 0x22 for a P picture, 0x13
    // or 0x33 for a B picture of type 1 or 3; 0x08 added to a B picture whose
    // key frame lies after it or before the first picture.
    std::uint8_t flags = 0;
};

// The element of a picture of `dataSize` octets as the video file stores
// it: key, four-octet length and data, completed by a fill item of at least
// 20 octets to a multiple of 2048 (no fill when it already is one).
unsigned int getPictureSize(unsigned int dataSize);

class PicturePointerProcessor {
public:
    // A stream of fewer than 8 octets, or one that ends inside a record,
    // fails with SDKException -2007 "picture pointer size = N"; so does one
    // that ends before the size it reported (N is then what it gave). A
    // picture whose temporal or key-frame offset does not fit the signed
    // octet of an index entry (its key frame more than 128 pictures before
    // it, more than 128 B pictures in a row) fails with -2007 "picture n: key
    // frame offset = v" (or "temporal offset"), n its place in the table.
    // Nothing is returned on failure.
    static std::shared_ptr<PicturePointerProcessor> create(std::shared_ptr<std::istream> stream);

    virtual ~PicturePointerProcessor() = default;

    // The largest GOP length met at a GOP start (at least 1; the last GOP is
    // never measured).
    virtual std::int32_t getMaxGop() const { return maxGop_; }
    // The largest number of B pictures held between two anchors.
    virtual std::int32_t getBPictureCount() const { return bPictureCount_; }
    // Pictures in the table: B pictures that no anchor follows are not.
    virtual std::uint32_t getNumberOfFrames() const { return static_cast<std::uint32_t>(table_.size()); }
    // Unchecked: callers pass indexes below getNumberOfFrames().
    virtual PictureTableElement const& getPictureTable(unsigned int index) const { return table_[index]; }
    virtual std::vector<PictureTableElement> const& getPictureTableArray() const { return table_; }
    virtual void parseElements(std::shared_ptr<std::istream> stream);

protected:
    PicturePointerProcessor() = default;

private:
    std::int32_t maxGop_ = 1;
    std::int32_t bPictureCount_ = 0;
    std::vector<PictureTableElement> table_;
};

} // namespace ZENTCORE::NS_ClipReader
