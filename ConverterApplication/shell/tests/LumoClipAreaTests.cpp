// The delegate's clip area, headless: recording outlets, scripted alerts, a
// folder source of clip doubles (statuses, subclips and proxies given by the
// test) and the run loop's manual clock.
#include "ConverterApplication/interface/player/tests/PlayerTestSupport.h"

#include "ConverterApplication/core/store/cache/LumoPersistentCache.h"
#include "ConverterApplication/core/media/clips/LumoLibrary.h"
#include "ConverterApplication/core/media/clips/LumoClipStatusTransformer.h"
#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "ConverterApplication/shell/LumoAppDelegate.h"
#include "ConverterApplication/core/actions/LumoTableViewDelegateCategory.h"
#include "ConverterApplication/core/actions/LumoNotificationsCategory.h"
#include "Foundation/NotificationCenter.h"
#include "Platform/AppKit/Clipboard.h"
#include "Platform/AppKit/Window.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace fs = std::filesystem;
using Foundation::Value;

namespace {

using ClipAreaLog = std::vector<std::string>;

// Names a clip by the last part of its path, so expectations need no temporary folder name. A null
// clip gives "none", which is how the logs show that the preview was emptied; a clip without a
// path gives an empty string.
std::string clipAreaName(LumoMediaObject const* clip)
{
    return clip ? fs::path(clip->pathNoValidate().value_or("")).filename().string() : "none";
}

// Writes each call the delegate makes into the log it shares with the preview box, so a test can
// check the order of calls across both outlets. The fixture must set log before the delegate gets
// the outlet, because the methods use it unchecked.
struct ClipAreaRecordingPreview : PreviewPlayerOutlet {
    ClipAreaLog* log = nullptr;
    std::shared_ptr<LumoMediaObject> current;
    bool raises = false;
    std::shared_ptr<LumoMediaObject> currentFile() override { return current; }
    void setCurrentFile(std::shared_ptr<LumoMediaObject> clip) override
    {
        // Throws before anything is logged or stored, so a failing player leaves both the log and
        // current as they were.
        if (raises)
            throw std::runtime_error("the player failed");
        // The name is taken before the move on the next line, which leaves clip null.
        log->push_back("clip " + clipAreaName(clip.get()));
        current = std::move(clip);
    }
    std::shared_ptr<QuickTime::QTMovie> currentMovie() override
    {
        // Asks only for a movie the clip already holds, so that reading the current movie cannot
        // make one and change what a test sees.
        return current ? current->proxyMovieDontCreate() : nullptr;
    }
    void playMovieAction() override { log->push_back("play"); }
    void parentWindowDidBecomeKey() override { log->push_back("key"); }
    void invalidateController() override { log->push_back("invalidate"); }
    void attachOverlaysToSplitView(QSplitter*, QWidget*) override { log->push_back("attach"); }
    void detachOverlays() override { log->push_back("detach"); }
};

// Shares the preview's log; the text after "placeholder" is the exact message, so a test tells the
// no-preview case from the multiple-selection case.
struct ClipAreaRecordingBox : PreviewContainerOutlet {
    ClipAreaLog* log = nullptr;
    void showPlaceholderText(std::string const& text) override { log->push_back("placeholder " + text); }
    void showPreview() override { log->push_back("preview"); }
};

// Starts on the list, and counts each call of setDocumentView, even one that sets the view already
// shown. A needless swap by the delegate therefore shows up in changes.
struct ClipAreaRecordingScroll : ClipsScrollOutlet {
    ClipsDocumentView shown = ClipsDocumentView::List;
    int changes = 0;
    int displays = 0;
    ClipsDocumentView documentView() override { return shown; }
    void setDocumentView(ClipsDocumentView view) override
    {
        shown = view;
        ++changes;
    }
    void setNeedsDisplay() override { ++displays; }
};

// Cells of the clips the test gives, one a row.
struct ClipAreaRecordingGrid : ClipsGridOutlet {
    // The test fills this in row order. Cells are handed out as addresses inside this vector, so
    // it must not change between asking for a cell and asking for its row.
    std::vector<LumoMediaObject const*> cells;
    std::vector<std::string> redrawn;
    void const* cellForRepresentedObject(LumoMediaObject const* clip) override
    {
        // The cell is the address of the slot that holds the clip pointer, not the clip itself; a
        // clip that is not in the list has no cell and gives null.
        auto const found = std::find(cells.begin(), cells.end(), clip);
        return found == cells.end() ? nullptr : &*found;
    }
    bool getRowColumnOfCell(void const* cell, int& row, int& column) override
    {
        // Gets the row back by subtracting the start of the vector from the slot's address, so it
        // is only valid for a pointer that came from cellForRepresentedObject.
        row = static_cast<int>(static_cast<LumoMediaObject const* const*>(cell) - cells.data());
        column = 0;
        return true;
    }
    // Rows are 180 high, so the cell of row 2 starts at 360 and its redraw is recorded as "cell at
    // 360".
    OutletRect cellFrameAtRowColumn(int row, int) override { return {0, 180.0 * row, 180, 180}; }
    void setNeedsDisplayInRect(OutletRect const& rect) override
    {
        redrawn.push_back("cell at " + std::to_string(int(rect.y)));
    }
    void setNeedsDisplayOfGrid() override { redrawn.push_back("grid"); }
};

// Records a reload for a null clip as "all" and one for a single clip by its file name. clicked
// stays -1, meaning no row, until a test sets it.
struct ClipAreaRecordingTable : ClipsTableOutlet {
    std::vector<std::string> reloads;
    int clicked = -1;
    std::vector<ClipsTableColumn> shownColumns;
    void reloadData(LumoMediaObject const* clip) override { reloads.push_back(clip ? clipAreaName(clip) : "all"); }
    int clickedRow() override { return clicked; }
    std::vector<ClipsTableColumn> columns() override { return shownColumns; }
};

// A folder of clips whose medium the test describes.
class ClipAreaSource : public FakeFileSource {
public:
    using FakeFileSource::FakeFileSource;
    // File names of clips that may not be deleted. Names not listed here still go through the fake
    // source's own rule.
    std::set<std::string> refused;
    bool ejectable = false;
    bool online = true;
    bool available = true;
    bool canDeleteClip(LumoMediaObject const& clip) override
    {
        return !refused.contains(clipAreaName(&clip)) && FakeFileSource::canDeleteClip(clip);
    }
    bool isEjectable() const override { return ejectable; }
    bool isOnline() const override { return online; }
    bool isAvailable() const override { return available; }
};

// Lets a test switch the wish for cached proxies per clip, which decides the message a double
// click gives when there is no preview.
class ClipAreaClip : public PlayerTestClip {
public:
    using PlayerTestClip::PlayerTestClip;
    bool cached = true;
    bool wantsCachedProxies() const override { return cached; }
};

// The modifier keys are the test's.
class ClipAreaDelegate : public LumoAppDelegate {
public:
    using LumoAppDelegate::LumoAppDelegate;
    std::uint64_t flags = 0;
    std::uint64_t currentModifierFlags() override { return flags; }
};

// The first five keys stand in the order of the flags that setFilters takes, so the two must be
// changed together. The sixth is here only so that the destructor removes it with the others.
char const* const ClipAreaDefaultKeys[] = {"FilterStatusShowAllClips", "FilterStatusGoodShots",
                                          "FilterStatusNotGoodShots", "FilterStatusKeepShots",
                                          "FilterStatusNoneShots",    "FileDisplayMode"};

// Six clips with the statuses "OK", "Ok", "KEEP", "ng", "" and none.
class ClipArea : public testing::Test {
protected:
    // Builds the whole scene in a fixed order: presenter and manual clock first, then clips on
    // disk, then the delegate with its outlets, and the source last. The loop is then run once and
    // the records emptied, so a test sees only what it causes itself.
    ClipArea()
    {
        playerTestCatalogue();
        LumoAlertUtilities::setPresenter(alerts);
        clock = std::make_shared<Foundation::ManualRunLoopClock>();
        // Kept so that the destructor can put it back; the main run loop is shared by the whole
        // process, and later tests would otherwise run on a clock that stands still.
        previousClock = Foundation::RunLoop::main().clock();
        Foundation::RunLoop::main().setClock(clock);
        source = std::make_shared<ClipAreaSource>(media.path());
        // Index i gives the status of the file numbered i + 1, so clips[3] is C0004.MXF with "ng".
        // The empty string and nullopt differ: the first is stored as an empty value, the second
        // is not stored at all.
        std::optional<std::string> const statuses[] = {"OK", "Ok", "KEEP", "ng", "", std::nullopt};
        for (int i = 0; i < 6; ++i) {
            std::string const path = media.path() + "/C000" + std::to_string(i + 1) + ".MXF";
            // Real files are written because the deletion test looks at the disk to see what went.
            std::ofstream(path) << "essence";
            auto clip = std::make_shared<ClipAreaClip>(path);
            if (statuses[i])
                clip->displayMetadata().setValueDirectly(Value(*statuses[i]), "MXFClipStatusDisplayPackage.display");
            // The qualified name calls MXFFileSource's own addClip directly, without virtual
            // dispatch to the fake source.
            source->MXFFileSource::addClip(clip, std::nullopt, std::nullopt, false);
            clips.push_back(clip);
        }
        // Both recorders need their log before the delegate is given them, since it may call them
        // as soon as it is wired up.
        preview.log = &log;
        box.log = &log;
        delegate = std::make_shared<ClipAreaDelegate>([] { return std::make_unique<AppKit::Window>(); });
        // As after the launch: the preview follows on the next pass.
        delegate->setApplicationIsLaunching(false);
        delegate->setPreviewPlayer(&preview);
        delegate->setPreviewContainer(&box);
        delegate->setClipsScroll(&scroll);
        delegate->setClipsGrid(&grid);
        delegate->setClipsTable(&table);
        delegate->setInOutController(&inOut);
        delegate->showBrowserWindow();
        // The caching work a clip selected alone gets is the table
        // delegate's tests' concern; here the clip area's views alone.
        delegate->tableViewDelegate().setInhibitAutoTaskCreation(true);
        delegate->sourcesController().addObject(source);
        Foundation::RunLoop::main().runPending();
        // Adding the source and the pass after it already made the delegate talk to its outlets;
        // those entries are dropped here.
        log.clear();
        grid.redrawn.clear();
    }
    // Takes the scene down while the recorders still exist. The delegate goes before the defaults
    // are reset, so that removing the filter keys cannot start another filter on it.
    ~ClipArea() override
    {
        // A clip's in/out points hold the clip.
        for (auto const& clip : source->files())
            clip->properties()->setInOutPoints({});
        delegate.reset();
        // The library is shared between tests, so the source must not stay in it after its
        // temporary folder is gone.
        LumoLibrary::sharedLibrary().setSources({});
        for (char const* key : ClipAreaDefaultKeys)
            defaults().removeObject(key);
        LumoAlertUtilities::setPresenter(nullptr);
        // Runs what is still waiting while the manual clock is in place, before the former clock
        // returns.
        Foundation::RunLoop::main().runPending();
        Foundation::RunLoop::main().setClock(previousClock);
    }

