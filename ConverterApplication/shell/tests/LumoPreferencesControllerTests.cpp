// The Preferences controller headless, over settings of each test's own, a
// recording window, scripted alerts and choosers: the display values and
// their announcements, what the cache holds (computed on its thread, waited
// for by running the main loop), clearing the cache, the folders, the menu
// of preview applications and drops on its edit sheet.
#include "ConverterApplication/TestSupport/FakeAppDelegate.h"
#include "ConverterApplication/TestSupport/FakeFileSource.h"
#include "ConverterApplication/core/store/cache/LumoPersistentCacheImpl.h"
#include "ConverterApplication/interface/PreferencesWindow.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/shell/LumoPreferencesController.h"
#include "ConverterApplication/core/store/settings/tests/TestHome.h"
#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "Foundation/RunLoop.h"
#include "Foundation/UserDefaults.h"

#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// A fresh folder under the test home, named after the test.
std::string preferencesTestFolder(std::string const& name)
{
    std::string const path = testHome() + "/preferences/" + name;
    // Wiping first makes the result independent of earlier runs, and of an earlier scene that used
    // the same name. Two scenes alive at once must therefore not share a name, or the second would
    // delete the first one's files.
    fs::remove_all(path);
    fs::create_directories(path);
    return path;
}

// Writes a minimal application entry and returns its path. The folder must exist already, because
// a stream that fails to open raises no error here. The stream is a temporary, so the file is
// flushed and closed before the path is returned and can be read straight away.
std::string preferencesDesktopEntry(std::string const& folder, std::string const& file, std::string const& name)
{
    std::string const path = folder + "/" + file;
    std::ofstream(path) << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << file << " %f\n";
    return path;
}

// What the controller did to its window.
struct RecordingPreferencesWindow : LumoPreferencesWindowOutlet {
    // Not owned. It points at the scene's journal, so calls on the window and calls on the
    // injected services land in one list and their relative order can be checked.
    std::vector<std::string>* journal;
    // Kept apart from the journal so that a test can compare announcements alone, in order and
    // with repeats.
    std::vector<std::string> announced;
    std::vector<LumoPreviewMenuItem> menu;
    // Stays at -1 until the controller supplies a menu, which lets a test tell "no menu yet" from
    // "first item selected".
    int selected = -1;
    bool visible = false;
    bool sheet = false;
    int tab = 0;
    explicit RecordingPreferencesWindow(std::vector<std::string>* log) : journal(log) {}
    void showWindow() override
    {
        visible = true;
        journal->push_back("show");
    }
    void orderOut() override
    {
        visible = false;
        journal->push_back("order out");
    }
    bool isVisible() const override { return visible; }
    void selectTab(int index) override
    {
        tab = index;
        journal->push_back("tab " + std::to_string(index));
    }
    void fitToSelectedTab() override { journal->push_back("fit"); }
    // Dropped on purpose: the tests read the usage line from the controller's cacheInfoText()
    // instead.
    void setCacheInfoText(std::string const&) override {}
    void setPreviewApplicationMenu(std::vector<LumoPreviewMenuItem> const& items, int index) override
    {
        menu = items;
        selected = index;
    }
    void displayValueChanged(std::string const& name) override { announced.push_back(name); }
    void previewApplicationsChanged() override {}
    void beginEditSheet() override
    {
        sheet = true;
        journal->push_back("sheet");
    }
    void endEditSheet() override
    {
        sheet = false;
        journal->push_back("sheet ends");
    }
    bool editSheetIsShowing() const override { return sheet; }
    // There is no real window behind the recorder, so the controller has to cope with a null one
    // here.
    AppKit::Window* window() override { return nullptr; }
};

// A source that records the work cancelled and the offline cache cleared.
struct PreferencesClearedSource : FakeFileSource {
    using FakeFileSource::FakeFileSource;
    using FakeFileSource::clearOfflineCache;
    // Must be set before the source is cancelled or cleared, since both overrides dereference it
    // without a check.
    std::vector<std::string>* journal = nullptr;
    void cancelAllTasks() override { journal->push_back("cancel " + displayName()); }
    void clearOfflineCache(bool updateDatabase, std::optional<Clips> const& clips) override
    {
        // The suffix appears as soon as updateDatabase is true or clips holds a value. An expected
        // entry of plain "clear one" therefore also asserts that the call was made with false and
        // no clips.
        journal->push_back("clear " + displayName() + (updateDatabase || clips ? " (with arguments)" : ""));
    }
};

