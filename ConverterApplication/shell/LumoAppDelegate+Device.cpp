// Volumes that come and go: the mount monitor's reports become the three
// device handlers, a volume that mounts becomes sources (a memory card one
// source per disc image it records), one that leaves takes its sources
// offline, and the removable media mounted at launch are scanned. Whether a
// volume holds media of interest is the source factory's and the volume
// utilities' question; nothing here reads a device.
#include "ConverterApplication/shell/LumoAppDelegate.h"

#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "ConverterApplication/shell/LumoDistributedObjects.h"
#include "ConverterApplication/core/support/LumoLocalized.h"
#include "ConverterApplication/core/actions/LumoSourcesCategory.h"
#include "ConverterApplication/core/media/sources/LumoSourceFactory.h"
#include "ConverterLibrary/LumoVolumeUtilities.h"
#include "Devices/MountMonitor.h"
#include "Devices/Volumes.h"
#include "Foundation/Exception.h"
#include "Foundation/PathStrings.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

constexpr char deviceNotificationPathKey[] = "NSDevicePath";
constexpr char deviceDidMountName[] = "NSWorkspaceDidMountNotification";
constexpr char deviceDidUnmountName[] = "NSWorkspaceDidUnmountNotification";

std::optional<std::string> deviceNotificationPath(Foundation::Notification const& notification)
{
    auto const found = notification.userInfo.find(deviceNotificationPathKey);
    if (found == notification.userInfo.end() || !found->second.is<std::string>())
        return std::nullopt;
    return found->second.as<std::string>();
}

Foundation::Notification deviceNotification(char const* name, std::string const& mountPoint)
{
    Foundation::Notification notification;
    notification.name = name;
    notification.userInfo[deviceNotificationPathKey] = Foundation::Value(mountPoint);
    return notification;
}

std::string deviceFailureDescription(std::exception const& failure)
{
    if (auto const* named = dynamic_cast<Foundation::Exception const*>(&failure))
        return named->reason();
    return failure.what();
}

// Puts the sources list's flag back however the scan ends.
class DeviceSelectsInsertedRestorer {
public:
    explicit DeviceSelectsInsertedRestorer(LumoAppDelegate::SourcesController& controller)
        : controller_(controller), selects_(controller.selectsInsertedObjects())
    {
        controller_.setSelectsInsertedObjects(false);
    }
    ~DeviceSelectsInsertedRestorer() { controller_.setSelectsInsertedObjects(selects_); }
    DeviceSelectsInsertedRestorer(DeviceSelectsInsertedRestorer const&) = delete;
    DeviceSelectsInsertedRestorer& operator=(DeviceSelectsInsertedRestorer const&) = delete;

private:
    LumoAppDelegate::SourcesController& controller_;
    bool const selects_;
};

} // namespace

// --- observing --------------------------------------------------------------------------------------------

void LumoAppDelegate::registerDeviceMountListeners()
{
    if (deviceMonitorStarted_)
        return;
    deviceMonitorStarted_ = true;
    std::weak_ptr<LumoAppDelegate> const weak = weak_from_this();
    // The monitor reports on its own thread; the handlers hop to the main
    // thread. A delegate gone by then is told nothing.
    Devices::MountMonitor::Observer observer;
    observer.didMount = [weak](std::string const& point) {
        if (std::shared_ptr<LumoAppDelegate> const self = weak.lock())
            self->deviceDidMount(deviceNotification(deviceDidMountName, point));
    };
    observer.didUnmount = [weak](std::string const& point) {
        if (std::shared_ptr<LumoAppDelegate> const self = weak.lock())
            self->deviceDidUnmount(deviceNotification(deviceDidUnmountName, point));
    };
    Devices::mountMonitor()->start(std::move(observer));

    // Switching automatic adding on scans what is mounted now.
    autoAddObservation_ = LumoDefaults::sharedDefaults().addObserver(
        "AutoAddFiles", [weak](Foundation::UserDefaults::Change const& change) {
            if (!change.newValue.boolValue())
                return;
            auto const scan = [weak] {
                if (std::shared_ptr<LumoAppDelegate> const self = weak.lock())
                    self->scanMountedMedia();
            };
            if (Foundation::RunLoop::main().isCurrent())
                scan();
            else
                Foundation::RunLoop::main().perform(scan, false);
        });
}