    static Foundation::UserDefaults& defaults() { return LumoDefaults::sharedDefaults().userDefaults(); }
    LumoAppDelegate::FilesController& files() { return delegate->filesController(); }
    // Selects clips by their index in clips, not by their row, so the meaning of an index stays
    // the same when the list is filtered or its content replaced.
    void select(std::vector<int> const& indexes)
    {
        LumoAppDelegate::Clips chosen;
        for (int const i : indexes)
            chosen.push_back(clips[static_cast<std::size_t>(i)]);
        files().setSelectedObjects(chosen);
    }
    std::vector<std::string> names(LumoAppDelegate::Clips const& list)
    {
        std::vector<std::string> out;
        for (auto const& clip : list)
            out.push_back(clipAreaName(clip.get()));
        return out;
    }
    // Writes all five switches in the order show all, good, not good, keep, none. Each write is a
    // separate change of the defaults, so one call already makes a quick series of changes.
    void setFilters(std::array<bool, 5> const& on)
    {
        for (std::size_t i = 0; i < on.size(); ++i)
            defaults().setObject(Value(on[i]), ClipAreaDefaultKeys[i]);
    }
    // Passes of the loop without time passing.
    static std::size_t pass(Foundation::RunLoopMode mode = Foundation::DefaultRunLoopMode)
    {
        // The count returned tells whether anything was due; 0 is how the tests show that no timer
        // is running or that none is due yet.
        return Foundation::RunLoop::main().runPending(mode);
    }

