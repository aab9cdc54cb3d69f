// The start-up category against a recording delegate: the order of its
// steps, the browse server's option, the first-use set-up, the catalogue
// opened, created or upgraded after its question (the 6.x fixture
// catalogues), the environment checks with injected answers, and the two
// switches written to the defaults.
#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/store/catalogue/tests/CatalogueTestSupport.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "ConverterApplication/core/actions/LumoStartupCategory.h"
#include "ConverterApplication/TestSupport/FakeAppDelegate.h"
#include "QuickTime/Types.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

namespace {

// The delegate as start-up sees it: every call recorded by its name.
class StartupTestsDelegate : public FakeAppDelegate, public LumoStartupServices {
public:
    // Queries such as arguments, gestalt and systemContainsCodec answer without adding to this
    // log, so the lists the tests compare hold only the steps that act on the application.
    std::vector<std::string> calls;
    // The first entry stands for the program itself. A test replaces the whole vector to give
    // other options.
    std::vector<std::string> commandLine = {"skiffa"};
    bool showWindow = true;
    // What the first-use dialog does; the flag seen while it runs.
    std::function<void()> setUp;
    // Stays empty until the dialog runs, so a set-up that never happened can be told from one that
    // saw the flag off.
    std::optional<bool> showWindowDuringSetUp;
    // An empty value plays a call that fails. The number holds one version figure in each
    // hexadecimal digit after the leading 10, so 0x1060 is 10.6.0 and 0x103F is 10.3.15.
    std::optional<std::int32_t> system = 0x1060;
    // The major version is the top digit here, followed by the minor and the patch: 0x7600000 is
    // 7.6 and 0x7130000 is 7.1.3.
    std::optional<std::int32_t> movies = 0x7600000;
    bool mpeg2 = true;
    std::vector<std::string> failingComponents;
    // The recording exitAtOnce returns to its caller, unlike a real exit, so the code under test
    // has to stop of its own accord after asking for it.
    std::vector<int> exits;
    int terminations = 0;
    // Not owned, and null for a delegate that no test has tied to a category. A test that builds
    // its own category must point this at it before awakeFromNib, or awakeWhenLoading describes
    // the fixture's category instead.
    LumoStartupCategory const* category = nullptr;
    std::optional<bool> awakeWhenLoading;

    void note(std::string call) { calls.push_back(std::move(call)); }

