// The delegate's list of sources, headless: recording outlets and progress
// sheet, scripted alerts, the run loop's manual clock where time matters,
// folders made by skiffa-fixtures, a catalogue of the test's own read back
// with the sqlite3 shell.
#include "ConverterApplication/core/store/cache/LumoImportPlaceholders.h"
#include "ConverterApplication/core/store/cache/LumoPersistentCache.h"
#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/media/clips/LumoLibrary.h"
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/actions/LumoActionsCategory.h"
#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "ConverterApplication/core/support/SkiffaCore.h"
#include "ConverterApplication/shell/LumoAppDelegate.h"
#include "ConverterApplication/shell/LumoDelegateControllers.h"
#include "ConverterApplication/shell/LumoDistributedObjects.h"
#include "ConverterApplication/shell/LumoMenusController.h"
#include "ConverterApplication/core/actions/LumoSourcesCategory.h"
#include "ConverterApplication/shell/tests/AppDelegateTestSupport.h"
#include "ConverterApplication/core/media/sources/LumoSourceFactory.h"
#include "ConverterApplication/core/media/sources/MXFOmbraFileSource.h"
#include "ConverterApplication/core/media/sources/MXFOmbraLyrnSource.h"
#include "ConverterApplication/core/media/sources/MXFZentFileSource.h"
#include "ConverterApplication/core/media/tasks/LumoConversionWorker.h"
#include "ConverterApplication/core/media/tasks/LumoWorkItem.h"
#include "ConverterApplication/TestSupport/FakeFileManager.h"
#include "ConverterApplication/TestSupport/Programs.h"
#include "ConverterApplication/TestSupport/ServeUntil.h"
#include "ConverterApplication/TestSupport/SkiffaProcess.h"
#include "ConverterApplication/TestSupport/TestBus.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "ConverterLibrary/LumoVolumeUtilities.h"
#include "Devices/TestSupport/FakeMounts.h"
#include "Devices/VolumeControl.h"
#include "Foundation/Exception.h"
#include "Foundation/NotificationCenter.h"
#include "Interapp/Callers.h"
#include "Foundation/RunLoop.h"
#include "Interapp/Bus.h"
#include "Interapp/DistributedNotificationCenter.h"
#include "Platform/AppKit/Menu.h"
#include "Platform/AppKit/Window.h"
#include "TestSupport/Command.h"
#include "ConverterApplication/core/store/settings/tests/TestHome.h"
#include "TestSupport/TemporaryFolder.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <filesystem>
#include <future>
#include <thread>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct AppDelegateRecordingTable : SourcesTableOutlet {
    int reloads = 0;
    // Starts at -2 so that a separator that was not set at all can be told from -1, the value the
    // ordering test expects when no separator is to show.
    int separator = -2;
    bool raises = false;
    void reloadData() override
    {
        ++reloads;
        if (raises)
            throw std::runtime_error("the table failed");
    }
    void setRowSeparator(int row) override { separator = row; }
};

// Keeps the last title, enabled state and action it was given. A test presses the button by
// calling action itself, so the stored function must be checked for emptiness first, as calling an
// empty std::function throws std::bad_function_call.
struct AppDelegateRecordingButton : ButtonOutlet {
    std::string shown = "(unset)";
    bool enabled = true;
    std::function<void()> action;
    void setTitle(std::string const& title) override { shown = title; }
    std::string title() const override { return shown; }
    void setEnabled(bool on) override { enabled = on; }
    bool isEnabled() const override { return enabled; }
    void setAction(std::function<void()> a) override { action = std::move(a); }
};

// Holds the clip as a shared pointer, which keeps it alive while shown. A null current means that
// the preview was cleared, which is what the eject test looks for after it has set a clip here by
// hand.
struct AppDelegateRecordingPreview : PreviewPlayerOutlet {
    std::shared_ptr<LumoMediaObject> current;
    std::shared_ptr<LumoMediaObject> currentFile() override { return current; }
    void setCurrentFile(std::shared_ptr<LumoMediaObject> clip) override { current = std::move(clip); }
};

// What the sheet was told, as lines: "status <text>", "begin", "end", ...
struct AppDelegateRecordingSheet : ProgressSheetOutlet {
    // Not owned. The log belongs to the fixture or to the sheet host, and both outlive the sheet:
    // several sheets made one after another can therefore write to the same log, and it can be
    // read after a sheet has gone.
    std::vector<std::string>* told;
    bool visible = false;
    // Starts outside the 0 to 1 range of the export sheet, so a value that was not set cannot be
    // taken for a progress of zero.
    double shownValue = -1;
    explicit AppDelegateRecordingSheet(std::vector<std::string>* log) : told(log) {}
    void setStatusText(std::string const& text) override { told->push_back("status " + text); }
    // The second line, the animation and display() leave no line in the log. The tests compare
    // whole lists of lines, so logging these calls would change the expected lists throughout.
    void setSecondLine(std::string const&) override {}
    void setIndeterminate(bool indeterminate) override
    {
        told->push_back(indeterminate ? "indeterminate" : "determinate");
    }
    void setRange(double minimum, double maximum) override
    {
        // The bounds are cut to whole numbers for the log, so a range of 0.0 to 1.0 reads "range
        // 0-1".
        told->push_back("range " + std::to_string(int(minimum)) + "-" + std::to_string(int(maximum)));
    }
    // The value is kept but not logged. Tests read it back through value(), and the order of lines
    // in the log does not depend on progress steps.
    void setValue(double value) override { shownValue = value; }
    double value() const override { return shownValue; }
    void setAnimating(bool) override {}
    void beginSheet(AppKit::Window&) override
    {
        told->push_back("begin");
        visible = true;
    }
    void endSheet() override
    {
        // An end is logged just when a begin came before it, so ending a sheet that is not showing
        // leaves no trace, and two ends in a row give one "end" line.
        if (visible)
            told->push_back("end");
        visible = false;
    }
    bool isVisible() const override { return visible; }
    void display() override {}
};

using AppDelegateScriptedAlerts = ScriptedAlertPresenter;

// Records the mount points it is asked to eject and returns answer at once: 0 for success, or an
// error number such as EBUSY. The completion is left uncalled, so a failure that arrives later has
// to be posted by the test as a notification.
struct AppDelegateRecordingEjector : Devices::VolumeEjector {
    std::vector<std::string> ejected;
    int answer = 0;
    int eject(Devices::Mount const& mount, Completion) override
    {
        ejected.push_back(mount.mountPoint);
        return answer;
    }
};

// A medium that can be ejected, online or not as the test says.
class AppDelegateDiscSource : public MXFFileSource {
public:
    using MXFFileSource::MXFFileSource;
    // A plain flag that the overrides read and write directly. Changing it tells nobody, so after
    // setting it a test must rearrange the controller or call an update method before looking at
    // order or titles.
    bool online = false;
    bool isOnline() const override { return online; }
    void setIsOnline(bool on) override { online = on; }
    bool isEjectable() const override { return true; }
    // The order depends on being online: with 2 the tests expect the disc ahead of the folder
    // sources, and with 0 behind them. A change of the online flag therefore moves the disc from
    // one end of the list to the other once the list is rearranged.
    int sourceDisplayOrder() const override { return online ? 2 : 0; }
    // The same number that AppDelegateDiscFabricator answers to and that the offline disc test
    // records in the catalogue. The three must agree for a recorded disc to be made into this
    // class.
    int discType() const override { return 77; }
};

// A source whose metadata cannot be written back to its medium.
class AppDelegateFailingSaveSource : public MXFFileSource {
public:
    using MXFFileSource::MXFFileSource;
    // Says that it can save and then raises from the save itself, so the eject path gets past the
    // question whether saving is possible and meets a failure while saving.
    bool canSaveChanges() const override { return true; }
    void saveMetadataChangesToDisc() override { Foundation::throwString("the medium is write-protected"); }
};

// Offline discs of type 77 for showOfflineSources; each one made moves the
// manual clock on by `step`.
struct AppDelegateDiscFabricator : LumoSourceFabricator {
    // Static because the shared factory takes ownership of the fabricator and keeps it beyond the
    // test that registered it. A later run sets the clock and step here without needing the
    // object, and the fixture's destructor sets the clock back to null.
    static inline std::shared_ptr<Foundation::ManualRunLoopClock> clock;
    static inline std::chrono::milliseconds step{0};
    // A score of 0 and an empty list of sources keep this fabricator out of adding by path. It
    // takes part solely where a source is asked for by its type number.
    int scoreForURL(std::string const&) override { return 0; }
    Sources sourcesForURL(std::string const&) override { return {}; }
    std::shared_ptr<MXFFileSource> sourceForType(int type) override
    {
        // Null for other types is the answer that leads to the "No source class" line the offline
        // disc test looks for with type 78. It comes before the clock is moved, so a refused type
        // costs no time.
        if (type != 77)
            return nullptr;
        // The step stands for the time that making a source takes. With 600 ms, the first disc
        // made already passes the half second after which the restore sheet is shown.
        if (clock)
            clock->advance(step);
        return std::make_shared<AppDelegateDiscSource>();
    }
};

// Describes a mounted volume for FakeMounts. The type is "vfat" unless the caller overwrites it
// afterwards, as the disc tests do with "glimmer" and "udf" to have the same folder seen as
// another kind of medium.
Devices::Testing::FakeVolume appDelegateVolume(std::string const& folder, std::string const& device, bool removable)
{
    Devices::Testing::FakeVolume volume;
    volume.folder = folder;
    volume.type = "vfat";
    volume.device = device;
    volume.removable = removable;
    return volume;
}

// Shared ground for the delegate tests: a temporary folder with its own catalogue, scripted alerts
// and recording outlets around a new delegate for each test. Much of what it touches is
// process-wide (database, library, defaults, alert presenter, ejector, run loop clock), so
// whatever a test changes there has to be put back by the destructor or by the test itself.
class AppDelegate : public testing::Test {
protected:
    // The catalogue's path is built from folder, which works because folder is declared before
    // catalogue and members are initialised in the order of their declaration.
    AppDelegate() : catalogue(folder.path() + "/Databases/Database.sqlite3")
    {
        // A database left open by an earlier test is closed before the location changes, so that
        // the next use opens this test's own catalogue. The delegate is made last, when the
        // database, the presenter and the observer are already in place.
        LumoDatabase::closeSharedDatabase();
        LumoDatabase::setDatabaseLocation(catalogue);
        LumoAlertUtilities::setPresenter(alerts);
        observation = Foundation::NotificationCenter::defaultCenter().addObserver(
            kMXFOmbraSourcesCameOnline, nullptr, [this](Foundation::Notification const& n) {
                // The payload has to hold exactly a FileSources; any other type makes any_cast
                // throw. One entry is stored for each notification, so the size of cameOnline
                // counts batches and not sources.
                cameOnline.push_back(std::any_cast<LumoAppDelegate::FileSources>(n.payload));
            });
        delegate = makeDelegate();
    }
    ~AppDelegate() override
    {
        // The delegate goes first, while the outlets it points to, the alert presenter and the
        // open database are still there for anything it does as it is torn down.
        delegate.reset();
        // The library is shared by the process and would otherwise keep this test's sources alive
        // into the next test.
        LumoLibrary::sharedLibrary().setSources({});
        for (char const* key : {"ShowOfflineDiscs", "ResolvePersistentSourceAliases"})
            defaults().removeObject(key);
        LumoAlertUtilities::setPresenter(nullptr);
        Devices::setVolumeEjector(nullptr);
        // The clock is put back just when useManualClock was called; without that, previousClock
        // is null and must not be handed to the run loop.
        if (clock)
            Foundation::RunLoop::main().setClock(previousClock);
        AppDelegateDiscFabricator::clock = nullptr;
        LumoDatabase::closeSharedDatabase();
    }

    // Builds a delegate wired to the fixture's recording outlets. The restoring test calls it
    // again for each case. The outlets are passed as plain pointers and the sheet factory captures
    // this, so a delegate made here must not outlive the fixture.
    std::shared_ptr<LumoAppDelegate> makeDelegate()
    {
        // A plain window carries the sheet; the views are the recording ones.
        auto made = std::make_shared<LumoAppDelegate>(
            [] { return std::make_unique<AppKit::Window>(); },
            [this] { return std::make_unique<AppDelegateRecordingSheet>(&sheetTold); });
        made->setSourcesTable(&table);
        made->setEjectRemoveButton(&button);
        made->setPreviewPlayer(&preview);
        // Reported as active because the progress sheet is begun just for an active application;
        // when inactive, the texts change and nothing is shown, so the "begin" lines would be
        // missing.
        made->setApplicationIsActive([] { return true; });
        made->setSourceWasAddedHandler([this](LumoAppDelegate::Source const& s) { announced.push_back(s); });
        made->showBrowserWindow();
        return made;
    }

    static Foundation::UserDefaults& defaults() { return LumoDefaults::sharedDefaults().userDefaults(); }

    // Call it once per test at most. A second call would save the manual clock as the previous
    // one, and the destructor would then leave that clock in the main run loop. From here on the
    // loop's time stands still until the test advances it.
    void useManualClock()
    {
        clock = std::make_shared<Foundation::ManualRunLoopClock>();
        previousClock = Foundation::RunLoop::main().clock();
        Foundation::RunLoop::main().setClock(clock);
    }

    // A copy of a fixture folder in the test's folder.
    std::string media(std::string const& kind, std::string const& name)
    {
        // Copied because the tests rename, delete and add to these folders, which must leave the
        // shared fixture as it was. Each name can be used once per test, since copying onto
        // existing files fails.
        std::string const path = folder.path() + "/" + name;
        fs::copy(appDelegateFixture(kind), path, fs::copy_options::recursive);
        return path;
    }

    // Asks the sqlite3 shell in a process of its own, so it sees what has really been committed to
    // the file and not what the delegate holds in memory. The commands stand between double
    // quotes, so string literals inside them take single quotes. A row comes back with its columns
    // joined by "|" and a newline at its end.
    std::string sql(std::string const& commands)
    {
        return runCommand("sqlite3 -batch '" + catalogue + "' \"" + commands + "\"").text;
    }

    // The source's worker runs until the queue is empty, and its edits are
    // saved.
    static void waitUntilIdle(MXFFileSource& source)
    {
        // The main run loop is run in slices of 20 ms instead of sleeping, because a pending save
        // is a timer that has to fire there. After 60 seconds the wait gives up without a word, so
        // a stuck worker shows in the checks that follow.
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((source.countWorkItems() > 0 || source.hasPendingTimer()) && std::chrono::steady_clock::now() < deadline)
            Foundation::RunLoop::main().runUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
    }

    // A folder source listed as restoring puts it, not synchronised.
    LumoAppDelegate::Source listedFolder(std::string const& path, std::string const& name)
    {
        fs::create_directories(path);
        auto const source = std::make_shared<MXFFileSource>(name, path);
        // Put straight into the controller, past addSourcesForPath, so the test gets a listed
        // source without the came-online notification or the announcement that adding by path
        // brings.
        delegate->sourcesController().addObject(source);
        return source;
    }