void LumoAppDelegate::unregisterDeviceMountListeners()
{
    if (deviceMonitorStarted_)
        Devices::mountMonitor()->stop();
    deviceMonitorStarted_ = false;
    deviceObservations_.clear();
    autoAddObservation_.reset();
}

void LumoAppDelegate::devicePerformOnMain(void (LumoAppDelegate::*handler)(Foundation::Notification const&),
                                          Foundation::Notification const& notification)
{
    std::weak_ptr<LumoAppDelegate> const weak = weak_from_this();
    Foundation::RunLoop::main().perform(
        [weak, handler, notification] {
            if (std::shared_ptr<LumoAppDelegate> const self = weak.lock())
                ((*self).*handler)(notification);
        },
        false);
}

// --- the handlers -----------------------------------------------------------------------------------------

void LumoAppDelegate::deviceDidMount(Foundation::Notification const& notification)
{
    if (!Foundation::RunLoop::main().isCurrent()) {
        devicePerformOnMain(&LumoAppDelegate::deviceDidMount, notification);
        return;
    }
    std::optional<std::string> const path = deviceNotificationPath(notification);
    if (!path || !LumoDefaults::sharedDefaults().autoAddFiles())
        return;
    scanVolumeMountPoint(*path, true);
}

void LumoAppDelegate::deviceWillUnmount(Foundation::Notification const& notification)
{
    if (!Foundation::RunLoop::main().isCurrent()) {
        devicePerformOnMain(&LumoAppDelegate::deviceWillUnmount, notification);
        return;
    }
    // The sources are dealt with once the volume has gone.
    (void)deviceNotificationPath(notification);
}

void LumoAppDelegate::deviceDidUnmount(Foundation::Notification const& notification)
{
    if (!Foundation::RunLoop::main().isCurrent()) {
        devicePerformOnMain(&LumoAppDelegate::deviceDidUnmount, notification);
        return;
    }
    std::optional<std::string> const path = deviceNotificationPath(notification);
    if (!path)
        return;
    FileSources gone = sourcesRootedAtPath(*path);
    if (gone.empty()) {
        // The recorded paths may not match the unmounted one (a volume
        // mounted elsewhere since): what vanished is still caught.
        for (Source const& source : sourcesController_.arrangedObjects()) {
            std::optional<std::string> const at = source->pathNoValidate();
            std::error_code ignored;
            if (source->isEjectable() && source->isOnline() && at && !std::filesystem::exists(*at, ignored))
                gone.push_back(source);
        }
    }
    if (gone.empty()) {
        updateForSourceListChange();
    } else {
        for (Source const& source : gone)
            removeSource(source, false, true);
        Foundation::Notification offline;
        offline.name = kMXFOmbraSourcesWentOffline;
        offline.payload = gone;
        Foundation::NotificationCenter::defaultCenter().post(offline);
    }
    LumoDefaults& defaults = LumoDefaults::sharedDefaults();
    if (!defaults.convertToOutputDirectory())
        return;
    std::optional<std::string> const import = defaults.importDirectory();
    if (!import)
        return;
    std::string const folder = LumoDefaults::expandingTilde(*import);
    std::error_code ignored;
    if (folder.starts_with(*path) && !std::filesystem::exists(folder, ignored))
        LumoAlertUtilities::alertWithTitle(
            lumoLocalized("<not localized - Import Location Unavailable>"),
            lumoLocalized("<not localized - The clip import location is no longer available. You will have to reset "
                          "it in Preferences... before being able to import any clips.>"));
}

// What the list does when its sources go offline, also when a removal or
// an eject elsewhere posts it: each source is told, the list redrawn.
// --- scanning ---------------------------------------------------------------------------------------------

