// The Preferences window's controller: the folder choices, the cache's
// figures and what it holds, clearing it, the menu of preview applications
// with its edit sheet and drops, and fitting the window to a tab. The window
// itself is an outlet the interface makes (the controller knows none of its
// widgets), so that everything here runs headless under test.
#pragma once

#include "ConverterApplication/shell/LumoDelegateControllers.h"
#include "Foundation/UserDefaults.h"
#include "Foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LumoAppDelegateServices;
class LumoDefaults;
namespace AppKit {
class Window;
}

// The stored name of the built-in preview application that shows the movie
// in the file manager.
inline constexpr char kLumoPreviewFinder[] = "Finder";
// The program's own movie player, the preview application where the desktop
// names none for QuickTime movies.
inline constexpr char kLumoPreviewOwnPlayer[] = "qtplay";

// The names of the display values the window shows, as announced.
inline constexpr char kLumoPersistentSpaceLimitDisplay[] = "persistentSpaceLimitDisplay";
inline constexpr char kLumoPersistentSpaceLimitExplainDisplay[] = "persistentSpaceLimitExplainDisplay";
inline constexpr char kLumoAvailableSpaceDisplay[] = "availableSpaceDisplay";

// One item of the preview-application pop-up.
struct LumoPreviewMenuItem {
    enum class Action { None, AddApplications, EditApplications };
    std::string title;
    bool separator = false;
    Action action = Action::None;
    // What the settings store when it is chosen; empty: the title.
    std::string value;
    std::string const& storedName() const { return value.empty() ? title : value; }
    friend bool operator==(LumoPreviewMenuItem const&, LumoPreviewMenuItem const&) = default;
};

// A child of a tab page in the window's top-down coordinates.
struct LumoPreferencesChildFrame {
    int top = 0;
    int height = 0;
};

// What fitting the window to a tab changes: the window's new height and how
// far the tab's children move up.
struct LumoPreferencesTabFit {
    int height = 0;
    int shift = 0;
    friend bool operator==(LumoPreferencesTabFit const&, LumoPreferencesTabFit const&) = default;
};

// The window as the controller drives it.
class LumoPreferencesWindowOutlet {
public:
    virtual ~LumoPreferencesWindowOutlet() = default;
    // Brought to the front as the key window (never listed in a Windows
    // menu); ordered out.
    virtual void showWindow() = 0;
    virtual void orderOut() = 0;
    virtual bool isVisible() const = 0;
    // Selecting a tab fits the window to it.
    virtual void selectTab(int index) = 0;
    virtual void fitToSelectedTab() = 0;
    virtual void setCacheInfoText(std::string const& text) = 0;
    virtual void setPreviewApplicationMenu(std::vector<LumoPreviewMenuItem> const& items, int selected) = 0;
    // The display value of that name is to be read again.
    virtual void displayValueChanged(std::string const& name) = 0;
    // The applications list of the edit sheet is to be read again.
    virtual void previewApplicationsChanged() = 0;
    virtual void beginEditSheet() = 0;
    virtual void endEditSheet() = 0;
    virtual bool editSheetIsShowing() const = 0;
    // The window that panels run over; null for none.
    virtual AppKit::Window* window() = 0;
};

