// Track aperture modes: whether the system has them, and setting a movie's
// mode after giving its video tracks their aperture dimensions.
#pragma once

#include "QuickTime/Environment.h"
#include "QuickTime/Movies.h"

#include <functional>

namespace Pald {

// Aperture modes came with movie layer 7.1 and system 10.5: yes when Gestalt
// answers a later version of either (a failed query counts as version 0).
bool ApertureModeAvailable();

// The system query behind ApertureModeAvailable: QuickTime::Gestalt, unless
// a scope puts another in its place (to stand in for an older system).
using GestaltQuery = std::function<QuickTime::OSErr(QuickTime::OSType selector, QuickTime::SInt32* response)>;
class ScopedGestaltQuery {
public:
    explicit ScopedGestaltQuery(GestaltQuery query);
    ~ScopedGestaltQuery();
    ScopedGestaltQuery(ScopedGestaltQuery const&) = delete;
    ScopedGestaltQuery& operator=(ScopedGestaltQuery const&) = delete;

private:
    GestaltQuery previous_;
};

// Sets the movie's aperture mode ('clas', 'clea', 'prod', 'enco'); -50 when
// there are no aperture modes, else the status of setting the property.
QuickTime::OSStatus SetMovieApertureMode(QuickTime::Movie movie, QuickTime::OSType mode);
// Gives every video track without aperture mode dimensions the dimensions
// its first image description implies. -50 when there are no aperture
// modes; else the status of the last track done (0 when none needed it).
QuickTime::OSStatus UpdateMovieApertureDimensions(QuickTime::Movie movie);
// Whether a video track's first description is an MPEG-4 proxy picture
// ('mp4v') without field information: such movies keep their dimensions.
bool IsProxyMovieAndDoesntHaveApertureModeExtensions(QuickTime::Movie movie);
// UpdateMovieApertureDimensions, then, when that answers 0, the mode; a
// proxy movie as above is left as it is (0).
QuickTime::OSStatus UpdateApertureDimensionsAndSetMode(QuickTime::Movie movie, QuickTime::OSType mode);

} // namespace Pald