// A controller over settings of the test's own, with a recording window,
// recording services and the cache's figures as the test sets them.
struct PreferencesScene {
    // Declaration order matters from here on. The folder is built first because userDefaults is
    // opened in it, and defaults wraps userDefaults. Members are destroyed in reverse, so the
    // controller releases its share before the settings, services and journal that its environment
    // points to are gone.
    std::string const folder;
    Foundation::UserDefaults userDefaults;
    LumoDefaults defaults{userDefaults};
    FakeAppDelegate services;
    std::vector<std::string> journal;
    std::shared_ptr<ScriptedAlertPresenter> alerts = std::make_shared<ScriptedAlertPresenter>();
    // Initialised before the constructor body installs the scripted presenter, so it holds the
    // presenter that was in place earlier. The destructor puts that one back.
    std::shared_ptr<LumoAlertPresenter> const previousAlerts = LumoAlertUtilities::presenter();
    // Read through a callback at the moment the controller asks, so a test may flip it after the
    // scene is built. The same holds for volume, moviePlayer and the chooser answers.
    bool exceeded = false;
    std::optional<LumoPreferencesController::VolumeFigures> volume;
    // Answers for the import and export folder choosers, used up from the front. An entry of
    // nullopt stands for a cancelled chooser, and so does an empty list.
    std::vector<std::optional<std::string>> folderAnswers;
    std::vector<std::optional<std::string>> startsAsked;
    std::optional<std::string> cacheFolderAnswer;
    // The chooser's result code and the paths picked. The tests use 1 with paths for a confirmed
    // choice and 0 with none for a cancelled one.
    std::pair<int, std::vector<std::string>> applicationsAnswer{0, {}};
    // The desktop's player for QuickTime movies: none by default.
    std::optional<std::string> moviePlayer;
    std::shared_ptr<LumoPersistentCacheImpl> cache;
    // Borrowed: the controller receives the window as a unique_ptr. It stays null in a scene built
    // with `offscreen`, where realWindow is set instead.
    RecordingPreferencesWindow* window = nullptr;
    std::shared_ptr<LumoPreferencesController> controller;

    PreferencesWindow* realWindow = nullptr;

    // With `offscreen` the controller gets the program's window.
    explicit PreferencesScene(std::string const& name, bool offscreen = false)
        : folder(preferencesTestFolder(name)), userDefaults("com.vorn.quel.skiffa.preferences", folder)
    {
        // The presenter is shared by the whole process, so this replaces it for code outside the
        // scene as well, until the destructor restores it.
        LumoAlertUtilities::setPresenter(alerts);
        fs::create_directories(folder + "/cache");
        // The root is set before the cache is constructed from the same settings, so the cache
        // finds the scene's own folder there from the start.
        defaults.setPersistentRootDirectory(folder + "/cache");
        cache = std::make_shared<LumoPersistentCacheImpl>(defaults);
        LumoPreferencesController::Environment environment;
        environment.defaults = &defaults;
        environment.services = &services;
        // The callbacks capture `this`, so the scene must stay where it was built and outlive the
        // calls. Terminating is merely written down, which keeps the test process running.
        environment.terminate = [this] { journal.push_back("terminate"); };
        environment.sliderDidBeginTracking = [this] { journal.push_back("slider begins"); };
        environment.sliderDidEndTracking = [this] { journal.push_back("slider ends"); };
        environment.spaceLimitExceeded = [this] { return exceeded; };
        // The usage thread holds the cache it reads.
        environment.spaceUsed = [held = cache] { return held->persistentSpaceUsed(); };
        environment.purge = [this] { journal.push_back("purge"); };
        // The journal entry shows when the shared cache is cleared relative to the sources. The
        // real clear follows, so a later usage calculation finds the files gone.
        environment.clearCache = [this] {
            journal.push_back("clear the shared cache");
            cache->clear();
        };
        // The path asked about is ignored: the figures are the test's own, whatever disk the test
        // runs on.
        environment.volume = [this](std::string const&) { return volume; };
        environment.chooseDirectory = [this](std::optional<std::string> const& start) {
            startsAsked.push_back(start);
            std::optional<std::string> answer;
            if (!folderAnswers.empty()) {
                answer = folderAnswers.front();
                folderAnswers.erase(folderAnswers.begin());
            }
            return answer;
        };
        environment.chooseCacheDirectory = [this] {
            journal.push_back("cache chooser");
            return cacheFolderAnswer;
        };
        // The completion runs before this function returns, so a test can check the outcome right
        // after the call without running the main loop.
        environment.chooseApplications = [this](std::function<void(int, std::vector<std::string>)> didEnd) {
            journal.push_back("application chooser");
            didEnd(applicationsAnswer.first, applicationsAnswer.second);
        };
        environment.desktopMoviePlayer = [this] { return moviePlayer; };
        // The raw pointer is noted before ownership passes to the controller through the returned
        // unique_ptr. It is valid for as long as the controller keeps that window.
        environment.makeWindow = [this, offscreen](
                                     LumoPreferencesController& owner) -> std::unique_ptr<LumoPreferencesWindowOutlet> {
            if (offscreen) {
                auto made = std::make_unique<PreferencesWindow>(owner);
                realWindow = made.get();
                return made;
            }
            auto made = std::make_unique<RecordingPreferencesWindow>(&journal);
            window = made.get();
            return made;
        };
        controller = std::make_shared<LumoPreferencesController>(environment);
        // Called for its side effect: it makes the controller run makeWindow now, so that window
        // or realWindow is filled in before a test uses it.
        controller->window();
    }
    ~PreferencesScene()
    {
        // A usage thread the window started as it became key ends first.
        cacheLine();
        // Comes after the wait above, so the scripted presenter remains in place while the main
        // loop is still delivering this scene's results.
        LumoAlertUtilities::setPresenter(previousAlerts);
    }