    TemporaryFolder media;
    std::shared_ptr<ScriptedAlertPresenter> alerts = std::make_shared<ScriptedAlertPresenter>();
    std::shared_ptr<Foundation::ManualRunLoopClock> clock;
    std::shared_ptr<Foundation::RunLoopClock> previousClock;
    std::shared_ptr<ClipAreaSource> source;
    std::vector<std::shared_ptr<ClipAreaClip>> clips;
    ClipAreaLog log;
    ClipAreaRecordingPreview preview;
    ClipAreaRecordingBox box;
    ClipAreaRecordingScroll scroll;
    ClipAreaRecordingGrid grid;
    ClipAreaRecordingTable table;
    LumoAppDelegate::InOutController inOut;
    // The outlets above are handed to the delegate as plain pointers. It stands last in the class,
    // so even without the reset in the destructor it would be destroyed before them.
    std::shared_ptr<ClipAreaDelegate> delegate;
};

// Makes a subclip entry for a clip without adding it to the clip. With in left empty, no display
// times are set and out is ignored.
std::shared_ptr<LumoSubclip> clipAreaSubclip(std::shared_ptr<LumoMediaObject> const& clip, bool wholeClip,
                                             bool enabled, std::string const& in = {}, std::string const& out = {})
{
    auto made = std::make_shared<LumoSubclip>();
    made->setClip(clip);
    made->setWholeClipWithBool(wholeClip);
    made->setEnabledWithBool(enabled);
    if (!in.empty()) {
        made->setDisplayIn(in);
        made->setDisplayOut(out);
        // The duration is fixed and not worked out from in and out, so callers that check it pass
        // points one second apart.
        made->setDisplayDuration("00:00:01:00");
    }
    return made;
}

} // namespace

// Puts the delegate's read-only questions about the selection side by side on one scene, then
// selection by path. The steps build on each other: the filters on content and the refused names
// stay in force until they are set again.
TEST_F(ClipArea, SelectionQueriesAnswerWhatIsSelected)
{
    // Without this the controllers may pick an object themselves, and the cases with nothing
    // selected could not be set up.
    files().setAvoidsEmptySelection(false);
    inOut.setAvoidsEmptySelection(false);
    auto const subclip = clipAreaSubclip(clips[4], false, true);
    inOut.setContent({subclip});
    struct Case {
        std::vector<int> selected;
        bool subclipSelected;
        std::string current;
    };
    // A clip selected alone wins, even when a subclip of another clip is selected too. With two
    // clips selected the subclip decides, hence C0005.MXF, the clip of the entry made above; with
    // no subclip there is no single current clip.
    Case const cases[] = {
        {{}, false, "none"},
        {{2}, false, "C0003.MXF"},
        {{2}, true, "C0003.MXF"},
        {{0, 3}, true, "C0005.MXF"},
        {{0, 3}, false, "none"},
    };
    for (Case const& c : cases) {
        select(c.selected);
        inOut.setSelectedObjects(c.subclipSelected ? LumoAppDelegate::InOutController::Objects{subclip}
                                                   : LumoAppDelegate::InOutController::Objects{});
        EXPECT_EQ(clipAreaName(delegate->currentlySelectedFile().get()), c.current) << c.selected.size();
    }
    EXPECT_EQ(delegate->currentlySelectedSource(), source);

    // Checked entries over the arranged clips: enabled ones only, whole-clip
    // entries apart from the others.
    auto const whole = clipAreaSubclip(clips[0], true, true);
    auto const wholeOff = clipAreaSubclip(clips[1], true, false);
    auto const part = clipAreaSubclip(clips[0], false, true);
    auto const partOff = clipAreaSubclip(clips[1], false, false);
    clips[0]->properties()->setInOutPoints({whole, part});
    clips[1]->properties()->setInOutPoints({wholeOff, partOff});
    // The full list is kept and put back after the checked entries are read, because the later
    // steps need all six clips again.
    LumoAppDelegate::Clips const all = files().content();
    // Only the two clips whose entries were set just above remain, so each expected list holds
    // exactly the one enabled entry of its kind.
    files().setContent({clips[0], clips[1]});
    EXPECT_EQ(delegate->allCheckedWholeSubclips(), LumoAppDelegateServices::Entries{whole});
    EXPECT_EQ(delegate->allCheckedSubclips(), LumoAppDelegateServices::Entries{part});
    files().setContent(all);

    // Deleting: yes for no selection, no once one source refuses.
    select({});
    EXPECT_TRUE(delegate->canDeleteSelectedClips());
    select({0, 1});
    EXPECT_TRUE(delegate->canDeleteSelectedClips());
    source->refused = {"C0002.MXF"};
    // One refusing clip in the selection is enough for a no, although C0001.MXF alone could be
    // deleted.
    EXPECT_FALSE(delegate->canDeleteSelectedClips());

    // Proxies can be fetched only for clips that can fetch one.
    EXPECT_EQ(delegate->canFetchProxiesForSelectedClips(), clips[0]->canFetchProxy() || clips[1]->canFetchProxy());
    // An empty list gives no here, the opposite of deletion, where an empty selection gives yes.
    EXPECT_FALSE(delegate->canFetchProxiesForClips({}));

    // A source that is not a folder of clips adds none.
    auto const other = std::make_shared<MXFSource>();
    // The plain source comes first in the list on purpose: it must be passed over without ending
    // the search for clips in the sources after it.
    EXPECT_EQ(names(delegate->clipsFromSources({other, source})).size(), 6u);
    EXPECT_TRUE(delegate->clipsFromSources({other}).empty());

    // By path: found ones become the selection, none found keeps it.
    delegate->selectClipsWithPathsInCurrentSources({media.path() + "/C0004.MXF", media.path() + "/C0006.MXF"});
    EXPECT_EQ(names(files().selectedObjects()), (std::vector<std::string>{"C0004.MXF", "C0006.MXF"}));
    delegate->selectClipsWithPathsInCurrentSources({media.path() + "/missing.MXF"});
    EXPECT_EQ(names(files().selectedObjects()), (std::vector<std::string>{"C0004.MXF", "C0006.MXF"}));
}

