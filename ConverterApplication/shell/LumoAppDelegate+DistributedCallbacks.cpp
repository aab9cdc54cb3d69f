// What the browse server asks of the delegate (a source by its transient
// id, a clip selected, a conversion queued, the editor's projects handed
// over), the server made and attached, and the notifications it posts for
// the plug-in when sources are added, come online or go offline and when a
// clip's information is complete.
#include "ConverterApplication/shell/LumoAppDelegate.h"

#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/shell/LumoBackgroundQueue.h"
#include "ConverterApplication/shell/LumoDistributedObjects.h"
#include "ConverterApplication/core/actions/LumoImportActionsCategory.h"
#include "ConverterApplication/core/actions/LumoImportConfigCategory.h"
#include "ConverterApplication/core/store/cache/LumoImportPlaceholders.h"
#include "ConverterApplication/core/support/LumoLocalized.h"
#include "ConverterApplication/core/actions/LumoSourcesCategory.h"
#include "ConverterApplication/core/media/tasks/LumoClipWorkItems.h"
#include "ConverterApplication/core/media/tasks/LumoConversionWorker.h"
#include "ConverterApplication/core/media/tasks/LumoImportWorkItem.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Window.h"
#include "Foundation/RunLoop.h"

#include <QColor>
#include <QPalette>

// --- the callbacks ----------------------------------------------------------------------------------------

LumoAppDelegate::Source LumoAppDelegate::sourceForID(std::int64_t transientSourceID)
{
    // The content may hold empty entries, so each pointer is tested before its id is read. The
    // first source with the id wins, and an unknown id gives null, which the callers here take as
    // nothing to do.
    for (Source const& source : sourcesController_.content())
        if (source && source->transientSourceID() == transientSourceID)
            return source;
    return nullptr;
}

// The two selections are made in turn, not as a unit: once the source is found it is selected,
// even when the clip id then proves out of range or unknown. A file id of -1, for example, selects
// the source and leaves the clip selection to itself.
void LumoAppDelegate::selectFileFromID(std::int64_t fileID, std::int64_t sourceID)
{
    Source const source = sourceForID(sourceID);
    if (!source)
        return;
    sourcesController_.setSelectedObjects({source});
    if (SourcesTableOutlet* const table = sourcesTable())
        table->reloadData();
    // Ids arrive as signed 64-bit numbers while the clip lookup takes 32 unsigned bits. Without
    // this check the cast would wrap, so 4294967296 would become 0 and could select a different
    // clip.
    if (fileID < 0 || fileID > std::int64_t{UINT32_MAX})
        return;
    if (std::shared_ptr<LumoMediaObject> const clip = source->fileWithTransientID(static_cast<std::uint32_t>(fileID)))
        filesController_.setSelectedObjects({clip});
}

namespace {

// Removes the placeholders a request made for items that will not run.
void releasePlaceholders(std::vector<std::shared_ptr<LumoImportWorkItem>> const& items)
{
    // Only items that own their placeholder are touched. The flag is cleared once the placeholder
    // is removed, so a second pass over the same items does nothing; the conversion request below
    // relies on that when it releases both on the queue and on the main thread.
    for (std::shared_ptr<LumoImportWorkItem> const& item : items)
        if (item->ownsPlaceholder()) {
            LumoImportActionsCategory::removePlaceholder(item->importedFilePlaceholderPath());
            item->setOwnsPlaceholder(false);
        }
}

} // namespace

