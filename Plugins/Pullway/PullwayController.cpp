/*
 * Holds the state of the import window and carries out its actions; the window itself is reached
 * through the environment's functions. present runs the window and returns the packages converted
 * in it. The first windowDidBecomeKey connects the client, and the tables then read sources and
 * files through it by row. A change of source and the converter's notifications lead to
 * reloadFiles or reloadAll, which bring the selected rows back into range and report the change.
 */
#include "PullwayController.h"

#include "Foundation/Exception.h"
#include "PullwayRecords.h"

#include <algorithm>
#include <sys/stat.h>

namespace {

// The display properties' keys of the columns that show a package's
// "display" value.
struct PullwayPackageColumn {
    char const* column;
    char const* package;
};
constexpr PullwayPackageColumn pullwayPackageColumns[] = {
    {"start", "MXFClipDisplayStartTimecodePackage"},
    {"duration", "MXFClipDisplayDurationPackage"},
    {"bitrate", "MXFClipDisplayBitRatePackage"},
    {"framerate", "MXFClipDisplayEditRatePackage"},
};

std::string pullwayReason(std::exception const& failure)
{
    if (auto const* named = dynamic_cast<Foundation::Exception const*>(&failure))
        return named->reason();
    return failure.what();
}

std::string pullwayText(Foundation::Value const& value)
{
    return value.is<std::string>() ? value.as<std::string>() : std::string();
}

} // namespace

PullwayController::PullwayController(Environment environment) : environment_(std::move(environment)) {}

PullwayController::~PullwayController() = default;

std::string PullwayController::windowTitle() const
{
    if (!projectName_)
        return "Import Vorn Ombra";
    return "Import Vorn Ombra clips into '" + *projectName_ + "'";
}

Foundation::Array PullwayController::present()
{
    if (!environment_.runWindow) {
        environment_.alert("Couldn't load Nib", "Please check that the Pullway is installed correctly");
        return {};
    }
    // The controller outlives a window, so the results and selections of the last one are cleared
    // first. The project name and export location are kept.
    convertedPackages_.clear();
    selectedSource_.reset();
    selectedFiles_.clear();
    importEnabled_ = false;
    try {
        // Has to return only after the window has ended: the client is released and the packages
        // are returned right after it.
        environment_.runWindow(*this);
    } catch (std::exception const& failure) {
        Foundation::log("present: %s", pullwayReason(failure).c_str());
        closeImportWindow(false);
    }
    // Lets the next window try to connect again; dropping the client ends its notifications to
    // this object.
    connectionTried_ = false;
    client_.reset();
    return convertedPackages_;
}

void PullwayController::generalErrorAlert(std::string const& text)
{
    environment_.alert("Error", text);
}

void PullwayController::connectionAlert()
{
    environment_.alert("Failed to connect to Vorn Skiffa", "Please check that the Vorn Skiffa is installed correctly");
}

bool PullwayController::connectClient()
{
    // Makes a client if the first attempt left none. An existing one is asked to connect again,
    // which returns at once while its connection still has a server and otherwise may start the
    // converter anew.
    if (!client_)
        client_ = environment_.makeClient();
    if (client_->connect(this))
        return true;
    connectionAlert();
    return false;
}

void PullwayController::windowDidBecomeKey()
{
    // The window can become key many times; only the first time tries to connect here, so a
    // failure is not alerted again whenever the window comes forward.
    if (!connectionTried_) {
        connectionTried_ = true;
        client_ = environment_.makeClient();
        // connect can wait about 30 seconds for a starting converter, hence the spinner. It is
        // turned off after the catch, so a failed attempt does not leave it on.
        if (environment_.spinner)
            environment_.spinner(true);
        bool connected = false;
        try {
            connected = client_->connect(this);
            if (connected && client_->version() != PullwayClient::supportedVersion)
                environment_.alert("Communications Error", "The protocol implemented by the current version of the "
                                                           "Vorn Skiffa is not supported by this plugin");
        } catch (std::exception const& failure) {
            generalErrorAlert(pullwayReason(failure));
        }
        if (environment_.spinner)
            environment_.spinner(false);
        if (!connected) {
            connectionAlert();
            client_.reset();
        }
    }
    if (client_) {
        exportToSpecifiedLocation_ = true;
        try {
            // Read again each time the window becomes key, so a change made in the converter shows
            // up here; on failure the last known location stays.
            exportLocation_ = client_->exportLocation();
        } catch (std::exception const& failure) {
            Foundation::log("exportLocation: %s", pullwayReason(failure).c_str());
        }
        reloadAll();
    }
    updateStatus();
    tellChanged();
}