// The same two notifications act on different lists, depending on how many clips are selected. The
// first half checks the clips list, the second the subclip list.
TEST_F(ClipArea, ThePreviousAndNextClipKeysStepTheClipsOrTheWholeClipsOfASelectionOfSeveral)
{
    files().setAvoidsEmptySelection(false);
    inOut.setAvoidsEmptySelection(false);
    // Posts the notification a key press would lead to and then runs the loop, so that work put
    // off to the next pass is done before the selection is checked.
    auto const go = [&](int direction) {
        Foundation::NotificationCenter::defaultCenter().post(
            direction < 0 ? kLumoGotoPreviousClipNotification : kLumoGotoNextClipNotification, nullptr);
        pass();
    };
    // One clip or none: the clips list's neighbour, kept at its ends.
    struct Step {
        std::vector<int> selected;
        int direction;
        std::string now;
    };
    // At either end the selection stays put: C0006.MXF with next remains C0006.MXF. With nothing
    // selected, next starts at the first clip and previous at the last.
    Step const steps[] = {
        {{2}, 1, "C0004.MXF"}, {{2}, -1, "C0002.MXF"}, {{5}, 1, "C0006.MXF"},
        {{0}, -1, "C0001.MXF"}, {{}, 1, "C0001.MXF"},  {{}, -1, "C0006.MXF"},
    };
    for (Step const& step : steps) {
        select(step.selected);
        go(step.direction);
        EXPECT_EQ(names(files().selectedObjects()), std::vector<std::string>{step.now})
            << step.selected.size() << " selected, " << step.direction;
    }

    // Several clips: the subclip list moves from whole clip to whole clip,
    // the clips' selection stays.
    auto const first = clipAreaSubclip(clips[1], true, true);
    auto const part = clipAreaSubclip(clips[1], false, true, "00:00:00:00", "00:00:01:00");
    auto const second = clipAreaSubclip(clips[3], true, true);
    // The order matters: the part lies between two whole-clip entries, so stepping from it or over
    // it shows that entries for parts are passed by.
    inOut.setContent({first, part, second});
    select({1, 3});
    inOut.setSelectedObjects({part});
    // From the part, next lands on the second whole clip. The same step again stays there as it is
    // the last, and previous then goes straight to the first, skipping the part.
    go(1);
    EXPECT_EQ(inOut.selectedObjects(), LumoAppDelegate::InOutController::Objects{second});
    go(1);
    EXPECT_EQ(inOut.selectedObjects(), LumoAppDelegate::InOutController::Objects{second});
    go(-1);
    EXPECT_EQ(inOut.selectedObjects(), LumoAppDelegate::InOutController::Objects{first});
    EXPECT_EQ(names(files().selectedObjects()), (std::vector<std::string>{"C0002.MXF", "C0004.MXF"}));
}

// Checks both the predicate's text and the rows it leaves, so a text that reads well but matches
// the wrong clips would be noticed, and the reverse too.
TEST_F(ClipArea, TheStatusFilterLetsThroughTheStatusesSwitchedOn)
{
    // The comparison with [c] ignores case, which is why "OK" and "Ok" both count as good and the
    // clip with "ng" is found by "NG".
    std::string const good = "(displayProperties.MXFClipStatusDisplayPackage.display like[c] \"OK\")";
    std::string const keep = "(displayProperties.MXFClipStatusDisplayPackage.display like[c] \"KEEP\")";
    // Two tests are needed because a clip may have no status at all or an empty one; C0006.MXF is
    // the first kind and C0005.MXF the second.
    std::string const none = "((displayProperties.MXFClipStatusDisplayPackage.display == nil) or "
                             "(displayProperties.MXFClipStatusDisplayPackage.display == ''))";
    struct Case {
        std::array<bool, 5> on; // show all, good, not good, keep, none
        std::string text;
        std::vector<std::string> shown;
    };
    // Switches that are on are joined with "or" in a fixed order, good before keep before none.
    // With every switch off the predicate lets nothing through, instead of falling back to showing
    // all.
    Case const cases[] = {
        {{true, false, false, false, false},
         "TRUEPREDICATE",
         {"C0001.MXF", "C0002.MXF", "C0003.MXF", "C0004.MXF", "C0005.MXF", "C0006.MXF"}},
        {{false, true, false, false, false}, good, {"C0001.MXF", "C0002.MXF"}},
        {{false, false, false, true, false}, keep, {"C0003.MXF"}},
        {{false, false, true, false, false},
         "(displayProperties.MXFClipStatusDisplayPackage.display like[c] \"NG\")",
         {"C0004.MXF"}},
        {{false, false, false, false, true}, none, {"C0005.MXF", "C0006.MXF"}},
        {{false, true, false, true, false}, good + " or " + keep, {"C0001.MXF", "C0002.MXF", "C0003.MXF"}},
        {{false, true, false, false, true}, good + " or " + none, {"C0001.MXF", "C0002.MXF", "C0005.MXF", "C0006.MXF"}},
        {{false, false, false, false, false}, "FALSEPREDICATE", {}},
    };
    for (Case const& c : cases) {
        setFilters(c.on);
        EXPECT_EQ(LumoAppDelegate::clipsFilterPredicate().text, c.text);
        // Filters at once, without the delay that a change of the defaults has, so the clock need
        // not be moved here.
        delegate->resetClipsFilterNow();
        EXPECT_EQ(names(files().arrangedObjects()), c.shown) << c.text;
        // A filtered list always has its selection: the first row when the
        // selected clip went.
        if (!c.shown.empty()) {
            EXPECT_FALSE(files().selectedObjects().empty()) << c.text;
        }
    }
}

// Moves the manual clock in small steps to show that the delay starts again with each change, and
// counts how often the arranged clips change.
TEST_F(ClipArea, FilterChangesInQuickSuccessionFilterOnceAndAnUnchangedArrangementIsLeftAlone)
{
    // Image mode is needed for the redraw checks below, because the delegate leaves the grid alone
    // in list mode.
    defaults().setObject(Value("image"), "FileDisplayMode");
    LumoDefaults::sharedDefaults().setImageFileDisplayMode();
    int arrangements = 0;
    // The observer holds a reference to the local counter, so it must be removed before the test
    // ends.
    std::uint64_t const token = files().addObserver(
        AppKit::ArrangedObjectsKey, [&](Foundation::Observable::Change const&) { ++arrangements; });
    // C0004.MXF has the status "ng", which none of the filters below lets through, so its
    // selection is bound to be lost.
    select({3});
    grid.redrawn.clear();
    // Each change of a filter default asks for a filter 0.25 s later.
    setFilters({false, true, false, true, true});
    // The changes fall at 0, 100 and 200 ms. At 400 ms only 200 ms have passed since the last one,
    // so nothing has been filtered; a delay counted from the first change would have ended at 250
    // ms.
    clock->advance(std::chrono::milliseconds(100));
    pass();
    defaults().setObject(Value(false), "FilterStatusKeepShots");
    clock->advance(std::chrono::milliseconds(100));
    pass();
    defaults().setObject(Value(false), "FilterStatusNoneShots");
    clock->advance(std::chrono::milliseconds(200));
    pass();
    EXPECT_EQ(arrangements, 0);
    // Now 460 ms in, 260 ms after the last change and so past the 250 ms delay: the three rounds
    // of changes lead to a single new arrangement.
    clock->advance(std::chrono::milliseconds(60));
    pass();
    EXPECT_EQ(arrangements, 1);
    EXPECT_EQ(names(files().arrangedObjects()), (std::vector<std::string>{"C0001.MXF", "C0002.MXF"}));
    // The selected clip was filtered out: the first row is selected. The
    // grid is drawn for the new arrangement and for the new selection.
    EXPECT_EQ(names(files().selectedObjects()), std::vector<std::string>{"C0001.MXF"});
    EXPECT_EQ(grid.redrawn, (std::vector<std::string>{"grid", "grid"}));

    // The same filter again changes nothing and redraws nothing.
    grid.redrawn.clear();
    delegate->resetClipsFilterNow();
    EXPECT_EQ(arrangements, 1);
    EXPECT_TRUE(grid.redrawn.empty());
    files().removeObserver(token);
}

