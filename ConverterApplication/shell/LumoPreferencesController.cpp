/*
 * Runs the preferences window: it creates the window on demand, supplies its texts, and writes the
 * user's choices to the defaults. File choosers, volume figures, cache clearing and quitting come
 * in as callbacks in the environment, many of which may be absent. Changes to the cache settings
 * flow back through observers that tell the window which displayed values to read again. The
 * preview application menu is rebuilt from the stored list and choice, so code that changes them
 * stores first and rebuilds afterwards. Cache usage is measured on a background thread and its
 * text handed to the main thread.
 */
#include "ConverterApplication/shell/LumoPreferencesController.h"

#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "ConverterApplication/core/actions/LumoAppDelegateServices.h"
#include "ConverterApplication/core/support/LumoLocalized.h"
#include "ConverterApplication/core/support/LumoMachineUtilities.h"
#include "ConverterApplication/core/media/sources/MXFSource.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "Foundation/Exception.h"
#include "Foundation/PathStrings.h"
#include "Foundation/RunLoop.h"
#include "Foundation/Workspace.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <limits>
#include <thread>

namespace {

std::string preferencesNumberText(double value)
{
    // No decimals, so the locale's decimal point never shows.
    char text[64];
    // The value is rounded, not cut: 105.96 gives "106".
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
}

void preferencesReplace(std::string& text, std::string const& placeholder, std::string const& value)
{
    // Replaces the first occurrence alone and leaves the text as it is when there is none, so a
    // translation that lacks a placeholder still yields a usable sentence.
    if (std::size_t const at = text.find(placeholder); at != std::string::npos)
        text.replace(at, placeholder.size(), value);
}

std::string preferencesEllipsisTitle(char const* key)
{
    std::string title = lumoLocalized(key);
    preferencesReplace(title, "%C", "\u2026");
    return title;
}

LumoPreviewMenuItem preferencesItem(std::string title,
                                    LumoPreviewMenuItem::Action action = LumoPreviewMenuItem::Action::None,
                                    bool separator = false, std::string value = {})
{
    LumoPreviewMenuItem item;
    item.title = std::move(title);
    item.action = action;
    item.separator = separator;
    item.value = std::move(value);
    return item;
}

std::optional<std::string> preferencesEntryString(Foundation::Value const& entry, char const* key)
{
    // Entries come from stored settings, so their shape is checked. Anything but a dictionary
    // holding a string under the key gives no value, and callers choose their own fallback.
    if (!entry.is<Foundation::Dictionary>())
        return std::nullopt;
    Foundation::Value const& value = Foundation::valueForKey(entry.as<Foundation::Dictionary>(), key);
    if (!value.is<std::string>())
        return std::nullopt;
    return value.as<std::string>();
}

bool preferencesIsDesktopEntry(std::string const& path)
{
    // The extension is compared exactly, so "player.DESKTOP" is refused, and a file named just
    // ".desktop" does not count as an entry.
    return PathStrings::pathExtension(path) == "desktop" &&
           PathStrings::lastPathComponent(path) != ".desktop";
}

} // namespace

LumoPreferencesController::LumoPreferencesController(Environment environment) : environment_(std::move(environment)) {}

LumoPreferencesController::~LumoPreferencesController() = default;

std::shared_ptr<LumoPreferencesController> LumoPreferencesController::controllerWithAppDelegate(
    LumoAppDelegateServices& delegate,
    std::function<std::shared_ptr<LumoPreferencesController>(LumoAppDelegateServices&)> const& make)
{
    // Kept for the life of the process: the window is shown and hidden,
    // never destroyed.
    static std::shared_ptr<LumoPreferencesController> const* controller = nullptr;
    // The first call alone runs the factory; later calls return the same controller and ignore
    // both arguments. If the factory throws, nothing has been stored and the next call tries
    // again.
    if (controller == nullptr)
        controller = new std::shared_ptr<LumoPreferencesController>(make(delegate));
    return *controller;
}