    std::vector<std::string> arguments() override { return commandLine; }
    void registerValueTransformers() override { note("registerValueTransformers"); }
    void enterClipsLoadingMode() override
    {
        // Taken at the first recorded step of awakeFromNib, which is how a test can tell that the
        // category raised its flag before doing anything else. Without a category the answer is
        // false.
        awakeWhenLoading = category && category->awakeFromNibCalled();
        // The expected lists compare this text and not the method's name, so the two may differ. A
        // change to the text must be made in the lists as well.
        note("setLoadingMode");
    }
    void startBrowseServer() override { note("startBrowseServer"); }
    bool showWindowOnApplicationActivate() override { return showWindow; }
    void setShowWindowOnApplicationActivate(bool show) override { showWindow = show; }
    void performInitialUserSetup() override
    {
        // The note and the flag are taken before setUp is called because setUp may throw; a dialog
        // that fails still counts as shown.
        note("performInitialUserSetup");
        showWindowDuringSetUp = showWindow;
        if (setUp)
            setUp();
    }
    void excludeWindowFromWindowsMenu() override { note("excludeFromWindowsMenu"); }
    void registerNotificationListeners() override { note("registerNotificationListeners"); }
    void registerDeviceMountListeners() override { note("registerDeviceMountListeners"); }
    void observeEjectFailedAndClipsFilters() override { note("observeEjectFailedAndClipsFilters"); }
    void observeSourceDefaults() override { note("observeDefaults"); }
    void configureArrayControllers() override { note("configureArrayControllers"); }
    void setUpPreviewPane() override { note("setUpPreviewPane"); }
    void setUpMetadataPane() override { note("setUpMetadataPane"); }
    void updateProxyView() override { note("updateProxyView"); }
    void updateMetadataView() override { note("updateMetadataView"); }
    void updateEjectRemoveButtonForSelection() override { note("updateEjectRemoveButtonForSelection"); }
    void setupColumnsAndSortByMenu() override { note("setupColumnsAndSortByMenu"); }
    void createImageView() override { note("createImageView"); }
    void setUpClipsTableAndDelegates() override { note("setUpClipsTableAndDelegates"); }
    void setSourcesSortOrder() override { note("setSourcesSortOrder"); }
    void switchToImageView() override { note("switchToImageView"); }
    void observeFileDisplayMode() override { note("observeFileDisplayMode"); }
    void setCloseButtonAction() override { note("setCloseButtonAction"); }
    void attachOverlaysToSplitView() override { note("attachOverlaysToSplitView"); }
    void resetClipsFilterNow() override { note("resetClipsFilterNow"); }
    void setSplitViewAutosaveNames() override { note("setSplitViewAutosaveNames"); }
    void setupImportButtonForModifiers(std::uint64_t modifiers) override
    {
        // The argument is part of the text, so the expected entry ending in 0 also checks that
        // start-up passes no modifier keys.
        note("setupImportButtonForModifiers " + std::to_string(modifiers));
    }
    void initializeSearchMenu() override { note("initializeSearchMenu"); }
    void makePreferencesAndMetadataControllers() override { note("preferencesController, metadataController"); }
    void observeInOutAndEssenceMarks() override { note("observeInOutAndEssenceMarks"); }
    bool loadComponent(std::string const& name) override
    {
        note("loadComponent " + name);
        // The attempt is noted above whatever the answer, so a component that fails still has its
        // place in the order.
        return std::find(failingComponents.begin(), failingComponents.end(), name) == failingComponents.end();
    }
    void clearFinalCutProProjectNames() override { note("setFinalCutProProjectNames"); }
    std::optional<std::int32_t> gestalt(std::uint32_t selector) override
    {
        // Any selector other than these two gets the empty answer, the same as a failed call.
        return selector == QuickTime::fourCC("sysv") ? system : selector == QuickTime::fourCC("qtim") ? movies : std::nullopt;
    }
    // One codec alone can ever be found, and only while mpeg2 is set; a question about another
    // code gets false.
    bool systemContainsCodec(std::uint32_t codec) override { return codec == QuickTime::fourCC("mx3n") && mpeg2; }
    void terminate() override
    {
        // Counted apart from the log so that a test can reset the count for each case without
        // touching the recorded calls.
        ++terminations;
        note("terminate");
    }
    void exitAtOnce(int status) override
    {
        exits.push_back(status);
        note("exit " + std::to_string(status));
    }
};

// Gives each test a temporary catalogue folder, scripted alerts and a category wired to the
// recording delegate. The database, the defaults and the alert presenter are shared by the whole
// process, so the constructor sets them and the destructor has to put them back, or one test would
// leak into the next.
class StartupCategoryTest : public testing::Test {
protected:
    StartupCategoryTest()
    {
        // A catalogue left open by earlier code would otherwise be the one this test meets,
        // whatever directory the defaults name.
        LumoDatabase::closeSharedDatabase();
        defaults().setObject(Foundation::Value(folder.path() + "/Databases"), "PersistentDatabaseDirectory");
        // The first-use set-up is off unless a test asks for it, so most starts run without
        // performInitialUserSetup in their log.
        defaults().setObject(Foundation::Value(false), "PromptForUserConfiguration");
        LumoAlertUtilities::setPresenter(alerts);
        fake.category = &category;
    }
    ~StartupCategoryTest() override
    {
        // The body of the destructor runs before the members go, so the catalogue is closed while
        // its folder and its delegate still exist.
        LumoDatabase::closeSharedDatabase();
        // Every key that some test here writes must be in this list; one left out would keep its
        // value for the tests that follow.
        for (char const* key : {"PersistentDatabaseDirectory", "PromptForUserConfiguration", "ImportDirectory",
                                "FileDisplayMode", "EnableFullscreenLyrn", "EnableSaveChangesKlob",
                                "WarnIfProCodecsNotInstalled"})
            defaults().removeObject(key);
        LumoAlertUtilities::setPresenter(nullptr);
    }
    static Foundation::UserDefaults& defaults() { return LumoDefaults::sharedDefaults().userDefaults(); }
    // Hands over the log and leaves it empty in one step, so a loop can compare each pass without
    // the calls of the one before.
    std::vector<std::string> takeCalls() { return std::exchange(fake.calls, {}); }

