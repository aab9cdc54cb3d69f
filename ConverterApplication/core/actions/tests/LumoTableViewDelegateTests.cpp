// The browser's table delegate against the recording delegate, on the main
// loop's manual clock: the sources selection handled once the user stops on
// a source, the stored clip selections restored, caching work for a clip
// selected alone, the recently used clips, and the player following the
// subclip or essence mark chosen.
#include "ConverterApplication/core/actions/LumoTableViewDelegateCategory.h"

#include "ConverterApplication/TestSupport/FakeAppDelegate.h"
#include "ConverterApplication/TestSupport/FakeFileSource.h"
#include "ConverterApplication/TestSupport/OwnCatalogue.h"
#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/media/clips/LumoEssenceMark.h"
#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "ConverterLibrary/LumoSubclip.h"
#include "Foundation/Exception.h"
#include "Foundation/RunLoop.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

namespace {

using TablesStrings = std::vector<std::string>;
using TablesEvent = LumoAppDelegateServices::TableEvent;

// A folder source that notes its synchronisations and cache requests, and
// whose synchronisation fails when asked.
class TablesSource : public FakeFileSource {
public:
    TablesSource(std::string const& root, TablesStrings& log) : FakeFileSource(root), log_(log) {}
    bool raises = false;
    void synchronise() override
    {
        log_.push_back("sync " + displayName());
        if (raises)
            throw Foundation::Exception("TablesSyncFailure", "the medium is unreadable");
    }
    void populateCacheForClip(LumoMediaObject& clip) override { log_.push_back("populate " + clip.displayFilename()); }

private:
    TablesStrings& log_;
};

// The main loop's clock, put back however the test ends.
struct TablesClock {
    std::shared_ptr<Foundation::ManualRunLoopClock> manual = std::make_shared<Foundation::ManualRunLoopClock>();
    std::shared_ptr<Foundation::RunLoopClock> previous = Foundation::RunLoop::main().clock();
    TablesClock() { Foundation::RunLoop::main().setClock(manual); }
    ~TablesClock() { Foundation::RunLoop::main().setClock(previous); }
    void pass(std::chrono::milliseconds step)
    {
        manual->advance(step);
        Foundation::RunLoop::main().runPending();
    }
};

class TableDelegateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        useOwnCatalogueAndAlerts(folder.path(), alerts);
    }
    void TearDown() override
    {
        putBackCatalogueAndAlerts();
    }
    // A listed source of that name with `count` clips.
    std::shared_ptr<TablesSource> source(std::string const& name, int count = 1)
    {
        std::string const root = folder.path() + "/" + name;
        std::filesystem::create_directories(root);
        auto made = std::make_shared<TablesSource>(root, log);
        made->setName(name);
        made->setWantsAutoRefresh(false);
        for (int i = 0; i < count; ++i) {
            auto clip = std::make_shared<FakeClip>(root + "/" + name + std::to_string(i) + ".MXF");
            made->MXFFileSource::addClip(clip, std::nullopt, std::nullopt, false);
        }
        delegate.sources.push_back(made);
        return made;
    }
    void change(TablesEvent event)
    {
        delegate.tableEvent = event;
        category->tableViewSelectionDidChange(LumoBrowserTable::Sources);
        delegate.tableEvent = TablesEvent::None;
    }
    TablesStrings syncs() const
    {
        TablesStrings found;
        for (std::string const& line : log)
            if (line.rfind("sync ", 0) == 0)
                found.push_back(line);
        return found;
    }
    static TablesStrings names(LumoAppDelegateServices::Clips const& clips)
    {
        TablesStrings found;
        for (std::shared_ptr<LumoMediaObject> const& clip : clips)
            found.push_back(clip->displayFilename());
        return found;
    }

    TemporaryFolder const folder;
    TablesStrings log;
    FakeAppDelegate delegate;
    std::shared_ptr<ScriptedAlertPresenter> alerts = std::make_shared<ScriptedAlertPresenter>();
    std::shared_ptr<LumoTableViewDelegateCategory> category = std::make_shared<LumoTableViewDelegateCategory>(delegate);
};

} // namespace