LumoDefaults& LumoPreferencesController::defaults() const
{
    return environment_.defaults != nullptr ? *environment_.defaults : LumoDefaults::sharedDefaults();
}

LumoPreferencesWindowOutlet* LumoPreferencesController::window()
{
    if (!windowLoaded_) {
        // Set before the window is made, because the factory receives this controller: a call back
        // into window() then returns null instead of starting a second load. It also means that a
        // failed load is logged once and not retried.
        windowLoaded_ = true;
        if (environment_.makeWindow)
            window_ = environment_.makeWindow(*this);
        if (!window_)
            Foundation::log("Failed to load nib 'Preferences'");
        else
            awakeFromNib();
    }
    return window_.get();
}

void LumoPreferencesController::awakeFromNib()
{
    // The observers run where the change is made; a change another process
    // made arrives as this one reads the file, on the main thread.
    std::weak_ptr<LumoPreferencesController> const weak = weak_from_this();
    // Holding the controller weakly keeps a stored observer from extending its life. This needs a
    // controller already owned by a shared_ptr; otherwise the weak pointer is empty and the
    // observers do nothing.
    auto const announcing = [weak](std::vector<char const*> names) {
        return [weak, names](Foundation::UserDefaults::Change const&) {
            if (std::shared_ptr<LumoPreferencesController> const self = weak.lock())
                self->announce(names);
        };
    };
    // A new root may lie on another volume, which changes the free space and the size the
    // percentage is taken of. The percentage alone leaves the free space as it was, so the second
    // observer omits that display.
    observations_.push_back(defaults().addObserver(
        "PersistentRootDirectory",
        announcing({kLumoPersistentSpaceLimitDisplay, kLumoPersistentSpaceLimitExplainDisplay,
                    kLumoAvailableSpaceDisplay})));
    observations_.push_back(defaults().addObserver(
        "PersistentSpaceLimitPercentage",
        announcing({kLumoPersistentSpaceLimitDisplay, kLumoPersistentSpaceLimitExplainDisplay})));
    // The window is already stored when this runs, so the rebuilt menu reaches it directly.
    updatePreviewApplicationPopup();
}

void LumoPreferencesController::announce(std::vector<char const*> const& names)
{
    // Uses the member instead of window(), so a changed setting does not cause the window to be
    // loaded.
    if (window_)
        for (char const* const name : names)
            window_->displayValueChanged(name);
}

// --- the window --------------------------------------------------------------------------

void LumoPreferencesController::showPreferencesWindow()
{
    if (LumoPreferencesWindowOutlet* const outlet = window())
        outlet->showWindow();
}

void LumoPreferencesController::closePreferencesWindow()
{
    if (LumoPreferencesWindowOutlet* const outlet = window())
        outlet->orderOut();
    // Runs whether or not there was a window to order out.
    if (environment_.purge)
        environment_.purge();
}

void LumoPreferencesController::switchToTab(int index)
{
    // What the selection raises reaches the caller once the window shows.
    std::exception_ptr failure;
    // A failure while loading or selecting is held back so that the window still appears, then
    // rethrown unchanged to the caller.
    try {
        if (LumoPreferencesWindowOutlet* const outlet = window())
            outlet->selectTab(index);
    } catch (...) {
        failure = std::current_exception();
    }
    showPreferencesWindow();
    if (failure)
        std::rethrow_exception(failure);
}

bool LumoPreferencesController::preferencesWindowIsVisible() const
{
    // Asking this does not load the window; one not yet loaded counts as hidden.
    return window_ && window_->isVisible();
}

void LumoPreferencesController::windowDidBecomeKey()
{
    // The cache is measured anew whenever the window becomes key, so the figure shown follows work
    // done in the meantime.
    if (window_)
        window_->fitToSelectedTab();
    calculateCacheUsage();
}

