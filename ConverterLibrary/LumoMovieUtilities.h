// Utilities over the movie layer that the conversion engine, the import
// component and the application share. They keep no state: every call works
// on the movie it is given.
#pragma once

#include "QuickTime/Kit.h"
#include "QuickTime/Movies.h"

#include <memory>

class LumoMovieUtilities {
public:
    // Points data reference 1 of the media of every track of the media type
    // (of every track for type 0), in track order, at the reference. The
    // samples keep their offsets, which then count in the new data.
    static void setMovie(QuickTime::Movie movie, QuickTime::QTDataReference const& dataReferences,
                         QuickTime::OSType forTrackType);
    // A new in-memory data reference: a handle holding a new empty handle,
    // of type "hndl". The empty handle lives as long as the reference.
    static std::shared_ptr<QuickTime::QTDataReference> handleDataReference();
};