// A request runs in three steps: the ids are resolved to items here, the queue gives each item its
// folder and name, and the main thread hands the items to their workers. Entries that cannot be
// resolved are skipped without a word, so three pairs with one unknown source give two items.
// Naming is all or nothing: one failure and no item is queued. The outcome reaches the caller
// through done, as the items or as an empty list with the exception.
void LumoAppDelegate::scheduleConversionWorkItems(std::vector<std::pair<std::int64_t, std::int64_t>> const& clips,
                                                  std::string const& location,
                                                  std::optional<std::string> const& projectName, ConversionsDone done)
{
    // Here only what lives in memory: the sources, their clips, the items.
    struct Conversion {
        Source source;
        std::shared_ptr<LumoImportWorkItem> item;
    };
    std::vector<Conversion> conversions;
    for (auto const& [fileID, sourceID] : clips) {
        Source const source = sourceForID(sourceID);
        if (!source || fileID < 0 || fileID > std::int64_t{UINT32_MAX})
            continue;
        std::shared_ptr<LumoMediaObject> const clip =
            source->fileWithTransientID(static_cast<std::uint32_t>(fileID));
        if (!clip)
            continue;
        // Only an importer that is an import work item can take a project name and be named below;
        // a null or any other kind drops the entry.
        auto const item = std::dynamic_pointer_cast<LumoImportWorkItem>(source->createImporterForClip(*clip));
        if (!item)
            continue;
        item->setProjectName(projectName);
        conversions.push_back({source, item});
    }
    // The queue is made by the first request and kept, so later requests use the same one.
    if (!conversionNaming_)
        conversionNaming_ = std::make_unique<LumoBackgroundQueue>();
    // Queued work holds the delegate weakly, so waiting conversions do not keep it alive after the
    // program has let go of it.
    std::weak_ptr<LumoAppDelegate> const weak = weak_from_this();
    conversionNaming_->perform([weak, conversions = std::move(conversions), location, done = std::move(done)]() mutable {
        // The folder and a free name by the import naming rules, reserved
        // by its placeholder, as every import gets them: file work for each
        // entry, which the main thread never waits for.
        std::vector<std::shared_ptr<LumoImportWorkItem>> items;
        // The exception is kept as a value because it has to be reported on the main thread, after
        // this block has ended.
        std::optional<Foundation::Exception> failure;
        LumoImportPlaceholders::BeingWritten beingWritten;
        for (Conversion const& conversion : conversions) {
            try {
                LumoImportConfigCategory().importLocationForWorkItem(*conversion.item, location, &beingWritten);
            } catch (Foundation::Exception const& raised) {
                failure = raised;
                break;
            }
            // An item joins the list only after its naming succeeded. If the second of three
            // throws, the list holds just the first, and that one is released below.
            items.push_back(conversion.item);
        }
        if (failure)
            releasePlaceholders(items);
        // The sources, clips and items go back to the main thread whole:
        // none of them ends on this one.
        Foundation::performOnMain(
            [weak, conversions = std::move(conversions), items = std::move(items), failure, done = std::move(done)] {
                // The strong reference lasts to the end of this step, so the delegate cannot go
                // away while the items are being queued.
                std::shared_ptr<LumoAppDelegate> const self = weak.lock();
                if (failure || !self) {
                    // After a naming failure these were already released on the queue and this
                    // pass finds nothing owned. It matters when the delegate has gone: the names
                    // were reserved, but no worker will use them.
                    releasePlaceholders(items);
                    done({}, failure ? failure
                                     : std::optional(Foundation::Exception(
                                           "Skiffa", "Skiffa quit before the conversions were queued")));
                    return;
                }
                // The conversions are walked rather than the items because they pair each item
                // with the source whose worker must run it. With no failure both lists hold the
                // same items in the same order.
                for (Conversion const& conversion : conversions)
                    conversion.source->worker()->scheduleHighPriorityWorkItem(conversion.item);
                done(items, std::nullopt);
            },
            false);
    });
}

// Without a project list the stored names and the send setting stay as they are, and a name given
// alone is ignored. An empty list still counts as given: it clears the names and turns sending on.
void LumoAppDelegate::activateApplication(std::optional<std::vector<std::string>> const& projects,
                                          std::optional<std::string> const& name)
{
    if (projects) {
        setFinalCutProProjectNames(*projects);
        // This has to follow the list, because setting the list resets the chosen name to its
        // first entry. With A and B and the name B, the choice goes to A and then to B.
        if (name)
            setFinalCutProProjectName(name);
        setSendToFinalCutProject(true);
    }
    showBrowserWindow();
    if (AppKit::Application* const application = AppKit::Application::shared())
        application->activateIgnoringOtherApps();
}