class LumoPreferencesController : public LumoPreferencesControlling,
                                  public std::enable_shared_from_this<LumoPreferencesController> {
public:
    // The volume holding the cache, in bytes.
    struct VolumeFigures {
        std::uint64_t size = 0;
        std::uint64_t free = 0;
    };
    // What the controller asks of the application around it; every member
    // set by the program's factory, and by tests with their recorders.
    struct Environment {
        // The shared settings when null.
        LumoDefaults* defaults = nullptr;
        LumoAppDelegateServices* services = nullptr;
        // The application's ordinary terminate (its confirmation and waits).
        std::function<void()> terminate;
        std::function<void()> sliderDidBeginTracking;
        std::function<void()> sliderDidEndTracking;
        // The cache: called on the main thread, except spaceUsed, which the
        // usage thread calls (it must hold what it reads).
        std::function<bool()> spaceLimitExceeded;
        std::function<std::uint64_t()> spaceUsed;
        std::function<void()> purge;
        std::function<void()> clearCache;
        std::function<std::optional<VolumeFigures>(std::string const& root)> volume;
        // The choosers: a folder from a start ("~" abbreviated), a cache
        // folder (accepted for a cache), desktop entries (1 chosen, 0
        // cancelled, with the paths).
        std::function<std::optional<std::string>(std::optional<std::string> const& start)> chooseDirectory;
        std::function<std::optional<std::string>()> chooseCacheDirectory;
        std::function<void(std::function<void(int, std::vector<std::string>)>)> chooseApplications;
        // The desktop entry of the desktop's default application for
        // QuickTime movies; unset: the desktop's own answer, asked once a
        // process.
        std::function<std::optional<std::string>()> desktopMoviePlayer;
        // Makes the window for this controller; none leaves it windowless.
        std::function<std::unique_ptr<LumoPreferencesWindowOutlet>(LumoPreferencesController&)> makeWindow;
    };

    explicit LumoPreferencesController(Environment environment);
    ~LumoPreferencesController() override;

    // The process's one controller: made by `make` on the first call, the
    // same one afterwards whatever delegate is passed.
    static std::shared_ptr<LumoPreferencesController> controllerWithAppDelegate(
        LumoAppDelegateServices& delegate,
        std::function<std::shared_ptr<LumoPreferencesController>(LumoAppDelegateServices&)> const& make);

    // The window, made and set up on first use (its observers start then);
    // null without a maker.
    LumoPreferencesWindowOutlet* window();
    LumoDefaults& defaults() const;

    // --- the window -------------------------------------------------------------------
    void showPreferencesWindow();
    // Orders the window out, then purges the cache, so that a lowered
    // limit takes effect at once.
    void closePreferencesWindow();
    void switchToTab(int index) override;
    bool preferencesWindowIsVisible() const override;
    void showPreferences() override { showPreferencesWindow(); }
    // Fits the window, starts the usage calculation.
    void windowDidBecomeKey();

    // --- display values, read again on every call ---------------------------------------
    std::optional<std::string> persistentSpaceLimitDisplay() const;
    std::optional<std::string> availableSpaceDisplay() const;
    std::optional<std::string> persistentSpaceLimitExplainDisplay() const;
    // The texts themselves, from the figures.
    static std::optional<std::string> spaceLimitText(std::optional<double> percentage);
    static std::string availableSpaceText(std::uint64_t free, std::uint64_t total);
    static std::optional<std::string> spaceLimitExplainText(std::optional<double> percentage,
                                                            std::uint64_t volumeSize, bool exceeded);
    static std::string cacheUsageText(std::uint64_t used);
    static char const* calculatingCacheSizeText() { return "Calculating cache size..."; }

    // What the cache holds, computed on a thread of its own; the answer
    // goes to the window on the main thread unless a later calculation
    // started meanwhile. The thread holds only a weak reference here.
    void calculateCacheUsage();
    std::string const& cacheInfoText() const { return cacheInfoText_; }

    // --- the actions ------------------------------------------------------------------------------
    void chooseImportDirectory();
    void chooseExportDirectory();
    // Asks first; a chosen folder is stored, then the application is asked
    // to terminate.
    void chooseCacheDirectory();
    void clearCache();

    // --- preview applications -----------------------------------------------------------------
    std::vector<LumoPreviewMenuItem> const& previewApplicationMenu() const { return menu_; }
    int selectedPreviewApplicationItem() const { return selected_; }
    // The built-in items: the desktop's player for QuickTime movies (its
    // entry's path stored, its Name shown), else the program's own player,
    // then the file manager.
    std::vector<LumoPreviewMenuItem> builtInPreviewApplications();
    void updatePreviewApplicationPopup();
    // The pop-up's item at that index was chosen.
    void previewApplicationItemChosen(int index);
    void chooseNewPreviewApplication();
    void addPreviewApplicationInEditSheet();
    void showPreviewApplicationsEditSheet();
    void closePreviewApplicationsEditSheet();
    // {"path", "name"}: the entry's localized Name, else the file's name.
    static Foundation::Dictionary userPreviewApplicationForPath(std::string const& path);
    void didChooseNewPreviewApplication(int returnCode, std::vector<std::string> const& paths);
    void didChooseNewPreviewApplicationInEditSheet(int returnCode, std::vector<std::string> const& paths);
    // The stored list (empty when absent).
    Foundation::Array userPreviewApplications() const;
    // The edit sheet's edits of the list.
    void removeUserPreviewApplications(std::vector<int> rows);
    void renameUserPreviewApplication(int row, std::string const& name);

    // A drop on the edit sheet's table: the paths dropped, the row, whether
    // on that row (not between rows) and whether it comes from this process.
    struct Drop {
        std::vector<std::string> paths;
        int row = 0;
        bool onRow = false;
        bool fromThisProcess = false;
    };
    std::vector<Foundation::Dictionary> validPreviewApplicationsFromDrop(std::vector<std::string> const& paths) const;
    bool validateDrop(Drop const& drop) const;
    bool acceptDrop(Drop const& drop);

    // --- the rest -----------------------------------------------------------------------------
    void sliderDidBeginTracking();
    void sliderDidEndTracking();
    // Over the tab page's children: none when they have no extent or the
    // window has that height already.
    static std::optional<LumoPreferencesTabFit> tabFit(std::vector<LumoPreferencesChildFrame> const& children,
                                                       int windowHeight);
    static constexpr int kTabGap = 40;

private:
    void awakeFromNib();
    void runApplicationChooser(bool fromEditSheet);
    void announce(std::vector<char const*> const& names);
    void setCacheInfoText(std::string const& text);
    std::optional<VolumeFigures> volumeFigures() const;
    std::optional<double> storedPercentage() const;

    Environment environment_;
    std::unique_ptr<LumoPreferencesWindowOutlet> window_;
    bool windowLoaded_ = false;
    std::vector<Foundation::UserDefaults::Observation> observations_;
    std::string cacheInfoText_;
    std::uint64_t usageGeneration_ = 0;
    std::vector<LumoPreviewMenuItem> menu_;
    int selected_ = -1;
};
