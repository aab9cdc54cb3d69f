// The subclip that the preview's selection covers.
#include "ConverterApplication/shell/LumoAppDelegate.h"

#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterLibrary/LumoSubclip.h"

std::shared_ptr<LumoSubclip> LumoAppDelegate::currentSubclip()
{
    PreviewPlayerOutlet* const player = previewPlayer();
    if (player == nullptr)
        return nullptr;
    std::shared_ptr<QuickTime::QTMovie> const movie = player->currentMovie();
    std::shared_ptr<LumoMediaObject> const clip = player->currentFile();
    if (!movie || !clip)
        return nullptr;
    // A clip without metadata still gets an answer, worked out from an empty dictionary. The movie
    // goes as a plain pointer, which the local shared pointer keeps valid for the length of the
    // call.
    return LumoTimecodeUtilities::currentSubclipFromMovie(movie.get(), clip->metadata().value_or(Foundation::Dictionary{}));
}
