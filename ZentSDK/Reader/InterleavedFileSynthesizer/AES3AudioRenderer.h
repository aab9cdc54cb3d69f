// The AES3 sound elements of HD and DV clips: one frame-wrapped element per
// channel and edit unit, carrying the channel's samples exactly as its
// separate audio file stores them.
#pragma once

#include <memory>

namespace ZENTCORE::NS_ClipReader {

class AES3AudioRenderer {
public:
    // `channels` is written into every key as the element count.
    static std::shared_ptr<AES3AudioRenderer> create(unsigned int channels);
    virtual ~AES3AudioRenderer();

    // Channel `channel`'s element (counted from 0): its key and length, the
    // `size` octets at `source`, and a fill item to the next multiple of 512
    // unless the element already ends on one. Returns the octets written.
    virtual long long renderEditUnit(unsigned int channel, long long size, unsigned char const* source,
                                     unsigned char* destination) const;
    // The same element without its samples: the key, the length and the
    // fill are written, the `size` octets between them are left as they
    // were (an edit unit's plan takes them from the audio file). Returns
    // the octets the whole element takes.
    virtual long long renderAround(unsigned int channel, long long size, unsigned char* destination) const;

private:
    explicit AES3AudioRenderer(unsigned int channels) : channels_(channels) {}

    unsigned int channels_;
};

} // namespace ZENTCORE::NS_ClipReader