// Follows one delegate through list mode, a drag of the slider, and image mode. The counts are
// running totals, so each step relies on those before it.
TEST_F(ClipArea, ListAndGridSwapOnlyWhenAnotherViewIsAsked)
{
    LumoDefaults::sharedDefaults().setListFileDisplayMode();
    delegate->switchToListView();
    // The scroll view already shows the list, so asking for the list must not set the view again.
    EXPECT_EQ(scroll.changes, 0);
    // The slider shows the grid while it is dragged in list mode.
    delegate->sliderDidBeginTracking();
    EXPECT_EQ(scroll.shown, ClipsDocumentView::Grid);
    EXPECT_TRUE(delegate->temporarilyShowingImageView());
    delegate->sliderDidEndTracking();
    EXPECT_EQ(scroll.shown, ClipsDocumentView::List);
    EXPECT_FALSE(delegate->temporarilyShowingImageView());
    // One swap to the grid and one back to the list, each followed by one request to draw.
    EXPECT_EQ(scroll.changes, 2);
    EXPECT_EQ(scroll.displays, 2);
    // In list mode the grid is never redrawn; the list reloads.
    grid.redrawn.clear();
    delegate->tickleImageView(nullptr);
    delegate->tickleListView(clips[1].get());
    EXPECT_TRUE(grid.redrawn.empty());
    EXPECT_EQ(table.reloads, std::vector<std::string>{"C0002.MXF"});

    // In image mode the slider does nothing; a clip redraws its cell only.
    LumoDefaults::sharedDefaults().setImageFileDisplayMode();
    delegate->switchToImageView();
    // The third swap is the one to the grid. It also draws the whole grid once, and the repeated
    // request below adds neither a swap nor a redraw.
    EXPECT_EQ(scroll.changes, 3);
    EXPECT_EQ(grid.redrawn, std::vector<std::string>{"grid"});
    delegate->switchToImageView();
    EXPECT_EQ(scroll.changes, 3);
    delegate->sliderDidBeginTracking();
    delegate->sliderDidEndTracking();
    EXPECT_EQ(scroll.shown, ClipsDocumentView::Grid);
    EXPECT_EQ(scroll.changes, 3);
    grid.redrawn.clear();
    // Only the first three clips have cells. clips[2] is in row 2, so 2 x 180 gives "cell at 360";
    // clips[5] has no cell and must not cause a redraw of the whole grid instead.
    grid.cells = {clips[0].get(), clips[1].get(), clips[2].get()};
    delegate->tickleImageView(clips[2].get());
    delegate->tickleImageView(clips[5].get());
    EXPECT_EQ(grid.redrawn, std::vector<std::string>{"cell at 360"});
    // List mode's rule mirrored: while the grid is shown, a request to refresh the list is
    // dropped, and the reload recorded earlier remains the only one.
    delegate->tickleListView(nullptr);
    EXPECT_EQ(table.reloads, std::vector<std::string>{"C0002.MXF"});
}

// Checks the full order of calls to the preview and its box for each kind of selection, then when
// the update runs, and last what happens when the player throws.
TEST_F(ClipArea, ThePreviewFollowsTheCurrentClipOnTheNextPass)
{
    files().setAvoidsEmptySelection(false);
    std::shared_ptr<QuickTime::QTMovie> const proxy = playerTestMovie25(false);
    // Only this clip has a proxy, which is why C0002.MXF selected alone is treated like no clip
    // and gets the placeholder. The low volume set next makes it visible that showing the clip
    // resets it.
    clips[2]->setProxyMovie(proxy);
    proxy->setVolume(0.25f);
    std::string const none = "placeholder <not localized - No Preview Available>";
    struct Case {
        std::vector<int> selected;
        ClipAreaLog told;
    };
    // The order of the cases matters: the last one needs C0003.MXF to be current already, and so
    // expects no "clip" entry.
    Case const cases[] = {
        {{}, {"clip none", none, "detach", "invalidate"}},
        {{1}, {"clip none", none, "detach", "invalidate"}},
        {{0, 1}, {"clip none", "placeholder <not localized - Multiple Selection>", "detach", "invalidate"}},
        {{2}, {"clip C0003.MXF", "preview", "attach", "key", "invalidate"}},
        // The same clip again: the movie is not restarted.
        {{2, 2}, {"preview", "attach", "key", "invalidate"}},
    };
    for (Case const& c : cases) {
        // An index given twice is not a selection but a mark for this loop: it asks for an update
        // with the selection unchanged.
        if (c.selected.size() == 2 && c.selected[0] == c.selected[1])
            delegate->updateProxyView();
        else
            select(c.selected);
        // Emptied after selecting and before the pass, so the expected entries can only come from
        // the pass itself.
        log.clear();
        pass();
        EXPECT_EQ(log, c.told) << c.selected.size();
    }
    EXPECT_EQ(proxy->rate(), 0.0f);
    // The movie had 0.25 before it was shown; now it is at full volume and, by the check above,
    // standing still, since showing a clip does not play it.
    EXPECT_EQ(proxy->volume(), 1.0f);

    // At once while launching; otherwise also while the mouse is held.
    delegate->setApplicationIsLaunching(true);
    log.clear();
    select({1});
    // No pass is run: while launching, selecting alone already gives the four entries for a clip
    // without a proxy.
    EXPECT_EQ(log.size(), 4u);
    delegate->setApplicationIsLaunching(false);
    log.clear();
    select({2});
    EXPECT_TRUE(log.empty());
    // The event-tracking mode stands for a held mouse button. An update queued only for the
    // default mode would not run in it.
    pass(Foundation::EventTrackingRunLoopMode);
    EXPECT_EQ(log.front(), "clip C0003.MXF");

    // A failing step leaves what was shown.
    preview.raises = true;
    log.clear();
    select({1});
    pass();
    // Setting the clip comes first in the update, so when it throws no later step is taken. The
    // exception also stays inside the pass and does not reach the test.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(preview.current, clips[2]);
}