    // Members are destroyed in reverse order, so the folder outlasts everything below it.
    TemporaryFolder folder;
    std::shared_ptr<ScriptedAlertPresenter> alerts = std::make_shared<ScriptedAlertPresenter>();
    StartupTestsDelegate fake;
    // Declared after fake because it is built from it; in this order the category also goes first
    // and never outlives its delegate.
    LumoStartupCategory category{fake};
};

TEST_F(StartupCategoryTest, TheClassIsSetUpOnceWithItsTransformersAndTheDefaults)
{
    // Three calls through two categories must leave one registration. The second category has a
    // delegate of its own, and its empty log shows that the set-up is remembered beyond a single
    // object. This call has to be the first in the process, or the log would be empty here too.
    category.initializeClass();
    StartupTestsDelegate other;
    LumoStartupCategory second(other);
    second.initializeClass();
    category.initializeClass();
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"registerValueTransformers"});
    EXPECT_TRUE(other.calls.empty());
}

TEST_F(StartupCategoryTest, AwakeFromNibLeavesItsStepsInOrderAndOpensTheCatalogueAsItsDelegate)
{
    // Step by step, as the delegate is asked; the grid only when the
    // display mode says so.
    std::vector<std::pair<int, std::string>> const steps = {
        {3, "setLoadingMode"},
        {4, "startBrowseServer"},
        {5, "performInitialUserSetup"},
        {7, "excludeFromWindowsMenu"},
        {8, "registerNotificationListeners"},
        {8, "registerDeviceMountListeners"},
        {8, "observeEjectFailedAndClipsFilters"},
        {8, "observeDefaults"},
        {9, "configureArrayControllers"},
        {10, "setUpPreviewPane"},
        {11, "setUpMetadataPane"},
        {12, "updateProxyView"},
        {12, "updateMetadataView"},
        {12, "updateEjectRemoveButtonForSelection"},
        {12, "setupColumnsAndSortByMenu"},
        {13, "createImageView"},
        {14, "setUpClipsTableAndDelegates"},
        {15, "setSourcesSortOrder"},
        {16, "switchToImageView"},
        {16, "observeFileDisplayMode"},
        {17, "setCloseButtonAction"},
        {18, "attachOverlaysToSplitView"},
        {18, "resetClipsFilterNow"},
        {19, "setSplitViewAutosaveNames"},
        {20, "setupImportButtonForModifiers 0"},
        {20, "initializeSearchMenu"},
        {20, "preferencesController, metadataController"},
        {21, "observeInOutAndEssenceMarks"},
        {22, "loadComponent Kavim"},
        {22, "loadComponent Dovin"},
        {22, "loadComponent Chanmix"},
        {23, "setFinalCutProProjectNames"},
    };
    struct Case {
        char const* displayMode;
        bool grid;
    };
    // Both passes share one table: Image expects all 32 entries, List expects 31, without
    // switchToImageView.
    for (Case const& c : {Case{"Image", true}, Case{"List", false}}) {
        LumoDatabase::closeSharedDatabase();
        // Set again on each pass because a set-up that succeeds turns the prompt off, and the
        // second pass would then lack its performInitialUserSetup entry.
        defaults().setObject(Foundation::Value(true), "PromptForUserConfiguration");
        defaults().setObject(Foundation::Value(c.displayMode), "FileDisplayMode");
        // The failing one is the middle of the three, so the Chanmix entry after it proves that
        // loading carries on.
        fake.failingComponents = {"Dovin"};
        StartupTestsDelegate& d = fake;
        // Starts as true so that the check below fails if the set-up is never run, rather than
        // passing by default.
        bool catalogueOpenDuringSetUp = true;
        // The function refers to a local of this pass, yet fake keeps it after the pass ends. The
        // next pass replaces it before starting anything.
        d.setUp = [&] { catalogueOpenDuringSetUp = LumoDatabase::delegate() != nullptr; };
        LumoStartupCategory awake(d);
        d.category = &awake;
        EXPECT_FALSE(awake.awakeFromNibCalled());
        awake.awakeFromNib();

        std::vector<std::string> expected;
        // Only the text is compared; the number groups the entries that belong to one step.
        for (auto const& [step, call] : steps)
            if (call != "switchToImageView" || c.grid)
                expected.push_back(call);
        EXPECT_EQ(takeCalls(), expected) << c.displayMode;
        EXPECT_TRUE(awake.awakeFromNibCalled());
        // Comparing the optional with true also fails when it is empty, that is, when the loading
        // step was never reached.
        EXPECT_EQ(d.awakeWhenLoading, true) << "the flag is set first";
        EXPECT_FALSE(catalogueOpenDuringSetUp) << "the set-up runs before the catalogue opens";
        // The catalogue at the defaults' location, with the category
        // as its delegate; a component that does not register stops nothing.
        EXPECT_EQ(LumoDatabase::delegate(), &awake);
        EXPECT_EQ(LumoDatabase::databaseLocation(), LumoDefaults::sharedDefaults().persistentDatabaseLocation());
        EXPECT_TRUE(std::filesystem::exists(*LumoDatabase::databaseLocation())) << c.displayMode;
        EXPECT_TRUE(d.exits.empty());
        EXPECT_TRUE(alerts->shown.empty());
    }
    // Both local categories have been destroyed by now, and the second was the delegate until
    // then. A pointer left behind would dangle.
    EXPECT_EQ(LumoDatabase::delegate(), nullptr) << "a category that goes is no longer asked";
}