    // Reads arrangedObjects, the sorted list as the table would show it, and not content, so the
    // result depends on names and display order.
    std::vector<std::string> arrangedNames()
    {
        std::vector<std::string> names;
        for (LumoAppDelegate::Source const& source : delegate->sourcesController().arrangedObjects())
            names.push_back(source->displayName());
        return names;
    }

    // Declared first, so it is destroyed last: the folder still exists while the other members,
    // the delegate among them, are torn down.
    TemporaryFolder folder;
    std::string const catalogue;
    std::shared_ptr<AppDelegateScriptedAlerts> alerts = std::make_shared<AppDelegateScriptedAlerts>();
    AppDelegateRecordingTable table;
    AppDelegateRecordingButton button;
    AppDelegateRecordingPreview preview;
    std::vector<std::string> sheetTold;
    // One entry per came-online notification, each with its whole batch of sources. announced, in
    // contrast, has one entry per source and grows just when a source is new to the list.
    std::vector<LumoAppDelegate::FileSources> cameOnline;
    std::vector<LumoAppDelegate::Source> announced;
    Foundation::NotificationCenter::Observation observation;
    std::shared_ptr<Foundation::ManualRunLoopClock> clock;
    std::shared_ptr<Foundation::RunLoopClock> previousClock;
    // Declared after the outlets, the log and the alerts, so that even the implicit destruction of
    // members would release it before the things it points to.
    std::shared_ptr<LumoAppDelegate> delegate;
};

// Adds the same folder twice. The first call must make, list, select, record and announce a
// source; the second must find that very source again and leave the catalogue and the clip order
// alone.
TEST_F(AppDelegate, AddingGivesOneListedSelectedSourceAndReusesItTheSecondTime)
{
    std::string const plain = media("plain", "Harbour");
    // Neither a missing path nor a file gives anything, and nothing is told.
    for (std::string const& nothing : {folder.path() + "/missing", catalogue + "-none"}) {
        // Both paths name nothing on the disk. The result must be an empty list, not a list
        // holding a null source.
        EXPECT_TRUE(delegate->addSourcesForPath(nothing, true, true).empty()) << nothing;
    }
    fs::create_directories(folder.path() + "/file");
    std::string const file = folder.path() + "/file/clip.mxf";
    std::ofstream(file) << "not a folder";
    // An existing path that is a plain file is refused in the same way as a missing one. The next
    // check covers all three refusals together, since none of them may post a came-online batch.
    EXPECT_TRUE(delegate->addSourcesForPath(file, true, true).empty());
    EXPECT_TRUE(cameOnline.empty());

    // A custom clip order, which a new source puts back to the default.
    delegate->filesController().setSortDescriptors({{"custom", false, "compare:", nullptr}});
    LumoAppDelegate::FileSources const added = delegate->addSourcesForPath(plain, true, true);
    ASSERT_EQ(added.size(), 1u);
    LumoAppDelegate::Source const source = added.front();
    MXFFileSource const& made = *source;
    // typeid of a reference gives the object's actual class, so this demands the plain folder
    // class itself; a class derived from it, as made for a disc layout, would fail.
    EXPECT_EQ(typeid(made), typeid(MXFFileSource));
    EXPECT_TRUE(source->isOnline());
    EXPECT_EQ(delegate->sourcesController().arrangedObjects(), added);
    EXPECT_EQ(delegate->sourcesController().selectedObjects(), added);
    // Selecting the source has to bring its clips into the files controller. The check after it
    // makes sure that two empty lists do not pass as equal.
    EXPECT_EQ(delegate->filesController().arrangedCount(), source->files().size());
    EXPECT_GT(source->files().size(), 0u);
    EXPECT_EQ(delegate->filesController().sortDescriptors().front().key, "source.displayName");
    ASSERT_EQ(cameOnline.size(), 1u);
    EXPECT_EQ(cameOnline.front(), added);
    EXPECT_EQ(announced, added);
    EXPECT_EQ(LumoLibrary::sharedLibrary().sources().size(), 1u);
    std::string const rows = sql("select d.TYPE, i.FILESYSTEMPATH, i.ISOMBRASTRUCTURE, length(i.FILESYSTEMALIAS) > 0 "
                                 "from DISCID d join DISCINFO i on i.DISCID = d.ID;");
    // For a plain folder the row reads type 2, its path, 0 for ISOMBRASTRUCTURE and 1 for the test
    // that the stored alias is not empty. The alias is what restoring later uses to find a folder
    // that was renamed.
    EXPECT_EQ(rows, "2|" + plain + "|0|1\n");

    // Again: the same source, synchronised and selected, no new row and no
    // second source-added notice; the clip order is left as it is.
    delegate->sourcesController().setSelectedObjects({});
    delegate->filesController().setSortDescriptors({{"custom", false, "compare:", nullptr}});
    EXPECT_EQ(delegate->addSourcesForPath(plain, false, false), added);
    EXPECT_EQ(delegate->sourcesController().arrangedCount(), 1u);
    EXPECT_EQ(delegate->sourcesController().selectedObjects(), added);
    EXPECT_EQ(delegate->filesController().sortDescriptors().front().key, "custom");
    // Two came-online batches against one announcement: finding a listed source again posts the
    // batch once more, but the source-added handler is left alone.
    EXPECT_EQ(cameOnline.size(), 2u);
    EXPECT_EQ(announced.size(), 1u);
    EXPECT_EQ(sql("select count(*) from DISCINFO;"), "1\n");
    // Waits for the clips' work to finish before the temporary folder and the catalogue are
    // removed beneath it.
    waitUntilIdle(*source);
}

// Lists two existing folders, an offline disc and a folder whose path does not exist. The sources
// are added out of order, so the expected lists can come from sorting alone: the online ones
// first, and names in order among the folders of each group.
TEST_F(AppDelegate, OnlineSourcesComeFirstWithTheSeparatorAfterThemWhenOfflineDiscsShow)
{
    listedFolder(folder.path() + "/b", "Beta");
    listedFolder(folder.path() + "/a", "Alpha");
    auto const disc = std::make_shared<AppDelegateDiscSource>("Disc", folder.path() + "/gone");
    delegate->sourcesController().addObject(disc);
    auto const gone = std::make_shared<MXFFileSource>("Aardvark", folder.path() + "/gone");
    delegate->sourcesController().addObject(gone);

    struct Case {
        bool showOffline;
        bool discOnline;
        std::vector<std::string> order;
        int separator;
    };
    // In the first case Alpha and Beta are online, so the separator goes to row 2. Turning the
    // setting off leaves the order as it is and gives -1. Once the disc is online it moves to the
    // front, three sources are online and the separator goes to row 3.
    Case const cases[] = {
        {true, false, {"Alpha", "Beta", "Aardvark", "Disc"}, 2},
        {false, false, {"Alpha", "Beta", "Aardvark", "Disc"}, -1},
        {true, true, {"Disc", "Alpha", "Beta", "Aardvark"}, 3},
    };
    for (Case const& c : cases) {
        defaults().setObject(Foundation::Value(c.showOffline), "ShowOfflineDiscs");
        disc->online = c.discOnline;
        // The count is taken just before the call because adding the sources may already have
        // reloaded the table. What matters is that one update gives one reload.
        int const reloads = table.reloads;
        delegate->updateForSourceListChange();
        EXPECT_EQ(arrangedNames(), c.order) << c.showOffline << c.discOnline;
        EXPECT_EQ(table.separator, c.separator) << c.showOffline << c.discOnline;
        EXPECT_EQ(table.reloads, reloads + 1);
    }
    // The last case left the disc online, so Alpha, Beta and the disc count; the folder with the
    // missing path does not.
    EXPECT_EQ(delegate->countOnlineSources(), 3u);

    // A step that raises leaves automatic work as it was.
    table.raises = true;
    // The table fails in the middle of the update. The exception must reach the caller, and the
    // inhibit flag must be back at false by then, or automatic tasks would stay off for the rest
    // of the session.
    EXPECT_THROW(delegate->updateForSourceListChange(), std::runtime_error);
    EXPECT_FALSE(delegate->inhibitAutoTaskCreation());
}

// Checks the lookups by path and by identifier. "Reel" and "Reel 2" share a beginning on purpose:
// a comparison of raw strings would take the second folder for one inside the first.
TEST_F(AppDelegate, PathQueriesMatchWholeComponentsAndSkipOfflineDiscs)
{
    std::string const root = folder.path();
    LumoAppDelegate::Source const reel = listedFolder(root + "/shoot/Reel", "Reel");
    LumoAppDelegate::Source const second = listedFolder(root + "/shoot/Reel 2", "Reel 2");
    auto const disc = std::make_shared<AppDelegateDiscSource>("Disc", root + "/shoot/disc");
    delegate->sourcesController().addObject(disc);

    struct Case {
        std::string path;
        bool discOnline;
        LumoAppDelegate::FileSources rooted;
    };
    // "/shoot" gives both folders with or without its trailing slash, "/shoot/Reel" gives itself
    // and not "Reel 2", and "/sho" gives nothing as it ends inside a component. The disc appears
    // just when online, and then first because of its display order.
    Case const cases[] = {
        {root + "/shoot", false, {reel, second}},
        {root + "/shoot/", false, {reel, second}},
        {root + "/shoot/Reel", false, {reel}},
        {root + "/sho", false, {}},
        {root + "/shoot", true, {disc, reel, second}},
    };
    for (Case const& c : cases) {
        disc->online = c.discOnline;
        // The disc's flag was changed behind the controller's back, so the list is sorted again
        // here; otherwise the result would still be in the order of the previous case.
        delegate->sourcesController().rearrangeObjects();
        EXPECT_EQ(delegate->sourcesRootedAtPath(c.path), c.rooted) << c.path << c.discOnline;
    }
    EXPECT_EQ(delegate->sourcesContainDirectoryPath(root + "/shoot/Reel"), reel);
    // The disc is online after the last case, so being offline is not what rules it out here: the
    // lookup passes it over because of its class.
    EXPECT_EQ(delegate->sourcesContainDirectoryPath(root + "/shoot/disc"), nullptr) << "only plain folder sources";
    EXPECT_EQ(delegate->sourcesContainSourceUniqueID(second->sourceUniqueIdentifier()), second);
}

TEST_F(AppDelegate, TheFirstSelectedSourceDecidesBetweenEjectAndRemove)
{
    Devices::Testing::FakeMounts mounts;
    auto const ejector = std::make_shared<AppDelegateRecordingEjector>();
    Devices::setVolumeEjector(ejector);
    std::string const removable = folder.path() + "/card";
    std::string const fixed = folder.path() + "/fixed";
    fs::create_directories(removable + "/clips");
    fs::create_directories(fixed + "/clips");
    mounts.show(appDelegateVolume(removable, "/dev/sdz1", true));
    mounts.show(appDelegateVolume(fixed, "/dev/sdy1", false));

    // Without this the controller would keep something selected, and the case with no selection
    // could not be set up.
    delegate->sourcesController().setAvoidsEmptySelection(false);
    // The disc's path is the mount point itself, while the two folder sources lie one level below
    // theirs. Finding whether a folder is on a removable volume therefore takes a walk up to its
    // mount.
    auto const disc = std::make_shared<AppDelegateDiscSource>("Disc", removable);
    LumoAppDelegate::Source const onCard = listedFolder(removable + "/clips", "On card");
    LumoAppDelegate::Source const onDisk = listedFolder(fixed + "/clips", "A fixed disk");
    delegate->sourcesController().addObject(disc);

    struct Case {
        char const* name;
        LumoAppDelegate::Source selected;
        bool discOnline;
        bool enabled;
        char const* title;
    };
    // No translations are loaded here, so a localised text comes back wrapped in "<not localized -
    // ...>". The expected strings in these tests carry that wrapper around the untranslated text.
    Case const cases[] = {
        {"no selection", nullptr, true, false, "<not localized - Remove>"},
        {"an ejectable online source", disc, true, true, "<not localized - Eject>"},
        {"a folder on a removable volume", onCard, true, true, "<not localized - Eject>"},
        {"an offline ejectable source", disc, false, true, "<not localized - Remove>"},
        {"a folder on a fixed disk", onDisk, true, true, "<not localized - Remove>"},
    };
    for (Case const& c : cases) {
        disc->online = c.discOnline;
        // Emptied before each case, so that the selection left by the previous case cannot decide
        // the title, and so that the case without a source ends up with none.
        delegate->sourcesController().setSelectedObjects({});
        if (c.selected)
            delegate->sourcesController().setSelectedObjects({c.selected});
        delegate->updateEjectRemoveButtonForSelection();
        EXPECT_EQ(button.enabled, c.enabled) << c.name;
        EXPECT_EQ(button.shown, c.title) << c.name;
    }

    // The action follows the title: the card's folder is ejected, the
    // fixed disk's folder taken offline (it is online: nothing is asked).
    delegate->sourcesController().setSelectedObjects({onCard});
    ASSERT_TRUE(button.action);
    button.action();
    // The selected source is the folder "/clips" on the card, but what reaches the ejector is the
    // volume's mount point.
    EXPECT_EQ(ejector->ejected, std::vector<std::string>{removable});
    onDisk->setIsOnline(true);
    delegate->sourcesController().setSelectedObjects({onDisk});
    // The same stored action is pressed again without an update of the button, and now removes
    // instead of ejecting: it goes by the selection at the time of the press.
    button.action();
    EXPECT_FALSE(onDisk->isOnline());
    EXPECT_EQ(ejector->ejected.size(), 1u);
    EXPECT_TRUE(alerts->shown.empty());
}

// Removing has two stages. An online source is merely taken offline and stays listed; an offline
// one loses its records and its place in the list, and just when deletion is offered and
// confirmed.
TEST_F(AppDelegate, RemovingTakesOnlineSourcesOfflineAndAsksBeforeDeletingOfflineRecords)
{
    std::string const plain = media("plain", "Pier");
    LumoAppDelegate::Source const source = delegate->addSourcesForPath(plain, true, true).front();
    waitUntilIdle(*source);
    std::int64_t const id = source->persistentSourceID();
    // Two statements, so the answer is two lines: the source's row count and then its clip count.
    // The assertion below rules out a clip count of 0, since the later comparison with zeros would
    // prove nothing if no clip had been recorded.
    std::string const counted = "select count(*) from DISCINFO where DISCID = " + std::to_string(id) +
                                "; select count(*) from MEDIAINFO where DISCID = " + std::to_string(id) + ";";
    std::string const before = sql(counted);
    ASSERT_NE(before, "1\n0\n") << "the folder's clips are recorded";

    struct Case {
        char const* name;
        bool online;
        bool offer;
        std::deque<int> answers;
        bool answer;
        std::vector<std::string> asked;
        bool listed;
    };
    // The cases share one source and run in this order. The first three leave its records
    // untouched, so the last still has something to delete; it could not stand earlier in the
    // table. The answer is true just when the records were deleted.
    Case const cases[] = {
        {"online, deletion offered", true, true, {}, false, {}, true},
        {"offline, deletion not offered", false, false, {}, false, {}, true},
        {"offline, Cancel", false, true, {LumoAlertOtherReturn}, false, {"<not localized - Remove File Source>"}, true},
        {"offline, OK", false, true, {LumoAlertDefaultReturn}, true, {"<not localized - Remove File Source>"}, false},
    };
    for (Case const& c : cases) {
        source->setIsOnline(c.online);
        alerts->shown.clear();
        // An empty queue of answers goes with the cases that must not ask at all, which the
        // comparison of titles then confirms.
        alerts->answers = c.answers;
        sheetTold.clear();
        EXPECT_EQ(delegate->removeSource(source, c.offer, false), c.answer) << c.name;
        EXPECT_FALSE(source->isOnline()) << c.name;
        EXPECT_EQ(alerts->titles(), c.asked) << c.name;
        EXPECT_EQ(delegate->sourcesContainSourceWithID(id) != nullptr, c.listed) << c.name;
        EXPECT_EQ(sql(counted), c.listed ? before : "0\n0\n") << c.name;
    }
    // The log was cleared at the start of each case, so these four lines come from the confirmed
    // deletion alone.
    EXPECT_EQ(sheetTold, (std::vector<std::string>{"indeterminate", "status <not localized - Removing folder 'Pier'...>",
                                                   "begin", "end"}));
    EXPECT_EQ(alerts->shown.back().informativeText,
              "<not localized - Do you want to remove all offline records and cached files for \"Pier\"?>");
}

