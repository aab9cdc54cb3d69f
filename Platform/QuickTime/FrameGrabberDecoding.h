// The frame grabber this layer installs by default: pictures decoded with
// FFmpeg's decoders (FrameGrabber.cpp).
#pragma once

#include "QuickTime/Kit.h"

#include <optional>

namespace QuickTime::detail {

// The picture the first enabled video track of the movie shows at the
// movie time, as RGBA at the track's dimensions; none where the track
// shows nothing, where the sample cannot be read (a reference that names
// no file), or where it does not decode.
std::optional<Image> decodePicture(Movie movie, TimeValue64 movieTime);

class DecodingFrameGrabber : public FrameGrabber {
public:
    std::optional<Image> imageAtTime(Movie movie, TimeValue64 movieTime) override
    {
        return decodePicture(movie, movieTime);
    }
};

} // namespace QuickTime::detail
