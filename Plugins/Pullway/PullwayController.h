// The import window's state and rules without the window: the source and
// clip tables over the browse server's records, their selections, when
// the import button is enabled, the status text, the project and export
// location, and the actions that hand clips to the converter. The window
// is a thin view that shows what this answers and passes on what the user
// does; everything it needs of the outside comes through the environment.
#pragma once

#include "Foundation/Value.h"
#include "PullwayClient.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class PullwayController : public PullwayClientDelegate {
public:
    struct Environment {
        std::function<std::unique_ptr<PullwayClient>()> makeClient;
        std::function<void(std::string const& title, std::string const& message)> alert;
        // Shows the window and runs it modally until stopWindow; none: the
        // window cannot be made.
        std::function<void(PullwayController&)> runWindow;
        std::function<void()> stopWindow;
        // The user's Desktop folder, the location when none is set.
        std::function<std::string()> desktopFolder;
        // The tables, their selections, the button or the status changed.
        std::function<void()> changed;
        std::function<void(bool spinning)> spinner;
    };

    // The clip table's columns, by identifier.
    static constexpr char const* fileColumns[] = {"clip", "format", "start", "duration", "bitrate", "framerate",
                                                  "image"};
    static constexpr char noDeviceStatus[] = "Please connect an Ombra device";

    explicit PullwayController(Environment environment);
    ~PullwayController() override;

    // Runs the window; answers the converted packages of an import that
    // ended it (none otherwise).
    Foundation::Array present();
    std::string windowTitle() const;
    void windowDidBecomeKey();

    // The source table.
    std::size_t numberOfSources();
    Foundation::Value sourceAt(std::size_t row);
    // The clip table: the records of the selected source.
    std::size_t numberOfFiles();
    // The text of a column other than "image"; empty where there is none.
    std::string fileText(std::string const& column, std::size_t row);
    // The thumbnail file of the row when it names a regular file no larger
    // than the image reader accepts; the window reads nothing else.
    std::optional<std::string> fileImagePath(std::size_t row);
    static constexpr std::uintmax_t largestThumbnailFile = 64 * 1024 * 1024;

    std::optional<std::size_t> selectedSource() const { return selectedSource_; }
    std::vector<std::size_t> const& selectedFileRows() const { return selectedFiles_; }
    // A new source selection reloads the clip table (selecting its first
    // row); rows out of range are dropped.
    void selectSource(std::optional<std::size_t> row);
    void selectFiles(std::vector<std::size_t> rows);
    // The selected source's records at the selected rows, in row order.
    Foundation::Array selectedFiles();

    bool importEnabled() const { return importEnabled_; }
    std::string const& statusText() const { return statusText_; }

    void reloadAll();
    void reloadFiles();

    // The actions.
    void importFiles();
    void fileWasDoubleClicked();
    void switchToImporter();
    // By the user: the converted packages are dropped.
    void closeImportWindow(bool byUser);

    std::optional<std::string> const& projectName() const { return projectName_; }
    void setProjectName(std::optional<std::string> name) { projectName_ = std::move(name); }
    std::optional<std::string> const& exportLocation() const { return exportLocation_; }
    // Passed on to the converter while a client exists.
    void setExportLocation(std::optional<std::string> location);
    bool exportToSpecifiedLocation() const { return exportToSpecifiedLocation_; }
    void setExportToSpecifiedLocation(bool on) { exportToSpecifiedLocation_ = on; }
    Foundation::Array const& convertedPackages() const { return convertedPackages_; }
    PullwayClient* client() const { return client_.get(); }

    // PullwayClientDelegate.
    void remoteSourceWasAdded(std::optional<std::int64_t> sourceID) override;
    void remoteSourceWasRemoved(std::optional<std::int64_t> sourceID) override;
    void remoteSourceWasMounted(std::optional<std::int64_t> sourceID) override;
    void remoteSourceWasUnmounted(std::optional<std::int64_t> sourceID) override;
    void fileInfoWasCompletedForFile(std::optional<std::int64_t> fileID,
                                     std::optional<std::int64_t> sourceID) override;

private:
    Foundation::Array const& currentFiles();
    void updateImportButton();
    void updateStatus();
    void tellChanged();
    void generalErrorAlert(std::string const& text);
    void connectionAlert();
    // Shows the connection alert when it fails.
    bool connectClient();

    Environment environment_;
    std::unique_ptr<PullwayClient> client_;
    bool connectionTried_ = false;
    bool exportToSpecifiedLocation_ = false;
    bool importEnabled_ = false;
    std::optional<std::string> projectName_;
    std::optional<std::string> exportLocation_;
    Foundation::Array convertedPackages_;
    std::optional<std::size_t> selectedSource_;
    std::vector<std::size_t> selectedFiles_;
    std::string statusText_;
};