// A source with work under way is refused when busy sources are not allowed, and accepted when
// they are. In the refused case its work has been cancelled all the same by the time the exception
// arrives.
TEST_F(AppDelegate, ABusySourceIsRemovedOnlyWhenAllowedAndItsWorkIsCancelledFirst)
{
    LumoAppDelegate::Source const source = listedFolder(folder.path() + "/busy", "Busy");
    auto const gate = std::make_shared<AppDelegateGate>();
    auto const running = std::make_shared<AppDelegateGatedItem>(gate);
    auto const queued = std::make_shared<AppDelegateGatedItem>(gate);
    source->worker()->scheduleWorkItems({running, queued});
    // Waits until the worker has really taken up an item. Before that the work would merely be
    // queued, and cancelling a running item would not be tested.
    while (gate->started == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    // Turns the outcome into text, so that a missing exception is reported as "(nothing raised)"
    // next to the expected reason.
    std::string const failure = [&] {
        try {
            delegate->removeSource(source, false, false);
        } catch (Foundation::Exception const& raised) {
            return raised.reason();
        }
        return std::string("(nothing raised)");
    }();
    EXPECT_EQ(failure, "<not localized - Cannot remove 'Busy' as it still has active tasks>");
    EXPECT_TRUE(running->cancelled());
    // The refusal leaves through an exception, and the flag that holds back automatic tasks must
    // have been reset on that way out too.
    EXPECT_FALSE(delegate->inhibitAutoTaskCreation());

    // With busy sources allowed nothing is raised. The answer is false because no records were
    // deleted, the same meaning as in the removal test's table.
    EXPECT_FALSE(delegate->removeSource(source, false, true));
    // The gate is opened before the wait. The worker stands in an item that waits for the gate, so
    // stopping it first would wait for an end that cannot come.
    gate->release();
    source->stopWorkerAndWait();
}

TEST_F(AppDelegate, CancellingAsksWithTheButtonsTheRunningWorkCallsFor)
{
    struct Case {
        char const* name;
        bool importsOnly;
        int answer;
        std::string alternate;
        bool cancelled;
        bool autoRefresh;
    };
    // With imports alone there is no Auto button, and OK leaves automatic refreshing on. With
    // other work present, OK cancels and turns refreshing off, Auto cancels and keeps it on, and
    // Cancel leaves both the work and the setting alone.
    Case const cases[] = {
        {"imports only, OK", true, LumoAlertDefaultReturn, "", true, true},
        {"mixed, OK", false, LumoAlertDefaultReturn, "<not localized - Auto>", true, false},
        {"mixed, Auto", false, LumoAlertAlternateReturn, "<not localized - Auto>", true, true},
        {"mixed, Cancel", false, LumoAlertOtherReturn, "<not localized - Auto>", false, true},
    };
    for (Case const& c : cases) {
        // Each case gets a folder and a source of its own, so that a worker stopped at the end of
        // one case is not needed by the next.
        LumoAppDelegate::Source const source = listedFolder(folder.path() + "/" + c.name, c.name);
        // Nothing running asks nothing.
        alerts->shown.clear();
        delegate->cancelTasksForSource(source);
        EXPECT_TRUE(alerts->shown.empty()) << c.name;

        auto const gate = std::make_shared<AppDelegateGate>();
        std::shared_ptr<LumoWorkItem> const first = std::make_shared<AppDelegateImportItem>(gate);
        // The cast on the first branch gives both branches of the conditional the common type
        // shared_ptr<LumoWorkItem>. The first item is an import in all cases, so the second alone
        // decides between imports only and mixed work.
        std::shared_ptr<LumoWorkItem> const second = c.importsOnly
                                                         ? std::shared_ptr<LumoWorkItem>(std::make_shared<AppDelegateImportItem>(gate))
                                                         : std::make_shared<AppDelegateGatedItem>(gate);
        source->worker()->scheduleWorkItems({first, second});
        // Switched on for each case, so that a false afterwards can only come from the answer
        // given to the alert.
        source->setWantsAutoRefresh(true);
        alerts->answers = {c.answer};
        delegate->cancelTasksForSource(source);
        ASSERT_EQ(alerts->shown.size(), 1u) << c.name;
        LumoAlertLayout const& asked = alerts->shown.front();
        EXPECT_EQ(asked.messageText, "<not localized - Cancel Tasks>");
        EXPECT_EQ(asked.defaultButton, LumoExtensions::localisedOK());
        EXPECT_EQ(asked.otherButton, "<not localized - Cancel>");
        EXPECT_EQ(asked.alternateButton, c.alternate) << c.name;
        EXPECT_EQ(asked.informativeText.find("Pressing Auto") != std::string::npos, !c.importsOnly) << c.name;
        // Looks at the second item, which is the one still waiting behind the first; cancelling
        // has to reach the queue and not just the item that runs.
        EXPECT_EQ(second->cancelled(), c.cancelled) << c.name;
        EXPECT_EQ(source->wantsAutoRefresh(), c.autoRefresh) << c.name;
        gate->release();
        source->stopWorkerAndWait();
    }
}

TEST_F(AppDelegate, EjectingAsksAboutBusySourcesClearsThePreviewAndReportsFailures)
{
    Devices::Testing::FakeMounts mounts;
    auto const ejector = std::make_shared<AppDelegateRecordingEjector>();
    Devices::setVolumeEjector(ejector);
    std::string const plain = media("plain", "Card");
    // The volume's mount point is the source's own folder here, so the path the ejector records
    // and the source's path are the same.
    mounts.show(appDelegateVolume(plain, "/dev/sdz1", true));
    LumoAppDelegate::Source const source = delegate->addSourcesForPath(plain, true, true).front();
    waitUntilIdle(*source);
    ASSERT_FALSE(source->files().empty());
    // The preview shows a clip of the source about to leave. It has to be cleared before the
    // volume can go, as an open clip would keep the medium in use.
    preview.current = source->files().front();

    // Busy, and Cancel: nothing happens.
    auto const gate = std::make_shared<AppDelegateGate>();
    auto const item = std::make_shared<AppDelegateGatedItem>(gate);
    source->worker()->scheduleWorkItem(item);
    // Cancel in the busy alert must stop the whole ejection: the item goes on and the ejector is
    // not asked.
    alerts->answers = {LumoAlertOtherReturn};
    delegate->ejectSource(source);
    EXPECT_EQ(alerts->titles(), std::vector<std::string>{"<not localized - Source Busy>"});
    EXPECT_TRUE(ejector->ejected.empty());
    EXPECT_FALSE(item->cancelled());

    // OK: the work is cancelled, the preview cleared, the clips told their
    // source goes offline (each says whether it can play full screen), the
    // volume ejected.
    int told = 0;
    std::shared_ptr<LumoMediaObject> const shownClip = source->files().front();
    // A change is reported before and after it happens, with prior set on the first report, so
    // just the second is counted. The check allows more than one change, as the number of steps on
    // the way offline does not matter.
    std::uint64_t const telling = shownClip->addObserver("canSupportFullScreen", [&](Foundation::Observable::Change const& change) {
        if (!change.prior)
            ++told;
    });
    alerts->answers = {LumoAlertDefaultReturn};
    delegate->ejectSource(source);
    // The observer's function refers to a local counter, so it is taken off as soon as its part of
    // the test is done.
    shownClip->removeObserver(telling);
    EXPECT_TRUE(item->cancelled());
    EXPECT_EQ(preview.current, nullptr);
    EXPECT_GE(told, 1);
    EXPECT_EQ(ejector->ejected, std::vector<std::string>{plain});
    gate->release();
    waitUntilIdle(*source);

    // A failure at once and one reported later each say the device is busy.
    alerts->shown.clear();
    // The first failure is the ejector's immediate answer, the second arrives through the
    // notification with an error number of another kind. Both must end in the same alert, once
    // each; the source is idle by now, so no busy question comes in between.
    ejector->answer = EBUSY;
    delegate->ejectSource(source);
    Foundation::NotificationCenter::defaultCenter().post(kLumoEjectFailedNotification, nullptr,
                                                         {{"Error", Foundation::Value(std::int64_t(-47))}});
    EXPECT_EQ(alerts->titles(), (std::vector<std::string>{"<not localized - Device Busy>", "<not localized - Device Busy>"}));
    EXPECT_EQ(alerts->shown.front().informativeText,
              "<not localized - The device could not be ejected, probably because it is busy.>");

    // The saving form ejects only what it could save: a source that cannot
    // save is left, and a failed save is shown.
    ejector->answer = 0;
    ejector->ejected.clear();
    alerts->shown.clear();
    // This source has nothing it can save to, so the saving form leaves the volume alone and says
    // nothing. The next one claims that it can save and fails, which is the case that brings an
    // alert; neither may reach the ejector.
    delegate->ejectSourceSavingChanges(source);
    EXPECT_TRUE(ejector->ejected.empty());
    EXPECT_TRUE(alerts->shown.empty());
    auto const failing = std::make_shared<AppDelegateFailingSaveSource>("Card", plain);
    delegate->ejectSourceSavingChanges(failing);
    EXPECT_TRUE(ejector->ejected.empty());
    EXPECT_EQ(alerts->titles(), std::vector<std::string>{"<not localized - Save Failed>"});
}

// Drives the queue of waiting entries with a manual clock. An entry holds its sources and a
// continuation; polling runs the continuation when those sources are idle, and the sheet stays
// until the queue is empty.
TEST_F(AppDelegate, WaitingRunsTheContinuationOnceTheSourcesAreIdle)
{
    useManualClock();
    Foundation::RunLoop& loop = Foundation::RunLoop::main();
    LumoAppDelegate::Source const idle = listedFolder(folder.path() + "/idle", "Idle");
    LumoAppDelegate::Source const busy = listedFolder(folder.path() + "/busy", "Busy");
    std::vector<std::string> ran;
    // Makes a continuation that notes its name and the number of sources handed to it, so "first
    // 2" shows both that the entry ran and that it got its whole list.
    auto const record = [&ran](std::string name) {
        return [&ran, name](LumoAppDelegate::FileSources const& sources) {
            ran.push_back(name + " " + std::to_string(sources.size()));
        };
    };

    // Idle: the continuation runs before the answer.
    EXPECT_FALSE(delegate->waitForSources({idle}, record("idle")));
    EXPECT_EQ(ran, std::vector<std::string>{"idle 1"});
    EXPECT_TRUE(sheetTold.empty());
    EXPECT_FALSE(delegate->isWaitingForSources());

    auto const gate = std::make_shared<AppDelegateGate>();
    busy->worker()->scheduleWorkItem(std::make_shared<AppDelegateGatedItem>(gate));
    EXPECT_TRUE(delegate->waitForSources({idle, busy}, record("first")));
    // True although this entry's own source is idle and its continuation has just run. The answer
    // speaks of the queue as a whole, in which the first entry is still waiting.
    EXPECT_TRUE(delegate->waitForSources({idle}, record("second"))) << "the first entry still waits";
    EXPECT_EQ(ran, (std::vector<std::string>{"idle 1", "second 1"})) << "an idle entry behind a busy one runs";
    EXPECT_EQ(std::count(sheetTold.begin(), sheetTold.end(), "begin"), 1) << "begun once, its texts set again";
    EXPECT_EQ(sheetTold.back(), "status <not localized - Waiting for sources...>");
    EXPECT_TRUE(delegate->isWaitingForSources());

    // The poll goes on every quarter second, also while a panel is modal.
    clock->advance(std::chrono::milliseconds(250));
    // The poll has to be registered for the modal panel mode as well, or a wait would stand still
    // for as long as a panel is open. The gate is still closed, so this poll runs nothing new.
    EXPECT_GE(loop.runPending(Foundation::ModalPanelRunLoopMode), 1u);
    EXPECT_EQ(ran.size(), 2u);
    gate->release();
    // The source is idle from here on, but nothing runs yet, since a poll is needed to notice it.
    busy->stopWorkerAndWait();
    // The last poll was at 250 ms, so the next is due at 500. Advancing by 200 reaches 450 and
    // must run nothing; the 50 that follow reach the mark.
    clock->advance(std::chrono::milliseconds(200));
    loop.runPending();
    EXPECT_EQ(ran.size(), 2u) << "not before the quarter second";
    clock->advance(std::chrono::milliseconds(50));
    loop.runPending();
    EXPECT_EQ(ran, (std::vector<std::string>{"idle 1", "second 1", "first 2"}));
    EXPECT_FALSE(delegate->isWaitingForSources());
    EXPECT_EQ(sheetTold.back(), "end");
    // A second more would cover four polls. The count stays at 3, so a finished entry does not run
    // again.
    clock->advance(std::chrono::seconds(1));
    loop.runPending();
    EXPECT_EQ(ran.size(), 3u);
}

// A changed clip is not written at once but by a timer. Until that fires the queue of work is
// empty, yet the source must count as busy, or it could be ejected or removed with the edit
// unsaved.
TEST_F(AppDelegate, APendingSaveAloneMakesASourceBusy)
{
    std::string const plain = media("plain", "Quay");
    LumoAppDelegate::Source const source = delegate->addSourcesForPath(plain, true, true).front();
    waitUntilIdle(*source);
    EXPECT_FALSE(delegate->checkSourceIsBusy(*source));
    source->clipMetadataWasChanged(*source->files().front(), "displayMetadata.MXFClipStatus");
    EXPECT_TRUE(source->hasPendingTimer());
    EXPECT_TRUE(delegate->checkSourceIsBusy(*source));
    EXPECT_EQ(delegate->countPendingSources(), 1u);
}

// Records four sources, then moves or spoils their folders and restores the list from the
// catalogue three times with different settings and answers. Whether a path changes in the
// catalogue shows whether the source was found again.
TEST_F(AppDelegate, RestoringRebuildsTheFolderSourcesAndAsksWhereMissingOnesWent)
{
    std::string const plain = media("plain", "Plain");
    std::string const copied = media("plain", "Copied");
    std::string const disc = media("disc", "Disc");
    std::string const odd = media("plain", "Odd");
    for (std::string const& path : {plain, copied, disc, odd})
        waitUntilIdle(*delegate->addSourcesForPath(path, true, true).front());
    // The column holds 1 for the folder with a disc layout and 0 for the plain ones. Restoring
    // chooses the class by this value, which is why the next statement can spoil one row by
    // setting it to 7.
    EXPECT_EQ(sql("select FILESYSTEMPATH, ISOMBRASTRUCTURE from DISCINFO order by FILESYSTEMPATH;"),
              copied + "|0\n" + disc + "|1\n" + odd + "|0\n" + plain + "|0\n");
    sql("update DISCINFO set ISOMBRASTRUCTURE = 7 where FILESYSTEMPATH = '" + odd + "';");
    // Drops the delegate and the library's sources so that the restoring below starts from the
    // catalogue alone, as a fresh launch would.
    delegate.reset();
    LumoLibrary::sharedLibrary().setSources({});

    // Renamed within its file system, the plain folder is found again by its
    // bookmark; the other, copied away and removed, is not. The disc layout
    // moves too.
    fs::rename(plain, plain + " moved");
    fs::rename(disc, disc + " moved");
    fs::copy(copied, folder.path() + "/elsewhere", fs::copy_options::recursive);
    fs::remove_all(copied);

    struct Case {
        char const* name;
        bool resolves;
        std::deque<int> answers;
        std::vector<std::string> shown;
        bool moved;
    };
    // The order matters because the catalogue is kept between the cases: looking rewrites the
    // stored paths, so it has to be last. With aliases off nothing is asked; a refusal gives one
    // alert; looking gives a second one, as the folder that was copied and deleted cannot be
    // found.
    Case const cases[] = {
        {"aliases off", false, {}, {}, false},
        {"Don't Look", true, {LumoAlertOtherReturn}, {"<not localized - Missing Sources>"}, false},
        {"Look", true, {LumoAlertDefaultReturn}, {"<not localized - Missing Sources>", "<not localized - Missing Sources>"}, true},
    };
    for (Case const& c : cases) {
        defaults().setObject(Foundation::Value(c.resolves), "ResolvePersistentSourceAliases");
        alerts->shown.clear();
        alerts->answers = c.answers;
        delegate = makeDelegate();
        // The layout value of 7 leads to a line on stderr and no alert, so stderr is captured
        // around the call to check for it.
        testing::internal::CaptureStderr();
        delegate->restorePersistentSources();
        std::string const logged = testing::internal::GetCapturedStderr();
        EXPECT_NE(logged.find("Unrecognised source layout value of 7"), std::string::npos) << c.name;
        EXPECT_EQ(alerts->titles(), c.shown) << c.name;
        if (!alerts->shown.empty()) {
            EXPECT_EQ(alerts->shown.front().informativeText,
                      "<not localized - Some sources cannot be found. Do you want> Skiffa <not localized - to look "
                      "for them?>");
            EXPECT_EQ(alerts->shown.front().defaultButton, "<not localized - Look>");
            EXPECT_EQ(alerts->shown.front().otherButton, "<not localized - Don't Look>");
        }
        if (alerts->shown.size() > 1) {
            EXPECT_EQ(alerts->shown.back().informativeText,
                      "<not localized - Some sources could not be found and will be shown as offline.>");
        }

        // Three of the four recorded sources: the row with the unknown layout is passed over
        // without stopping the others.
        ASSERT_EQ(delegate->sourcesController().arrangedCount(), 3u) << c.name;
        for (LumoAppDelegate::Source const& source : delegate->sourcesController().arrangedObjects()) {
            // Even sources found again in the look case are listed as offline; restoring settles
            // where they are and leaves bringing them online to later steps.
            EXPECT_FALSE(source->isOnline()) << c.name;
            EXPECT_GT(source->persistentSourceID(), 0) << c.name;
        }
        std::vector<std::string> kinds;
        // Tells the restored classes apart by a cast to the disc layout class. The names are
        // sorted because just the mix matters, not the order of the list.
        for (LumoAppDelegate::Source const& source : delegate->sourcesController().content())
            kinds.push_back(dynamic_cast<MXFOmbraFileSource*>(source.get()) ? "disc layout" : "folder");
        std::sort(kinds.begin(), kinds.end());
        EXPECT_EQ(kinds, (std::vector<std::string>{"disc layout", "folder", "folder"})) << c.name;
        std::string const paths = sql("select FILESYSTEMPATH, NAME from DISCINFO where ISOMBRASTRUCTURE != 7 "
                                      "order by FILESYSTEMPATH;");
        // After looking, both moved folders have their new paths. The disc's recorded name follows
        // its folder to "Disc moved", while the plain folder keeps "Plain". The folder that could
        // not be found keeps both its old path and its name.
        std::string const expected = c.moved ? copied + "|Copied\n" + disc + " moved|Disc moved\n" + plain + " moved|Plain\n"
                                             : copied + "|Copied\n" + disc + "|Disc\n" + plain + "|Plain\n";
        EXPECT_EQ(paths, expected) << c.name;
        // The next case makes a new delegate on the same outlets, so this one and the library's
        // list are cleared first.
        delegate.reset();
        LumoLibrary::sharedLibrary().setSources({});
    }
}

TEST_F(AppDelegate, OfflineDiscsAreShownOnceEachAndHiddenAgain)
{
    useManualClock();
    // The shared factory keeps what is registered for the life of the process, so a repeated run
    // of this test must not add a second fabricator for the same type.
    static bool registered = false;
    if (!registered) {
        LumoSourceFactory::sharedFactory().registerFabricator(std::make_unique<AppDelegateDiscFabricator>());
        registered = true;
    }
    AppDelegateDiscFabricator::clock = clock;
    AppDelegateDiscFabricator::step = std::chrono::milliseconds(600);
    LumoDatabase& db = LumoDatabase::sharedDatabase();
    for (char const* name : {"North", "South"})
        db.setDiscName(std::string(name), db.uniqueIDForDiscID(std::string("disc-") + name, 77));
    db.setDiscName(std::string("Stranger"), db.uniqueIDForDiscID(std::string("disc-stranger"), 78));
    LumoAppDelegate::Source const folderSource = listedFolder(folder.path() + "/kept", "Kept");

    testing::internal::CaptureStderr();
    // Called twice on purpose. The second call goes through its work again, as its own sheet lines
    // show, but must not list a disc that is already there.
    delegate->showOfflineSources();
    delegate->showOfflineSources();
    std::string const logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find("No source class for type 78"), std::string::npos) << logged;
    EXPECT_EQ(arrangedNames(), (std::vector<std::string>{"Kept", "North", "South"}));
    for (LumoAppDelegate::Source const& source : delegate->sourcesController().arrangedObjects())
        EXPECT_FALSE(source->isOnline());
    // Past half a second the restore sheet shows, and ends afterwards.
    EXPECT_EQ(sheetTold, (std::vector<std::string>{"indeterminate", "status <not localized - Restoring offline media...>",
                                                   "begin", "end", "indeterminate",
                                                   "status <not localized - Restoring offline media...>", "begin",
                                                   "end"}));

    // Hidden: exactly the offline discs leave.
    defaults().setObject(Foundation::Value(false), "ShowOfflineDiscs");
    delegate->hideOfflineSources();
    EXPECT_EQ(arrangedNames(), std::vector<std::string>{"Kept"});
    EXPECT_TRUE(delegate->sourcesController().avoidsEmptySelection());
    // Shown only while the setting asks for them.
    delegate->showOfflineSources();
    EXPECT_EQ(arrangedNames(), std::vector<std::string>{"Kept"});
}