std::optional<LumoPreferencesTabFit> LumoPreferencesController::tabFit(
    std::vector<LumoPreferencesChildFrame> const& children, int windowHeight)
{
    // The extremes start inverted so that the first child replaces both. Children at 40 with
    // height 20 and at 200 with height 30 give low 40 and high 230, hence a height of 230 - 40 +
    // 124 = 314 and a second value of 20.
    int low = std::numeric_limits<int>::max(), high = std::numeric_limits<int>::min();
    for (LumoPreferencesChildFrame const& child : children) {
        low = std::min(low, child.top);
        high = std::max(high, child.top + child.height);
    }
    // Must precede the subtraction: with no children the starting extremes would overflow an int.
    // It also turns away children that together cover no height.
    if (children.empty() || low >= high)
        return std::nullopt;
    LumoPreferencesTabFit const fit{high - low + 124, low - 20};
    // No value also means that the window already has the right height, so the caller has nothing
    // to resize.
    if (fit.height == windowHeight)
        return std::nullopt;
    return fit;
}

// --- display values ------------------------------------------------------------------------

std::optional<double> LumoPreferencesController::storedPercentage() const
{
    // The null test keeps a percentage that was not set apart from a stored 0, a difference the
    // plain double read below cannot express.
    Foundation::Value const value = defaults().userDefaults().objectForKey("PersistentSpaceLimitPercentage");
    if (value.isNull())
        return std::nullopt;
    return defaults().userDefaults().doubleForKey("PersistentSpaceLimitPercentage");
}

std::optional<LumoPreferencesController::VolumeFigures> LumoPreferencesController::volumeFigures() const
{
    std::optional<std::string> const root = defaults().persistentRootDirectory();
    if (!root || !environment_.volume)
        return std::nullopt;
    return environment_.volume(*root);
}

std::optional<std::string> LumoPreferencesController::spaceLimitText(std::optional<double> percentage)
{
    if (!percentage)
        return std::nullopt;
    return preferencesNumberText(*percentage) + "%";
}

std::string LumoPreferencesController::availableSpaceText(std::uint64_t free, std::uint64_t total)
{
    // The placeholders are numbered and replaced by their text, so a translation may put the total
    // before the free space.
    std::string text = lumoLocalized("<not localized - %1$@ out of %2$@ free>");
    preferencesReplace(text, "%1$@", LumoExtensions::displaySize(free));
    preferencesReplace(text, "%2$@", LumoExtensions::displaySize(total));
    return text;
}

std::optional<std::string> LumoPreferencesController::spaceLimitExplainText(std::optional<double> percentage,
                                                                             std::uint64_t volumeSize, bool exceeded)
{
    if (!percentage)
        return std::nullopt;
    if (exceeded) {
        std::string text = lumoLocalized("<not localized - Insufficient free space on volume to use %.0f%%.>");
        // The doubled percent sign belongs to the placeholder. No printf runs over this text, so
        // it has to be replaced as a whole to leave a single sign.
        preferencesReplace(text, "%.0f%%", preferencesNumberText(*percentage) + "%");
        return text;
    }
    // For 10 percent of a volume of 1,000,000,000,000 bytes the limit is 100,000,000,000 bytes,
    // about 95,367 MiB, and dividing by 900 gives 105.96, shown as 106 hours.
    double const limit = *percentage / 100.0 * static_cast<double>(volumeSize);
    // 900 MiB of proxy make an hour.
    double const hours = limit / 1024.0 / 1024.0 / 900.0;
    std::string text = lumoLocalized("<not localized - Use up to %1$.0f%% (%2$@) of the disk for the cache. This will "
                                     "hold approximately %3$.0f hours of proxy.>");
    preferencesReplace(text, "%1$.0f%%", preferencesNumberText(*percentage) + "%");
    preferencesReplace(text, "%2$@", LumoExtensions::displaySize(static_cast<std::uint64_t>(limit)));
    preferencesReplace(text, "%3$.0f", preferencesNumberText(hours));
    return text;
}

std::string LumoPreferencesController::cacheUsageText(std::uint64_t used)
{
    if (used == 0)
        return lumoLocalized("<not localized - The cache is empty.>");
    return lumoLocalized("<not localized - Cache currently occupies %@.>", LumoExtensions::displaySize(used));
}