    // Runs the main loop until the usage line holds an answer.
    std::string cacheLine()
    {
        // The wait ends when the text is no longer the placeholder, or after 60 seconds. On a
        // timeout the placeholder itself is returned, so the caller's comparison fails with a
        // readable text and the test does not hang.
        Foundation::RunLoop::main().runUntil(std::chrono::steady_clock::now() + std::chrono::seconds(60), [this] {
            return controller->cacheInfoText() != LumoPreferencesController::calculatingCacheSizeText();
        });
        return controller->cacheInfoText();
    }
    // Reads the controller's own menu, not the copy handed to the window, and writes a separator
    // as "-" so that a whole menu can be compared as a list of strings.
    std::vector<std::string> menuTitles() const
    {
        std::vector<std::string> titles;
        for (LumoPreviewMenuItem const& item : controller->previewApplicationMenu())
            titles.push_back(item.separator ? "-" : item.title);
        return titles;
    }
    // Builds a dictionary of the same shape as the stored ones, because the tests compare whole
    // arrays of entries with what the settings hold.
    Foundation::Value entry(std::string const& path, std::string const& name) const
    {
        return Foundation::Value(
            Foundation::Dictionary{{"path", Foundation::Value(path)}, {"name", Foundation::Value(name)}});
    }
};

// The text for 10% of a volume of 100,000,000,000 bytes. That is 10,000,000,000 bytes, and divided
// by 1024 three times it gives 9.31, so sizes are shown in binary units.
std::string const kPreferencesExplanation = "<not localized - Use up to 10% (9.31 GB) of the disk for the cache. This "
                                            "will hold approximately 11 hours of proxy.>";

} // namespace