TEST_F(StartupCategoryTest, TheBrowseServerStartsUnlessNoServerIsAnArgumentOfItsOwn)
{
    struct Case {
        std::vector<std::string> commandLine;
        bool server;
    };
    // The option must match a whole argument, at any place after the first. The near misses
    // -noserverx, x-noserver and -noserve rule out a search for part of the text, and the lone
    // -noserver is in the program's own place, so it does not count.
    Case const cases[] = {
        {{"skiffa"}, true},
        {{"skiffa", "-noserver"}, false},
        {{"skiffa", "-nowindow", "-noserver"}, false},
        {{"skiffa", "-noserverx"}, true},
        {{"skiffa", "x-noserver"}, true},
        {{"skiffa", "-noserve"}, true},
        {{"-noserver"}, true},
    };
    for (Case const& c : cases) {
        LumoDatabase::closeSharedDatabase();
        fake.commandLine = c.commandLine;
        LumoStartupCategory awake(fake);
        awake.awakeFromNib();
        std::vector<std::string> const calls = takeCalls();
        // Counted instead of looked up by position, since the order of the steps is checked in a
        // test of its own.
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "startBrowseServer"), c.server ? 1 : 0)
            << testing::PrintToString(c.commandLine);
        EXPECT_EQ(calls.back(), "setFinalCutProProjectNames") << "everything else starts";
    }
}