std::optional<std::string> LumoPreferencesController::persistentSpaceLimitDisplay() const
{
    return spaceLimitText(storedPercentage());
}

std::optional<std::string> LumoPreferencesController::availableSpaceDisplay() const
{
    std::optional<VolumeFigures> const figures = volumeFigures();
    if (!figures)
        return std::nullopt;
    return availableSpaceText(figures->free, figures->size);
}

std::optional<std::string> LumoPreferencesController::persistentSpaceLimitExplainDisplay() const
{
    std::optional<VolumeFigures> const figures = volumeFigures();
    // An absent callback counts as not exceeded. When the volume cannot be measured its size is
    // passed as 0, so the sentence still appears, with a limit of nothing and 0 hours.
    bool const exceeded = environment_.spaceLimitExceeded && environment_.spaceLimitExceeded();
    return spaceLimitExplainText(storedPercentage(), figures ? figures->size : 0, exceeded);
}

// --- the cache's usage -------------------------------------------------------------------------

void LumoPreferencesController::setCacheInfoText(std::string const& text)
{
    // Kept even without a window, so the latest text is not lost when there is nothing to show it.
    cacheInfoText_ = text;
    if (window_)
        window_->setCacheInfoText(text);
}

void LumoPreferencesController::calculateCacheUsage()
{
    setCacheInfoText(calculatingCacheSizeText());
    // Numbers the measurement so that a slow older one cannot overwrite a newer one. If runs 4 and
    // 5 overlap, the text of run 4 finds the counter at 5 and is dropped, whichever thread
    // finishes first.
    std::uint64_t const generation = ++usageGeneration_;
    // Copied out so that the thread touches no member of the controller, which may be destroyed
    // while the measuring goes on.
    std::function<std::uint64_t()> const spaceUsed = environment_.spaceUsed;
    std::weak_ptr<LumoPreferencesController> const weak = weak_from_this();
    // Detached: nothing waits for it at quit. It hands its text over and
    // waits until the main thread took it; when the main loop has ended
    // (its queue dropped) the hand-over raises and the thread just ends.
    std::thread([spaceUsed, weak, generation] {
        // An exception leaving a thread's function would end the whole process, so failures of the
        // measuring or the hand-over are logged here instead.
        try {
            std::string const text = cacheUsageText(spaceUsed ? spaceUsed() : 0);
            Foundation::performOnMain(
                [weak, generation, text] {
                    // The controller is locked and the counter compared on the main thread, inside
                    // the queued call, so that both are tested at the moment the text is set.
                    std::shared_ptr<LumoPreferencesController> const self = weak.lock();
                    if (self && self->usageGeneration_ == generation)
                        self->setCacheInfoText(text);
                },
                true);
        } catch (std::exception const& failure) {
            Foundation::log("The cache's usage was not shown: %s", failure.what());
        }
    }).detach();
}

// --- folders ------------------------------------------------------------------------------------

void LumoPreferencesController::chooseImportDirectory()
{
    if (!environment_.chooseDirectory)
        return;
    // The chooser is given the current folder. No result leaves the setting untouched, and a
    // chosen path is abbreviated with a tilde before it is stored.
    if (std::optional<std::string> const chosen = environment_.chooseDirectory(defaults().importDirectory()))
        defaults().setImportDirectory(LumoDefaults::abbreviatingWithTilde(*chosen));
}

void LumoPreferencesController::chooseExportDirectory()
{
    if (!environment_.chooseDirectory)
        return;
    // Follows the same steps as the import folder, but reads and writes the export setting.
    if (std::optional<std::string> const chosen = environment_.chooseDirectory(defaults().exportDirectory()))
        defaults().setExportDirectory(LumoDefaults::abbreviatingWithTilde(*chosen));
}