TEST_F(AppDelegate, AddingClipsShowsTheSheetAfterHalfASecondAndWorkersWaitForTheMainThread)
{
    std::string const plain = media("plain", "Reel");
    LumoAppDelegate::Source const source = delegate->addSourcesForPath(plain, true, true).front();
    waitUntilIdle(*source);
    std::shared_ptr<LumoMediaObject> const clip = source->files().front();
    useManualClock();
    sheetTold.clear();

    // Marks the start from which the half second is counted. The sheet waits that long so that a
    // short scan does not flash it up.
    delegate->willStartAddingClipsToSource(*source);
    delegate->didAddClip(*clip, *source);
    EXPECT_TRUE(sheetTold.empty()) << "within half a second";
    clock->advance(std::chrono::milliseconds(600));
    std::string const added = "status Added Reel, " + clip->displayName() + "...";
    // The clock now stands at 600 ms, so this clip is the one that brings up the sheet: first its
    // general text, then the line for the clip itself.
    delegate->didAddClip(*clip, *source);
    EXPECT_EQ(sheetTold, (std::vector<std::string>{"indeterminate", "status <not localized - Adding files...>", "begin",
                                                   added}));

    // From a worker the call returns once the main thread has run it.
    std::atomic<bool> returned{false};
    // Off the main thread the call has to hand its work over and wait. Were the sheet touched from
    // the worker directly, the flag would be set before the main loop runs.
    std::thread worker([&] {
        delegate->didAddClip(*clip, *source);
        returned = true;
        // Wakes the main loop after the flag is set, so that it looks at its condition again
        // instead of sleeping on.
        Foundation::RunLoop::main().wakeUp();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned);
    // The deadline is reckoned from the loop's own time, which the manual clock holds still. The
    // hour does not pass by itself, and it is the condition that ends the run.
    Foundation::RunLoop::main().runUntil(Foundation::RunLoop::main().now() + std::chrono::hours(1),
                                         [&] { return returned.load(); });
    worker.join();
    EXPECT_EQ(sheetTold.back(), added);
    delegate->didFinishAddingClipsToSource(*source);
    EXPECT_EQ(sheetTold.back(), "end");
}

// A folder by one name whose scan fails, as an unreadable medium's would.
struct AppDelegateFailingScanFabricator : LumoSourceFabricator {
    // The high score makes this fabricator win for a folder named "Unreadable". For other folders,
    // and for URLs that are not file URLs, it answers 0 and stays out of the way.
    int scoreForURL(std::string const& url) override
    {
        std::optional<std::string> const path = LumoSourceFactory::pathOfFileURL(url);
        return path && fs::path(*path).filename() == "Unreadable" ? 1000 : 0;
    }
    Sources sourcesForURL(std::string const&) override { Foundation::throwString("the medium cannot be read"); }
    std::shared_ptr<MXFFileSource> sourceForType(int) override { return nullptr; }
};

// Builds the notification a mount monitor would send, with the mount path under "NSDevicePath".
// The same note serves for mounting and unmounting, since the tests call the handler they want
// directly.
Foundation::Notification appDelegateDeviceNote(std::string const& path)
{
    Foundation::Notification note;
    note.name = "NSWorkspaceDidMountNotification";
    note.userInfo["NSDevicePath"] = Foundation::Value(path);
    return note;
}

// Volumes as the mount monitor reports them, each row one event and what
// it must give: the sources answered (by path), the scan sheets' lines, the
// alerts, and the came-online and went-offline batches posted.
TEST_F(AppDelegate, VolumesThatMountBecomeSourcesAndGoOfflineWhenTheyLeave)
{
    // The static's initialiser runs once per process, which keeps a repeated test from registering
    // the failing fabricator twice with the shared factory.
    static bool const registered = [] {
        LumoSourceFactory::sharedFactory().registerFabricator(std::make_unique<AppDelegateFailingScanFabricator>());
        return true;
    }();
    (void)registered;
    Devices::Testing::FakeMounts mounts;
    std::string const disc = media("disc", "XDCAM_01");
    std::string const card = folder.path() + "/CARD", images = card + "/JCVORN/KEL/OMBRA/MEMDISC";
    // The folders are made out of order, so that IMG1, IMG2, IMG3 in the result proves sorting.
    // The hidden ".x" holds the same clips as the others and must still be passed over.
    for (char const* image : {"IMG2", "IMG1", "IMG3", ".x"}) {
        fs::create_directories(images);
        fs::copy(appDelegateFixture("plain"), images + "/" + image, fs::copy_options::recursive);
    }
    // A link to a folder outside the card and a plain file are no images.
    std::string const outside = media("plain", "Outside");
    fs::create_directory_symlink(outside, images + "/LINK");
    std::ofstream(images + "/NOTES.TXT") << "notes";
    std::string const usb = folder.path() + "/USB";
    fs::create_directories(usb + "/DCIM");
    std::string const unreadable = folder.path() + "/Unreadable";
    fs::create_directories(unreadable);
    std::string const good = media("plain", "Good");

    // The disc is mounted before the listeners are registered, so no mount event announces it. It
    // has to be found by the scan that follows when automatic adding is switched on.
    Devices::Testing::FakeVolume glimmer = appDelegateVolume(disc, "/dev/sr1", true);
    glimmer.type = "glimmer";
    mounts.show(glimmer);
    std::vector<LumoAppDelegate::FileSources> wentOffline;
    std::vector<std::size_t> alertsWhenOffline;
    Foundation::NotificationCenter::Observation const offline = Foundation::NotificationCenter::defaultCenter().addObserver(
        kMXFOmbraSourcesWentOffline, nullptr, [&](Foundation::Notification const& n) {
            wentOffline.push_back(std::any_cast<LumoAppDelegate::FileSources>(n.payload));
            // Notes how many alerts had been shown when the batch went offline. This is how the
            // test can prove the order of the notification and the alert after the fact.
            alertsWhenOffline.push_back(alerts->shown.size());
        });
    delegate->registerDeviceMountListeners();
    auto const pathsOf = [](LumoAppDelegate::FileSources const& sources) {
        std::vector<std::string> paths;
        for (LumoAppDelegate::Source const& source : sources)
            paths.push_back(source->pathNoValidate().value_or("(none)"));
        return paths;
    };
    auto const listed = [this](std::string const& path) { return delegate->sourcesContainDirectoryPath(path); };
    // Filled in by the case where the disc mounts again and used by the one with the reporting
    // thread. The cases form one story and cannot be reordered or run alone.
    LumoAppDelegate::Source discSource;

    // One event and all that may follow from it. The two counts at the end are numbers of batches:
    // the card's three sources come online in three and go offline together in one.
    struct Case {
        char const* name;
        std::function<LumoAppDelegate::FileSources()> event;
        std::vector<std::string> answered;
        std::vector<std::string> scans;
        std::vector<std::string> alerts;
        std::size_t cameOnline, wentOffline;
    };
    std::string const jotcard = "<not localized - Scanning Jotcard '";
    Case const cases[] = {
        {"automatic adding off: a mount does nothing",
         [&] {
             // Written before the mount is reported, so that the handler finds automatic adding
             // off and leaves the disc for the next case.
             defaults().setObject(Foundation::Value(false), "AutoAddFiles");
             delegate->deviceDidMount(appDelegateDeviceNote(disc));
             return LumoAppDelegate::FileSources{};
         },
         {}, {}, {}, 0, 0},
        {"switched on, the mounted removable media are scanned",
         [&] {
             // Writing the setting is the whole event. The scan has to start from the change
             // itself, and has finished by the time the next line reads the list.
             defaults().setObject(Foundation::Value(true), "AutoAddFiles");
             return delegate->sourcesController().arrangedObjects();
         },
         {disc}, {"<not localized - Scanning Ombra disc 'XDCAM_01'...>"}, {}, 1, 0},
        {"a card gives one source per image folder, each scanned once, in name order",
         [&] {
             mounts.show(appDelegateVolume(card, "/dev/sdy1", true));
             return delegate->scanVolumeMountPoint(card, true);
         },
         {images + "/IMG1", images + "/IMG2", images + "/IMG3"},
         {jotcard + "IMG1'...>", jotcard + "IMG2'...>", jotcard + "IMG3'...>"}, {}, 3, 0},
        {"a removable volume without media gives nothing",
         [&] {
             // A mount report and a direct scan are both tried on the volume without media;
             // neither may list a source or show a scan sheet.
             mounts.show(appDelegateVolume(usb, "/dev/sdx1", true));
             delegate->deviceDidMount(appDelegateDeviceNote(usb));
             return delegate->scanVolumeMountPoint(usb, true);
         },
         {}, {}, {}, 0, 0},
        {"a listed, available volume mounting again only comes online",
         [&] {
             // The source is already listed and its folder available, so it comes online without
             // being scanned again: one batch and no sheet.
             discSource = delegate->sourcesContainPath(disc);
             return delegate->scanVolumeMountPoint(disc, true);
         },
         {disc}, {}, {}, 1, 0},
        {"the warning before an unmount changes nothing",
         [&] {
             delegate->deviceWillUnmount(appDelegateDeviceNote(card));
             return delegate->sourcesRootedAtPath(card);
         },
         {images + "/IMG1", images + "/IMG2", images + "/IMG3"}, {}, {}, 0, 0},
        {"the card leaves holding the import folder: offline, then the alert",
         [&] {
             // The import folder lies on the card, so it vanishes along with it. The alert about
             // it is due just because converting to that folder is switched on as well.
             fs::create_directories(card + "/Imports");
             defaults().setObject(Foundation::Value(card + "/Imports"), "ImportDirectory");
             defaults().setObject(Foundation::Value(true), "ConvertToOutputDirectory");
             mounts.remove(card);
             fs::remove_all(card + "/Imports");
             // Work on a source that leaves is cancelled, busy or not.
             auto const gate = std::make_shared<AppDelegateGate>();
             auto const busy = std::make_shared<AppDelegateGatedItem>(gate);
             // The source is kept busy to show that an unmount does not wait or ask: the medium
             // has gone, and its work is cancelled in the handler.
             listed(images + "/IMG1")->worker()->scheduleWorkItem(busy);
             delegate->deviceDidUnmount(appDelegateDeviceNote(card));
             EXPECT_TRUE(busy->cancelled());
             gate->release();
             return wentOffline.back();
         },
         {images + "/IMG1", images + "/IMG2", images + "/IMG3"}, {},
         {"<not localized - Import Location Unavailable>"}, 0, 1},
        {"an unmount matching no source still catches a disc whose folder vanished",
         [&] {
             // The folder is moved away for the length of the call and then put back. The reported
             // path matches no source, so the disc can be noticed only by a check of the listed
             // sources' own folders.
             fs::rename(disc, disc + "-gone");
             delegate->deviceDidUnmount(appDelegateDeviceNote(folder.path() + "/elsewhere"));
             fs::rename(disc + "-gone", disc);
             return wentOffline.back();
         },
         {disc}, {}, {}, 0, 1},
        {"a mount reported on another thread is handled on the main thread, later",
         [&] {
             // Joining right away is part of the test: a report that waited for the main thread
             // would never return here. The work is queued instead, so the source is still offline
             // until the loop runs.
             std::thread reporter([&] { delegate->deviceDidMount(appDelegateDeviceNote(disc)); });
             reporter.join();
             EXPECT_FALSE(discSource->isOnline()) << "ran on the reporting thread";
             Foundation::RunLoop::main().runPending();
             EXPECT_TRUE(discSource->isOnline());
             return LumoAppDelegate::FileSources{discSource};
         },
         {disc}, {"<not localized - Scanning Ombra disc 'XDCAM_01'...>"}, {}, 1, 0},
        {"a failing folder is shown and the next one is still scanned",
         [&] { return delegate->scanVolumes({unreadable, good}, false); },
         {good}, {"<not localized - Scanning 'Unreadable'...>", "<not localized - Scanning 'Good'...>"},
         {"<not localized - Error Scanning Device>"}, 1, 0},
    };
    for (Case const& c : cases) {
        // Counts from before the event. The logs grow over the whole test, and each case looks
        // just at what was added since.
        std::size_t const told = sheetTold.size(), shown = alerts->shown.size(), online = cameOnline.size(),
                          gone = wentOffline.size();
        EXPECT_EQ(pathsOf(c.event()), c.answered) << c.name;
        std::vector<std::string> scans;
        // Other sheet lines, such as those for adding clips, are passed over. The 7 characters cut
        // off are "status ", which leaves the bare text.
        for (std::size_t i = told; i < sheetTold.size(); ++i)
            if (sheetTold[i].starts_with("status <not localized - Scanning"))
                scans.push_back(sheetTold[i].substr(7));
        EXPECT_EQ(scans, c.scans) << c.name;
        std::vector<std::string> titles;
        for (std::size_t i = shown; i < alerts->shown.size(); ++i)
            titles.push_back(alerts->shown[i].messageText);
        EXPECT_EQ(titles, c.alerts) << c.name;
        EXPECT_EQ(cameOnline.size() - online, c.cameOnline) << c.name;
        EXPECT_EQ(wentOffline.size() - gone, c.wentOffline) << c.name;
    }
    // Two batches went offline in all, the card's and the disc's. No alert had been shown when the
    // first was posted, so the one about the import folder came after it.
    ASSERT_EQ(alertsWhenOffline.size(), 2u);
    EXPECT_EQ(alertsWhenOffline[0], 0u) << "the sources went offline before the alert";
    EXPECT_EQ(alerts->shown.back().informativeText, "the medium cannot be read");
    for (LumoAppDelegate::Source const& source : wentOffline.front())
        EXPECT_FALSE(source->isOnline());
    // The card's sources are still listed though it has gone, while the hidden folder, the link
    // and the folder the link points to were not listed in the first place.
    ASSERT_NE(listed(images + "/IMG1"), nullptr);
    EXPECT_EQ(listed(images + "/.x"), nullptr);
    EXPECT_EQ(listed(images + "/LINK"), nullptr);
    EXPECT_EQ(listed(outside), nullptr);
    for (LumoAppDelegate::Source const& source : delegate->sourcesController().content())
        waitUntilIdle(*source);
    // The fixture's destructor removes two other keys, so the defaults set by this test are
    // removed here; left behind, they would change what later tests in the process do.
    for (char const* key : {"AutoAddFiles", "ImportDirectory", "ConvertToOutputDirectory"})
        defaults().removeObject(key);
}

// The browse server on a private bus, asked by gdbus as the plug-in would
// ask it, and heard by a notification centre on a connection of its own.
TEST_F(AppDelegate, ADiscSeenTheOtherWayReplacesItsListedSourceInPlace)
{
    // The same folder is mounted by turns as two kinds of medium. Each time a source of the other
    // class must take over the listed one's place, its persistent ID and its row, between two
    // folder sources that show whether the position held.
    Devices::Testing::FakeMounts mounts;
    // One folder that is both: the file-access disc's files and the drive's
    // own layout of the same disc, between two folders.
    std::string const alpha = media("plain", "Alpha"), zulu = media("plain", "Zulu");
    std::string const both = media("disc", "Both");
    // Lays the second layout over the first. Files that exist in both are kept from the first
    // copy, as the copy would otherwise stop at them with an error.
    fs::copy(appDelegateFixture("drive"), both, fs::copy_options::recursive | fs::copy_options::skip_existing);
    ASSERT_EQ(delegate->addSourcesForPath(alpha, true, true).size(), 1u);
    ASSERT_EQ(delegate->addSourcesForPath(zulu, true, true).size(), 1u);
    // Takes the volume away and mounts it again under another file system type, then adds its path
    // as before. The type is the one thing that changes, so it alone decides which class of source
    // results.
    auto const shownAs = [&](char const* type) {
        mounts.remove(both);
        Devices::Testing::FakeVolume volume = appDelegateVolume(both, "/dev/sr5", true);
        volume.type = type;
        mounts.show(volume);
        LumoAppDelegate::FileSources const sources = delegate->addSourcesForPath(both, true, true);
        EXPECT_EQ(sources.size(), 1u);
        return sources.empty() ? nullptr : sources.front();
    };
    // The index in the sorted list. A source that is absent gives the size of the list, which
    // differs from the position remembered for a listed one.
    auto const positionOf = [&](LumoAppDelegate::Source const& source) {
        LumoAppDelegate::FileSources const arranged = delegate->sourcesController().arrangedObjects();
        return std::find(arranged.begin(), arranged.end(), source) - arranged.begin();
    };
    LumoAppDelegate::Source const lyrn = shownAs("glimmer");
    ASSERT_NE(lyrn, nullptr);
    EXPECT_EQ(typeid(*lyrn), typeid(MXFOmbraLyrnSource));
    std::int64_t const id = lyrn->persistentSourceID();
    auto const position = positionOf(lyrn);
    std::string const rows = "select d.TYPE, i.ISOMBRASTRUCTURE from DISCID d join DISCINFO i on i.DISCID = d.ID "
                             "where d.ID = " + std::to_string(id) + ";";
    EXPECT_EQ(sql(rows), "1|1\n");
    struct Case {
        char const* type;
        // Held by reference because std::type_info cannot be copied; the objects that typeid
        // refers to last as long as the program.
        std::type_info const& made;
        char const* row;
    };
    // Goes from one kind to the other, back and forth again, so both directions are covered and a
    // second change starts from a source that itself replaced another.
    Case const cases[] = {
        {"udf", typeid(MXFZentBareDriveSource), "3|2\n"},
        {"glimmer", typeid(MXFOmbraLyrnSource), "1|1\n"},
        {"udf", typeid(MXFZentBareDriveSource), "3|2\n"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.type);
        LumoAppDelegate::Source const morphed = shownAs(c.type);
        ASSERT_NE(morphed, nullptr);
        EXPECT_EQ(typeid(*morphed), c.made);
        // The ID survives the change of class while the row's type and layout are rewritten, for
        // example from "1|1" to "3|2". There are three rows in DISCID before and after: the two
        // folders and this disc.
        EXPECT_EQ(morphed->persistentSourceID(), id);
        EXPECT_EQ(delegate->sourcesController().arrangedCount(), 3u);
        EXPECT_EQ(positionOf(morphed), position) << "the same arranged position";
        EXPECT_EQ(delegate->sourcesController().selectedObjects(), LumoAppDelegate::FileSources{morphed});
        EXPECT_EQ(sql(rows), c.row);
        EXPECT_EQ(sql("select count(*) from DISCID;"), "3\n");
        // The worker is let finish before the next case takes the volume away from it.
        waitUntilIdle(*morphed);
    }
}

TEST_F(AppDelegate, TheBrowseServerAnswersAClientAndTellsItWhatChanged)
{
    using Foundation::Value;
    TestSupport::TestBus bus;
    // Set before the server is started, so that the server connects to the private bus of this
    // test and not to the session's.
    delegate->setBrowseServerBus([&bus] { return Interapp::Bus::connect(bus.address()); });
    Interapp::DistributedNotificationCenter listener(Interapp::Bus::connect(bus.address()));
    std::vector<Interapp::DistributedNotification> heard;
    Interapp::DistributedNotificationCenter::Observation const hearing =
        listener.addObserver("", "", [&heard](Interapp::DistributedNotification const& n) {
            // The observer listens without a name or object and so hears other traffic too.
            // Notices with other beginnings are dropped to keep the counts below to the browse
            // server's own.
            if (n.name.starts_with("LumoSource") || n.name.starts_with("LumoFile"))
                heard.push_back(n);
        });
    auto const heardNamed = [&heard](std::string const& name) {
        return std::count_if(heard.begin(), heard.end(), [&](auto const& n) { return n.name == name; });
    };
    delegate->registerDeviceMountListeners();
    delegate->startBrowseServer();
    ASSERT_TRUE(delegate->browseServer()->isServing());

    auto const call = [](std::string const& method, std::vector<std::string> const& arguments = {}) {
        // The command waits for an answer that this very process has to give. A plain call would
        // block the thread that serves the bus, so the bus is served while the command runs.
        return TestSupport::serving([&] {
            return TestSupport::gdbusCall(LumoDistributedObjects::serverName, LumoDistributedObjects::objectPath,
                                          LumoDistributedObjects::interfaceName, method, arguments);
        });
    };
    // Gives the error's name and reason as one text, or "(answered)" when nothing was refused, so
    // that a call that wrongly succeeds shows up in the comparison.
    auto const failure = [&call](std::string const& method, std::vector<std::string> const& arguments = {}) {
        try {
            call(method, arguments);
        } catch (Foundation::Exception const& error) {
            return error.name() + ": " + error.reason();
        }
        return std::string("(answered)");
    };
    std::string const refused = std::string(LumoDistributedObjects::errorName) + ": ";
    // Writes a clip record in the textual form of a D-Bus variant dictionary. The numbers are
    // typed as int64 because an untyped one would be read as a 32-bit integer.
    auto const record = [](std::int64_t fileID, std::int64_t sourceID) {
        return "{'fileID': <int64 " + std::to_string(fileID) + ">, 'sourceID': <int64 " + std::to_string(sourceID) + ">}";
    };

    // Before the delegate attaches: the version, no, and refusals; only the
    // last activation is kept, a string is none.
    EXPECT_EQ(call("version"), Value(std::int64_t{6}));
    EXPECT_EQ(call("initialised"), Value(false));
    struct Refusal {
        char const* method;
        std::vector<std::string> arguments;
    };
    Refusal const early[] = {
        {"sources", {}},
        {"filesForSource", {"<int64 1>"}},
        {"convert", {"@aa{sv} []", "@a{sv} {}"}},
        {"select", {"@aa{sv} []"}},
    };
    for (Refusal const& r : early)
        EXPECT_EQ(failure(r.method, r.arguments), refused + "Skiffa server has not yet initialised") << r.method;
    // Three activations before the delegate attaches. The second replaces the first, and the third
    // is a bare string and no dictionary, so it must not push the second out. Nothing reaches the
    // delegate until it attaches.
    call("activate", {"<{'projects': <['Old']>}>"});
    call("activate", {"<{'projects': <['Reel', 'Cut']>, 'name': <'Cut'>}>"});
    call("activate", {"<'Stray'>"});
    EXPECT_TRUE(delegate->finalCutProProjectNames().empty());
    delegate->attachBrowseServer();
    EXPECT_EQ(call("initialised"), Value(true));
    EXPECT_EQ(delegate->finalCutProProjectNames(), (std::vector<std::string>{"Reel", "Cut"}));
    EXPECT_EQ(delegate->finalCutProProjectName(), "Cut");
    EXPECT_TRUE(delegate->sendToFinalCutProject());
    // The state is changed by hand so that a second delivery of the kept activation would be seen:
    // attaching again must leave "Kept" and the cleared flag alone.
    delegate->setFinalCutProProjectNames({"Kept"});
    delegate->setSendToFinalCutProject(false);
    delegate->attachBrowseServer();
    EXPECT_EQ(delegate->finalCutProProjectNames(), std::vector<std::string>{"Kept"}) << "delivered once";
    // Without projects only the window comes forward.
    delegate->browserWindow()->hide();
    call("activate", {"<{'name': <'Other'>}>"});
    EXPECT_EQ(delegate->finalCutProProjectNames(), std::vector<std::string>{"Kept"});
    EXPECT_EQ(delegate->finalCutProProjectName(), "Kept");
    EXPECT_FALSE(delegate->sendToFinalCutProject());
    EXPECT_TRUE(delegate->browserWindow()->isVisible());

    // Sources and their clips.
    std::string const plain = media("plain", "Harbour");
    LumoAppDelegate::Source const source = delegate->addSourcesForPath(plain, true, true).front();
    waitUntilIdle(*source);
    // Adding the folder again gives the same source and posts a second came-online batch. This is
    // the second of the two mounted notices counted near the end, against a single added one.
    EXPECT_EQ(delegate->addSourcesForPath(plain, true, true).front(), source);
    // Made without a name, so that its record lacks the display name and has three fields instead
    // of four. Its folder is empty, which also gives the listing below a known source with no
    // clips.
    auto const unnamed = std::make_shared<MXFFileSource>(std::nullopt, folder.path() + "/unnamed");
    fs::create_directories(folder.path() + "/unnamed");
    delegate->sourcesController().addObject(unnamed);
    std::int64_t const id = source->transientSourceID();
    Value const sources = call("sources");
    ASSERT_EQ(sources.as<Foundation::Array>().size(), 2u);
    for (Value const& each : sources.as<Foundation::Array>()) {
        Foundation::Dictionary const& fields = each.as<Foundation::Dictionary>();
        // The records are told apart by their ID and not by their position, so the test does not
        // depend on the order in which sources are sent.
        if (Foundation::valueForKey(fields, "sourceID") == Value(id)) {
            EXPECT_EQ(fields.size(), 4u);
            EXPECT_EQ(Foundation::valueForKey(fields, "displayName"), Value(std::string("Harbour")));
            EXPECT_EQ(Foundation::valueForKey(fields, "online"), Value(true));
        } else {
            EXPECT_EQ(fields.size(), 3u) << "no display name";
        }
    }
    MXFFileSource::Clips const clips = source->files();
    ASSERT_GE(clips.size(), 2u);
    struct Listing {
        std::string argument;
        std::size_t records;
    };
    // The ID is accepted as an integer or as a floating-point number such as 5.0 for 5, but not as
    // a string. An unknown ID and a string give an empty list and not an error.
    Listing const listings[] = {
        {"<int64 " + std::to_string(id) + ">", clips.size()},
        {"<" + std::to_string(id) + ".0>", clips.size()},
        {"<int64 999999>", 0},
        {"<'" + std::to_string(id) + "'>", 0},
        {"<int64 " + std::to_string(unnamed->transientSourceID()) + ">", 0},
    };
    for (Listing const& l : listings)
        EXPECT_EQ(call("filesForSource", {l.argument}).as<Foundation::Array>().size(), l.records) << l.argument;
    // An offline source as the catalogue restores it, without its medium,
    // lists the clips the catalogue holds.
    auto const restored = std::make_shared<MXFFileSource>(std::string("Harbour"), folder.path() + "/gone");
    restored->setPersistentSourceID(source->persistentSourceID());
    delegate->sourcesController().addObject(restored);
    EXPECT_EQ(call("filesForSource", {"<int64 " + std::to_string(restored->transientSourceID()) + ">"})
                  .as<Foundation::Array>()
                  .size(),
              clips.size());
    // Taken out again so that two listed sources do not share a persistent ID in the rest of the
    // test.
    delegate->sourcesController().removeObject(restored);
    Foundation::Array const files = call("filesForSource", {"<int64 " + std::to_string(id) + ">"}).as<Foundation::Array>();
    Foundation::Dictionary const& first = files.front().as<Foundation::Dictionary>();
    EXPECT_EQ(Foundation::valueForKey(first, "fileID"), Value(std::int64_t{clips.front()->transientFileID()}));
    EXPECT_EQ(Foundation::valueForKey(first, "sourceID"), Value(id));
    EXPECT_EQ(Foundation::valueForKey(first, "displayName"), Value(clips.front()->displayName()));
    Value const& display = Foundation::valueForKey(first, "displayProperties");
    ASSERT_TRUE(display.is<Foundation::Dictionary>());
    EXPECT_TRUE(Foundation::valueForKey(display.as<Foundation::Dictionary>(), "MXFClipDisplayFormat").is<std::string>());
    Value const& thumbnail = Foundation::valueForKey(first, "thumbnailPath");
    // A thumbnail may be missing, and then there is nothing more to check; when a path is given,
    // it has to lead to a real file.
    if (!thumbnail.isNull()) {
        EXPECT_TRUE(fs::is_regular_file(thumbnail.as<std::string>()));
    }

    // Selecting: the clip; a known source with an unknown clip, or a record
    // without a clip id, selects the source only or nothing.
    call("select", {"[" + record(clips[1]->transientFileID(), id) + "]"});
    EXPECT_EQ(delegate->sourcesController().selectedObjects(), LumoAppDelegate::FileSources{source});
    EXPECT_EQ(delegate->filesController().selectedObjects(), MXFFileSource::Clips{clips[1]});
    // The other source is selected first, so the request without a file ID has a selection it
    // could wrongly change. The one after it names a known source and an unknown clip, and does
    // move the selection.
    delegate->sourcesController().setSelectedObjects({unnamed});
    call("select", {"[{'sourceID': <int64 " + std::to_string(id) + ">}]"});
    EXPECT_EQ(delegate->sourcesController().selectedObjects(), LumoAppDelegate::FileSources{unnamed});
    call("select", {"[" + record(999999, id) + "]"});
    EXPECT_EQ(delegate->sourcesController().selectedObjects(), LumoAppDelegate::FileSources{source});

    // Converting: refused locations schedule nothing; an unknown clip
    // among two gives two results in order, into the folder asked.
    std::string const out = folder.path() + "/Movies";
    fs::create_directories(out);
    std::ofstream(folder.path() + "/a-file") << "x";
    std::string const request = "[" + record(clips[0]->transientFileID(), id) + ", " + record(999999, id) + ", " +
                                record(clips[1]->transientFileID(), id) + "]";
    // A relative path, a missing folder, a plain file and an empty string. Converting and setting
    // the export location have to refuse them with the same words, and the check after the loop
    // makes sure that no work was queued first.
    for (std::string const& location : {std::string("Movies"), folder.path() + "/missing", folder.path() + "/a-file",
                                         std::string()}) {
        EXPECT_EQ(failure("convert", {request, "{'location': <'" + location + "'>}"}),
                  refused + "Invalid location '" + location + "'");
        EXPECT_EQ(failure("setExportLocation", {"'" + location + "'"}), refused + "Invalid location '" + location + "'");
    }
    EXPECT_EQ(source->countWorkItems(), 0);
    call("setExportLocation", {"'" + out + "'"});
    EXPECT_EQ(call("exportLocation"), Value(out));
    // The movies' names are reserved by their placeholders off the main
    // thread, however many a request carries, before the call answers.
    std::mutex makersLock;
    // Filled from another thread, as the observer is called by whichever thread makes the
    // placeholder; hence the lock around each access.
    std::vector<std::thread::id> makers;
    LumoImportPlaceholders::setMakeObserver([&](std::string const&) {
        std::lock_guard const held(makersLock);
        makers.push_back(std::this_thread::get_id());
    });
    Foundation::Array const results =
        call("convert", {request, "{'location': <'" + out + "'>, 'project': <'Cut'>}"}).as<Foundation::Array>();
    LumoImportPlaceholders::setMakeObserver(nullptr);
    {
        std::lock_guard const held(makersLock);
        // Two placeholders for a request of three records: the unknown clip reserves no name.
        EXPECT_EQ(makers.size(), 2u);
        for (std::thread::id const maker : makers)
            EXPECT_NE(maker, std::this_thread::get_id()) << "a placeholder made on the main thread";
    }
    ASSERT_EQ(results.size(), 2u);
    // The request named clip 0, an unknown clip and clip 1. The results close the gap, so result 1
    // belongs to clip 1 and not to the unknown one.
    for (std::size_t i = 0; i < 2; ++i) {
        Foundation::Dictionary const& result = results[i].as<Foundation::Dictionary>();
        std::string const path = Foundation::valueForKey(result, "path").as<std::string>();
        // rfind with a start of 0 can match at the beginning alone, so this tests for a prefix;
        // the slash keeps a sibling folder whose name merely begins the same from passing.
        EXPECT_EQ(path.rfind(out + "/", 0), 0u) << path;
        EXPECT_EQ(Foundation::valueForKey(result, "name"), Value(clips[i]->displayName()));
    }
    // The items ran: a movie each in that folder (the move to the final
    // name is the import completion's, after the item).
    waitUntilIdle(*source);
    // The folder is taken from the returned path, since a movie may lie in a folder below the one
    // asked for. The files are counted by extension and size, because their final names are not
    // settled yet.
    std::string const movies =
        fs::path(Foundation::valueForKey(results[0].as<Foundation::Dictionary>(), "path").as<std::string>())
            .parent_path()
            .string();
    int written = 0;
    for (fs::directory_entry const& entry : fs::directory_iterator(movies))
        if (entry.path().extension() == ".mov" && entry.file_size() > 0)
            ++written;
    EXPECT_EQ(written, 2);
    // A request is bounded, and a clip named twice is converted once.
    std::string const twice = "[" + record(clips[0]->transientFileID(), id) + ", " +
                              record(clips[0]->transientFileID(), id) + "]";
    EXPECT_EQ(call("convert", {twice, "{'location': <'" + out + "'>}"}).as<Foundation::Array>().size(), 1u);
    waitUntilIdle(*source);
    std::string tooMany = "[";
    // The loop includes the limit itself, so it writes 1001 records for a limit of 1000. All name
    // the same clip: the bound has to be checked on the records as sent, before doubles are
    // dropped, or the request would pass as one clip.
    for (std::size_t i = 0; i <= Interapp::maximumRequestEntries; ++i)
        tooMany += (i == 0 ? "" : ", ") + record(clips[1]->transientFileID(), id);
    tooMany += "]";
    EXPECT_EQ(failure("convert", {tooMany, "{'location': <'" + out + "'>}"}),
              refused + "A request may carry at most 1000 entries; this one carries 1001");

    // What was heard: the new source once, the batches that came online,
    // a batch that went offline (an empty one is none), and each clip's
    // information as it completed.
    Foundation::NotificationCenter::defaultCenter().post(
        Foundation::Notification{kMXFOmbraSourcesWentOffline, nullptr, {}, LumoAppDelegate::FileSources{}});
    delegate->removeSource(unnamed, false, true);
    Foundation::Notification offline{kMXFOmbraSourcesWentOffline, nullptr, {}, LumoAppDelegate::FileSources{unnamed}};
    Foundation::NotificationCenter::defaultCenter().post(offline);
    EXPECT_TRUE(TestSupport::serveUntil([&] { return heardNamed("LumoSourceWasUnmountedNotification") > 0; }));
    EXPECT_EQ(heardNamed("LumoSourceWasAddedNotification"), 1);
    EXPECT_EQ(heardNamed("LumoSourceWasMountedNotification"), 2);
    EXPECT_EQ(heardNamed("LumoSourceWasUnmountedNotification"), 1);
    EXPECT_EQ(heardNamed("LumoSourceWasRemovedNotification"), 0);
    EXPECT_GE(heardNamed("LumoFileInfoCompletedNotification"), 1);
    for (Interapp::DistributedNotification const& n : heard) {
        if (n.name == "LumoSourceWasAddedNotification") {
            EXPECT_EQ(Foundation::valueForKey(n.userInfo, "sourceID"), Value(id));
        }
        if (n.name == "LumoFileInfoCompletedNotification") {
            EXPECT_EQ(Foundation::valueForKey(n.userInfo, "sourceID"), Value(id));
            // The file ID that was sent must lead back to a clip of this source. It travels as a
            // wide integer and is narrowed here to the 32 bits the lookup takes.
            EXPECT_NE(source->fileWithTransientID(
                          static_cast<std::uint32_t>(Foundation::valueForKey(n.userInfo, "fileID").integerValue())),
                      nullptr);
        }
    }

    // A second server on the bus says so once and serves nothing.
    LumoDistributedObjects second(delegate->sourcesController(), Interapp::Bus::connect(bus.address()));
    testing::internal::CaptureStderr();
    second.startServer();
    std::string const logged = testing::internal::GetCapturedStderr();
    // The first and the last occurrence lie at the same place just when there is one message. Were
    // it missing, both searches would give npos and agree, which is why the next check looks for
    // the text itself.
    EXPECT_EQ(logged.find("Failed to register distributed object server with name "
                          "'com.vorn.quel.skiffa.browseserver'. There is probably another instance running."),
              logged.rfind("Failed to register"));
    EXPECT_NE(logged.find("There is probably another instance running."), std::string::npos);
    EXPECT_FALSE(second.isServing());
    EXPECT_EQ(call("version"), Value(std::int64_t{6}));
    // These defaults outlive the test and are not among the keys that the fixture's destructor
    // removes.
    defaults().removeObject("ImportDirectory");
    defaults().removeObject("SendFilesToFinalCutPro");
}

// The progress sheet's texts and its showing rule, over a host of the
// test's own.
struct AppDelegateSheetHost : LumoProgressSheetHost {
    std::vector<std::string> told;
    bool active = true;
    bool hasSheet = true;
    // Empty until a test makes one. The controller then gets a null window and has nothing to
    // begin the sheet on.
    std::unique_ptr<AppKit::Window> window;
    bool progressSheetApplicationIsActive() override { return active; }
    AppKit::Window* progressSheetWindow() override { return window.get(); }
    std::unique_ptr<ProgressSheetOutlet> makeProgressSheetOutlet() override
    {
        // Null stands for a sheet that could not be loaded, the case the last part of the showing
        // test needs.
        return hasSheet ? std::make_unique<AppDelegateRecordingSheet>(&told) : nullptr;
    }
};

TEST(ProgressSheetController, StatusLinesOfEveryStart)
{
    AppDelegateSheetHost host;
    LumoProgressSheetController sheet(host);
    struct Case {
        std::function<void()> start;
        std::string status;
    };
    // The number chooses the wording. With a name, 1 and 3 both speak of an Ombra disc, 2 of a
    // Jotcard, and 0 gives the name alone. Without a name, 1 and 2 have texts of their own, while
    // 3 falls back to the same plain text as 0.
    Case const cases[] = {
        {[&] { sheet.startScanProgressSheet("XDCAM_01", 1); }, "<not localized - Scanning Ombra disc 'XDCAM_01'...>"},
        {[&] { sheet.startScanProgressSheet("Drive", 3); }, "<not localized - Scanning Ombra disc 'Drive'...>"},
        {[&] { sheet.startScanProgressSheet("CARD", 2); }, "<not localized - Scanning Jotcard 'CARD'...>"},
        {[&] { sheet.startScanProgressSheet("USB", 0); }, "<not localized - Scanning 'USB'...>"},
        {[&] { sheet.startScanProgressSheet(std::nullopt, 1); }, "<not localized - Scanning Ombra Device...>"},
        {[&] { sheet.startScanProgressSheet(std::nullopt, 2); }, "<not localized - Scanning Jotcard...>"},
        {[&] { sheet.startScanProgressSheet(std::nullopt, 3); }, "<not localized - Scanning...>"},
        {[&] { sheet.startScanProgressSheet(std::nullopt, 0); }, "<not localized - Scanning...>"},
        {[&] { sheet.startRestoreSourceProgressSheet(); }, "<not localized - Restoring offline media...>"},
        {[&] { sheet.startRemovingProgressSheet("D1", true); }, "<not localized - Removing offline media 'D1'...>"},
        {[&] { sheet.startRemovingProgressSheet("F1", false); }, "<not localized - Removing folder 'F1'...>"},
        {[&] { sheet.startClearingProgressSheet("F1"); }, "<not localized - Clearing cache for 'F1'...>"},
        {[&] { sheet.startAddingFilesProgressSheet("F1"); }, "<not localized - Adding files...>"},
        {[&] { sheet.startWaitingForSourcesProgressSheet(); }, "<not localized - Waiting for sources...>"},
        {[&] { sheet.startExportingProxyProgressSheet(); }, "<not localized - Exporting Proxy...>"},
        {[&] { sheet.startClipListProxyBuilderProgressSheet("L1"); }, "<not localized - Building clip list movie...>"},
    };
    for (Case const& c : cases) {
        c.start();
        EXPECT_EQ(sheet.statusText(), c.status);
        // The text is asked from the controller and read from the sheet's log as well, so the two
        // cannot drift apart. It is the last line because the status is set after the range and
        // the indeterminate state.
        EXPECT_EQ(host.told.at(host.told.size() - 1), "status " + c.status);
    }
    // Without a window nothing is begun.
    EXPECT_EQ(std::count(host.told.begin(), host.told.end(), "begin"), 0);
}

TEST(ProgressSheetController, ShowsOnlyWhileActiveAndKeepsTheExportValueWhileShowing)
{
    AppDelegateSheetHost host;
    host.window = std::make_unique<AppKit::Window>();
    host.active = false;
    LumoProgressSheetController sheet(host);
    // The host makes no other kind of outlet, so the cast holds. The controller owns the sheet,
    // and the pointer is good for as long as that controller exists.
    auto* const outlet = static_cast<AppDelegateRecordingSheet*>(sheet.outlet());

    // Inactive: only the texts change.
    sheet.startExportingProxyProgressSheet();
    // The whole log at this point, with no "begin" in it: while inactive the sheet is prepared but
    // not shown, and the window is not brought up either.
    EXPECT_EQ(host.told, (std::vector<std::string>{"range 0-1", "determinate", "status <not localized - Exporting Proxy...>"}));
    EXPECT_FALSE(sheet.sheetIsVisible());
    EXPECT_FALSE(host.window->isVisible());

    // The next start while active shows the window and the sheet.
    host.active = true;
    sheet.startExportingProxyProgressSheet();
    EXPECT_TRUE(sheet.sheetIsVisible());
    EXPECT_TRUE(host.window->isVisible());
    EXPECT_EQ(std::count(host.told.begin(), host.told.end(), "begin"), 1);
    sheet.setProgress(0.5);
    // Starting again while the sheet shows must neither begin it a second time nor throw the
    // progress back to zero. After an end, the next start does reset it, as the check for 0.0
    // shows.
    sheet.startExportingProxyProgressSheet();
    EXPECT_EQ(outlet->value(), 0.5) << "a second start while showing keeps the value";
    EXPECT_EQ(std::count(host.told.begin(), host.told.end(), "begin"), 1);
    sheet.endProgressSheet();
    EXPECT_FALSE(sheet.sheetIsVisible());
    sheet.startExportingProxyProgressSheet();
    EXPECT_EQ(outlet->value(), 0.0);

    // A session set from outside counts as showing and is ended with it.
    bool ended = false;
    // The function stands for a session begun elsewhere. Ending the sheet has to call it, so that
    // the outside session does not stay open when the controller's sheet is gone.
    sheet.setProgressSheetSession([&ended] { ended = true; });
    sheet.endProgressSheet();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(sheet.sheetIsVisible());

    // A controller without its sheet keeps its texts and shows nothing.
    host.hasSheet = false;
    testing::internal::CaptureStderr();
    // Here the host gives no sheet. The constructor logs that and goes on, and the calls after it
    // must manage without an outlet, the last one included.
    LumoProgressSheetController without(host);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed to load nib 'Progress'"), std::string::npos);
    without.startRestoreSourceProgressSheet();
    EXPECT_EQ(without.statusText(), "<not localized - Restoring offline media...>");
    EXPECT_FALSE(without.sheetIsVisible());
    without.endProgressSheet();
}

} // namespace

