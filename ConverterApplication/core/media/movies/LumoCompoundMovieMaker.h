// One movie over a card take whose parts lie on several cards: the parts'
// full-resolution movies in take order, a part whose card is absent stood
// in for by a "NoMedia" placeholder of its length. And the re-pointing of
// such movies' file references at the clip files when cards come back
// under other paths.
#pragma once

#include "QuickTime/Kit.h"

#include <memory>
#include <vector>

class LumoMediaObject;
class LumoOmbraClipListReference;
class LumoPlaceholderMovie;

class LumoCompoundMovieMaker {
public:
    static std::shared_ptr<LumoCompoundMovieMaker> compoundMovieMakerWithClip(std::shared_ptr<LumoMediaObject> clip);
    explicit LumoCompoundMovieMaker(std::shared_ptr<LumoMediaObject> clip) : clip_(std::move(clip)) {}

    // The take's movie with its timecode, not editable and inactive; a
    // clip's own movie for a clip that is no list; null when no segment
    // could be made.
    std::shared_ptr<QuickTime::QTMovie> referenceMovie();
    // Its full-resolution movie while its source is available, else its
    // placeholder.
    static std::shared_ptr<QuickTime::QTMovie> referenceMovieForClip(LumoMediaObject& clip);
    // A placeholder of the reference's length at its rate, of the size
    // (16.16); null (logged) for a reference without length or at a rate no
    // movie format has.
    static std::shared_ptr<LumoPlaceholderMovie> placeholderMovieForReference(LumoOmbraClipListReference const& reference,
                                                                              QuickTime::Fixed width,
                                                                              QuickTime::Fixed height);

private:
    std::shared_ptr<LumoMediaObject> clip_;
};

namespace LumoDataReferenceHelper {
// Each file reference of the movie's picture and sound media whose file
// has the name of a clip's file now names that clip's file; other
// references stay.
void resetMovieDataReferences(QuickTime::QTMovie& movie, std::vector<std::shared_ptr<LumoMediaObject>> const& clips);
} // namespace LumoDataReferenceHelper