// Goes first through the reasons for a missing preview with a clip that has no proxy, then gives
// that clip movies and checks when it plays.
TEST_F(ClipArea, ADoubleClickPlaysThePreviewOrSaysWhyThereIsNone)
{
    std::string const named = "'" + source->displayName() + "'";
    struct Case {
        bool ejectable, online, available, cached;
        std::string message; // empty: no alert
    };
    // With the medium online and available there is no alert. Otherwise the text depends on two
    // things: whether the clip wants cached proxies, and whether the medium can be ejected, in
    // which case the user is asked to insert it again.
    Case const cases[] = {
        {true, true, true, true, ""},
        {true, false, false, false,
         "<not localized - The original media " + named +
             " needs to be available to see the preview movie for this clip.>"},
        {true, false, false, true,
         "<not localized - A proxy has not yet been converted for this file. Re-insert the original media " + named +
             " to convert the proxy.>"},
        {false, true, true, true, ""},
        {false, false, false, true,
         "<not localized - A proxy has not yet been converted for this file but the original file source " + named +
             " is not available.>"},
    };
    select({1});
    for (Case const& c : cases) {
        source->ejectable = c.ejectable;
        source->online = c.online;
        source->available = c.available;
        clips[1]->cached = c.cached;
        alerts->shown.clear();
        // The argument tells whether the click came from the list; false skips the check of the
        // clicked row.
        delegate->imageViewWasDoubleClicked(false);
        if (c.message.empty()) {
            EXPECT_TRUE(alerts->shown.empty()) << c.ejectable << c.online;
        } else {
            // An assert and not an expectation, because the lines after it read the first alert
            // and must not run when there is none.
            ASSERT_EQ(alerts->shown.size(), 1u) << c.message;
            EXPECT_EQ(alerts->shown[0].messageText, "<not localized - Preview Unavailable>");
            EXPECT_EQ(alerts->shown[0].informativeText, c.message);
        }
    }
    // With a proxy it plays; a proxy of no length does nothing; a click
    // outside the list's rows does nothing.
    clips[1]->setProxyMovie(playerTestMovie25(false));
    log.clear();
    delegate->imageViewWasDoubleClicked(true);
    EXPECT_TRUE(log.empty());
    // Row 0 is clicked, yet C0002.MXF plays: the row only shows that a row was hit, while the clip
    // comes from the selection.
    table.clicked = 0;
    delegate->imageViewWasDoubleClicked(true);
    EXPECT_EQ(log, (ClipAreaLog{"clip C0002.MXF", "play"}));
    // A movie made from an empty QuickTime movie has no length, so there is nothing to play and
    // the preview is not touched.
    clips[1]->setProxyMovie(QuickTime::QTMovie::movieWithQuickTimeMovie(QuickTime::NewMovie(0), true, false, nullptr));
    log.clear();
    delegate->imageViewWasDoubleClicked(false);
    EXPECT_TRUE(log.empty());
}

// Follows two queues that work together: a full-resolution movie that has finished loading is
// adopted by its clip, which puts a thumbnail request into the other queue, and that request in
// turn lets the movie go.
TEST_F(ClipArea, ThumbnailsAreMadeOneAPassAndLoadedMoviesBecomePreviews)
{
    // Runs what selecting and setting up left waiting, so the passes counted below belong to the
    // thumbnail queue.
    pass();
    // Three requests, three passes; the movie goes when asked.
    clips[0]->setProxyMovie(playerTestMovie25(false));
    // The number is the frame, stored as the clip's key frame; the last argument asks for the
    // proxy movie to be dropped once the thumbnail is made.
    delegate->addThumbnailUpdateRequestForClip(clips[0], 12, true);
    delegate->addThumbnailUpdateRequestForClip(clips[1], 3, false);
    delegate->addThumbnailUpdateRequestForClip(clips[2], 4, false);
    // One request is handled in each pass, so 3 waiting become 2, 1 and 0, and the loop can do
    // other work between pictures.
    for (std::size_t left : {2u, 1u, 0u}) {
        pass();
        EXPECT_EQ(delegate->pendingThumbnailUpdates(), left);
    }
    EXPECT_EQ(clips[0]->proxyMovieDontCreate(), nullptr);
    EXPECT_EQ(clips[0]->displayMetadata().valueForKey("clipKeyFrame"), std::optional<Value>(Value(12)));

    // Movies whose load state the test sets.
    auto const movie = [] {
        return QuickTime::QTMovie::movieWithQuickTimeMovie(QuickTime::NewMovie(0), true, false, nullptr);
    };
    // Three separate movies are needed because each goes through a different course: one fails at
    // once, and two finish at different times.
    auto const failing = movie(), first = movie(), second = movie();
    QuickTime::SetMovieLoadState(failing->quickTimeMovie(), -1);
    QuickTime::SetMovieLoadState(first->quickTimeMovie(), 20000);
    QuickTime::SetMovieLoadState(second->quickTimeMovie(), 20000);
    clips[3]->displayMetadata().setValue(Value(7), "clipKeyFrame");
    delegate->addFullResolutionProxyRequestForClip(clips[3], failing);
    delegate->addFullResolutionProxyRequestForClip(clips[4], first);
    delegate->addFullResolutionProxyRequestForClip(clips[5], second);
    pass();
    // The failing movie's request was dropped in the first look, while the two at 20000 are kept
    // and looked at again.
    EXPECT_EQ(delegate->pendingFullResolutionProxies(), 2u);
    // Nothing changed in the last look: the next comes 20 ms later, not on
    // every pass.
    pass();
    // The first look dropped a request, so a second followed on the next pass. That one found
    // nothing new, so this third pass has nothing due until 20 ms have gone by.
    EXPECT_EQ(pass(), 0u);
    clock->advance(std::chrono::milliseconds(20));
    EXPECT_EQ(pass(), 1u);
    QuickTime::SetMovieLoadState(first->quickTimeMovie(), 100000);
    clock->advance(std::chrono::milliseconds(20));
    pass();
    EXPECT_EQ(clips[4]->proxyMovieDontCreate(), first);
    // Only the finished movie leaves this queue. The thumbnail request counted on the next line is
    // the one its adoption added.
    EXPECT_EQ(delegate->pendingFullResolutionProxies(), 1u);
    EXPECT_EQ(delegate->pendingThumbnailUpdates(), 1u);
    QuickTime::SetMovieLoadState(second->quickTimeMovie(), 100000);
    // A look that adopted a movie is followed by one on the next pass.
    pass();
    EXPECT_EQ(clips[5]->proxyMovieDontCreate(), second);
    EXPECT_EQ(delegate->pendingFullResolutionProxies(), 0u);
    // The failed movie was never given to its clip.
    EXPECT_EQ(clips[3]->proxyMovieDontCreate(), nullptr);
    // The thumbnails of the adopted movies are made, then the movies go;
    // both queues' timers stop.
    pass();
    pass();
    EXPECT_EQ(clips[4]->proxyMovieDontCreate(), nullptr);
    EXPECT_EQ(clips[5]->proxyMovieDontCreate(), nullptr);
    clock->advance(std::chrono::milliseconds(20));
    // Nothing is due even after the 20 ms between looks, so neither queue keeps a timer once it is
    // empty.
    EXPECT_EQ(pass(), 0u);
}