TEST_F(StartupCategoryTest, TheFirstUseSetUpRunsOnceMakesTheImportFolderAndSurvivesAFailure)
{
    // None of the three levels below the temporary folder exists yet, so the import folder can
    // only appear if its parents are made too.
    std::string const import = folder.path() + "/Movies/Imported/Clips";
    defaults().setObject(Foundation::Value(import), "ImportDirectory");
    // The outcome fields go together: after a failure the prompt stays on, so the next start asks
    // again, and no import folder is made.
    struct Case {
        char const* name;
        bool prompt;
        bool raises;
        bool setUpShown;
        bool promptAfter;
        bool folderMade;
        std::vector<std::string> alerts;
    };
    Case const cases[] = {
        {"first use", true, false, true, false, true, {}},
        {"the set-up raises", true, true, true, true, false, {"<not localized - Error>"}},
        {"a later start", false, false, false, false, false, {}},
    };
    for (Case const& c : cases) {
        // Removed on each pass, or the folder made by the first case would still be there when the
        // other two expect none.
        std::filesystem::remove_all(folder.path() + "/Movies");
        LumoDatabase::closeSharedDatabase();
        alerts->shown.clear();
        defaults().setObject(Foundation::Value(c.prompt), "PromptForUserConfiguration");
        // Starts on, so the later check shows the flag was restored: the set-up must see it off,
        // and it must be on again afterwards even when the dialog throws.
        fake.showWindow = true;
        fake.showWindowDuringSetUp.reset();
        fake.setUp = [&] {
            if (c.raises)
                throw std::runtime_error("the dialog went away");
        };
        LumoStartupCategory awake(fake);
        awake.awakeFromNib();
        std::vector<std::string> const calls = takeCalls();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "performInitialUserSetup"), c.setUpShown ? 1 : 0) << c.name;
        // On a later start the dialog does not run and the optional stays empty, which would not
        // equal false.
        if (c.setUpShown) {
            EXPECT_EQ(fake.showWindowDuringSetUp, false) << c.name;
        }
        EXPECT_TRUE(fake.showWindow) << c.name << ": the flag is back";
        EXPECT_EQ(LumoDefaults::sharedDefaults().promptForUserConfiguration(), c.promptAfter) << c.name;
        EXPECT_EQ(std::filesystem::is_directory(import), c.folderMade) << c.name;
        EXPECT_EQ(alerts->titles(), c.alerts) << c.name;
        if (c.raises) {
            // Stops the test here if there is no alert, since the next line reads the first one.
            ASSERT_EQ(alerts->shown.size(), 1u);
            // The text of the exception reaches the user as the alert's informative text, under
            // the general error title.
            EXPECT_EQ(alerts->shown[0].informativeText, "the dialog went away");
        }
        EXPECT_EQ(calls.back(), "setFinalCutProProjectNames") << c.name << ": the start goes on";
    }
}

TEST_F(StartupCategoryTest, ACatalogueThatCannotOpenEndsTheProgramWithStatusOneAfterItsAlert)
{
    // The catalogue is no database at all.
    std::filesystem::create_directories(folder.path() + "/Databases");
    // The stream is a temporary, closed at the end of this statement, so the whole text is in the
    // file before the category tries to open it.
    std::ofstream(*LumoDefaults::sharedDefaults().persistentDatabaseLocation())
        << "not a catalogue, not even a database file of any kind";
    fake.calls.clear();
    category.awakeFromNib();
    EXPECT_EQ(alerts->titles(), std::vector<std::string>{"<not localized - Error Initialising Database>"});
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].defaultButton, "<not localized - Quit>");
    EXPECT_EQ(alerts->shown[0].alternateButton, "");
    EXPECT_FALSE(alerts->shown[0].informativeText.empty());
    EXPECT_EQ(fake.exits, std::vector<int>{1});
    // Since the recorded exit returns, this holds only if awakeFromNib itself goes no further once
    // opening has failed.
    EXPECT_EQ(fake.calls.back(), "exit 1") << "nothing after the alert";
}

