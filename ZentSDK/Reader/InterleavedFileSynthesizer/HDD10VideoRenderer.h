// The picture element of HD and D-10 clips: the element exactly as the video
// file stores it (key, length and value; a fill item behind it is not taken),
// completed by a fill item to the renderer's alignment.
#pragma once

#include <memory>

namespace ZENTCORE::NS_ClipReader {

class HDD10VideoRenderer {
public:
    // 2048 for HD, the layout's fixed picture element size for D-10 (so that
    // every element takes exactly that size).
    static std::shared_ptr<HDD10VideoRenderer> create(long long fillAlignment);
    virtual ~HDD10VideoRenderer();

    // Copies the element at `source`, of which `available` octets may be
    // read, to `destination`, which has `room` octets, and fills it. The
    // element's own length decides what is copied, so a stored element that
    // reaches beyond `available`, or that leaves in `room` neither nothing
    // nor the 20 octets of a fill item, fails SDKException -2000 "picture
    // element size = N" (N its value length) before anything is written.
    // Returns the octets written.
    virtual long long renderEditUnit(unsigned char const* source, long long available, unsigned char* destination,
                                     long long room) const;
    // The same checks and fill without the copy: the stored element's
    // `elementSize` octets at the start of `destination` are left as they
    // were (an edit unit's plan takes them from the video file).
    virtual long long renderAround(unsigned char const* source, long long available, unsigned char* destination,
                                   long long room, long long& elementSize) const;

private:
    explicit HDD10VideoRenderer(long long fillAlignment) : fillAlignment_(fillAlignment) {}

    long long fillAlignment_;
};

} // namespace ZENTCORE::NS_ClipReader