void LumoPreferencesController::chooseCacheDirectory()
{
    // Consent comes before the chooser, since picking a folder leads straight to storing it and
    // quitting. Any answer but the default button stops here with nothing changed.
    if (LumoAlertUtilities::cancelAlertWithTitle(
            lumoLocalized("<not localized - Reset Cache>"),
            lumoLocalized("<not localized - The application will quit and have to be relaunched once the new cache "
                          "location has been set.>")) != LumoAlertDefaultReturn)
        return;
    if (!environment_.chooseCacheDirectory)
        return;
    std::optional<std::string> const chosen = environment_.chooseCacheDirectory();
    if (!chosen)
        return;
    // The new root is kept whatever the quit then does: a quit the user
    // cancels leaves it for the next start, as the alert said.
    defaults().setPersistentRootDirectory(*chosen);
    if (environment_.terminate)
        environment_.terminate();
}

// --- clearing the cache -------------------------------------------------------------------------

void LumoPreferencesController::clearCache()
{
    // One list serves the question, the cancelling and the clearing. Without services it is empty,
    // and the steps after the loops still run. A list with entries implies that services exist,
    // which the loop below relies on.
    LumoAppDelegateServices::Sources const sources =
        environment_.services ? environment_.services->arrangedSources() : LumoAppDelegateServices::Sources{};
    bool working = false;
    // The answer of the services wins; the source's own count of work items decides when they have
    // none. Once one source is found working, the others are no longer asked.
    for (std::shared_ptr<MXFSource> const& source : sources)
        if (source)
            working = working || environment_.services->sourceHasWork(*source).value_or(source->countWorkItems() > 0);
    std::string const message =
        working ? lumoLocalized("<not localized - Clearing the cache requires all tasks be stopped. Do you want to "
                                "cancel all current work items and then permanently remove all cached proxies?>")
                : lumoLocalized("<not localized - Are you sure you want to permanently remove all cached proxies?>");
    if (LumoAlertUtilities::cancelAlertWithTitle(lumoLocalized("<not localized - Clear Cache>"), message) !=
        LumoAlertDefaultReturn)
        return;
    // No work may write into the cache while it goes.
    for (std::shared_ptr<MXFSource> const& source : sources)
        if (source)
            source->cancelAllTasks();
    // A loop of its own, so that all sources have been told to stop before the first cache is
    // cleared.
    for (std::shared_ptr<MXFSource> const& source : sources)
        if (source)
            source->clearOfflineCache(false);
    if (environment_.clearCache)
        environment_.clearCache();
    // Measured after the clearing, so that the text shows what is really left on disk.
    calculateCacheUsage();
}

// --- preview applications -----------------------------------------------------------------------

Foundation::Array LumoPreferencesController::userPreviewApplications() const
{
    // A list that was not stored reads as an empty one, which spares callers a separate case.
    return defaults().previewApplications().value_or(Foundation::Array{});
}

std::vector<LumoPreviewMenuItem> LumoPreferencesController::builtInPreviewApplications()
{
    std::optional<std::string> player;
    if (environment_.desktopMoviePlayer) {
        player = environment_.desktopMoviePlayer();
    } else {
        // The static makes the lookup happen once per process, so a default player changed while
        // the program runs is not noticed until the next start. An injected callback bypasses this
        // and is asked each time.
        static std::optional<std::string> const answer =
            LumoApplicationLocator::defaultApplicationForType("video/quicktime");
        player = answer;
    }
    std::vector<LumoPreviewMenuItem> items;
    // The item shows the application's name but carries its path as the value. Without a system
    // player the program's own player takes this place, so the list has two items in either case.
    if (player) {
        Foundation::Dictionary const entry = userPreviewApplicationForPath(*player);
        items.push_back(preferencesItem(entry.at("name").as<std::string>(), LumoPreviewMenuItem::Action::None,
                                        false, *player));
    } else {
        items.push_back(preferencesItem(kLumoPreviewOwnPlayer));
    }
    items.push_back(preferencesItem(lumoLocalized("<not localized - File Manager>"), LumoPreviewMenuItem::Action::None,
                                    false, kLumoPreviewFinder));
    return items;
}