TEST_F(StartupCategoryTest, TheCatalogueAsksOnlyWhenItsMajorVersionGrows)
{
    std::string const home = LumoDefaults::expandingTilde("~");
    // The path lies under the home folder so the alert can shorten it to a tilde. The %d in the
    // folder's name must come out unchanged, which it would not if the path were ever used as a
    // format string.
    std::string const path = home + "/Library/100%d sure/Database.sqlite3";
    struct Case {
        char const* name;
        SchemaVersion from;
        SchemaVersion to;
        std::deque<int> answers;
        bool answer;
        bool asked;
        int terminations;
    };
    // All cases go to the same category, and their order matters: the last one follows a Cancel.
    // It gets a refusal with no new alert and no second terminate, although the script holds an
    // Upgrade answer that would have let it through.
    Case const cases[] = {
        {"6.9 to 7.0, Upgrade", {6, 9, 0}, {7, 0, 0}, {LumoAlertDefaultReturn}, true, true, 0},
        {"7.0 to 7.1", {7, 0, 0}, {7, 1, 0}, {}, true, false, 0},
        {"6.0 to 7.0, Cancel", {6, 0, 0}, {7, 0, 0}, {LumoAlertAlternateReturn}, false, true, 1},
        {"asked again after Cancel", {6, 9, 0}, {7, 0, 0}, {LumoAlertDefaultReturn}, false, false, 0},
    };
    // Creating a catalogue is allowed outright; the question belongs to upgrades.
    EXPECT_TRUE(category.willCreateDatabaseWithVersion({7, 0, 0}));
    for (Case const& c : cases) {
        alerts->shown.clear();
        // Replaces what is left of the script, so an answer that was not used cannot serve the
        // next case.
        alerts->answers = c.answers;
        fake.terminations = 0;
        EXPECT_EQ(category.willUpgradeDatabaseAt(path, c.from, c.to), c.answer) << c.name;
        EXPECT_EQ(fake.terminations, c.terminations) << c.name;
        ASSERT_EQ(alerts->shown.size(), c.asked ? 1u : 0u) << c.name;
        // Without an alert there is nothing to read, and shown[0] below would be out of range.
        if (!c.asked)
            continue;
        LumoAlertLayout const& shown = alerts->shown[0];
        EXPECT_EQ(shown.messageText, "<not localized - Upgrading Database>");
        EXPECT_EQ(shown.defaultButton, "<not localized - Upgrade>");
        EXPECT_EQ(shown.alternateButton, "<not localized - Cancel>");
        EXPECT_EQ(shown.informativeText,
                  "<not localized - The database at ~/Library/100%d sure/Database.sqlite3 will be upgraded to work "
                  "with this version of Skiffa. Earlier versions of the software will no longer be able to read the "
                  "database after this has been done.\n\nIt is recommended that you back up your database before "
                  "upgrading.>")
            << c.name;
    }
}

