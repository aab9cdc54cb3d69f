/*
 * Reads a card's media profile into source metadata, and previews a card clip through a reference
 * movie instead of a conversion. Both jobs start on the thread that runs perform and pass their
 * result to the main thread. The metadata merge is queued without waiting, while the preview
 * blocks until the movie has been made and posted. The source's read lock covers just the reading
 * of the profile and is gone before the merge is queued.
 */
#include "ConverterApplication/core/media/tasks/LumoKlobWorkItems.h"

#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/media/movies/LumoCompoundMovieMaker.h"
#include "ConverterApplication/core/media/sources/LumoFileReaders.h"
#include "ConverterApplication/core/media/sources/LumoXmlAccessors.h"
#include "ConverterApplication/core/media/sources/MXFKlobFileSource.h"
#include "Foundation/Exception.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/RunLoop.h"
#include "Foundation/XMLDocument.h"

LumoKlobSourceInfoWorkItem::LumoKlobSourceInfoWorkItem(std::shared_ptr<MXFKlobFileSource> source)
    : source_(std::move(source))
{
}

std::optional<std::string> LumoKlobSourceInfoWorkItem::workItemDescription() const
{
    return "Fetching source info for '" + (source_ ? source_->displayName() : std::string()) + "'";
}

Foundation::Dictionary LumoKlobSourceInfoWorkItem::readMediaPro(std::string const& path)
{
    // A file that cannot be read becomes empty text, so a missing profile takes the same way out
    // as a malformed one: the parse fails and the exception below is raised.
    std::optional<Foundation::Data> const bytes = LumoFileReading::readWholeFile(path);
    std::string_view const text = bytes ? std::string_view(reinterpret_cast<char const*>(bytes->data()), bytes->size())
                                        : std::string_view();
    std::string error;
    std::unique_ptr<Foundation::XMLDocument> const document = Foundation::XMLDocument::parse(text, &error);
    if (!document)
        throw Foundation::Exception("NSGenericException", error.empty() ? "The document could not be parsed" : error);
    Foundation::Dictionary values;
    // A profile without a media name is no error; the dictionary stays empty and perform still
    // merges it.
    if (std::optional<std::string> const name = LumoMediaProXmlAccessors::mediaProMediaName(*document))
        values["SourceInternationalTitle"] = Foundation::Value(*name);
    return values;
}

void LumoKlobSourceInfoWorkItem::perform()
{
    if (cancelled() || !source_ || !source_->isAvailable())
        return;
    Foundation::Dictionary discMeta;
    {
        LumoLockScope const lock(*source_, LumoLockScope::reading);
        // Found ignoring case, and never through a link out of the root.
        discMeta = readMediaPro(source_->pathToMediaPro().value_or(std::string()));
    }
    // The queued block may run after perform has returned, so it holds its own reference to the
    // source and a copy of the package and does not touch the item.
    std::shared_ptr<MXFKlobFileSource> const source = source_;
    Foundation::Dictionary const package{{"discMeta", Foundation::Value(std::move(discMeta))}};
    Foundation::performOnMain([source, package] { source->mergeSourceMetadata(package); }, false);
}

// --- the preview ------------------------------------------------------------------------

void LumoKlobProxyConversionWorkItem::perform()
{
    std::shared_ptr<LumoMediaObject> const& clip = file();
    // The preflight has to come first: it rejects a null clip, which the umidString calls would
    // dereference.
    if (!preflight() || !clip->umidString() || clip->umidString()->empty())
        return;
    importProxyFromFullRes();
}

void LumoKlobProxyConversionWorkItem::importProxyFromFullRes()
{
    std::shared_ptr<LumoMediaObject> const clip = file();
    bool const setMovie = shouldSetReferenceMovieInClip();
    // Movies are made and touched on the main thread only.
    Foundation::performOnMain(
        [clip, setMovie] {
            std::shared_ptr<QuickTime::QTMovie> const movie =
                LumoCompoundMovieMaker::compoundMovieMakerWithClip(clip)->referenceMovie();
            if (!movie)
                return;
            Foundation::Notification notification;
            notification.name = kLumoFullResolutionProxyImportStarted;
            // This is a bare pointer that owns nothing; the clip captured by the block keeps it
            // valid during the post.
            notification.object = clip.get();
            notification.userInfo = Foundation::Dictionary{{"setMovie", Foundation::Value(setMovie)}};
            notification.payload = LumoFullResolutionProxyImport{clip, movie, setMovie};
            Foundation::NotificationCenter::defaultCenter().post(notification);
        },
        true);
}
