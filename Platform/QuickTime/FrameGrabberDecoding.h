// The frame grabber this layer installs by default: pictures decoded with
// FFmpeg's decoders (FrameGrabber.cpp).
#pragma once

#include "QuickTime/Kit.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace QuickTime::detail {

// The picture the first enabled video track of the movie shows at the
// movie time, as RGBA at the track's dimensions; none where the track
// shows nothing, where the sample cannot be read (a reference that names
// no file), or where it does not decode.
std::optional<Image> decodePicture(Movie movie, TimeValue64 movieTime);

// The decoder configuration inside an elementary stream descriptor (the
// payload of an 'esds' atom, version and flags first): the payload of its
// decoder specific information (tag 5); none when a descriptor is missing
// or a length runs past what holds it. It comes from the file's
// description, so the fuzz targets read it too.
std::optional<std::vector<std::uint8_t>> decoderConfiguration(std::span<std::uint8_t const> esds);

class DecodingFrameGrabber : public FrameGrabber {
public:
    std::optional<Image> imageAtTime(Movie movie, TimeValue64 movieTime) override
    {
        return decodePicture(movie, movieTime);
    }
};

} // namespace QuickTime::detail