TEST_F(StartupCategoryTest, AnOldCatalogueIsUpgradedOnlyAfterTheQuestionIsAnswered)
{
    // A null versionAfter marks a refused upgrade, for which the file's contents are compared
    // instead of its version.
    struct Case {
        char const* fixture;
        int answer;
        char const* versionAfter;
        int terminations;
    };
    Case const cases[] = {
        {"Schema_6.0", LumoAlertDefaultReturn, "7|0\n", 0},
        {"Schema_6.1", LumoAlertAlternateReturn, nullptr, 1},
        {"Schema_6.9", LumoAlertDefaultReturn, "7|0\n", 0},
        {"Schema_6.9", LumoAlertAlternateReturn, nullptr, 1},
    };
    int run = 0;
    for (Case const& c : cases) {
        LumoDatabase::closeSharedDatabase();
        // The running number gives each case its own directory. Schema_6.9 appears twice, and its
        // second run must start from the old catalogue, not from the one the first run upgraded.
        std::string const directory = folder.path() + "/Run " + std::to_string(++run);
        std::filesystem::create_directories(directory);
        defaults().setObject(Foundation::Value(directory), "PersistentDatabaseDirectory");
        std::string const path = *LumoDefaults::sharedDefaults().persistentDatabaseLocation();
        makeFixtureCatalogue(path, c.fixture);
        // A dump as text catches any change to tables or rows, which a look at the version alone
        // would miss.
        std::string const before = sqliteShell(path, ".dump");
        alerts->shown.clear();
        alerts->answers = {c.answer};
        StartupTestsDelegate d;
        LumoStartupCategory awake(d);
        awake.awakeFromNib();
        EXPECT_EQ(alerts->titles(), std::vector<std::string>{"<not localized - Upgrading Database>"}) << c.fixture;
        EXPECT_EQ(d.terminations, c.terminations) << c.fixture;
        // A refusal goes through terminate, unlike a catalogue that cannot open, which leaves with
        // exitAtOnce.
        EXPECT_TRUE(d.exits.empty()) << c.fixture;
        // Closed before the shell reads the file, so that no connection of this process is still
        // holding it.
        LumoDatabase::closeSharedDatabase();
        if (c.versionAfter) {
            EXPECT_EQ(sqliteShell(path, "select VERSION, REVISION from INSTALLATION;"), c.versionAfter) << c.fixture;
        } else {
            EXPECT_EQ(sqliteShell(path, ".dump"), before) << c.fixture << ": refused, left as it was";
        }
    }
}

