/*
 * Carries the workers' reports over to the clips they concern, on the main thread. While a preview
 * is being written, batches of sample references are appended to the clip's reference movie; when
 * it finishes, the movie is pointed at the output file and the builder is reset. Finished import
 * items take a separate route that runs their completion actions and shows failures as an alert.
 * Payloads are type-checked, and one of an unexpected type is ignored.
 */
#include "ConverterApplication/shell/LumoNotificationsCategory.h"

#include "ConverterApplication/clips/LumoClipProperties.h"
#include "ConverterApplication/clips/LumoMediaObject.h"
#include "ConverterApplication/movies/LumoReferenceMovieBuilder.h"
#include "ConverterApplication/shell/LumoAlertUtilities.h"
#include "ConverterApplication/shell/LumoImportActionsCategory.h"
#include "ConverterApplication/shell/LumoLocalized.h"
#include "ConverterApplication/sources/MXFFileSource.h"
#include "ConverterApplication/tasks/LumoClipWorkItems.h"
#include "ConverterApplication/tasks/LumoConversionWorker.h"
#include "ConverterApplication/tasks/LumoImportWorkItem.h"
#include "ConverterLibrary/LumoConverter.h"
#include "Foundation/RunLoop.h"

#include <filesystem>

namespace LumoNotificationsCategory {

namespace {

// Whether the handler may go on here; otherwise it is sent to the main
// thread with the same notification, and the poster does not wait.
bool notificationsOnMainThread(Foundation::Notification const& note, void (*handler)(Foundation::Notification const&))
{
    // On the main thread the handler simply carries on. Elsewhere the same handler is queued and
    // runs again from its start, this time passing the test, so a caller must return at once on
    // false. The notification is captured by value because the poster does not wait and its own
    // object may be gone by then.
    if (Foundation::RunLoop::isMainThread())
        return true;
    Foundation::performOnMain([note, handler] { handler(note); }, false);
    return false;
}

bool notificationsMovieHasSound(LumoReferenceMovie const& movie)
{
    for (int index = 0; index < 8; ++index)
        if (movie.audioTrack(index) != nullptr)
            return true;
    return false;
}

} // namespace

void proxyWorkItemSampleReference(Foundation::Notification const& note)
{
    if (!notificationsOnMainThread(note, &proxyWorkItemSampleReference))
        return;
    // The pointer form of any_cast gives null for another payload type instead of throwing.
    auto const* given = std::any_cast<LumoWorkItemSampleReferences>(&note.payload);
    if (given == nullptr || !given->item || !given->references || given->references->empty())
        return;
    std::shared_ptr<LumoMediaObject> const clip = given->item->file();
    if (!clip)
        return;
    std::shared_ptr<LumoReferenceMovieBuilder> const builder =
        clip->proxyReferenceMovieBuilderWithReferences(*given->references);
    if (!builder || !builder->referenceMovie())
        return;
    // Read before appending, because the new references may bring the first sound track.
    // Afterwards the old state could no longer be told, and the sound settings would not be
    // synchronised at that moment.
    bool const hadSound = notificationsMovieHasSound(*builder->referenceMovie());
    builder->appendProxyReferences(*given->references);
    if (!hadSound)
        if (std::shared_ptr<LumoClipProperties> const properties = clip->properties())
            properties->syncSoundProperties(false);
}

void workItemsFinished(Foundation::Notification const& note)
{
    if (!notificationsOnMainThread(note, &workItemsFinished))
        return;
    if (auto const* items = std::any_cast<LumoWorkItems>(&note.payload))
        for (std::shared_ptr<LumoWorkItem> const& item : *items)
            if (item)
                workItemFinishedImpl(*item);
}

void workItemFinishedImpl(LumoWorkItem& item)
{
    auto* const preview = dynamic_cast<LumoPreviewWorkItem*>(&item);
    std::shared_ptr<LumoMediaObject> const clip = item.file();
    if (preview == nullptr || !clip)
        return;
    std::optional<std::string> const output = preview->proxyOutputPath();
    std::error_code failure;
    // With the error code argument, a path that cannot be examined counts as no file instead of
    // raising an exception.
    if (output && std::filesystem::is_regular_file(*output, failure)) {
        std::shared_ptr<LumoReferenceMovieBuilder> const builder = clip->proxyReferenceMovieBuilder();
        std::shared_ptr<QuickTime::QTDataReference> const written =
            QuickTime::QTDataReference::dataReferenceWithReferenceToFile(*output);
        if (builder && builder->referenceMovie() && written)
            builder->referenceMovie()->setMediaDataReference(*written);
    }
    // This comes after the redirection above, which needs the builder's movie, and it also runs
    // when no output file was found, so a preview that failed early does not keep its builder.
    clip->resetProxyReferenceMovieBuilder(item.cancelled());
    if (MXFFileSource* const source = clip->source())
        source->worker()->cancelWorkItemOfClass(&LumoPreviewWorkItem::itemClass, clip.get());
}

void importWorkItemsFinished(Foundation::Notification const& note, LumoAppDelegateServices* services)
{
    // The shared helper passes on a notification alone, so the hop is written out here to carry
    // the services too. They are captured as a plain pointer and must still exist when the main
    // thread gets to it.
    if (!Foundation::RunLoop::isMainThread()) {
        Foundation::performOnMain([note, services] { importWorkItemsFinished(note, services); }, false);
        return;
    }
    if (auto const* items = std::any_cast<LumoWorkItems>(&note.payload))
        for (std::shared_ptr<LumoWorkItem> const& item : *items)
            if (auto* const import = dynamic_cast<LumoImportWorkItem*>(item.get()))
                importWorkItemFinished(*import, services);
}

void importWorkItemFinished(LumoImportWorkItem& item, LumoAppDelegateServices* services)
{
    // The reason is kept and shown after the try block. Since the exception ends here, the loop
    // over finished items goes on to the next import.
    std::optional<std::string> failure;
    try {
        LumoImportActionsCategory(services).runImportCompletionActionsForWorkItem(item);
    } catch (Foundation::Exception const& raised) {
        failure = raised.reason();
    } catch (std::exception const& raised) {
        failure = raised.what();
    }
    if (failure)
        LumoAlertUtilities::alertWithTitle(lumoLocalized("<not localized - Import Error>"), *failure);
}

} // namespace LumoNotificationsCategory
