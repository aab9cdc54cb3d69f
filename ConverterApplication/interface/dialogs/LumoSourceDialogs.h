// The small dialogs of the browser, built in code: first-use set-up of the
// cache, import and export folders; renaming a source; choosing among
// offline sources (complete, though nothing in the program opens it).
// Each holds its dialog; its fields are named after the keys they show
// ("cacheDirectoryLocation", "importDirectoryLocation",
// "exportDirectoryLocation", "renameSourceName"). Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class MXFSource;
class QDialog;
class QLineEdit;
class QTableWidget;
class QWidget;

class LumoSetupController {
public:
    LumoSetupController();
    ~LumoSetupController();
    QDialog* window() const { return window_.get(); }

    // Fills the fields from the defaults (tildes expanded) and runs the
    // dialog application-modal until it is confirmed or the program quits.
    void performInitialUserSetup();
    void chooseCacheDirectory();
    void chooseImportDirectory();
    void chooseExportDirectory();
    // The factory locations into the fields; the dialog stays open.
    void cancelSetupWindow();
    // The fields into the defaults (a cache root the defaults refuse stays
    // as it was), then the modal loop ends.
    void confirmSetupWindow();
    void quitApplication();

    std::string cacheDirectoryLocation() const;
    std::string importDirectoryLocation() const;
    std::string exportDirectoryLocation() const;
    void setLocations(std::string const& cache, std::string const& import, std::string const& exportFolder);

private:
    std::unique_ptr<QDialog> window_;
    QLineEdit* cache_ = nullptr;
    QLineEdit* import_ = nullptr;
    QLineEdit* export_ = nullptr;
};

class LumoRenameSourceController {
public:
    // `browser` carries the sheet; `updateSourceView` refreshes the browser
    // after a rename.
    LumoRenameSourceController(QWidget* browser, std::function<void()> updateSourceView);
    ~LumoRenameSourceController();
    QDialog* window() const { return window_.get(); }

    // Opens the window for a folder-backed source (others are not renamed
    // here): a sheet on the browser, or an application-modal window while
    // the browser shows another sheet.
    void renameSource(std::shared_ptr<MXFSource> source);
    std::shared_ptr<MXFSource> const& source() const { return source_; }
    std::optional<std::string> renameSourceName() const;
    void setRenameSourceName(std::optional<std::string> name);
    void renameSourceOKButton();
    void renameSourceCancelButton();
    void dismissRenameSheetWithCode(int code);
    // The code the last window ended with.
    int lastCode() const { return lastCode_; }

private:
    QWidget* browser_;
    std::function<void()> updateSourceView_;
    std::unique_ptr<QDialog> window_;
    QLineEdit* name_ = nullptr;
    std::shared_ptr<MXFSource> source_;
    bool modal_ = false;
    int lastCode_ = -1;
};

class LumoOfflineSourcesController {
public:
    LumoOfflineSourcesController();
    ~LumoOfflineSourcesController();
    QDialog* window() const { return window_.get(); }
    // Every source offered disabled; the sources enabled when OK ends the
    // dialog, none when it is cancelled.
    std::optional<std::vector<std::shared_ptr<MXFSource>>> presentWithOfflineSources(
        std::vector<std::shared_ptr<MXFSource>> sources, QWidget* attachedTo);
    void onAllOn();
    void onAllOff();
    void onOK();
    void onCancel();

private:
    void setEnabled(bool enabled);
    std::unique_ptr<QDialog> window_;
    QTableWidget* table_ = nullptr;
    std::vector<std::shared_ptr<MXFSource>> sources_;
};