TEST_F(StartupCategoryTest, TheEnvironmentChecksRefuseOldSystemsAndWarnOfAMissingDecoder)
{
    constexpr char const* QuickTimeAlert = "<not localized - QuickTime 7.1.3 Required>";
    constexpr char const* SystemAlert = "<not localized - 10.4 Required>";
    constexpr char const* CodecAlert = "<not localized - Pro Codecs Required>";
    struct Case {
        char const* name;
        std::optional<std::int32_t> system;
        std::optional<std::int32_t> movies;
        bool mpeg2;
        bool warn;
        std::vector<std::string> alerts;
        bool exits;
    };
    // QuickTime is checked before the system: 10.3.9 with 7.0 fails both and gets only the
    // QuickTime alert. The decoder comes last and only warns, so a system too old gets no second
    // alert about it. 0x103F is the largest value below the 0x1040 of 10.4, and 0x7130000 just
    // meets the 7.1.3 limit.
    Case const cases[] = {
        {"10.3.9 with 7.0", 0x1039, 0x7000000, true, true, {QuickTimeAlert}, true},
        {"10.4 with 7.0", 0x1040, 0x7000000, true, true, {QuickTimeAlert}, true},
        {"10.3.9 with 7.1.3", 0x1039, 0x7130000, true, true, {SystemAlert}, true},
        {"10.3.15 with 7.6", 0x103F, 0x7600000, true, true, {SystemAlert}, true},
        {"the system call fails", std::nullopt, 0x7600000, true, true, {SystemAlert}, true},
        {"the movie layer's call fails", 0x1060, std::nullopt, true, true, {QuickTimeAlert}, true},
        {"both pass", 0x1060, 0x7600000, true, true, {}, false},
        {"no MPEG-2 decoder", 0x1060, 0x7600000, false, true, {CodecAlert}, false},
        {"no decoder, no warning wanted", 0x1060, 0x7600000, false, false, {}, false},
        {"too old and no decoder", 0x1039, 0x7600000, false, true, {SystemAlert}, true},
    };
    for (Case const& c : cases) {
        alerts->shown.clear();
        fake.exits.clear();
        fake.system = c.system;
        fake.movies = c.movies;
        fake.mpeg2 = c.mpeg2;
        defaults().setObject(Foundation::Value(c.warn), "WarnIfProCodecsNotInstalled");
        // Called on the fixture's category each time, so the checks must ask the delegate and the
        // defaults afresh and keep no earlier result.
        category.checkEnvironment();
        EXPECT_EQ(alerts->titles(), c.alerts) << c.name;
        // At most one exit even though the recorded one returns: after a refusal the remaining
        // checks must not run.
        EXPECT_EQ(fake.exits, c.exits ? std::vector<int>{1} : std::vector<int>{}) << c.name;
        if (c.exits) {
            ASSERT_EQ(alerts->shown.size(), 1u);
            EXPECT_EQ(alerts->shown[0].defaultButton, "<not localized - Quit>") << c.name;
        }
    }

    // The real ending, in a child process: status 1 once the alert returns.
    struct Old : LumoStartupServices {
        // The only method replaced here. The exit is left to LumoStartupServices itself, so the
        // process really ends, and that is why this part needs a child.
        std::optional<std::int32_t> gestalt(std::uint32_t selector) override
        {
            // Both values are too old, so the first check already refuses.
            return selector == QuickTime::fourCC("sysv") ? 0x1039 : 0x7000000;
        }
    };
    // Emptied before the fork because the child works on a copy of this memory and counts the
    // alerts in it.
    alerts->shown.clear();
    pid_t const child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Old old;
        LumoStartupCategory(old).checkEnvironment();
        // Reached only if checkEnvironment comes back. Neither 0 nor 2 is the status the parent
        // waits for, so a return is always a failure. _Exit ends the child without running
        // destructors or exit handlers, which keeps it from tearing down the fixture or going on
        // with the other tests.
        std::_Exit(alerts->shown.size() == 1 ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status to read, so this has to hold before the next
    // line.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST_F(StartupCategoryTest, TheTwoSwitchesAreWrittenWhenOffAndAYesIsLeftAlone)
{
    std::string const file = defaults().path();
    // Both switches as python3's reader of the file sees them, one a line.
    auto const stored = [&file] {
        // Read by another process, so the comparison is with what has reached the disk and not
        // with values held in memory. A key that is absent prints None, which differs from False
        // and so shows that the off value was really written.
        std::string const command = "python3 -c \"import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb')); "
                                    "print(d.get('EnableFullscreenLyrn')); print(d.get('EnableSaveChangesKlob'))\" '" +
                                    file + "'";
        std::string text;
        // If the pipe cannot be opened the text stays empty and matches no expected pair.
        if (FILE* const pipe = ::popen(command.c_str(), "r")) {
            char buffer[64];
            while (std::fgets(buffer, sizeof buffer, pipe))
                text += buffer;
            ::pclose(pipe);
        }
        return text;
    };
    // An empty switch means the key is removed before the start, as opposed to one stored as
    // false.
    struct Case {
        char const* name;
        std::optional<bool> lyrn;
        std::optional<bool> klob;
        char const* lyrnAfter;
        char const* klobAfter;
    };
    Case const cases[] = {
        {"both off by default", std::nullopt, std::nullopt, "False\n", "False\n"},
        {"full screen on", true, std::nullopt, "True\n", "False\n"},
        {"saving on", false, true, "False\n", "True\n"},
    };
    for (Case const& c : cases) {
        LumoDatabase::closeSharedDatabase();
        // Each case settles both keys, either set or removed, because the start before it has
        // written them.
        std::pair<char const*, std::optional<bool>> const given[] = {{"EnableFullscreenLyrn", c.lyrn},
                                                                     {"EnableSaveChangesKlob", c.klob}};
        for (auto const& [key, value] : given)
            if (value)
                defaults().setObject(Foundation::Value(*value), key);
            else
                defaults().removeObject(key);
        LumoStartupCategory awake(fake);
        awake.awakeFromNib();
        // The switches are printed in the order of the command, so full screen on and saving unset
        // reads as True, then False.
        EXPECT_EQ(stored(), std::string(c.lyrnAfter) + c.klobAfter) << c.name;
    }
}

} // namespace
