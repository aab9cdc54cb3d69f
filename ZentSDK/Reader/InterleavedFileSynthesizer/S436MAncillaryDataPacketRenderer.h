// The SMPTE 436M ancillary-data element of an edit unit in data-item mode:
// the whole KLV packets of the rtmeta record's S436M data item, without its
// fill items, in an element of the clip's fixed S436M data size.
#pragma once

#include <memory>

namespace ZENTCORE::NS_ClipReader {

class S436MAncillaryDataPacketRenderer {
public:
    // `elementSize`: the clip's S436M data size, 0 when it carries none.
    static std::shared_ptr<S436MAncillaryDataPacketRenderer> create(long long elementSize);
    virtual ~S436MAncillaryDataPacketRenderer();

    // Reads at most the element size from `source` and writes exactly that
    // many octets: the packets that are not fill items (fill items of this
    // system's fill key are dropped; every other key is copied as it is),
    // then the rest as one fill item. A packet that would not fit, or that
    // would leave 1 to 19 octets behind it (too few for a fill item, and no
    // KLV item), ends the copy. Returns the element size.
    virtual long long renderEditUnit(unsigned char const* source, unsigned char* destination) const;

    long long elementSize() const { return elementSize_; }

private:
    explicit S436MAncillaryDataPacketRenderer(long long elementSize) : elementSize_(elementSize) {}

    long long elementSize_;
};

} // namespace ZENTCORE::NS_ClipReader