namespace {
// The Activity window as the delegate sees it: its frame, and the frames
// it was shown at.
class AppDelegateRecordingActivity : public LumoTaskManagerControlling {
public:
    // Keeps a reference to the test's list, because the delegate owns the controller and the test
    // needs the frames. The list must therefore outlive the delegate.
    explicit AppDelegateRecordingActivity(std::vector<LumoAppDelegateServices::Frame>& shownAt) : shownAt_(shownAt) {}
    // Counts as visible once it has been shown, so before the first showing the delegate finds a
    // closed window of the fixed size 400 by 200.
    bool windowIsVisible() const override { return !shownAt_.empty(); }
    LumoAppDelegateServices::Frame windowFrame() const override { return {0, 0, 400, 200}; }
    void showWindowAtFrame(LumoAppDelegateServices::Frame const& frame, AppKit::Window* relativeTo) override
    {
        // A frame is recorded just when a window to stand beside was given. Being shown on its own
        // would leave the list empty and fail the count in the test.
        if (relativeTo != nullptr)
            shownAt_.push_back(frame);
    }

private:
    std::vector<LumoAppDelegateServices::Frame>& shownAt_;
};

// Runs Qt's events and the main run loop until the condition holds (a
// minute at most); answers whether it held.
bool appDelegateEventsUntil(std::function<bool()> const& condition)
{
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition() && std::chrono::steady_clock::now() < deadline) {
        // Qt's events and the main run loop are separate queues, and window changes may need both,
        // so each round gives a short turn to one and then to the other.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        Foundation::RunLoop::main().runUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
    }
    // Asked once more after the loop, so a condition that came true in the last round still counts
    // although the deadline has passed.
    return condition();
}
} // namespace