// --- tables ----------------------------------------------------------------------------------------------

std::size_t PullwayController::numberOfSources()
{
    if (!client_)
        return 0;
    try {
        return client_->sources().size();
    } catch (std::exception const& failure) {
        Foundation::log("sources: %s", pullwayReason(failure).c_str());
        return 0;
    }
}

Foundation::Value PullwayController::sourceAt(std::size_t row)
{
    // numberOfSources has loaded the list, so the access below reads the cached one.
    if (!client_ || row >= numberOfSources())
        return {};
    return client_->sources()[row];
}

// Turns the selected row into a source id and asks the client for that source's files. The
// reference may point into the client's cache, so use it before anything that empties that.
// Failures of the file request pass to the caller, and the callers here catch them.
Foundation::Array const& PullwayController::currentFiles()
{
    static Foundation::Array const none;
    if (!client_ || !selectedSource_)
        return none;
    std::optional<std::int64_t> const sourceID = PullwaySource::sourceID(sourceAt(*selectedSource_));
    if (!sourceID)
        return none;
    return client_->filesForSource(*sourceID);
}

std::size_t PullwayController::numberOfFiles()
{
    try {
        return currentFiles().size();
    } catch (std::exception const& failure) {
        Foundation::log("numberOfRowsInTableView: %s", pullwayReason(failure).c_str());
        return 0;
    }
}

std::string PullwayController::fileText(std::string const& column, std::size_t row)
{
    try {
        Foundation::Array const& files = currentFiles();
        if (row >= files.size())
            return {};
        Foundation::Value const& file = files[row];
        if (column == "clip")
            return PullwayFile::displayName(file).value_or(std::string());
        std::optional<Foundation::Dictionary> const properties = PullwayFile::displayProperties(file);
        if (!properties)
            return {};
        if (column == "format")
            return pullwayText(Foundation::valueForKey(*properties, "MXFClipDisplayFormat"));
        // For "duration" this reads the "display" field of "MXFClipDisplayDurationPackage"; an
        // unknown column falls through to the empty string.
        for (PullwayPackageColumn const& each : pullwayPackageColumns)
            if (column == each.column)
                return pullwayText(PullwayRecord::field(Foundation::valueForKey(*properties, each.package), "display"));
    } catch (std::exception const& failure) {
        Foundation::log("tableView:objectValueForTableColumn:row: %s", pullwayReason(failure).c_str());
    }
    return {};
}

