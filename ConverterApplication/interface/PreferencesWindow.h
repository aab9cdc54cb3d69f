// The Preferences window, built in code: tabs "General" (preview application,
// thumbnail magnification, adding files, offline discs), "Cache" (folder,
// limit, the figures, what it holds, clearing it), "Import" (folder, format,
// where and how files are named) and "Export" (folder), and the sheet that
// edits the user's preview applications. Controls are bound to the settings
// both ways through observers of the user defaults; the controller supplies
// the actions and the figures.
#pragma once

#include "ConverterApplication/shell/LumoPreferencesController.h"
#include "Platform/AppKit/Window.h"

#include <QSlider>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QTabWidget;
class PreferencesApplicationsTable;
class PreferencesApplicationPopup;

// The magnification slider as the window uses it: a value and the start and
// end of a drag, which the delegate turns into showing the thumbnails while
// the list is shown.
class PreferencesTrackingSlider : public QSlider {
public:
    explicit PreferencesTrackingSlider(QWidget* parent = nullptr);
    std::function<void()> didBeginTracking;
    std::function<void()> didEndTracking;
};

class PreferencesWindow : public AppKit::Window, public LumoPreferencesWindowOutlet {
public:
    explicit PreferencesWindow(LumoPreferencesController& controller);
    ~PreferencesWindow() override;

    // LumoPreferencesWindowOutlet
    void showWindow() override;
    void orderOut() override;
    bool isVisible() const override;
    void selectTab(int index) override;
    void fitToSelectedTab() override;
    void setCacheInfoText(std::string const& text) override;
    void setPreviewApplicationMenu(std::vector<LumoPreviewMenuItem> const& items, int selected) override;
    void displayValueChanged(std::string const& name) override;
    void previewApplicationsChanged() override;
    void beginEditSheet() override;
    void endEditSheet() override;
    bool editSheetIsShowing() const override;
    AppKit::Window* window() override { return this; }

    QTabWidget* tabs() const { return tabs_; }
    PreferencesTrackingSlider* magnificationSlider() const { return slider_; }

    // The program's factory for the delegate's preferences controller: the
    // process's one controller, with this window and the interface's
    // choosers. Call once, before the launch.
    static void registerPreferencesController();

private:
    struct Bindings;
    void buildGeneralTab(QWidget* page);
    void buildCacheTab(QWidget* page);
    void buildImportTab(QWidget* page);
    void buildExportTab(QWidget* page);
    void buildEditSheet();

    LumoPreferencesController& controller_;
    std::unique_ptr<Bindings> bindings_;
    std::shared_ptr<AppKit::WindowDelegate> windowDelegate_;
    QTabWidget* tabs_ = nullptr;
    QLabel* cacheInfo_ = nullptr;
    QLabel* limitDisplay_ = nullptr;
    QLabel* explainDisplay_ = nullptr;
    QLabel* availableDisplay_ = nullptr;
    PreferencesApplicationPopup* popup_ = nullptr;
    PreferencesTrackingSlider* slider_ = nullptr;
    AppKit::Sheet* sheet_ = nullptr;
    PreferencesApplicationsTable* applications_ = nullptr;
    bool fillingApplications_ = false;
};