void LumoPreferencesController::updatePreviewApplicationPopup()
{
    // With no user applications the menu is player, file manager, separator, Add, at indexes 0 to
    // 3. With two it is player, file manager, separator, the two names at 3 and 4, separator, Edit
    // at 6. Indexes given to previewApplicationItemChosen refer to this layout.
    menu_ = builtInPreviewApplications();
    Foundation::Array const applications = userPreviewApplications();
    menu_.push_back(preferencesItem("", LumoPreviewMenuItem::Action::None, true));
    if (applications.empty()) {
        menu_.push_back(preferencesItem(preferencesEllipsisTitle("<not localized - Add Applications%C>"),
                                        LumoPreviewMenuItem::Action::AddApplications));
    } else {
        for (Foundation::Value const& application : applications)
            menu_.push_back(preferencesItem(preferencesEntryString(application, "name").value_or(std::string())));
        menu_.push_back(preferencesItem("", LumoPreviewMenuItem::Action::None, true));
        menu_.push_back(preferencesItem(preferencesEllipsisTitle("<not localized - Edit Applications%C>"),
                                        LumoPreviewMenuItem::Action::EditApplications));
    }
    std::optional<std::string> const stored = defaults().previewApplication();
    // Separators and the Add and Edit items are passed over, so a stored name that equals one of
    // their titles cannot select them.
    auto const itemOf = [this](std::string const& title) {
        auto const found = std::find_if(menu_.begin(), menu_.end(), [&title](LumoPreviewMenuItem const& item) {
            return !item.separator && item.action == LumoPreviewMenuItem::Action::None && item.storedName() == title;
        });
        return found == menu_.end() ? -1 : static_cast<int>(found - menu_.begin());
    };
    selected_ = stored ? itemOf(*stored) : -1;
    // A choice that is missing or no longer in the menu falls back to the first item, and the
    // fallback is stored as well, so the setting and the menu agree. The menu is not empty here
    // because the built-in items come first.
    if (selected_ < 0) {
        selected_ = 0;
        defaults().setPreviewApplication(menu_.front().storedName());
    }
    if (window_)
        window_->setPreviewApplicationMenu(menu_, selected_);
}

void LumoPreferencesController::previewApplicationItemChosen(int index)
{
    // Indexes outside the current menu and separators are ignored, which also covers a menu that
    // has not been built yet.
    if (index < 0 || static_cast<std::size_t>(index) >= menu_.size() || menu_[std::size_t(index)].separator)
        return;
    // A copy, because choosing Add can rebuild menu_ before the call returns, and a reference into
    // it would then dangle.
    LumoPreviewMenuItem const item = menu_[std::size_t(index)];
    switch (item.action) {
    case LumoPreviewMenuItem::Action::AddApplications:
        chooseNewPreviewApplication();
        break;
    case LumoPreviewMenuItem::Action::EditApplications:
        // The choice shown stays the stored one while the sheet is open.
        if (window_)
            window_->setPreviewApplicationMenu(menu_, selected_);
        showPreviewApplicationsEditSheet();
        break;
    case LumoPreviewMenuItem::Action::None:
        defaults().setPreviewApplication(item.storedName());
        selected_ = index;
        break;
    }
}

Foundation::Dictionary LumoPreferencesController::userPreviewApplicationForPath(std::string const& path)
{
    // A desktop entry without a readable name is listed under its file name:
    // "/opt/apps/player.desktop" becomes "player".
    std::optional<std::string> name = Foundation::Workspace::desktopEntryNameAtPath(path);
    if (!name)
        name = PathStrings::deletingPathExtension(PathStrings::lastPathComponent(path));
    Foundation::Dictionary entry;
    entry["path"] = Foundation::Value(path);
    entry["name"] = Foundation::Value(*name);
    return entry;
}

void LumoPreferencesController::chooseNewPreviewApplication()
{
    runApplicationChooser(false);
}

void LumoPreferencesController::addPreviewApplicationInEditSheet()
{
    runApplicationChooser(true);
}