std::optional<std::string> PullwayController::fileImagePath(std::size_t row)
{
    try {
        Foundation::Array const& files = currentFiles();
        if (row >= files.size())
            return std::nullopt;
        std::optional<std::string> const path = PullwayFile::thumbnailPath(files[row]);
        struct stat info {};
        // Another process names the file: a FIFO or a device would block
        // or never end, a huge file would be read whole.
        if (!path || path->empty() || ::stat(path->c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            static_cast<std::uintmax_t>(info.st_size) > largestThumbnailFile)
            return std::nullopt;
        return path;
    } catch (std::exception const& failure) {
        Foundation::log("tableView:objectValueForTableColumn:row: %s", pullwayReason(failure).c_str());
        return std::nullopt;
    }
}

void PullwayController::selectSource(std::optional<std::size_t> row)
{
    if (row && *row >= numberOfSources())
        row.reset();
    bool const changedSource = row != selectedSource_;
    selectedSource_ = row;
    if (changedSource) {
        // Rows belong to one source's list, so they are dropped when the source changes;
        // reloadFiles then selects the first file, if there is one.
        selectedFiles_.clear();
        reloadFiles();
    }
    updateImportButton();
    tellChanged();
}

void PullwayController::selectFiles(std::vector<std::size_t> rows)
{
    std::size_t const count = numberOfFiles();
    rows.erase(std::remove_if(rows.begin(), rows.end(), [count](std::size_t row) { return row >= count; }),
               rows.end());
    // unique drops only neighbouring duplicates, so the rows are sorted first: with 5 files, the
    // rows 3, 1, 3, 9 become 1, 3.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    selectedFiles_ = std::move(rows);
    updateImportButton();
    tellChanged();
}

Foundation::Array PullwayController::selectedFiles()
{
    // Holds copies of the records, so the result survives a later emptying of the client's cache.
    Foundation::Array files;
    try {
        Foundation::Array const& all = currentFiles();
        for (std::size_t row : selectedFiles_)
            if (row < all.size())
                files.push_back(all[row]);
    } catch (std::exception const& failure) {
        Foundation::log("selectedFiles: %s", pullwayReason(failure).c_str());
    }
    return files;
}

void PullwayController::updateImportButton()
{
    importEnabled_ = selectedSource_ && PullwaySource::available(sourceAt(*selectedSource_)) && !selectedFiles().empty();
}

void PullwayController::updateStatus()
{
    statusText_ = numberOfSources() > 0 ? std::string() : std::string(noDeviceStatus);
}

void PullwayController::tellChanged()
{
    if (environment_.changed)
        environment_.changed();
}

void PullwayController::reloadAll()
{
    // The selection is a row number: with row 4 selected and 3 sources left it is cleared, then
    // set to row 0. With no sources it stays empty.
    std::size_t const sources = numberOfSources();
    if (selectedSource_ && *selectedSource_ >= sources)
        selectedSource_.reset();
    if (!selectedSource_ && sources > 0)
        selectedSource_ = 0;
    reloadFiles();
    updateStatus();
    tellChanged();
}

void PullwayController::reloadFiles()
{
    std::size_t const files = numberOfFiles();
    // Drops rows past the end and falls back to the first file: with 3 files, rows 1 and 4 leave
    // row 1, while row 4 alone gives row 0.
    selectedFiles_.erase(
        std::remove_if(selectedFiles_.begin(), selectedFiles_.end(), [files](std::size_t row) { return row >= files; }),
        selectedFiles_.end());
    if (selectedFiles_.empty() && files > 0)
        selectedFiles_.push_back(0);
    updateImportButton();
    tellChanged();
}

// --- actions ---------------------------------------------------------------------------------------------

void PullwayController::importFiles()
{
    try {
        // The desktop folder goes into a local copy, so it serves this import without becoming the
        // stored location.
        std::optional<std::string> location = exportLocation_;
        if (exportToSpecifiedLocation_ && (!location || location->empty()) && environment_.desktopFolder)
            location = environment_.desktopFolder();
        if (!connectClient())
            return;
        // Read after connecting, because a new connection empties the lists.
        Foundation::Array const files = selectedFiles();
        if (files.empty())
            return;
        // Stored before closing, as present returns this member; if convert raises, the window is
        // not closed and the user can try again.
        convertedPackages_ = client_->convert(files, location.value_or(std::string()), projectName_.value_or(""));
        closeImportWindow(false);
    } catch (std::exception const& failure) {
        generalErrorAlert(pullwayReason(failure));
    }
}

void PullwayController::fileWasDoubleClicked()
{
    try {
        if (!connectClient())
            return;
        Foundation::Array const files = selectedFiles();
        if (files.empty())
            return;
        client_->select(files);
        client_->activate(std::nullopt, std::nullopt);
        closeImportWindow(false);
    } catch (std::exception const& failure) {
        // The alert itself may raise, and that is only logged so that it does not leave the
        // handler.
        try {
            generalErrorAlert(pullwayReason(failure));
        } catch (std::exception const& again) {
            Foundation::log("fileWasDoubleClicked: %s", pullwayReason(again).c_str());
        }
    }
}

void PullwayController::switchToImporter()
{
    try {
        if (!connectClient())
            return;
        client_->activate(std::nullopt, std::nullopt);
        closeImportWindow(false);
    } catch (std::exception const& failure) {
        generalErrorAlert(pullwayReason(failure));
    }
}

void PullwayController::closeImportWindow(bool byUser)
{
    // Only a close by the user discards the packages; importFiles closes with false to keep what
    // it has just stored.
    if (byUser)
        convertedPackages_.clear();
    if (environment_.stopWindow)
        environment_.stopWindow();
}

void PullwayController::setExportLocation(std::optional<std::string> location)
{
    exportLocation_ = std::move(location);
    // A location of none is kept here only and not sent to the converter.
    if (client_ && exportLocation_) {
        try {
            client_->setExportLocation(*exportLocation_);
        } catch (std::exception const& failure) {
            generalErrorAlert(pullwayReason(failure));
        }
    }
}

// --- the converter's notifications -------------------------------------------------------------------------

void PullwayController::remoteSourceWasAdded(std::optional<std::int64_t>) { reloadAll(); }
// The id is not used: the client has emptied its lists by now, so reloading fetches them again.
void PullwayController::remoteSourceWasRemoved(std::optional<std::int64_t>) { reloadAll(); }
void PullwayController::remoteSourceWasMounted(std::optional<std::int64_t>) { reloadAll(); }
void PullwayController::remoteSourceWasUnmounted(std::optional<std::int64_t>) { reloadAll(); }

void PullwayController::fileInfoWasCompletedForFile(std::optional<std::int64_t>, std::optional<std::int64_t>)
{
    // Goes through reloadFiles rather than reloadAll, so the selected source's row and the status
    // text are left as they are.
    reloadFiles();
}