// Pictures of 1024 x 576, the times asked recorded.
struct ClipAreaGrabber : QuickTime::FrameGrabber {
    // Shows which movie time a frame number was turned into; the returned picture does not depend
    // on it.
    std::vector<QuickTime::TimeValue64> asked;
    std::optional<QuickTime::Image> imageAtTime(QuickTime::Movie, QuickTime::TimeValue64 time) override
    {
        asked.push_back(time);
        QuickTime::Image image;
        image.width = 1024;
        image.height = 576;
        // Four bytes for each pixel, 1024 x 576 x 4 = 2359296 in all. The picture is wider than
        // the 512 allowed for a thumbnail, so the test also covers scaling down.
        image.rgba.assign(std::size_t(1024) * 576 * 4, 0x80);
        return image;
    }
};

// Sets a frame inside the movie and then one past its end on the same clip, so the second half
// checks that everything the first half stored is removed again.
TEST_F(ClipArea, APosterFrameStoresTheThumbnailOfThatFrameAndOnePastTheEndRemovesIt)
{
    LumoDefaults::sharedDefaults().setImageFileDisplayMode();
    std::string const umid = "060a2b340101010501010d4313000000aabbccddeeff0011223344556677aa01";
    // The cache files thumbnails under this identifier, so the clip must have it before the poster
    // frame is set.
    clips[1]->setUmidString(umid);
    clips[1]->setProxyMovie(playerTestMovie25(false));
    grid.cells = {clips[0].get(), clips[1].get()};
    std::shared_ptr<LumoPersistentCache> const cache = LumoCache::sharedCache();
    ASSERT_TRUE(cache);
    auto const grabber = std::make_shared<ClipAreaGrabber>();
    // The grabber is set for the whole process, so it is taken out again right after the one call
    // that needs it.
    QuickTime::SetFrameGrabber(grabber);

    delegate->setPosterFrameToFrame(12, *clips[1]);
    QuickTime::SetFrameGrabber(nullptr);
    EXPECT_EQ(clips[1]->displayMetadata().valueForKey("clipKeyFrame"), std::optional<Value>(Value(12)));
    // Frame 12 of this movie lies at time 1200, that is 100 time units a frame, and only one
    // picture is asked for.
    EXPECT_EQ(grabber->asked, std::vector<QuickTime::TimeValue64>{1200});
    std::optional<std::string> const stored = cache->cachedThumbnailForUMID(umid);
    ASSERT_TRUE(stored);
    // The cache answers with the path of a picture file, which is loaded here to show that it can
    // be read.
    QImage const thumbnail(QString::fromStdString(*stored));
    EXPECT_FALSE(thumbnail.isNull());
    EXPECT_LE(thumbnail.width(), 512);
    EXPECT_FALSE(clips[1]->proxyThumbnailDontCreate().isNull());
    // The clip is second in the grid, so its cell starts at 180; the other cell is not redrawn.
    EXPECT_EQ(grid.redrawn, std::vector<std::string>{"cell at 180"});

    // Frame 1000 is past the end of the movie. The thumbnail must go from three places: the clip,
    // the cache's entry and the file on disk.
    delegate->setPosterFrameToFrame(1000, *clips[1]);
    EXPECT_TRUE(clips[1]->proxyThumbnailDontCreate().isNull());
    EXPECT_FALSE(cache->cachedThumbnailForUMID(umid));
    EXPECT_FALSE(fs::exists(*stored));
}

// Runs three deletions one after another on the same source, so files that went in one step are
// missing in the next.
TEST_F(ClipArea, DeletingAsksOnceAndSaysHowManyWentWhenOneFails)
{
    auto const exists = [&](char const* name) { return fs::exists(media.path() + "/" + name); };
    // One clip: the safe question with its name; Cancel keeps it.
    select({0});
    alerts->answers = {LumoAlertOtherReturn};
    delegate->deleteSelectedClips();
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].messageText, "<not localized - Delete Clip>");
    EXPECT_EQ(alerts->shown[0].informativeText,
              "<not localized - The clip \"" + clips[0]->displayName() +
                  "\" will be deleted from the media immediately. Are you sure you want to continue?>");
    // The return key belongs to the button that keeps the clip, so pressing it by habit deletes
    // nothing.
    EXPECT_EQ(alerts->shown[0].returnKeyButton, LumoAlertOtherReturn);
    EXPECT_TRUE(exists("C0001.MXF"));

    // Two, one refused: the one-clip question names the other.
    source->refused = {"C0001.MXF"};
    // The refused clip is sorted out before the question is asked, so the user sees the wording
    // for one clip, and C0001.MXF stays on disk and in the source.
    select({0, 1});
    alerts->shown.clear();
    delegate->deleteSelectedClips();
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_NE(alerts->shown[0].informativeText.find(clips[1]->displayName()), std::string::npos);
    EXPECT_TRUE(exists("C0001.MXF"));
    EXPECT_FALSE(exists("C0002.MXF"));
    EXPECT_EQ(source->files().size(), 5u);

    // Three, the second failing: the first went, the third stays, and the
    // user is told.
    source->refused.clear();
    // Removing the file behind the source's back is what makes deleting C0004.MXF fail, while the
    // source still lists it.
    fs::remove(media.path() + "/C0004.MXF");
    select({2, 3, 4});
    alerts->shown.clear();
    grid.redrawn.clear();
    LumoDefaults::sharedDefaults().setImageFileDisplayMode();
    delegate->deleteSelectedClips();
    // The question comes first, then the report of the failure; the clip after the failing one is
    // not tried.
    ASSERT_EQ(alerts->shown.size(), 2u);
    EXPECT_EQ(alerts->shown[0].messageText, "<not localized - Delete Clips>");
    EXPECT_NE(alerts->shown[0].informativeText.find("The 3 selected clips"), std::string::npos);
    EXPECT_EQ(alerts->shown[1].messageText, "<not localized - Delete Failed>");
    EXPECT_NE(alerts->shown[1].informativeText.find("1 of 3 clips were deleted."), std::string::npos)
        << alerts->shown[1].informativeText;
    EXPECT_FALSE(exists("C0003.MXF"));
    EXPECT_TRUE(exists("C0005.MXF"));
    // Only one redraw of the grid, even though the deletion stopped half way.
    EXPECT_EQ(grid.redrawn, std::vector<std::string>{"grid"});
}