void LumoPreferencesController::runApplicationChooser(bool fromEditSheet)
{
    // The chooser runs over the window, so the sheet goes first.
    if (window_ && window_->editSheetIsShowing())
        window_->endEditSheet();
    std::weak_ptr<LumoPreferencesController> const weak = weak_from_this();
    // Holds the controller weakly, as the chooser may answer after it is gone. The flag is
    // captured by value and decides whether the edit sheet comes back afterwards.
    auto const didEnd = [weak, fromEditSheet](int returnCode, std::vector<std::string> paths) {
        std::shared_ptr<LumoPreferencesController> const self = weak.lock();
        if (!self)
            return;
        if (fromEditSheet)
            self->didChooseNewPreviewApplicationInEditSheet(returnCode, paths);
        else
            self->didChooseNewPreviewApplication(returnCode, paths);
    };
    // Without a chooser the end is reported at once with code 0 and no paths, which takes the same
    // way as a cancelled choice; coming from the edit sheet, that reopens it.
    if (environment_.chooseApplications)
        environment_.chooseApplications(didEnd);
    else
        didEnd(0, {});
}

void LumoPreferencesController::didChooseNewPreviewApplication(int returnCode, std::vector<std::string> const& paths)
{
    if (returnCode == 1 && !paths.empty()) {
        Foundation::Array list = userPreviewApplications();
        std::string lastName;
        // An entry equal to a listed one is not added again, but its name is still noted, so
        // picking a listed application makes it the choice. With several paths the last one is
        // chosen.
        for (std::string const& path : paths) {
            Foundation::Dictionary const entry = userPreviewApplicationForPath(path);
            lastName = entry.at("name").as<std::string>();
            Foundation::Value const value(entry);
            if (std::find(list.begin(), list.end(), value) == list.end())
                list.push_back(value);
        }
        // List and choice are both stored before the rebuild. In another order the rebuild would
        // not find the new name and would replace the choice with the first menu item.
        defaults().setPreviewApplications(list);
        defaults().setPreviewApplication(lastName);
        updatePreviewApplicationPopup();
        if (window_)
            window_->previewApplicationsChanged();
        return;
    }
    // Rebuilding repairs a choice that is no item of the menu.
    updatePreviewApplicationPopup();
}

void LumoPreferencesController::didChooseNewPreviewApplicationInEditSheet(int returnCode,
                                                                           std::vector<std::string> const& paths)
{
    // The result is dealt with first, so the reopened sheet shows the new list. It reopens after a
    // cancelled choice too.
    didChooseNewPreviewApplication(returnCode, paths);
    showPreviewApplicationsEditSheet();
}

void LumoPreferencesController::showPreviewApplicationsEditSheet()
{
    if (LumoPreferencesWindowOutlet* const outlet = window()) {
        // The table is refreshed before the sheet opens, so it does not appear with old rows.
        outlet->previewApplicationsChanged();
        outlet->beginEditSheet();
    }
}

void LumoPreferencesController::closePreviewApplicationsEditSheet()
{
    if (window_ && window_->editSheetIsShowing())
        window_->endEditSheet();
    // Edits in the sheet do not touch the menu, so it catches up here; a choice whose application
    // was removed falls back to the first item at this point.
    updatePreviewApplicationPopup();
}

void LumoPreferencesController::removeUserPreviewApplications(std::vector<int> rows)
{
    Foundation::Array list = userPreviewApplications();
    // Sorted, freed of duplicates and erased from the highest row down, so that no removal shifts
    // a row still to come. Rows 2, 0, 2 become 0, 2; row 2 goes first, then row 0. A duplicate
    // left in would take a further entry with it.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
        if (*row >= 0 && static_cast<std::size_t>(*row) < list.size())
            list.erase(list.begin() + *row);
    defaults().setPreviewApplications(list);
    if (window_)
        window_->previewApplicationsChanged();
}