void LumoAppDelegate::setFinalCutProProjectNames(std::vector<std::string> names)
{
    finalCutProProjectNames_ = std::move(names);
    // The member is read, not the parameter, which has been moved from. An empty list clears the
    // choice, since front() needs at least one entry.
    finalCutProProjectName_ = finalCutProProjectNames_.empty() ? std::nullopt
                                                               : std::optional(finalCutProProjectNames_.front());
}

bool LumoAppDelegate::sendToFinalCutProject() const
{
    return LumoDefaults::sharedDefaults().sendFilesToFinalCutPro();
}

void LumoAppDelegate::setSendToFinalCutProject(bool send)
{
    // The setting lives in the defaults, not in a member, so observers of this key learn of the
    // change only through this pair of calls around it.
    willChangeValueForKey("sendToFinalCutProject");
    LumoDefaults::sharedDefaults().setSendFilesToFinalCutPro(send);
    didChangeValueForKey("sendToFinalCutProject");
}

std::string LumoAppDelegate::sendToProjectCheckboxTitle() const
{
    return lumoLocalized("<not localized - Send clip to Final Cut Pro project>");
}

QColor LumoAppDelegate::sendToFinalCutProjectStatusColour() const
{
    return sendToFinalCutProject() ? QColor(Qt::black) : QPalette().color(QPalette::Disabled, QPalette::WindowText);
}

// --- the server -------------------------------------------------------------------------------------------

void LumoAppDelegate::startBrowseServer()
{
    // A second call keeps the running server and its hook.
    if (browseServer_)
        return;
    browseServer_ = std::make_shared<LumoDistributedObjects>(
        sourcesController_, browseServerBus_ ? browseServerBus_() : Interapp::Bus::session());
    browseServer_->startServer();
    // The hook takes a plain this, as it is kept in the delegate's own member, and passes over an
    // empty source.
    sourceWasAdded_ = [this](Source const& source) {
        if (browseServer_ && source)
            browseServer_->postSourceWasAddedNotification(*source);
    };
}

// This works only after the server was started. It also needs the delegate to be owned by a
// shared_ptr already, as weak_from_this gives an empty reference before that and the callbacks
// would then find no delegate.
void LumoAppDelegate::attachBrowseServer()
{
    if (!browseServer_)
        return;
    std::weak_ptr<LumoAppDelegate> const weak = weak_from_this();
    LumoDistributedCallbacks callbacks;
    callbacks.sourceForID = [weak](std::int64_t id) -> std::shared_ptr<MXFFileSource> {
        std::shared_ptr<LumoAppDelegate> const self = weak.lock();
        return self ? self->sourceForID(id) : nullptr;
    };
    callbacks.selectFile = [weak](std::int64_t fileID, std::int64_t sourceID) {
        if (std::shared_ptr<LumoAppDelegate> const self = weak.lock())
            self->selectFileFromID(fileID, sourceID);
    };
    callbacks.scheduleConversions = [weak](std::vector<std::pair<std::int64_t, std::int64_t>> const& clips,
                                           std::string const& location, std::optional<std::string> const& project,
                                           LumoDistributedCallbacks::ConversionsDone done) {
        // Whoever asked waits for done, so it is called even when the delegate has gone, with no
        // items and no exception.
        if (std::shared_ptr<LumoAppDelegate> const self = weak.lock())
            self->scheduleConversionWorkItems(clips, location, project, std::move(done));
        else
            done({}, std::nullopt);
    };
    callbacks.activateApplication = [weak](std::optional<std::vector<std::string>> const& projects,
                                           std::optional<std::string> const& name) {
        if (std::shared_ptr<LumoAppDelegate> const self = weak.lock())
            self->activateApplication(projects, name);
    };
    browseServer_->setDelegate(std::move(callbacks));
}