// Arrow keys through the sources re-arm a quarter-second pause each time and
// synchronise only the source the user stops on; a click is handled on the
// next pass and clears the search; several sources synchronise none but get
// back the clip selections each stored; a failing synchronisation leaves
// loading mode, redraws the grid and shows nothing; the first clip is
// selected when none is.
TEST_F(TableDelegateTest, TheSourcesSelectionIsHandledOnceTheUserStopsOnASource)
{
    TablesClock clock;
    std::vector<std::shared_ptr<TablesSource>> const five = {source("S1"), source("S2"), source("S3"), source("S4"),
                                                             source("S5")};
    struct Case {
        char const* what;
        std::function<void()> act;
        TablesStrings syncs;
        TablesStrings selected;
        bool searchCleared;
    } const cases[] = {
        {"holding the down arrow over five sources",
         [&] {
             for (std::shared_ptr<TablesSource> const& each : five) {
                 delegate.selectedSources = {each};
                 delegate.files = each->files();
                 change(TablesEvent::Key);
                 clock.pass(std::chrono::milliseconds(100));
                 ASSERT_TRUE(category->sourceSelectionPending());
             }
             clock.pass(std::chrono::milliseconds(150));
         },
         {"sync S5"},
         {"S50.MXF"},
         true},
        {"a click",
         [&] {
             delegate.selectedSources = {five[1]};
             delegate.files = five[1]->files();
             change(TablesEvent::Click);
             ASSERT_TRUE(category->sourceSelectionPending());
             Foundation::RunLoop::main().runPending();
         },
         {"sync S2"},
         {"S20.MXF"},
         true},
        {"two sources with stored clip selections",
         [&] {
             five[0]->setSelectedFiles(five[0]->files());
             five[2]->setSelectedFiles(five[2]->files());
             delegate.selectedSources = {five[2], five[0]};
             delegate.selectedFiles = {five[3]->files().front()};
             change(TablesEvent::None);
             clock.pass(std::chrono::milliseconds(0));
         },
         {},
         {"S30.MXF", "S10.MXF"},
         false},
        {"a source whose synchronisation fails, handled at once",
         [&] {
             five[3]->raises = true;
             delegate.selectedSources = {five[3]};
             delegate.selectedFiles = {five[3]->files().front()};
             category->tableViewSelectionDidChange(std::nullopt);
             five[3]->raises = false;
         },
         {"sync S4"},
         {"S40.MXF"},
         false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        delegate.told.clear();
        delegate.gridRedraws = 0;
        delegate.selectedFiles.clear();
        for (std::shared_ptr<TablesSource> const& each : five)
            each->setSelectedFiles({});
        c.act();
        EXPECT_FALSE(category->sourceSelectionPending());
        EXPECT_EQ(syncs(), c.syncs);
        EXPECT_EQ(names(delegate.selectedFiles), c.selected);
        EXPECT_EQ(std::count(delegate.told.begin(), delegate.told.end(), "clear search") > 0, c.searchCleared);
        // Whatever happened, the clips area is out of loading mode and the
        // grid drawn again, once a handling; nothing is shown to the user.
        EXPECT_EQ(std::count(delegate.told.begin(), delegate.told.end(), "loading off"),
                  std::count(delegate.told.begin(), delegate.told.end(), "eject button"));
        EXPECT_GT(delegate.gridRedraws, 0);
        EXPECT_TRUE(alerts->shown.empty());
    }
}

// While the selection changes, each selected source keeps the selected
// clips that are its own.
TEST_F(TableDelegateTest, EachSelectedSourceKeepsItsShareOfTheClipSelection)
{
    std::shared_ptr<TablesSource> const a = source("A", 2), b = source("B", 2), c = source("C", 1);
    delegate.selectedSources = {a, b};
    delegate.selectedFiles = {a->files()[1], c->files()[0], b->files()[0]};
    category->tableViewSelectionIsChanging(LumoBrowserTable::Clips);
    EXPECT_TRUE(a->selectedFiles().empty());
    category->tableViewSelectionIsChanging(LumoBrowserTable::Sources);
    EXPECT_EQ(names(a->selectedFiles()), TablesStrings{"A1.MXF"});
    EXPECT_EQ(names(b->selectedFiles()), TablesStrings{"B0.MXF"});
    EXPECT_TRUE(c->selectedFiles().empty());
}

// A clip selected alone without proxy or thumbnail gets its caching work,
// not while automatic work is inhibited, nor with several selected; every
// selection goes to the recently used list, which keeps twenty.
TEST_F(TableDelegateTest, AClipSelectedAloneGetsItsCachingWorkAndJoinsTheRecentlyUsed)
{
    std::shared_ptr<TablesSource> const card = source("Card", 22);
    MXFFileSource::Clips const clips = card->files();
    struct Case {
        char const* what;
        MXFFileSource::Clips selection;
        bool inhibit;
        TablesStrings log;
    } const cases[] = {
        {"one clip", {clips[0]}, false, {"populate Card0.MXF"}},
        {"one clip while inhibited", {clips[0]}, true, {}},
        {"two clips", {clips[0], clips[1]}, false, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        delegate.told.clear();
        delegate.selectedFiles = c.selection;
        category->setInhibitAutoTaskCreation(c.inhibit);
        category->tableViewSelectionDidChange(LumoBrowserTable::Clips);
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(delegate.told, (TablesStrings{"title", "highlight none", "preview", "metadata"}));
        EXPECT_EQ(category->clipsLRU().objects().front(), c.selection.back());
    }
    category->setInhibitAutoTaskCreation(true);
    for (std::shared_ptr<LumoMediaObject> const& clip : clips) {
        delegate.selectedFiles = {clip};
        category->filesTableSelectionDidChange();
    }
    ASSERT_EQ(category->clipsLRU().objects().size(), LumoTableViewDelegateCategory::ClipsLRUCapacity);
    EXPECT_EQ(category->clipsLRU().objects().front(), clips.back());
    EXPECT_EQ(category->clipsLRU().objects().back(), clips[2]);
}

// A subclip other than the last one is marked in the grid and shown in the
// player, the same one again only when forced, a new one at a freed one's
// place always; an essence mark of another clip switches the player
// without the jump on load (put back also when switching raises), then
// goes to the mark unless automatic work is inhibited.
TEST_F(TableDelegateTest, ThePlayerFollowsTheChosenSubclipOrEssenceMark)
{
    std::shared_ptr<TablesSource> const card = source("Card", 2);
    std::shared_ptr<LumoMediaObject> const first = card->files()[0], second = card->files()[1];
    auto const subclipOf = [](std::shared_ptr<LumoMediaObject> const& clip) {
        auto made = std::make_shared<LumoSubclip>();
        made->setClip(clip);
        return made;
    };
    auto const markOf = [](std::shared_ptr<LumoMediaObject> const& clip) {
        auto made = std::make_shared<LumoEssenceMark>();
        made->setClip(clip);
        return made;
    };
    TablesStrings const shown = {"highlight Card0.MXF", "scroll Card0.MXF", "preview now", "player subclip"};
    struct Case {
        char const* what;
        std::function<void()> act;
        TablesStrings told;
        bool raises;
    } const cases[] = {
        {"a new subclip",
         [&] {
             delegate.selectedSubclip = subclipOf(first);
             category->inOutTableSelectionDidChange(false);
         },
         shown, false},
        {"the same subclip", [&] { category->inOutTableSelectionDidChange(false); }, {}, false},
        {"the same subclip, forced", [&] { category->tableViewSelectionDidChange(LumoBrowserTable::InOut); }, shown,
         false},
        {"a subclip made where the last one was freed",
         [&] {
             delegate.selectedSubclip.reset();
             delegate.selectedSubclip = subclipOf(first);
             category->inOutTableSelectionDidChange(false);
         },
         shown, false},
        {"no subclip",
         [&] {
             delegate.selectedSubclip.reset();
             category->inOutTableSelectionDidChange(false);
         },
         {"highlight none", "preview now", "player clear"}, false},
        {"no subclip again", [&] { category->inOutTableSelectionDidChange(false); }, {}, false},
        {"a mark of the current clip",
         [&] {
             delegate.currentFile = first;
             delegate.selectedMark = markOf(first);
             category->essenceMarksTableSelectionDidChange(false);
         },
         {"preview now", "go to mark"}, false},
        {"the same mark", [&] { category->essenceMarksTableSelectionDidChange(false); }, {}, false},
        {"a mark of another clip",
         [&] {
             delegate.selectedMark = markOf(second);
             category->tableViewSelectionDidChange(LumoBrowserTable::EssenceMarks);
         },
         {"no jump on load", "whole Card1.MXF", "jump on load", "preview now", "go to mark"}, false},
        {"a mark of another clip while inhibited",
         [&] {
             category->setInhibitAutoTaskCreation(true);
             delegate.selectedMark = markOf(second);
             category->essenceMarksTableSelectionDidChange(false);
             category->setInhibitAutoTaskCreation(false);
         },
         {"no jump on load", "whole Card1.MXF", "jump on load", "preview now"}, false},
        {"a mark whose clip cannot be selected",
         [&] {
             delegate.wholeClipFailure = "no such clip";
             delegate.selectedMark = markOf(second);
             category->essenceMarksTableSelectionDidChange(false);
         },
         {"no jump on load", "whole Card1.MXF", "jump on load"}, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        delegate.told.clear();
        if (c.raises)
            EXPECT_THROW(c.act(), std::runtime_error);
        else
            c.act();
        delegate.wholeClipFailure.reset();
        EXPECT_EQ(delegate.told, c.told);
    }
    delegate.told.clear();
    delegate.selectedSubclip = subclipOf(second);
    category->updatePreviewControllerSubclip();
    EXPECT_EQ(delegate.told, TablesStrings{"player subclip"});
}