void LumoPreferencesController::renameUserPreviewApplication(int row, std::string const& name)
{
    Foundation::Array list = userPreviewApplications();
    // A row outside the list or an empty name leaves everything as it was.
    if (row < 0 || static_cast<std::size_t>(row) >= list.size() || name.empty())
        return;
    Foundation::Value const& old = list[std::size_t(row)];
    // Works on a copy of the entry, so its path and other keys survive the renaming. An entry that
    // is no dictionary is replaced by one holding just the name.
    Foundation::Dictionary entry =
        old.is<Foundation::Dictionary>() ? old.as<Foundation::Dictionary>() : Foundation::Dictionary{};
    // Has to be read before the slot is overwritten below, as the old name is needed to tell
    // whether this application is the current choice.
    std::string const oldName = preferencesEntryString(list[std::size_t(row)], "name").value_or(std::string());
    entry["name"] = Foundation::Value(name);
    list[std::size_t(row)] = Foundation::Value(entry);
    defaults().setPreviewApplications(list);
    // The choice follows its application's new name.
    if (defaults().previewApplication() == oldName)
        defaults().setPreviewApplication(name);
}

std::vector<Foundation::Dictionary> LumoPreferencesController::validPreviewApplicationsFromDrop(
    std::vector<std::string> const& paths) const
{
    Foundation::Array const list = userPreviewApplications();
    std::vector<Foundation::Dictionary> valid;
    for (std::string const& path : paths) {
        if (!preferencesIsDesktopEntry(path))
            continue;
        // An entry without a path yields no value, which compares unequal to any path, so it does
        // not block a drop.
        bool const listed = std::any_of(list.begin(), list.end(), [&path](Foundation::Value const& entry) {
            return preferencesEntryString(entry, "path") == path;
        });
        // The second test catches a path that occurs twice within the same drop, which the stored
        // list cannot show yet.
        bool const dropped = std::any_of(valid.begin(), valid.end(), [&path](Foundation::Dictionary const& entry) {
            return entry.at("path").as<std::string>() == path;
        });
        if (!listed && !dropped)
            valid.push_back(userPreviewApplicationForPath(path));
    }
    return valid;
}

bool LumoPreferencesController::validateDrop(Drop const& drop) const
{
    // Drops are taken between rows, not on one, and need at least one new desktop entry;
    // unsuitable files beside it are left out without refusing the whole drop.
    return !drop.onRow && !validPreviewApplicationsFromDrop(drop.paths).empty();
}

bool LumoPreferencesController::acceptDrop(Drop const& drop)
{
    // Passing validateDrop guarantees at least one entry, which the use of entries.back() further
    // down depends on.
    if (drop.fromThisProcess || !validateDrop(drop))
        return false;
    std::vector<Foundation::Dictionary> const entries = validPreviewApplicationsFromDrop(drop.paths);
    Foundation::Array const listed = userPreviewApplications();
    // The row is clamped to the list: -1 becomes 0, and 9 in a list of three becomes 3, the end.
    // Dropping D and E at row 1 of A, B, C gives A, D, E, B, C, with E as the new choice.
    std::size_t const at = std::min<std::size_t>(static_cast<std::size_t>(std::max(drop.row, 0)), listed.size());
    // Built in order rather than inserted: GCC 12 warns falsely of the
    // variant's moves when elements are shifted.
    Foundation::Array list;
    list.reserve(listed.size() + entries.size());
    list.insert(list.end(), listed.begin(), listed.begin() + static_cast<std::ptrdiff_t>(at));
    for (Foundation::Dictionary const& entry : entries)
        list.emplace_back(entry);
    list.insert(list.end(), listed.begin() + static_cast<std::ptrdiff_t>(at), listed.end());
    defaults().setPreviewApplications(list);
    defaults().setPreviewApplication(entries.back().at("name").as<std::string>());
    if (window_)
        window_->previewApplicationsChanged();
    return true;
}

// --- the slider ---------------------------------------------------------------------------------

void LumoPreferencesController::sliderDidBeginTracking()
{
    // Tracking is passed on to the environment without keeping any state here, so begin and end
    // are not matched against each other, and a missing callback makes the call do nothing.
    if (environment_.sliderDidBeginTracking)
        environment_.sliderDidBeginTracking();
}

void LumoPreferencesController::sliderDidEndTracking()
{
    if (environment_.sliderDidEndTracking)
        environment_.sliderDidEndTracking();
}
