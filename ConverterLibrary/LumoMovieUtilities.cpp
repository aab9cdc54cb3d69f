#include "ConverterLibrary/LumoMovieUtilities.h"

#include "ConverterLibrary/LumoExtensions.h"
#include "ConverterLibrary/MediaSamples.h"

using namespace QuickTime;

void LumoMovieUtilities::setMovie(Movie movie, QTDataReference const& dataReferences, OSType forTrackType)
{
    OSType const type = LumoExtensions::stringToOSType(dataReferences.dataRefType());
    long const count = GetMovieTrackCount(movie);
    for (long index = 1; index <= count; ++index) {
        Track const track = GetMovieIndTrack(movie, index);
        Media const media = GetTrackMedia(track);
        OSType mediaType = 0;
        GetMediaHandlerDescription(media, &mediaType, nullptr, nullptr);
        if (forTrackType == 0 || mediaType == forTrackType)
            SetMediaDataRef(media, 1, dataReferences.dataRef(), type);
    }
}

std::shared_ptr<QTDataReference> LumoMovieUtilities::handleDataReference()
{
    // The reference owns the handle that holds the empty one; the empty one
    // is kept beside it and goes with it.
    struct Held {
        UniqueHandle<> empty{NewHandle(0)};
        std::shared_ptr<QTDataReference> reference;
    };
    auto held = std::make_shared<Held>();
    if (!held->empty)
        return nullptr;
    held->reference = QTDataReference::dataReferenceWithReferenceToHandle(held->empty.get());
    if (!held->reference)
        return nullptr;
    return std::shared_ptr<QTDataReference>(held, held->reference.get());
}