// Covers both forms of copying: the table's columns as they stand, and with Alt the in/out points,
// whose columns are fixed and do not depend on the table.
TEST_F(ClipArea, CopyingWritesTheVisibleColumnsOrTheInOutPointsAsText)
{
    files().setAvoidsEmptySelection(false);
    select({});
    // A known text is put on the clipboard first, so that an empty selection can be seen to leave
    // it alone instead of emptying it.
    AppKit::Clipboard::setString("kept");
    delegate->copyClipSelectionToClipboard();
    EXPECT_EQ(AppKit::Clipboard::string(), std::optional<std::string>("kept"));

    ClipsTableColumn name{"Name", true, "arrangedObjects.displayFilename", {}, {}};
    ClipsTableColumn unbound{"Badge", false, "", {}, {}};
    // This column passes its value through a transformer: "OK" becomes "Good (OK)" and "ng"
    // becomes "Not Good (NG)". Values that are not strings count as missing, and a missing result
    // becomes an empty text.
    ClipsTableColumn status{"Status", true, "arrangedObjects.displayMetadata.clipStatus",
                            [](std::optional<Value> const& value) -> std::optional<Value> {
                                std::optional<std::string> const text =
                                    value && value->is<std::string>() ? std::optional(value->as<std::string>())
                                                                      : std::nullopt;
                                return Value(LumoClipStatusTransformer::classTransformedValue(text).value_or(""));
                            },
                            {}};
    // A formatter turns the value into text, here 12 into "#12". C0004.MXF has no key frame and
    // gets an empty field, not a formatted zero.
    ClipsTableColumn frames{"Key Frame", true, "arrangedObjects.displayMetadata.clipKeyFrame", {},
                            [](Value const& value) { return "#" + std::to_string(value.integerValue()); }};
    clips[0]->displayMetadata().setValue(Value(12), "clipKeyFrame");
    select({0, 3});
    struct Case {
        std::vector<ClipsTableColumn> columns;
        std::string text;
    };
    // The unbound column is missing from the heading as well as from the rows. Fields are
    // separated by tabs, and an empty last field keeps its tab, so the columns still line up when
    // pasted.
    Case const cases[] = {
        {{name, unbound}, "Name\nC0001.MXF\nC0004.MXF\n"},
        {{name, status, frames},
         "Name\tStatus\tKey Frame\nC0001.MXF\tGood (OK)\t#12\nC0004.MXF\tNot Good (NG)\t\n"},
    };
    for (Case const& c : cases) {
        table.shownColumns = c.columns;
        delegate->copyClipSelectionToClipboard();
        EXPECT_EQ(AppKit::Clipboard::string(), std::optional<std::string>(c.text));
    }

    // With Alt held, the in/out points: a row for each, one for a clip
    // without (clips that cannot make a whole-clip entry), every field
    // followed by a tab.
    auto const pointed = std::make_shared<FakeClip>(media.path() + "/P0001.MXF");
    auto const plain = std::make_shared<FakeClip>(media.path() + "/P0002.MXF");
    for (auto const& clip : {pointed, plain})
        source->MXFFileSource::addClip(clip, std::nullopt, std::nullopt, false);
    pointed->displayMetadata().setValue(Value("Harbour"), "clipTitle");
    // The third entry is switched off but is copied like the others: here every in/out point
    // counts, not only the checked ones.
    pointed->properties()->setInOutPoints({clipAreaSubclip(pointed, false, true, "10:00:00:00", "10:00:01:00"),
                                           clipAreaSubclip(pointed, false, true, "10:00:02:00", "10:00:03:00"),
                                           clipAreaSubclip(pointed, false, false, "10:00:04:00", "10:00:05:00")});
    files().setContent({pointed, plain});
    files().setSelectedObjects({pointed, plain});
    delegate->flags = 0x80000;
    delegate->copyClipSelectionToClipboard();
    std::optional<std::string> const copied = AppKit::Clipboard::string();
    ASSERT_TRUE(copied);
    std::string const folder = source->displayName();
    // The heading has no tab at its end while each row has one, so the two must not be built by
    // the same rule.
    std::string const expected = "Source\tFilename\tTitle\tIn\tOut\tDuration\n" + folder +
                                 "\tP0001.MXF\tHarbour\t10:00:00:00\t10:00:01:00\t00:00:01:00\t\n" + folder +
                                 "\tP0001.MXF\tHarbour\t10:00:02:00\t10:00:03:00\t00:00:01:00\t\n" + folder +
                                 "\tP0001.MXF\tHarbour\t10:00:04:00\t10:00:05:00\t00:00:01:00\t\n";
    EXPECT_EQ(copied->substr(0, expected.size()), expected);
    // The start is limited to the length of the text, because substr throws when it begins past
    // the end; a text that is too short then fails the checks and does not end the test with an
    // exception.
    std::string const last = copied->substr(std::min(expected.size(), copied->size()));
    // P0002.MXF has no title, hence the two tabs in a row after its name. What its in, out and
    // duration fields hold is left open.
    EXPECT_TRUE(last.starts_with(folder + "\tP0002.MXF\t\t")) << last;
    EXPECT_TRUE(last.ends_with("\t\n")) << last;
    // Six fields, each followed by its tab, show that the row is complete even with empty fields.
    EXPECT_EQ(std::count(last.begin(), last.end(), '\t'), 6) << last;
    EXPECT_EQ(std::count(last.begin(), last.end(), '\n'), 1) << last;
}