TEST_F(AppDelegate, TheApplicationsActionsReachItsWindowsAndPanels)
{
    LumoActionsCategory actions(*delegate);
    // The about panel: the name, and an empty version line.
    QString title;
    QString text;
    // The about panel runs its own event loop and blocks the call below until it is closed. The
    // timer fires inside that loop, reads the box and accepts it; without it the test would hang
    // there.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* const box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            title = box->windowTitle();
            text = box->text();
            box->accept();
        }
    });
    poll.start(20);
    actions.presentAboutPanel();
    poll.stop();
    EXPECT_EQ(title.toStdString(), "About Skiffa");
    // The wrapper around the untranslated version text has angle brackets, which arrive escaped
    // because the box's text is rich text.
    EXPECT_EQ(text.toStdString(), "<b>Skiffa</b><br>&lt;not localized - Version " + SkiffaCore::version() + "&gt;");

    // The browser window closed and shown again.
    ASSERT_TRUE(delegate->browserWindowIsVisible());
    actions.toggleBrowserWindow();
    EXPECT_FALSE(delegate->browserWindowIsVisible());
    actions.toggleBrowserWindow();
    EXPECT_TRUE(delegate->browserWindowIsVisible());

    // The Activity window beside the browser: the browser moved left by
    // what the pair passes the screens' right edge, within the screens.
    std::vector<LumoAppDelegateServices::Frame> shownAt;
    // Put back however the test ends: other tests share the process.
    struct Restore {
        decltype(LumoControllerFactories::taskManager) previous = LumoControllerFactories::shared().taskManager;
        std::shared_ptr<LumoAppDelegate>& delegate;
        ~Restore()
        {
            delegate.reset();
            LumoControllerFactories::shared().taskManager = previous;
        }
    } const restore{LumoControllerFactories::shared().taskManager, delegate};
    LumoControllerFactories::shared().taskManager = [&shownAt](LumoAppDelegate&) {
        return std::make_unique<AppDelegateRecordingActivity>(shownAt);
    };
    LumoAppDelegateServices::Frame const screens = delegate->screensAvailableUnion();
    // The browser of about 300 and the Activity window of 400 have to fit beside each other, or
    // the expected positions below would lie outside the screens.
    ASSERT_GT(screens.width, 700);
    delegate->browserWindow()->setMinimumSize(100, 100);
    // At the screens' right, no larger than the window's controls let it be
    // (they may keep it a little wider and taller than asked).
    delegate->browserWindow()->setGeometry(int(screens.maxX()) - 300, 40, 300, 200);
    appDelegateEventsUntil([&] { return delegate->browserWindowFrame().width >= 300; });
    // Its frame (borders and title included) put against the screens' right
    // edge: the window moved by what its frame passes or misses that edge.
    LumoAppDelegateServices::Frame const asked = delegate->browserWindowFrame();
    // (A window's move places its frame.)
    QPoint const at = delegate->browserWindow()->pos();
    // Moves by the distance between the frame's right edge and the screens'. A frame ending at
    // 1890 on screens ending at 1920 goes 30 to the right; one ending at 1940 goes 20 to the left.
    delegate->browserWindow()->move(at.x() + int(screens.maxX() - asked.maxX()), at.y());
    ASSERT_TRUE(appDelegateEventsUntil([&] { return delegate->browserWindowFrame().maxX() == screens.maxX(); }))
        << delegate->browserWindowFrame().maxX() << " " << screens.maxX();
    LumoAppDelegateServices::Frame const before = delegate->browserWindowFrame();
    actions.arrangeActivityWindowAtFront();
    // The browser touches the right edge, so the pair overhangs by the Activity window's full 400.
    // With screens ending at 1920 and a browser 300 wide, the browser goes from 1620 to 1220 and
    // the Activity window takes 1520 to 1920.
    LumoAppDelegateServices::Frame const moved{screens.maxX() - 400 - before.width, before.y, before.width,
                                               before.height};
    EXPECT_TRUE(appDelegateEventsUntil([&] { return delegate->browserWindowFrame() == moved; }))
        << delegate->browserWindowFrame().x << " " << delegate->browserWindowFrame().width;
    ASSERT_EQ(shownAt.size(), 1u);
    // The Activity window keeps its own width of 400 but takes the browser's height and top in
    // place of its own height of 200, so the two line up.
    EXPECT_EQ(shownAt[0], (LumoAppDelegateServices::Frame{screens.maxX() - 400, before.y, 400, before.height}));
}