LumoAppDelegate::FileSources LumoAppDelegate::scanVolumeMountPoint(std::string const& path, bool selectAdded)
{
    if (Source const listed = sourcesContainPath(path); listed && listed->isAvailable()) {
        // The volume came back where its source still stands.
        FileSources const back{listed};
        Foundation::Notification online;
        online.name = kMXFOmbraSourcesCameOnline;
        online.payload = back;
        Foundation::NotificationCenter::defaultCenter().post(online);
        return back;
    }
    if (!volumeIsOfInterest(path))
        return {};
    return scanVolumes(volumesRootedAt(path), selectAdded);
}

bool LumoAppDelegate::volumeIsOfInterest(std::string const& path)
{
    // A memory card's images are disc layouts the factory finds once the
    // card is expanded; the card itself is no medium the factory knows.
    return LumoVolumeUtilities::volumeIsRemoveable(path) &&
           (LumoSourceFactory::volumeContainsProMedia(path) || LumoVolumeUtilities::volumeIsJotcard(path));
}

std::vector<std::string> LumoAppDelegate::volumesRootedAt(std::string const& path)
{
    if (!LumoVolumeUtilities::volumeIsJotcard(path))
        return {path};
    // A card names its images by the entries of one folder. Only folders
    // that really lie there count: a link leading elsewhere would have the
    // application catalogue another part of the file system.
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path const root = fs::path(path) / kLumoJotcardRootPath;
    fs::path const base = fs::canonical(root, error);
    if (error)
        return {};
    std::vector<std::string> folders;
    for (fs::directory_iterator it(base, error), end; !error && it != end; it.increment(error)) {
        std::string const name = it->path().filename().string();
        if (name.empty() || name.front() == '.')
            continue;
        std::error_code statError;
        fs::file_status const status = it->symlink_status(statError);
        if (statError)
            continue;
        fs::path entry = it->path();
        if (fs::is_symlink(status)) {
            fs::path const target = fs::canonical(entry, statError);
            if (statError || target.parent_path() != base)
                continue;
            entry = target;
        }
        if (!fs::is_directory(entry, statError))
            continue;
        folders.push_back((root / name).string());
    }
    std::sort(folders.begin(), folders.end());
    return folders;
}

LumoAppDelegate::FileSources LumoAppDelegate::scanVolume(std::string const& folder, bool selectAdded)
{
    return scanVolumes(volumesRootedAt(folder), selectAdded);
}

int LumoAppDelegate::deviceTypeForVolume(std::string const& folder)
{
    if (LumoVolumeUtilities::volumeIsGlimmer(folder))
        return 1;
    if (LumoVolumeUtilities::volumeIsJotcard(folder))
        return 2;
    if (LumoVolumeUtilities::volumeIsZent(folder))
        return 3;
    return 0;
}

LumoAppDelegate::FileSources LumoAppDelegate::scanVolumes(std::vector<std::string> const& folders, bool selectAdded)
{
    FileSources found;
    if (folders.empty())
        return found;
    LumoProgressSheetController& sheet = progressSheetController();
    for (std::string const& folder : folders) {
        sheet.startScanProgressSheet(PathStrings::lastPathComponent(folder), deviceTypeForVolume(folder));
        for (Source const& source : scanVolumeElement(folder, selectAdded))
            found.push_back(source);
    }
    sheet.endProgressSheet();
    return found;
}

LumoAppDelegate::FileSources LumoAppDelegate::scanVolumeElement(std::string const& folder, bool selectAdded)
{
    try {
        return addSourcesForPath(folder, true, selectAdded);
    } catch (std::exception const& failure) {
        LumoAlertUtilities::alertWithTitle(lumoLocalized("<not localized - Error Scanning Device>"),
                                           deviceFailureDescription(failure));
        return {};
    }
}

void LumoAppDelegate::scanMountedMedia()
{
    {
        DeviceSelectsInsertedRestorer const restorer(sourcesController_);
        if (LumoDefaults::sharedDefaults().autoAddFiles())
            for (Devices::RemovableMedium const& medium : Devices::mountedRemovableMedia())
                scanVolumeMountPoint(medium.mountPoint, false);
    }
    updateForSourceListChange();
}