// The two static functions are checked first with plain arguments, then the same texts are read
// through a controller to show that it passes the right settings and figures to them.
TEST(PreferencesController, DisplayValuesComeFromTheSettingsAndTheVolume)
{
    struct Case {
        char const* label;
        std::optional<double> percentage;
        std::uint64_t volumeSize;
        bool exceeded;
        std::optional<std::string> limit;
        std::optional<std::string> explanation;
    };
    // The second case shows that rounding affects the printed percentage but not the size. 12.6%
    // of 9,437,184,000 bytes is 1,189,085,184, shown as 1.11 GB, while the rounded 13% would give
    // 1.14 GB. A volume size of 0 still yields a sentence with zeros, whereas a missing percentage
    // yields no text at all.
    Case const cases[] = {
        {"ten percent of 100 GB", 10.0, 100'000'000'000ULL, false, "10%", kPreferencesExplanation},
        {"rounded, never cut", 12.6, 1024ULL * 1024 * 900 * 10, false, "13%",
         "<not localized - Use up to 13% (1.11 GB) of the disk for the cache. This will hold approximately 1 hours "
         "of proxy.>"},
        {"an exceeded limit", 10.0, 100'000'000'000ULL, true, "10%",
         "<not localized - Insufficient free space on volume to use 10%.>"},
        {"no volume size", 10.0, 0, false, "10%",
         "<not localized - Use up to 10% (0 bytes) of the disk for the cache. This will hold approximately 0 hours of "
         "proxy.>"},
        {"no percentage", std::nullopt, 100'000'000'000ULL, false, std::nullopt, std::nullopt},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(LumoPreferencesController::spaceLimitText(c.percentage), c.limit);
        EXPECT_EQ(LumoPreferencesController::spaceLimitExplainText(c.percentage, c.volumeSize, c.exceeded),
                  c.explanation);
    }

    // Over the settings: the stored percentage and the injected volume,
    // read again on every call.
    PreferencesScene scene("display-values");
    // The volume's total comes first and its free space second: 25,000,000,000 bytes free become
    // 23.28 GB and the 100,000,000,000 in total become 93.13 GB.
    scene.volume = LumoPreferencesController::VolumeFigures{100'000'000'000ULL, 25'000'000'000ULL};
    scene.defaults.setPersistentSpaceLimitPercentage(10.0);
    EXPECT_EQ(scene.controller->persistentSpaceLimitDisplay(), "10%");
    EXPECT_EQ(scene.controller->persistentSpaceLimitExplainDisplay(), kPreferencesExplanation);
    EXPECT_EQ(scene.controller->availableSpaceDisplay(), "<not localized - 23.28 GB out of 93.13 GB free>");
    // The warning takes the place of the size and hours, although the percentage and volume are
    // unchanged.
    scene.exceeded = true;
    EXPECT_EQ(scene.controller->persistentSpaceLimitExplainDisplay(),
              "<not localized - Insufficient free space on volume to use 10%.>");
    // With no figures for the volume there is no text at all, not a sentence with zeros.
    scene.volume.reset();
    EXPECT_EQ(scene.controller->availableSpaceDisplay(), std::nullopt);
}

TEST(PreferencesController, KeyChangesAnnounceTheValuesThatDependOnThem)
{
    struct Case {
        char const* key;
        Foundation::Value value;
        std::vector<std::string> announced;
    };
    // A new percentage leaves free space alone, so it announces two values. A new root may lie on
    // another volume, so free space is announced too. The magnification has no display value that
    // depends on it and must stay silent.
    Case const cases[] = {
        {"PersistentSpaceLimitPercentage", Foundation::Value(5.0),
         {kLumoPersistentSpaceLimitDisplay, kLumoPersistentSpaceLimitExplainDisplay}},
        {"PersistentRootDirectory", Foundation::Value(std::string("/elsewhere")),
         {kLumoPersistentSpaceLimitDisplay, kLumoPersistentSpaceLimitExplainDisplay, kLumoAvailableSpaceDisplay}},
        {"ThumbnailMagnification", Foundation::Value(1.5), {}},
    };
    PreferencesScene scene("announcements");
    for (Case const& c : cases) {
        SCOPED_TRACE(c.key);
        // One scene serves all the cases, so what building it or an earlier case announced is
        // dropped first.
        scene.window->announced.clear();
        // Written to the user defaults directly, so the announcement has to come from observing
        // the key, not from a setter. It is checked on the next line without running the main
        // loop, so it must arrive synchronously.
        scene.userDefaults.setObject(c.value, c.key);
        EXPECT_EQ(scene.window->announced, c.announced);
    }
}

TEST(PreferencesController, TheCacheLineArrivesFromItsThreadAndAgainAfterAClear)
{
    PreferencesScene scene("cache-line");
    scene.controller->windowDidBecomeKey();
    // Becoming key also fits the window to its tab. The comparison covers the whole journal, so it
    // shows too that building the scene left no entry.
    EXPECT_EQ(scene.journal, std::vector<std::string>{"fit"});
    // Waiting for this first answer matters: a calculation still running could otherwise see the
    // files written below.
    EXPECT_EQ(scene.cacheLine(), "<not localized - The cache is empty.>");

    std::string const proxies = scene.defaults.persistentProxiesDirectory().value();
    // Ends at 1000 + 2500 + 77 = 3577. The file with the InProgress prefix counts towards the
    // usage like the finished ones.
    std::uint64_t sum = 0;
    for (auto const& [name, size] : std::vector<std::pair<char const*, std::size_t>>{
             {"0a.mov", 1000}, {"0b.mov", 2500}, {"InProgress-0c.mov", 77}}) {
        std::ofstream(proxies + "/" + name) << std::string(size, 'x');
        sum += size;
    }
    // These 11 bytes are left out of sum on purpose: counting the hidden file would make the total
    // 3588.
    std::ofstream(proxies + "/.hidden") << "not counted";
    scene.controller->calculateCacheUsage();
    // The placeholder has to be set before calculateCacheUsage() returns. cacheLine() depends on
    // it, because it would otherwise stop at once and return the previous answer, that the cache
    // is empty.
    EXPECT_EQ(scene.controller->cacheInfoText(), "Calculating cache size...");
    EXPECT_EQ(scene.cacheLine(),
              "<not localized - Cache currently occupies " + LumoExtensions::displaySize(sum) + ".>");

    // No answer is scripted for the question this asks, so the test relies on what the presenter
    // returns when its list is empty. The line expected below requires that reply to let the clear
    // proceed.
    scene.controller->clearCache();
    EXPECT_EQ(scene.cacheLine(), "<not localized - The cache is empty.>");
}

TEST(PreferencesController, ClearingTheCacheStopsAllWorkFirst)
{
    std::string const longer = "<not localized - Clearing the cache requires all tasks be stopped. Do you want to "
                               "cancel all current work items and then permanently remove all cached proxies?>";
    std::string const shorter = "<not localized - Are you sure you want to permanently remove all cached proxies?>";
    struct Case {
        char const* label;
        bool working;
        int answer;
        std::string question;
        std::vector<std::string> done;
    };
    // The order is part of the expectation: both sources are cancelled before either is cleared,
    // and the shared cache comes last. Work still running could otherwise write into what was just
    // cleared. Idle sources are cancelled as well, so the working state changes the question but
    // not the steps. Cancel leaves the journal empty.
    Case const cases[] = {
        {"queued work, OK", true, LumoAlertDefaultReturn, longer,
         {"cancel one", "cancel two", "clear one", "clear two", "clear the shared cache"}},
        {"no work, OK", false, LumoAlertDefaultReturn, shorter,
         {"cancel one", "cancel two", "clear one", "clear two", "clear the shared cache"}},
        {"queued work, Cancel", true, LumoAlertOtherReturn, longer, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        // A new scene per case starts with an empty journal and no alerts shown. The one before is
        // destroyed at the end of its iteration, so reusing the folder name is fine.
        PreferencesScene scene("clear-cache");
        for (char const* const name : {"one", "two"}) {
            auto const source =
                std::make_shared<PreferencesClearedSource>(preferencesTestFolder(std::string("source-") + name));
            source->setName(std::string(name));
            source->journal = &scene.journal;
            scene.services.sources.push_back(source);
        }
        // Just the last of the two sources is made busy, so one working source is enough to bring
        // up the longer question, and looking at the first alone would not do.
        if (c.working)
            scene.services.busySources.insert(scene.services.sources.back().get());
        scene.alerts->answers.push_back(c.answer);
        scene.controller->clearCache();
        // An assertion that stops the test, because the next lines index shown[0].
        ASSERT_EQ(scene.alerts->shown.size(), 1U);
        EXPECT_EQ(scene.alerts->shown[0].messageText, "<not localized - Clear Cache>");
        EXPECT_EQ(scene.alerts->shown[0].informativeText, c.question);
        EXPECT_EQ(scene.journal, c.done);
        if (!c.done.empty()) {
            EXPECT_EQ(scene.cacheLine(), "<not localized - The cache is empty.>");
        }
    }
}

TEST(PreferencesController, FoldersAreChosenAndTheCacheFolderAsksToQuit)
{
    PreferencesScene scene("folders");
    std::string const home = LumoDefaults::expandingTilde("~");
    scene.defaults.setImportDirectory("~/Imports");
    // Used in order by the three calls below: the import folder is chosen, the first export
    // chooser is cancelled, and the second picks a folder outside the home folder, which is stored
    // in full.
    scene.folderAnswers = {home + "/Chosen", std::nullopt, "/srv/exports"};
    scene.controller->chooseImportDirectory();
    EXPECT_EQ(scene.defaults.importDirectory(), "~/Chosen") << "stored with the home folder abbreviated";
    // The chooser was offered the folder stored before the call, in its abbreviated form.
    EXPECT_EQ(scene.startsAsked.back(), "~/Imports");
    // The test sets no export folder, so the value found is remembered and compared instead of
    // assuming a particular default.
    std::optional<std::string> const exportBefore = scene.defaults.exportDirectory();
    scene.controller->chooseExportDirectory();
    EXPECT_EQ(scene.defaults.exportDirectory(), exportBefore) << "cancelled: nothing stored";
    scene.controller->chooseExportDirectory();
    EXPECT_EQ(scene.defaults.exportDirectory(), "/srv/exports");

    std::string const root = scene.defaults.persistentRootDirectory().value();
    std::string const newRoot = preferencesTestFolder("folders-new-cache");
    struct Case {
        char const* label;
        int alertAnswer;
        std::optional<std::string> chosen;
        std::vector<std::string> done;
        std::string storedRoot;
    };
    // The cases share one scene and the stored root carries over, so the two cancelled ones must
    // come before the one that changes it. The alert comes before the chooser: cancelling it
    // leaves no "cache chooser" entry, and quitting is requested just once a folder was picked.
    Case const cases[] = {
        {"Cancel at the alert", LumoAlertOtherReturn, newRoot, {}, root},
        {"Cancel at the chooser", LumoAlertDefaultReturn, std::nullopt, {"cache chooser"}, root},
        {"a folder chosen", LumoAlertDefaultReturn, newRoot, {"cache chooser", "terminate"}, newRoot},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        scene.journal.clear();
        scene.alerts->shown.clear();
        // Assigned, not appended, so an unused answer from an earlier case cannot be taken by this
        // one.
        scene.alerts->answers = {c.alertAnswer};
        scene.cacheFolderAnswer = c.chosen;
        scene.controller->chooseCacheDirectory();
        ASSERT_EQ(scene.alerts->shown.size(), 1U);
        EXPECT_EQ(scene.alerts->shown[0].messageText, "<not localized - Reset Cache>");
        EXPECT_EQ(scene.journal, c.done);
        // Reads the raw string under the key, so a path rewritten on its way into the settings
        // would show up here.
        EXPECT_EQ(scene.userDefaults.stringForKey("PersistentRootDirectory"), c.storedRoot);
    }
}

TEST(PreferencesController, ThePreviewMenuOffersBuiltInAndUserApplications)
{
    PreferencesScene scene("preview-menu");
    // The files are named in lower case and their Name fields capitalised, so a menu title of
    // "Videos" shows that it was read from inside the entry and not taken from the path.
    std::string const viewer = preferencesDesktopEntry(scene.folder, "viewer.desktop", "Viewer");
    std::string const player = preferencesDesktopEntry(scene.folder, "player.desktop", "Player");
    std::string const desktopPlayer = preferencesDesktopEntry(scene.folder, "videos.desktop", "Videos");
    std::string const add = "<not localized - Add Applications\u2026>";
    std::string const edit = "<not localized - Edit Applications\u2026>";
    std::string const files = "<not localized - File Manager>";
    // A title shown and the value stored can differ, hence the separate selected and storedAfter.
    // The file manager is stored as "Finder", the desktop's player as the path of its entry, and a
    // user application under its name.
    struct Case {
        char const* label;
        std::optional<std::string> desktopPlayer;
        std::optional<Foundation::Array> applications;
        std::optional<std::string> stored;
        std::vector<std::string> titles;
        std::string selected;
        std::string storedAfter;
    };
    // The player is at index 0, the file manager at 1 and a separator at 2. With user
    // applications, these follow with a second separator and the edit item; without them the add
    // item follows directly. A stored value that matches no offered application is replaced by the
    // player at index 0, which is the desktop's if there is one and "qtplay" if not.
    Case const cases[] = {
        {"no user applications", std::nullopt, std::nullopt, "Finder", {"qtplay", files, "-", add}, files, "Finder"},
        {"two user applications", std::nullopt,
         Foundation::Array{scene.entry(viewer, "Viewer"), scene.entry(player, "Player")}, "Player",
         {"qtplay", files, "-", "Viewer", "Player", "-", edit}, "Player", "Player"},
        // Without a choice of its own the user gets the desktop's player,
        // else the program's own.
        {"nothing stored, no desktop player", std::nullopt, std::nullopt, std::nullopt, {"qtplay", files, "-", add},
         "qtplay", "qtplay"},
        {"nothing stored, the desktop's player", desktopPlayer, std::nullopt, std::nullopt,
         {"Videos", files, "-", add}, "Videos", desktopPlayer},
        {"the desktop's player chosen", desktopPlayer, std::nullopt, desktopPlayer, {"Videos", files, "-", add},
         "Videos", desktopPlayer},
        {"a name neither built in nor listed", std::nullopt, Foundation::Array{}, "Gone", {"qtplay", files, "-", add},
         "qtplay", "qtplay"},
        {"the editing application is not offered", desktopPlayer, std::nullopt, "Final Cut Pro",
         {"Videos", files, "-", add}, "Videos", desktopPlayer},
        {"the add item's title is no application", std::nullopt, std::nullopt, add, {"qtplay", files, "-", add},
         "qtplay", "qtplay"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        scene.moviePlayer = c.desktopPlayer;
        // Every input is set anew for each case because the scene is shared. A missing list and an
        // empty one are the same here.
        scene.defaults.setPreviewApplications(c.applications.value_or(Foundation::Array{}));
        // Removing the key, as opposed to storing an empty text, is what makes the controller see
        // that the user has made no choice.
        if (c.stored)
            scene.defaults.setPreviewApplication(c.stored);
        else
            scene.userDefaults.removeObject("PreviewApplication");
        // This call both rebuilds the menu and writes a repaired choice back to the settings,
        // which is why storedAfter can differ from stored.
        scene.controller->updatePreviewApplicationPopup();
        EXPECT_EQ(scene.menuTitles(), c.titles);
        // Must hold before the cast below, where -1 would turn into a huge index.
        ASSERT_GE(scene.window->selected, 0);
        EXPECT_EQ(scene.window->menu[std::size_t(scene.window->selected)].title, c.selected);
        EXPECT_EQ(scene.defaults.previewApplication(), c.storedAfter);
    }
    scene.moviePlayer = std::nullopt;

    // Choosing two entries at once, one of them listed already: both are
    // there once and the second is the preview application.
    scene.defaults.setPreviewApplications(Foundation::Array{scene.entry(viewer, "Viewer")});
    scene.applicationsAnswer = {1, {player, viewer}};
    // Rebuilds the menu for a list holding just Viewer: "qtplay" 0, file manager 1, separator 2,
    // "Viewer" 3, separator 4 and the edit item 5, which is the index chosen next.
    scene.controller->updatePreviewApplicationPopup();
    scene.controller->previewApplicationItemChosen(5); // "Edit Applications…" opens the sheet
    EXPECT_TRUE(scene.window->sheet);
    scene.controller->addPreviewApplicationInEditSheet();
    // Player is appended and Viewer keeps its place at the front, so choosing a listed application
    // again neither duplicates nor moves it.
    EXPECT_EQ(scene.defaults.previewApplications(),
              (Foundation::Array{scene.entry(viewer, "Viewer"), scene.entry(player, "Player")}));
    EXPECT_EQ(scene.defaults.previewApplication(), "Viewer");
    EXPECT_TRUE(scene.window->sheet) << "the sheet opens again after its chooser";
    scene.controller->closePreviewApplicationsEditSheet();
    EXPECT_EQ(scene.menuTitles(), (std::vector<std::string>{"qtplay", files, "-", "Viewer", "Player", "-", edit}));

    // Cancelling keeps a valid choice and repairs a missing one.
    scene.applicationsAnswer = {0, {}};
    scene.controller->chooseNewPreviewApplication();
    EXPECT_EQ(scene.defaults.previewApplication(), "Viewer");
    // Stored behind the controller's back, so the choice is invalid when the chooser is cancelled.
    // With no desktop player set, the repair falls back to "qtplay".
    scene.userDefaults.setObject(Foundation::Value(std::string("Vanished")), "PreviewApplication");
    scene.controller->chooseNewPreviewApplication();
    EXPECT_EQ(scene.defaults.previewApplication(), "qtplay");

    // An item chosen from the menu is stored (the file manager by the name
    // the import knows it by); an edit of its name follows it.
    scene.controller->previewApplicationItemChosen(1);
    EXPECT_EQ(scene.defaults.previewApplication(), "Finder");
    // Menu index 4 is Player: "qtplay" 0, file manager 1, separator 2, Viewer 3, Player 4.
    scene.controller->previewApplicationItemChosen(4);
    EXPECT_EQ(scene.defaults.previewApplication(), "Player");
    // This index counts rows of the user's list, not menu items, so Player is 1 here although it
    // was 4 in the menu. The stored choice is a name and would match nothing if the rename did not
    // update it.
    scene.controller->renameUserPreviewApplication(1, "Movie Player");
    EXPECT_EQ(scene.defaults.previewApplication(), "Movie Player");
    // Row 0 is given twice but must be removed once. Removing it a second time would take "Movie
    // Player", which has moved up to row 0 by then.
    scene.controller->removeUserPreviewApplications({0, 0});
    EXPECT_EQ(scene.defaults.previewApplications(), (Foundation::Array{scene.entry(player, "Movie Player")}));
}

TEST(PreferencesController, DropsOnTheEditSheetAddDesktopEntriesBetweenRows)
{
    PreferencesScene scene("drops");
    std::string const listed = preferencesDesktopEntry(scene.folder, "listed.desktop", "Listed");
    std::string const first = preferencesDesktopEntry(scene.folder, "first.desktop", "First");
    std::string const second = preferencesDesktopEntry(scene.folder, "second.desktop", "Second");
    std::string const unnamed = scene.folder + "/unnamed.desktop";
    // The entry has no Name, so the list falls back to the file name without its extension,
    // "unnamed".
    std::ofstream(unnamed) << "[Desktop Entry]\nExec=unnamed\n";
    std::string const movie = scene.folder + "/clip.mov";
    std::ofstream(movie) << "not an application";
    struct Case {
        char const* label;
        LumoPreferencesController::Drop drop;
        bool valid;
        bool accepted;
        std::vector<std::string> names;
        std::string preview;
    };
    // A drop holds its paths, the target row, whether it is on a row instead of between rows, and
    // whether it comes from this process. Dropping First and Second at row 0 keeps their order and
    // pushes Listed to the end, and the last one dropped becomes the preview application. A drop
    // from this process passes validation yet is not accepted, so the two answers are checked
    // separately.
    Case const cases[] = {
        {"two entries between rows", {{first, second}, 0, false, false}, true, true,
         {"First", "Second", "Listed"}, "Second"},
        {"an entry without a name takes its file's", {{unnamed}, 1, false, false}, true, true,
         {"Listed", "unnamed"}, "unnamed"},
        {"an entry already listed", {{listed}, 0, false, false}, false, false, {"Listed"}, "qtplay"},
        {"a file that is no desktop entry", {{movie}, 0, false, false}, false, false, {"Listed"}, "qtplay"},
        {"a drop on a row", {{first}, 0, true, false}, false, false, {"Listed"}, "qtplay"},
        {"a drop from this process", {{first}, 0, false, true}, true, false, {"Listed"}, "qtplay"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        // The list and the choice are both reset for each case, so an accepted drop does not carry
        // over into the next.
        scene.defaults.setPreviewApplications(Foundation::Array{scene.entry(listed, "Listed")});
        scene.defaults.setPreviewApplication(std::string("qtplay"));
        EXPECT_EQ(scene.controller->validateDrop(c.drop), c.valid);
        EXPECT_EQ(scene.controller->acceptDrop(c.drop), c.accepted);
        std::vector<std::string> names;
        for (Foundation::Value const& entry : scene.controller->userPreviewApplications())
            names.push_back(Foundation::valueForKey(entry.as<Foundation::Dictionary>(), "name").as<std::string>());
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(scene.defaults.previewApplication(), c.preview);
    }
}

TEST(PreferencesController, OneControllerForTheProcessAndItsWindowFollowsShowAndClose)
{
    FakeAppDelegate first, second;
    int made = 0;
    // The factory ignores the delegate it is given and builds the controller from an empty
    // environment. Having no makeWindow is what makes window() return null below.
    auto const make = [&made](LumoAppDelegateServices&) {
        ++made;
        return std::make_shared<LumoPreferencesController>(LumoPreferencesController::Environment{});
    };
    // This has to be the first request for the shared controller in the process: had one been made
    // before, the factory would not run and the count below would be 0.
    std::shared_ptr<LumoPreferencesController> const one =
        LumoPreferencesController::controllerWithAppDelegate(first, make);
    // The second delegate and the factory are both disregarded once a controller exists, which the
    // count of 1 confirms.
    EXPECT_EQ(LumoPreferencesController::controllerWithAppDelegate(second, make), one);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(one->window(), nullptr) << "no window: nothing visible, nothing raised";
    EXPECT_FALSE(one->preferencesWindowIsVisible());

    PreferencesScene scene("show-and-close");
    // Switching to a tab also shows the window, and the journal below expects the tab to be
    // selected before the window appears.
    scene.controller->switchToTab(2);
    EXPECT_TRUE(scene.controller->preferencesWindowIsVisible());
    EXPECT_EQ(scene.window->tab, 2);
    scene.controller->closePreferencesWindow();
    EXPECT_FALSE(scene.controller->preferencesWindowIsVisible());
    // Closing hides the window first and then purges the cache.
    EXPECT_EQ(scene.journal, (std::vector<std::string>{"tab 2", "show", "order out", "purge"}));
}

TEST(PreferencesController, TabFittingKeepsTheChildrensExtentWithItsMargins)
{
    struct Case {
        char const* label;
        std::vector<LumoPreferencesChildFrame> children;
        int windowHeight;
        std::optional<LumoPreferencesTabFit> fit;
    };
    // Children are given as top and height. The first case spans 30 to 230, an extent of 200, so
    // the height is 200 + 124 = 324 and the shift is 30 - 20 = 10. In the second, 5 to 25 gives 20
    // + 124 = 144 and 5 - 20 = -15. The shift is subtracted from a child's top, so a negative one
    // moves it down. Where the window already has the height, the result is empty even though the
    // computed shift would be 10.
    Case const cases[] = {
        {"children from 30 to 230", {{30, 100}, {150, 80}}, 400, LumoPreferencesTabFit{324, 10}},
        {"children above the margin move down", {{5, 20}}, 400, LumoPreferencesTabFit{144, -15}},
        {"the height it has already", {{30, 100}, {150, 80}}, 324, std::nullopt},
        {"no children", {}, 400, std::nullopt},
        {"children without extent", {{40, 0}}, 400, std::nullopt},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(LumoPreferencesController::tabFit(c.children, c.windowHeight), c.fit);
    }
}

TEST(PreferencesWindow, EachTabFitsTheWindowAndKeepsItsTop)
{
    PreferencesScene scene("window-tabs", true);
    ASSERT_NE(scene.realWindow, nullptr);
    PreferencesWindow& window = *scene.realWindow;
    // Placed away from the screen's corner before it is shown. The top is read after showing and
    // serves as the reference for the whole loop.
    window.move(40, 200);
    scene.controller->showPreferencesWindow();
    int const top = window.geometry().top();
    for (int tab = 0; tab < window.tabs()->count(); ++tab) {
        SCOPED_TRACE(tab);
        QWidget* const page = window.tabs()->widget(tab);
        // Starting values beyond any real coordinate, so the first child replaces both.
        int low = 1 << 30, high = -(1 << 30);
        // Direct children alone, because a nested widget's y() is relative to its own parent and
        // would distort the extent.
        for (QWidget* const child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            low = std::min(low, child->y());
            high = std::max(high, child->y() + child->height());
        }
        // The extent is measured before this call, since selecting the tab moves the page's
        // children and resizes the window.
        window.selectTab(tab);
        EXPECT_EQ(window.height(), high - low + 124);
        EXPECT_EQ(window.tabs()->height(), high - low + 124 - LumoPreferencesController::kTabGap);
        int fittedLow = 1 << 30;
        for (QWidget* const child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            fittedLow = std::min(fittedLow, child->y());
        EXPECT_EQ(fittedLow, 20) << "the children moved by low minus 20";
        EXPECT_EQ(window.geometry().top(), top);
        // The same tab again changes nothing.
        QRect const before = window.geometry();
        // Guards against drift: a fit that shifted the children or the height again on an already
        // fitted tab would make the window change with each call.
        window.fitToSelectedTab();
        EXPECT_EQ(window.geometry(), before);
    }
}

TEST(PreferencesWindow, TheImportTabTheLimitFieldTheSliderAndTheCloseButton)
{
    PreferencesScene scene("window-controls", true);
    // Set before the window is shown, so that the explanation read below is worked out from these
    // figures.
    scene.volume = LumoPreferencesController::VolumeFigures{100'000'000'000ULL, 25'000'000'000ULL};
    scene.controller->switchToTab(2);
    PreferencesWindow& window = *scene.realWindow;
    EXPECT_TRUE(scene.controller->preferencesWindowIsVisible());
    EXPECT_EQ(window.tabs()->currentWidget()->objectName(), "importTab");

    // The limit typed in is stored, and the explanation follows it.
    window.selectTab(1);
    auto* const limit = window.findChild<QLineEdit*>("cacheLimit");
    auto* const explanation = window.findChild<QLabel*>("cacheExplanation");
    // Both lookups go by object name and give null if a widget is renamed, so the test stops here
    // before using them.
    ASSERT_TRUE(limit && explanation);
    // The test stores no percentage before this point, so the text also shows that the limit in
    // effect without one is 10%.
    EXPECT_EQ(explanation->text().toStdString(), kPreferencesExplanation);
    // Selecting the old text makes the typed digit replace it instead of being added to it. Return
    // then commits the edit.
    limit->selectAll();
    QTest::keyClicks(limit, "5");
    QTest::keyClick(limit, Qt::Key_Return);
    EXPECT_EQ(scene.userDefaults.doubleForKey("PersistentSpaceLimitPercentage"), 5.0);
    // 5% of 100,000,000,000 bytes is 5,000,000,000, which is 4.66 GB in binary units.
    EXPECT_EQ(explanation->text().toStdString(),
              "<not localized - Use up to 5% (4.66 GB) of the disk for the cache. This will hold approximately 5 "
              "hours of proxy.>");
    EXPECT_EQ(window.findChild<QLabel*>("cacheLimitDisplay")->text().toStdString(), "5%");

    // Dragging the magnification reaches the delegate's begin and end.
    window.magnificationSlider()->setSliderDown(true);
    // setSliderDown() emits the slider's pressed and released signals just as a mouse would, so no
    // mouse events have to be simulated.
    window.magnificationSlider()->setSliderDown(false);
    EXPECT_EQ(scene.journal, (std::vector<std::string>{"slider begins", "slider ends"}));

    // The close button hides the window and purges the cache.
    scene.journal.clear();
    // Goes through the window's own close event, not through closePreferencesWindow(), so it shows
    // that the widget reports back to the controller. Exactly one purge is expected.
    window.close();
    EXPECT_FALSE(scene.controller->preferencesWindowIsVisible());
    EXPECT_EQ(scene.journal, std::vector<std::string>{"purge"});
}
