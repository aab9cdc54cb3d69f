// What the browse server asks of the delegate (a source by its transient
// id, a clip selected, a conversion queued, the editor's projects handed
// over), the server made and attached, and the notifications it posts for
// the plug-in when sources are added, come online or go offline and when a
// clip's information is complete.
#include "ConverterApplication/shell/LumoAppDelegate.h"

#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/shell/LumoDistributedObjects.h"
#include "ConverterApplication/core/actions/LumoImportConfigCategory.h"
#include "ConverterApplication/core/support/LumoLocalized.h"
#include "ConverterApplication/core/actions/LumoSourcesCategory.h"
#include "ConverterApplication/core/media/tasks/LumoClipWorkItems.h"
#include "ConverterApplication/core/media/tasks/LumoConversionWorker.h"
#include "ConverterApplication/core/media/tasks/LumoImportWorkItem.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Window.h"

#include <QColor>
#include <QPalette>

// --- the callbacks ----------------------------------------------------------------------------------------

LumoAppDelegate::Source LumoAppDelegate::sourceForID(std::int64_t transientSourceID)
{
    for (Source const& source : sourcesController_.content())
        if (source && source->transientSourceID() == transientSourceID)
            return source;
    return nullptr;
}

void LumoAppDelegate::selectFileFromID(std::int64_t fileID, std::int64_t sourceID)
{
    Source const source = sourceForID(sourceID);
    if (!source)
        return;
    sourcesController_.setSelectedObjects({source});
    if (SourcesTableOutlet* const table = sourcesTable())
        table->reloadData();
    if (fileID < 0 || fileID > std::int64_t{UINT32_MAX})
        return;
    if (std::shared_ptr<LumoMediaObject> const clip = source->fileWithTransientID(static_cast<std::uint32_t>(fileID)))
        filesController_.setSelectedObjects({clip});
}

std::shared_ptr<LumoImportWorkItem> LumoAppDelegate::scheduleConversionWorkItem(
    std::int64_t fileID, std::int64_t sourceID, std::string const& location,
    std::optional<std::string> const& projectName)
{
    Source const source = sourceForID(sourceID);
    if (!source || fileID < 0 || fileID > std::int64_t{UINT32_MAX})
        return nullptr;
    std::shared_ptr<LumoMediaObject> const clip = source->fileWithTransientID(static_cast<std::uint32_t>(fileID));
    if (!clip)
        return nullptr;
    auto const item = std::dynamic_pointer_cast<LumoImportWorkItem>(source->createImporterForClip(*clip));
    if (!item)
        return nullptr;
    item->setProjectName(projectName);
    // The folder and a free name by the import naming rules, reserved by
    // its placeholder, as every import gets them.
    LumoImportConfigCategory().importLocationForWorkItem(*item, location);
    source->worker()->scheduleHighPriorityWorkItem(item);
    return item;
}

void LumoAppDelegate::activateApplication(std::optional<std::vector<std::string>> const& projects,
                                          std::optional<std::string> const& name)
{
    if (projects) {
        setFinalCutProProjectNames(*projects);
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
    finalCutProProjectName_ = finalCutProProjectNames_.empty() ? std::nullopt
                                                               : std::optional(finalCutProProjectNames_.front());
}

bool LumoAppDelegate::sendToFinalCutProject() const
{
    return LumoDefaults::sharedDefaults().sendFilesToFinalCutPro();
}

void LumoAppDelegate::setSendToFinalCutProject(bool send)
{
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
    if (browseServer_)
        return;
    browseServer_ = std::make_shared<LumoDistributedObjects>(
        sourcesController_, browseServerBus_ ? browseServerBus_() : Interapp::Bus::session());
    browseServer_->startServer();
    sourceWasAdded_ = [this](Source const& source) {
        if (browseServer_ && source)
            browseServer_->postSourceWasAddedNotification(*source);
    };
}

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
    callbacks.scheduleConversion = [weak](std::int64_t fileID, std::int64_t sourceID, std::string const& location,
                                          std::optional<std::string> const& project) {
        std::shared_ptr<LumoAppDelegate> const self = weak.lock();
        return self ? self->scheduleConversionWorkItem(fileID, sourceID, location, project) : nullptr;
    };
    callbacks.activateApplication = [weak](std::optional<std::vector<std::string>> const& projects,
                                           std::optional<std::string> const& name) {
        if (std::shared_ptr<LumoAppDelegate> const self = weak.lock())
            self->activateApplication(projects, name);
    };
    browseServer_->setDelegate(std::move(callbacks));
}