namespace {

// A menu's titles in order, "-" for a separator; "none" for no menu.
std::vector<std::string> appDelegateMenuTitles(std::shared_ptr<AppKit::Menu> const& menu)
{
    if (!menu)
        return {"none"};
    std::vector<std::string> titles;
    for (auto const& item : menu->items())
        titles.push_back(item->separator ? "-" : item->title);
    return titles;
}

// Chooses the menu's item of the title; no when the menu has none.
bool appDelegateChoose(std::shared_ptr<AppKit::Menu> const& menu, std::string const& title)
{
    // A missing menu and a missing item both give false, so a test can assert on the choice and
    // print the titles when it fails.
    std::shared_ptr<AppKit::MenuItem> const item = menu ? menu->itemWithTitle(title) : nullptr;
    return item && menu->performItem(*item);
}

// The worker's queue behind the item it runs: class and clip file name.
std::vector<std::string> appDelegateQueuedItems(LumoConversionWorker const& worker)
{
    std::vector<std::string> items;
    // Starts at 1 because index 0 is the item being run. The loop ends at the first null. An item
    // without a clip is written with "-", so the test's own gated item reads "LumoWorkItem -".
    for (long index = 1; std::shared_ptr<LumoWorkItem> const item = worker.workItemAtIndex(index); ++index)
        items.push_back(std::string(item->workItemClass()->name) + " " +
                        (item->file() ? fs::path(item->file()->pathNoValidate().value_or("")).filename().string()
                                      : std::string("-")));
    return items;
}

// An application for the delegate's main menu, which launching would make.
struct AppDelegateMenusApplication {
    int argc = 1;
    char name[7] = "skiffa";
    char* argv[2] = {name, nullptr};
    AppKit::Application application{argc, argv};
};

// Holds the source's worker on an item of the test until released, so that
// what an action queues can be read.
std::shared_ptr<AppDelegateGate> appDelegateHoldWorker(MXFFileSource& source)
{
    auto const gate = std::make_shared<AppDelegateGate>();
    source.worker()->scheduleWorkItem(std::make_shared<AppDelegateGatedItem>(gate));
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (gate->started == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The caller has to release the gate, or a later wait for the source to become idle would run
    // to its time limit.
    return gate;
}

} // namespace

// The menus' fetching again, through the delegate to a disc folder's worker
// and the persistent cache: a proxy fetched again is removed from the cache
// at once and converted anew after the work queued before; metadata fetched
// again asks first about unsaved edits (Cancel keeps everything), then drops
// the edits and the thumbnails, which the worker makes again.
TEST_F(AppDelegate, TheMenusFetchProxiesAndMetadataAgainThroughTheWorkerAndTheCache)
{
    std::shared_ptr<LumoPersistentCache> const cache = LumoCache::sharedCache();
    ASSERT_NE(cache, nullptr);
    LumoAppDelegate::Source const source = delegate->addSourcesForPath(media("disc", "Rushes"), true, true).front();
    waitUntilIdle(*source);
    // The disc's three clips; its edit list has no proxy of its own.
    MXFFileSource::Clips clips = source->files();
    // Four files, of which the last is the edit list. It is taken off the list, so the cache marks
    // and the proxy queues below speak of the three clips; the metadata queue at the end has it
    // again.
    ASSERT_EQ(clips.size(), 4u);
    ASSERT_EQ(clips.back()->type(), 1);
    clips.pop_back();
    std::vector<std::string> umids;
    for (auto const& clip : clips)
        umids.push_back(clip->umidString().value_or(""));
    // Per clip "P" for a cached proxy, "T" for a cached thumbnail.
    auto const cached = [&] {
        // One group per clip, so "PT -T PT " reads: the middle clip has lost its proxy and kept
        // its thumbnail. Comparing the whole text also proves that the other clips were left
        // alone.
        std::string marks;
        for (std::string const& umid : umids)
            marks += std::string(cache->cachedProxyForUMID(umid) ? "P" : "-") +
                     (cache->cachedThumbnailForUMID(umid) ? "T" : "-") + " ";
        return marks;
    };
    ASSERT_EQ(cached(), "PT PT PT ");
    AppDelegateMenusApplication made;
    delegate->makeMainMenuOnce(made.application);
    LumoMenusController& menus = *delegate->menusController();
    std::string const name0 = fs::path(*clips[0]->pathNoValidate()).filename().string();
    std::string const name1 = fs::path(*clips[1]->pathNoValidate()).filename().string();
    std::string const name2 = fs::path(*clips[2]->pathNoValidate()).filename().string();
    // Conversions are queued at normal priority, after the work waiting.
    std::string const conversion = "LumoProxyConversionWorkItem ", waiting = "LumoWorkItem -";

    struct Refetch {
        char const* name;
        std::function<std::shared_ptr<AppKit::Menu>()> menu;
        std::string item;
        std::string dropped;
        std::vector<std::string> queued;
    };
    Refetch const refetches[] = {
        {"the source's menu: every clip",
         [&] {
             delegate->sourcesController().setSelectedObjects({source});
             return menus.contextualMenuForSource();
         },
         "<not localized - Fetch Proxies>", "-T -T -T ",
         {waiting, conversion + name0, conversion + name1, conversion + name2}},
        {"one clip's menu: that clip",
         [&] {
             delegate->filesController().setSelectedObjects({clips[1]});
             return menus.contextualMenuForSelectedFiles();
         },
         "<not localized - Fetch Proxy>", "PT -T PT ", {waiting, conversion + name1}},
    };
    for (Refetch const& r : refetches) {
        SCOPED_TRACE(r.name);
        std::shared_ptr<AppKit::Menu> const menu = r.menu();
        // The worker is held while the menu item is chosen, and a second gated item waits in its
        // queue. What is removed at once can then be told from what the worker does later, and the
        // new conversions must line up behind the waiting item.
        std::shared_ptr<AppDelegateGate> const gate = appDelegateHoldWorker(*source);
        source->worker()->scheduleWorkItem(std::make_shared<AppDelegateGatedItem>(gate));
        ASSERT_TRUE(appDelegateChoose(menu, r.item)) << testing::PrintToString(appDelegateMenuTitles(menu));
        EXPECT_EQ(cached(), r.dropped);
        EXPECT_EQ(appDelegateQueuedItems(*source->worker()), r.queued);
        gate->release();
        waitUntilIdle(*source);
        // Once released, the worker has converted the dropped proxies again, which also puts the
        // cache back to the state the next case starts from.
        EXPECT_EQ(cached(), "PT PT PT ");
        EXPECT_TRUE(alerts->shown.empty());
    }

    // An edit saved to the catalogue: each question answered Cancel keeps
    // the edit and the cache.
    clips[0]->displayMetadata().setValue(Foundation::Value("Pier at dawn"), "clipTitle");
    // Idle includes the pending save, so the edit is in the catalogue by now and counts as one
    // changed clip.
    waitUntilIdle(*source);
    ASSERT_EQ(source->countChangedClips(), 1);
    auto const title = [&] {
        auto const value = clips[0]->displayMetadata().valueForKey("clipTitle");
        return value && value->is<std::string>() ? value->as<std::string>() : std::string("(none)");
    };
    std::string const gone = *clips[2]->pathNoValidate();
    struct Refresh {
        char const* name;
        std::function<std::shared_ptr<AppKit::Menu>()> menu;
        std::string question;
        // Does nothing unless a case gives its own. The missing clip's case uses it to put the
        // file back for the cases after it.
        std::function<void()> after = [] {};
    };
    Refresh const refreshes[] = {
        {"a clip gone from the medium",
         [&] {
             // The file is moved away before the menu is built. Fetching metadata for it cannot
             // work, so the question is about clearing its cache entries and not about unsaved
             // edits.
             fs::rename(gone, gone + "-away");
             delegate->filesController().setSelectedObjects({clips[2]});
             return menus.contextualMenuForSelectedFiles();
         },
         "<not localized - Missing Clips>: <not localized - One or more clips are missing and cannot be refreshed. "
         "Do you want to continue and clear their cache entries?>",
         [&] { fs::rename(gone + "-away", gone); }},
        {"the edited clip's menu asks about it by name",
         [&] {
             delegate->filesController().setSelectedObjects({clips[0]});
             return menus.contextualMenuForSelectedFiles();
         },
         "<not localized - Unsaved Changes>: <not localized - The clip \"" + name0 +
             "\" has unsaved changes which will be lost. This cannot be undone. Are you sure you want to continue?>"},
        {"the source's menu asks about the source's clips",
         [&] {
             delegate->sourcesController().setSelectedObjects({source});
             return menus.contextualMenuForSource();
         },
         "<not localized - Unsaved Changes>: <not localized - Some of the selected sources or clips have unsaved "
         "changes which will be lost. This cannot be undone. Are you sure you want to continue?>"},
    };
    // Gives the alerts since the last call and empties the list, so that each case is compared
    // with its own question alone.
    auto const questions = [&] {
        std::vector<std::string> asked;
        for (LumoAlertLayout const& layout : alerts->shown)
            asked.push_back(layout.messageText + ": " + layout.informativeText);
        alerts->shown.clear();
        return asked;
    };
    for (Refresh const& r : refreshes) {
        SCOPED_TRACE(r.name);
        alerts->answers = {LumoAlertOtherReturn};
        std::shared_ptr<AppKit::Menu> const menu = r.menu();
        ASSERT_TRUE(appDelegateChoose(menu, "<not localized - Fetch Metadata>"))
            << testing::PrintToString(appDelegateMenuTitles(menu));
        EXPECT_EQ(questions(), std::vector<std::string>{r.question});
        EXPECT_EQ(title(), "Pier at dawn");
        // After Cancel nothing may have been queued. Together with the title and the cache marks,
        // this shows that the question comes before any step that changes something.
        EXPECT_EQ(source->countWorkItems(), 0);
        EXPECT_EQ(cached(), "PT PT PT ");
        r.after();
    }

    // OK: the edit and the thumbnails are dropped at once, the proxies kept;
    // the worker is given the disc's and each clip's information again and
    // makes the thumbnails anew.
    delegate->sourcesController().setSelectedObjects({source});
    std::shared_ptr<AppKit::Menu> const menu = menus.contextualMenuForSource();
    // Held again, so that the marks read just after the choice show what is dropped at once,
    // before the worker can make the thumbnails anew.
    std::shared_ptr<AppDelegateGate> const gate = appDelegateHoldWorker(*source);
    alerts->answers = {LumoAlertDefaultReturn};
    ASSERT_TRUE(appDelegateChoose(menu, "<not localized - Fetch Metadata>"));
    EXPECT_EQ(questions().size(), 1u);
    EXPECT_EQ(cached(), "P- P- P- ");
    EXPECT_NE(title(), "Pier at dawn");
    EXPECT_FALSE(clips[0]->hasMetadataEdits());
    EXPECT_EQ(source->countChangedClips(), 0);
    std::string const information = "LumoInitialUserInfoWorkItem ";
    // The source's own information comes first, then one item for each of the four files, the edit
    // list included.
    EXPECT_EQ(appDelegateQueuedItems(*source->worker()),
              (std::vector<std::string>{"LumoOmbraSourceInfoWorkItem -", information + name0, information + name1,
                                        information + name2, information + "E0001E01.SMI"}));
    gate->release();
    waitUntilIdle(*source);
    EXPECT_EQ(cached(), "PT PT PT ");
    EXPECT_NE(title(), "Pier at dawn") << "the edit does not come back";
    EXPECT_TRUE(alerts->shown.empty());
}

// Show In Finder in a source's menu asks the file manager on the bus to show
// the source's folder by its file URI, every byte but the unreserved and
// sub-delimiter characters percent-encoded; with no file manager on the bus
// the folder holding it is opened instead, through no shell.
TEST_F(AppDelegate, ShowInFinderAsksTheFileManagerOnTheBusElseOpensTheFolderAbove)
{
    ASSERT_EQ(folder.path().find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-"),
              std::string::npos)
        << "the URIs below take the test folder's path as it is";
    // Chosen for its awkward characters: a space, an apostrophe, a letter outside ASCII, a hash
    // sign and, in the folder below, a percent sign. The apostrophe stays as it is in the URI, the
    // letter becomes its two UTF-8 bytes %C3%A9, and "%" itself becomes %25.
    std::string const above = folder.path() + "/Rushes d'\u00e9t\u00e9 #2";
    LumoAppDelegate::Source const source = listedFolder(above + "/Reel 100%", "Reel");
    delegate->sourcesController().setSelectedObjects({source});
    TestSupport::TestBus bus;
    delegate->setFileManagerBus([&bus] { return Interapp::Bus::connect(bus.address()); });
    // The stand-in viewer writes its arguments down.
    std::string const bin = folder.path() + "/bin", record = folder.path() + "/opened";
    fs::create_directories(bin);
    // Writes each argument on a line of its own. A path broken up at its spaces would therefore
    // give several lines, and the single expected line shows that it arrived whole.
    std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record << "'\n";
    fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
    char const* const searched = std::getenv("PATH");
    ScopedEnvironment const path("PATH", bin + ":" + (searched ? searched : "/usr/bin:/bin"));
    // Reads the note and deletes it, so each call tells about the time since the last one; an
    // empty text means that the viewer was not started.
    auto const opened = [&record] {
        std::ifstream in(record);
        std::string const text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        fs::remove(record);
        return text;
    };
    // The call waits for the answer: the test's thread serves the bus meanwhile.
    AppDelegateMenusApplication made;
    delegate->makeMainMenuOnce(made.application);
    auto const reveal = [this] {
        std::shared_ptr<AppKit::Menu> const menu = delegate->menusController()->contextualMenuForSource();
        return TestSupport::serving([&menu] { return appDelegateChoose(menu, "<not localized - Show In Finder>"); });
    };

    EXPECT_TRUE(reveal());
    EXPECT_EQ(opened(), above + "\n") << "no file manager on the bus";
    {
        // On the bus just inside this block. Leaving it takes the file manager away again, and the
        // last part shows that its presence is looked up anew at each request.
        TestSupport::FakeFileManager const manager(bus);
        ASSERT_TRUE(manager.owned());
        EXPECT_TRUE(reveal());
        // One call with one URI, which names the source's folder itself, whereas the viewer above
        // was given the folder that holds it.
        EXPECT_EQ(manager.shown(), (std::vector<std::vector<std::string>>{
                                       {"file://" + folder.path() + "/Rushes%20d'%C3%A9t%C3%A9%20%232/Reel%20100%25"}}));
        EXPECT_EQ(opened(), "");
    }
    EXPECT_TRUE(reveal());
    EXPECT_EQ(opened(), above + "\n") << "the file manager gone again";
    EXPECT_TRUE(alerts->shown.empty());
}

// A folder on a removable volume: its menu offers Eject in the place of
// Remove, which ejects the volume, and the File menu's item says so from
// the button; a folder on a fixed disk, or one gone from the volume, is
// removed instead. No empty group leaves a separator.
TEST_F(AppDelegate, TheSourceMenuEjectsAFolderOnARemovableVolumeAndRemovesOthers)
{
    Devices::Testing::FakeMounts mounts;
    auto const ejector = std::make_shared<AppDelegateRecordingEjector>();
    Devices::setVolumeEjector(ejector);
    std::string const card = folder.path() + "/card", fixed = folder.path() + "/fixed";
    // The folders are made before their volumes are shown, and they lie one level below the mount
    // points, so the menu has to find the volume from a path inside it.
    LumoAppDelegate::Source const onCard = listedFolder(card + "/clips", "On card");
    LumoAppDelegate::Source const onDisk = listedFolder(fixed + "/clips", "A fixed disk");
    mounts.show(appDelegateVolume(card, "/dev/sdz1", true));
    mounts.show(appDelegateVolume(fixed, "/dev/sdy1", false));
    AppDelegateMenusApplication made;
    delegate->makeMainMenuOnce(made.application);
    LumoMenusController& menus = *delegate->menusController();
    // Found by its tag because its title changes with the selection, which is the very thing being
    // tested.
    std::shared_ptr<AppKit::MenuItem> const fileItem = menus.fileMenu->itemWithTag(LumoMenuTagEjectRemove);
    ASSERT_TRUE(fileItem);

    struct Case {
        char const* name;
        std::vector<LumoAppDelegate::Source> selected;
        std::function<void()> given;
        std::vector<std::string> titles;
        std::string fileTitle;
    };
    std::string const eject = "<not localized - Eject>", remove = "<not localized - Remove>";
    std::string const reveal = "<not localized - Show In Finder>", fetch = "<not localized - Fetch Metadata>";
    // With both selected, the menu offers Eject since one of them can be ejected, while the File
    // menu follows the button and its first source, the fixed disk's, which sorts first by name.
    // Revealing is offered for a single source. With the folder gone, Remove stands alone and no
    // separator is left over.
    Case const cases[] = {
        {"on the card", {onCard}, [] {}, {eject, reveal, "-", fetch}, "<not localized - Eject Source>"},
        {"on the fixed disk", {onDisk}, [] {}, {remove, reveal, "-", fetch}, "<not localized - Remove Source>"},
        {"both, the card's second: ejected, the button titled for the first", {onDisk, onCard}, [] {},
         {eject, "-", fetch}, "<not localized - Remove Sources>"},
        {"gone from the card: removed, neither revealed nor fetched", {onCard},
         [&] { fs::rename(card + "/clips", card + "/moved"); }, {remove}, "<not localized - Remove Source>"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs before the selection is made, so that the menu and the button see the folder
        // already moved away.
        c.given();
        delegate->sourcesController().setSelectedObjects(c.selected);
        // Comes before the File menu is looked at, as that item takes its wording from the button.
        // Validating is what writes the new title into the item, so the title is read after it.
        delegate->updateEjectRemoveButtonForSelection();
        EXPECT_EQ(appDelegateMenuTitles(menus.contextualMenuForSource()), c.titles);
        EXPECT_TRUE(menus.fileMenu->validate(*fileItem));
        EXPECT_EQ(fileItem->title, c.fileTitle);
    }
    // Put back so that the source is on the card again and its menu offers Eject in the last part.
    fs::rename(card + "/moved", card + "/clips");

    // Eject ejects the card's volume; nothing is asked.
    delegate->sourcesController().setSelectedObjects({onCard});
    delegate->updateEjectRemoveButtonForSelection();
    ASSERT_TRUE(appDelegateChoose(menus.contextualMenuForSource(), eject));
    EXPECT_EQ(ejector->ejected, std::vector<std::string>{card});
    EXPECT_TRUE(alerts->shown.empty());
}
