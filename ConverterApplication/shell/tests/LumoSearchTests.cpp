// The clip search: the text's bound, the menu built from column-title files
// (the shipped one, one missing a title, none readable), the items' actions,
// runs on the run loop's manual clock, the clips found over a catalogue of
// the test's own (offline sources populated from it, hidden ones left out,
// each clip once), the same answers as the sqlite3 shell gives for the
// statement with its bound values (hostile texts among them), and a failing
// catalogue leaving the last results.
#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/shell/LumoSearchCategory.h"
#include "ConverterApplication/shell/tests/LumoSearchTestCatalogue.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"
#include "ConverterApplication/TestSupport/FakeAppDelegate.h"
#include "Foundation/Exception.h"
#include "Foundation/RunLoop.h"
#include "Platform/AppKit/Menu.h"
#include "TestSupport/Command.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using Foundation::Dictionary;
using Foundation::Value;

namespace {

// What the catalogue was asked, each time.
struct SearchAsked {
    // The text as the query received it, after the search has applied its own bound, so a pasted
    // 5000 letters are recorded here as 1024.
    std::string text;
    // Column names such as CLIPMETADATA.TITLE; empty when no single field is ticked, which
    // searches them all.
    std::vector<std::string> columns;
    // Persistent source ids; empty puts no limit on the sources.
    std::vector<std::int64_t> sources;
};

// Flattens a menu to one line an item, made of tag, title and " on" when ticked, with "---" for a
// separator. A single string comparison then checks order, tags, titles and ticks together.
std::string searchMenuShape(AppKit::Menu const& menu)
{
    std::string shape;
    for (std::shared_ptr<AppKit::MenuItem> const& item : menu.items()) {
        if (item->separator) {
            shape += "---\n";
            continue;
        }
        shape += std::to_string(item->tag) + " " + item->title;
        shape += item->state == AppKit::MenuItemState::On ? " on\n" : "\n";
    }
    return shape;
}

// The field items are numbered by their place among the titles found, from 50001 in steps of two,
// so a tag does not stand for a fixed column: drop one title and the later items move down. The
// subtitle item, 50019, stands for two columns that share a title.
std::string const ShippedMenu = "50000 <not localized - All> on\n"
                                "50001 File Name\n"
                                "50003 Title\n"
                                "50005 Creator\n"
                                "50007 Comment\n"
                                "50009 Status\n"
                                "50011 Essence Mark\n"
                                "50013 Source Name\n"
                                "50015 Disc Title\n"
                                "50017 Disc Description\n"
                                "50019 Disc Subtitle\n"
                                "50021 User Disc ID\n"
                                "---\n"
                                "50100 <not localized - Only Selected Sources>\n";

// Runs the real search over a catalogue file of its own, with time and the query under the test's
// control. A text set on the search waits on the main run loop until advance() reaches its time;
// the query then records the question, throws or asks the real database, and the results arrive in
// app and statuses. The run loop and the shared database belong to the whole process, so the
// constructor takes them over and the destructor gives them back.
class Search : public testing::Test {
protected:
    Search() : catalogue(folder.path() + "/Search.sqlite3")
    {
        // A shared database left open by an earlier test would still be that test's file, so it is
        // closed before the location is moved.
        LumoDatabase::closeSharedDatabase();
        LumoDatabase::setDatabaseLocation(catalogue);
        // The main run loop outlives the fixture; its clock is kept here for the destructor to put
        // back.
        previousClock = Foundation::RunLoop::main().clock();
        Foundation::RunLoop::main().setClock(clock);
        search = std::make_unique<LumoSearchCategory>(app);
        search->setColumnTitlesLocator([] { return std::string(SKIFFA_SEARCH_COLUMNS); });
        // Every question goes to the catalogue, and is recorded.
        search->setQuery([this](std::string const& text, std::vector<std::string> const& columns,
                                std::vector<std::int64_t> const& sources) {
            // Recorded before the failure is thrown, so asked counts the failing runs as well.
            asked.push_back({text, columns, sources});
            if (failure)
                throw Foundation::Exception("SearchFailed", *failure);
            // The answer comes from the real catalogue, so the tests cover the statement and its
            // matching, not a scripted result.
            return LumoDatabase::sharedDatabase().mediaWithSearchString(text, columns, sources);
        });
        // A change can be announced before and after it happens. The announcement before it is
        // skipped, so each change adds one entry, read once the new value is in place; a status
        // without a value is noted as "(none)".
        statusToken = search->addObserver("searchStatusString", [this](Foundation::Observable::Change const& change) {
            if (!change.prior)
                statuses.push_back(search->searchStatusString().value_or("(none)"));
        });
    }
    ~Search() override
    {
        // The query and the observer hold this fixture by pointer, so the search goes first, while
        // the clock, the database and the members they use are still there.
        search.reset();
        Foundation::RunLoop::main().setClock(previousClock);
        LumoDatabase::closeSharedDatabase();
    }

    // Moves the time and then runs what has come due, on this thread, before returning. Results
    // can be checked on the next line, and a delay of 250 ms costs the test no waiting.
    void advance(std::chrono::milliseconds step)
    {
        clock->advance(step);
        Foundation::RunLoop::main().runPending();
    }

    // Passes the same clipTitles each time, since its size numbers the new clips: after a first
    // source of three clips, Clip0 to Clip2, the next source starts at Clip3. File names and UMIDs
    // therefore stay distinct across the sources. The source also joins app.sources, where the
    // search looks for the clips it found.
    std::shared_ptr<MXFFileSource> catalogueSource(std::string const& name, std::vector<SearchFixtureClip> const& clips)
    {
        auto const source = searchCatalogueSource(folder.path(), name, clips, clipTitles);
        app.sources.push_back(source);
        return source;
    }

    // The titles of the clips shown last, in their order.
    std::vector<std::string> shownTitles() const
    {
        // Nothing shown yet gives a marker text, so that a test can tell it from a search that ran
        // and found no clip, which gives an empty list.
        std::vector<std::string> titles;
        if (app.displayedClips.empty())
            return {"(nothing shown)"};
        for (std::shared_ptr<LumoMediaObject> const& clip : app.displayedClips.back().clips) {
            // The clip's media id is its catalogue row's id, the key under which the fixture
            // stored the title. A clip from elsewhere shows up by name in the comparison rather
            // than being dropped.
            auto const known = clipTitles.find(clip->persistentMediaID());
            titles.push_back(known != clipTitles.end() ? known->second : "(unknown clip)");
        }
        return titles;
    }

    // Must stay before catalogue, whose initializer reads its path; declared first, it is also
    // destroyed last.
    TemporaryFolder folder;
    std::string const catalogue;
    std::shared_ptr<Foundation::ManualRunLoopClock> clock = std::make_shared<Foundation::ManualRunLoopClock>();
    std::shared_ptr<Foundation::RunLoopClock> previousClock;
    FakeAppDelegate app;
    std::unique_ptr<LumoSearchCategory> search;
    std::vector<SearchAsked> asked;
    // While set, each query throws an exception with this as its reason.
    std::optional<std::string> failure;
    // The status texts in the order they were set, one for each change.
    std::vector<std::string> statuses;
    std::uint64_t statusToken = 0;
    // Catalogue media ids to titles, for the clips of every source the test has made.
    SearchFixtureTitles clipTitles;
};

} // namespace

// The bound counts UTF-16 units, not bytes or characters. After 1023 letters, a two-unit emoji
// would end at unit 1025, so it is dropped whole and 1023 units remain; after 1022 letters it ends
// exactly at 1024 and stays. A byte that is not valid UTF-8 counts as one unit and is kept as it
// is, so 1023 letters and such a byte fill the bound and the "fg" behind them goes.
TEST(SearchText, KeepsItsFirst1024UnitsAndNeverHalfACharacter)
{
    std::string const emoji = "\xF0\x9F\x8E\xAC"; // two UTF-16 units
    std::string const accented = "\xC3\xA9";      // one unit, two bytes
    struct Case {
        char const* name;
        std::string text;
        std::string kept;
    } const cases[] = {
        {"short", "interview", "interview"},
        {"pasted", std::string(5000, 'a'), std::string(1024, 'a')},
        {"exactly the bound", std::string(1024, 'b'), std::string(1024, 'b')},
        {"pair across the bound", std::string(1023, 'c') + emoji + "d", std::string(1023, 'c')},
        {"pair at the bound", std::string(1022, 'c') + emoji + "d", std::string(1022, 'c') + emoji},
        {"two-byte characters", [&] {
             // 1100 characters of two bytes each are cut to 1024 characters, which are 2048 bytes:
             // a bound in bytes would have kept only half of them.
             std::string text;
             for (int i = 0; i < 1100; ++i)
                 text += accented;
             return text;
         }(),
         [&] {
             std::string text;
             for (int i = 0; i < 1024; ++i)
                 text += accented;
             return text;
         }()},
        {"a stray byte counts as one", std::string(1023, 'e') + "\xFF" + "fg", std::string(1023, 'e') + "\xFF"},
        {"a cut sequence at the end", "ab\xF0\x9F", "ab\xF0\x9F"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(LumoSearchCategory::boundedSearchText(c.text), c.kept) << c.name;
}

TEST_F(Search, BuildsTheMenuFromTheColumnTitlesFileAndTriesAgainWhenItWasMissing)
{
    std::string const withoutMarks = folder.path() + "/NoMarks.plist";
    {
        std::ifstream shipped(SKIFFA_SEARCH_COLUMNS);
        std::string text((std::istreambuf_iterator<char>(shipped)), std::istreambuf_iterator<char>());
        // Cuts one key together with its title out of a copy of the shipped file, so that the rest
        // is still a well-formed dictionary. The 9 is the length of the closing string tag, which
        // has to go too.
        std::size_t const key = text.find("<key>CLIPMARKERS.LABEL</key>");
        ASSERT_NE(key, std::string::npos);
        text.erase(key, text.find("</string>", key) + 9 - key);
        std::ofstream(withoutMarks) << text;
    }
    std::string const unreadable = folder.path() + "/Garbage.plist";
    // Broken off in the middle, so it cannot be parsed; the next file parses well but has an array
    // at its root. Both must act like a missing file.
    std::ofstream(unreadable) << "<plist><dict><key>CLIPMETADATA.TITLE</key>";
    std::string const notADictionary = folder.path() + "/Array.plist";
    std::ofstream(notADictionary) << "<plist version=\"1.0\"><array><string>Title</string></array></plist>";
    // What is left without any titles: the two fixed items and the separator between them, so the
    // search can still be used over all fields.
    std::string const bare = "50000 <not localized - All> on\n---\n50100 <not localized - Only Selected Sources>\n";

    struct Case {
        char const* name;
        std::string path;
        std::string menu;
        std::vector<std::string> logged;
    } const cases[] = {
        {"shipped", SKIFFA_SEARCH_COLUMNS, ShippedMenu, {}},
        {"no title for the marks",
         withoutMarks,
         "50000 <not localized - All> on\n50001 File Name\n50003 Title\n50005 Creator\n50007 Comment\n50009 Status\n"
         "50011 Source Name\n50013 Disc Title\n50015 Disc Description\n50017 Disc Subtitle\n50019 User Disc ID\n---\n"
         "50100 <not localized - Only Selected Sources>\n",
         {"CLIPMARKERS.LABEL"}},
        {"missing", folder.path() + "/Missing.plist", bare, LumoDatabase::mediaSearchColumns()},
        {"unreadable", unreadable, bare, LumoDatabase::mediaSearchColumns()},
        {"not a dictionary", notADictionary, bare, LumoDatabase::mediaSearchColumns()},
    };
    // A new search for each case, so that titles read from one file cannot serve the next.
    for (Case const& c : cases) {
        LumoSearchCategory made(app);
        made.setColumnTitlesLocator([&c] { return c.path; });
        // Each column without a title is reported on stderr while the menu is built. Capturing
        // just around that call lets the whole output be compared, so an extra or repeated line
        // fails too.
        testing::internal::CaptureStderr();
        made.initializeSearchMenu();
        std::string const log = testing::internal::GetCapturedStderr();
        ASSERT_NE(made.searchMenu(), nullptr) << c.name;
        EXPECT_EQ(made.searchMenu()->title, "Search Filter Menu") << c.name;
        EXPECT_EQ(searchMenuShape(*made.searchMenu()), c.menu) << c.name;
        EXPECT_EQ(made.placeholderString(), "<not localized - Search>") << c.name;
        EXPECT_TRUE(made.mapSearchFilterToColumns().empty()) << c.name;
        EXPECT_FALSE(made.searchSelectedSources()) << c.name;
        std::string expectedLog;
        for (std::string const& column : c.logged)
            expectedLog += "No search menu title for column '" + column + "'\n";
        EXPECT_EQ(log, expectedLog) << c.name;
    }

    // Shared titles: one item searching both columns, in the catalogue's
    // order.
    search->initializeSearchMenu();
    search->searchFieldFilterAction(*search->searchMenu()->itemWithTag(50019));
    EXPECT_EQ(search->mapSearchFilterToColumns(),
              (std::vector<std::string>{"DISCMETADATA.ASCIISUBTITLE", "DISCMETADATA.INTERNATIONALSUBTITLE"}));

    // A file missing at first use is read at the next one once it is there.
    std::string const later = folder.path() + "/Later.plist";
    LumoSearchCategory made(app);
    made.setColumnTitlesLocator([&later] { return later; });
    // The menu built without its file reports the untitled columns again; that output was checked
    // above and is only kept off the console here.
    testing::internal::CaptureStderr();
    made.initializeSearchMenu();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(searchMenuShape(*made.searchMenu()), bare);
    fs::copy_file(SKIFFA_SEARCH_COLUMNS, later);
    // This lookup is the first use after the file has appeared, and it already finds the title.
    // The lower-case name shows that letter case does not matter in a column's name.
    EXPECT_EQ(made.titleForSearchColumn("clipmetadata.title"), "Title");
    made.initializeSearchMenu();
    EXPECT_EQ(searchMenuShape(*made.searchMenu()), ShippedMenu);
    EXPECT_EQ(made.titleForSearchColumn("CLIPMETADATA.NOSUCH"), std::nullopt);
}

// The steps build on each other: each starts from the ticks the one before it left. Ticking a
// field clears "All", and unticking the last field brings it back. Placeholder and columns follow
// the menu's order, not the order of ticking: 50011 and then 50001 gives "File Name,Essence Mark".
// The selected sources item is independent of the fields and never appears in the placeholder.
TEST_F(Search, ItemActionsTickFieldsAndRebuildThePlaceholder)
{
    search->initializeSearchMenu();
    AppKit::Menu& menu = *search->searchMenu();
    struct Step {
        int tag;
        std::string placeholder;
        std::vector<std::string> columns;
        std::set<int> on;
        bool selectedOnly;
    } const steps[] = {
        {50003, "Title", {"CLIPMETADATA.TITLE"}, {50003}, false},
        {50005, "Title,Creator", {"CLIPMETADATA.TITLE", "CLIPMETADATA.CREATOR"}, {50003, 50005}, false},
        {50003, "Creator", {"CLIPMETADATA.CREATOR"}, {50005}, false},
        {50005, "<not localized - Search>", {}, {50000}, false},
        {50100, "<not localized - Search>", {}, {50000, 50100}, true},
        {50011, "Essence Mark", {"CLIPMARKERS.LABEL"}, {50011, 50100}, true},
        {50001, "File Name,Essence Mark", {"CLIPMETADATA.FILENAME", "CLIPMARKERS.LABEL"}, {50001, 50011, 50100}, true},
        // "All" resets the fields and keeps the sources' flag shown.
        {50000, "<not localized - Search>", {}, {50000, 50100}, true},
        {50100, "<not localized - Search>", {}, {50000}, false},
    };
    int step = 0;
    for (Step const& s : steps) {
        ++step;
        search->searchFieldFilterAction(*menu.itemWithTag(s.tag));
        EXPECT_EQ(search->placeholderString(), s.placeholder) << step;
        EXPECT_EQ(search->mapSearchFilterToColumns(), s.columns) << step;
        // Collects the ticks over the whole menu, so an item left on by mistake is caught as well
        // as one missing.
        std::set<int> on;
        for (std::shared_ptr<AppKit::MenuItem> const& item : menu.items())
            if (item->state == AppKit::MenuItemState::On)
                on.insert(item->tag);
        EXPECT_EQ(on, s.on) << step;
        EXPECT_EQ(search->searchSelectedSources(), s.selectedOnly) << step;
        // Every action schedules one run.
        EXPECT_TRUE(search->isSearchPending()) << step;
    }
    // The actions scheduled, without a text, one run in all.
    advance(std::chrono::milliseconds(250));
    // The clock stood still during the nine actions, so each one replaced the run scheduled before
    // it. Without a text, that one run asks the catalogue nothing and takes the search's content
    // away.
    EXPECT_EQ(app.overrideContentRemovals, 1);
    EXPECT_TRUE(asked.empty());
    // The menu's items run through the menu, as the field's pop-up runs them.
    EXPECT_TRUE(menu.performItem(*menu.itemWithTag(50003)));
    EXPECT_EQ(search->placeholderString(), "Title");
}

// Each change of text starts the quarter second anew. The letters come at 0, 100 and 200 ms and
// the loop ends at 300 ms, so the run is due at 450: nothing at 449, one question at 450. Were the
// wait not restarted, "a" would have been asked at 250, inside the loop.
TEST_F(Search, RunsOnceAQuarterSecondAfterTheLastChange)
{
    catalogueSource("Card A", {{"abc one", "x"}});
    search->initializeSearchMenu();
    for (char const* typed : {"a", "ab", "abc"}) {
        search->setSearchString(std::string(typed));
        advance(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(asked.empty());
    advance(std::chrono::milliseconds(149));
    EXPECT_TRUE(asked.empty());
    advance(std::chrono::milliseconds(1));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "abc");
    EXPECT_TRUE(asked[0].columns.empty());
    EXPECT_TRUE(asked[0].sources.empty());
    EXPECT_EQ(shownTitles(), std::vector<std::string>{"abc one"});
    EXPECT_EQ(statuses, std::vector<std::string>{"<not localized - 1 clip>"});
    EXPECT_EQ(app.gridRedraws, 1);

    // The same text again schedules nothing.
    search->setSearchString(std::string("abc"));
    EXPECT_FALSE(search->isSearchPending());
    advance(std::chrono::seconds(1));
    EXPECT_EQ(asked.size(), 1u);

    // No text, or an empty one, ends the search: the sources' own clips.
    for (std::optional<std::string> const& ended : {std::optional<std::string>(), std::optional<std::string>("")}) {
        // Within a pass the clock does not move between the two changes, so the ending replaces
        // the search for "abc" before it can run. The catalogue is not asked again, and each pass
        // adds one removal of the shown content.
        search->setSearchString(std::string("abc"));
        search->setSearchString(ended);
        EXPECT_EQ(search->searchString(), std::nullopt);
        advance(std::chrono::milliseconds(250));
    }
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(app.overrideContentRemovals, 2);
    EXPECT_EQ(statuses.back(), "(none)");

    // A pasted text reaches the catalogue bounded; refreshSearchNow runs
    // at once and leaves nothing pending.
    search->setSearchString(std::string(5000, 'q') + "\xF0\x9F\x8E\xAC");
    search->refreshSearchNow();
    EXPECT_FALSE(search->isSearchPending());
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].text, std::string(1024, 'q'));
    // A search that finds nothing still shows its empty result, unlike an ended search, which
    // returns to the sources' own clips.
    EXPECT_EQ(shownTitles(), std::vector<std::string>{});
    EXPECT_EQ(statuses.back(), "<not localized - 0 clips>");
}

// Hidden sources are left out of the results, not of the question: over all sources the catalogue
// is asked with an empty list, and "Interview 09" on the hidden Disc C matches but is not shown.
// Words of a text must all match, so "inter 08" finds Interview 08 but not the other clips with
// "inter". The sources are to be selected along with the clips only when the search was not
// limited to the selected ones.
TEST_F(Search, ShowsEachFoundClipOnceFromShownSourcesOnly)
{
    auto const online = catalogueSource("Card A", {{"Interview 07", "interview start"},
                                                   {"Harbour", "dawn"},
                                                   {"Interview 08", "cut"}});
    auto const shownOffline = catalogueSource("Disc B", {{"Interior", "x"}, {"Street", "night interview"}});
    auto const hiddenOffline = catalogueSource("Disc C", {{"Interview 09", "x"}});
    app.hiddenSources.push_back(hiddenOffline.get());
    search->initializeSearchMenu();

    struct Case {
        char const* name;
        std::string text;
        std::vector<int> tick;
        std::vector<std::shared_ptr<MXFFileSource>> selected;
        std::vector<std::string> shown;
        std::vector<std::int64_t> sourcesAsked;
        bool selectSources;
        std::string status;
    } const cases[] = {
        // In its title and its mark's label: once, in the catalogue's order.
        {"all fields", "interview", {}, {}, {"Interview 07", "Interview 08", "Street"}, {}, true,
         "<not localized - 3 clips>"},
        {"two words", "inter 08", {}, {}, {"Interview 08"}, {}, true, "<not localized - 1 clip>"},
        {"title only", "interview", {50003}, {}, {"Interview 07", "Interview 08"}, {}, true,
         "<not localized - 2 clips>"},
        {"selected sources", "inter", {50100}, {online, shownOffline},
         {"Interview 07", "Interview 08", "Interior", "Street"},
         {online->persistentSourceID(), shownOffline->persistentSourceID()}, false, "<not localized - 4 clips>"},
        // None selected: an empty list, meaning all of them.
        {"selected sources, none selected", "harbour", {50100}, {}, {"Harbour"}, {}, false,
         "<not localized - 1 clip>"},
        {"nothing found", "zzz", {}, {}, {}, {}, true, "<not localized - 0 clips>"},
    };
    for (Case const& c : cases) {
        // "All" clears the fields but leaves the selected sources item as it was, so that one
        // needs its own step before the case sets its ticks.
        search->searchFieldFilterAction(*search->searchMenu()->itemWithTag(50000));
        if (search->searchSelectedSources())
            search->searchFieldFilterAction(*search->searchMenu()->itemWithTag(50100));
        for (int const tag : c.tick)
            search->searchFieldFilterAction(*search->searchMenu()->itemWithTag(tag));
        app.selectedSources.assign(c.selected.begin(), c.selected.end());
        search->setSearchString(c.text);
        // Runs at once, in place of the run that the ticks and the text have scheduled, so the
        // clock need not move.
        search->refreshSearchNow();
        EXPECT_EQ(shownTitles(), c.shown) << c.name;
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.back().sources, c.sourcesAsked) << c.name;
        EXPECT_EQ(app.displayedClips.back().selectSources, c.selectSources) << c.name;
        EXPECT_EQ(statuses.back(), c.status) << c.name;
    }
}

// Checks the search against an independent reading of the same file: the statement and its values
// are handed to the sqlite3 shell, and the clips it prints must be the ones the search shows. The
// hostile texts must act as plain text to look for, on both ways.
TEST_F(Search, ShowsWhatTheShellFindsWithTheSameBoundValues)
{
    catalogueSource("Card A", {{"Interview 07", "interview start"}, {"Harbour at dawn", "dawn"}, {"50% off", "x"}});
    auto const second = catalogueSource("Disc B", {{"Interior", "night"}, {"it's here", "interview"}});
    search->initializeSearchMenu();
    // Counted before the searches and again after them, to show that no text, the one with "drop
    // table" included, changed the table. The five rows are the three clips of Card A and the two
    // of Disc B.
    std::string const countRows = "sqlite3 -batch '" + catalogue + "' 'select count(*) from MEDIAINFO'";
    std::string const mediaRows = runCommand(countRows).text;

    struct Case {
        char const* name;
        std::string text;
        std::vector<std::string> columns;
        std::vector<std::int64_t> sources;
    } const cases[] = {
        {"one word", "interview", {}, {}},
        {"two words", "harbour dawn", {}, {}},
        {"title filter", "inter", {"CLIPMETADATA.TITLE"}, {}},
        {"source filter", "i", {}, {second->persistentSourceID()}},
        {"a typed wildcard", "50%", {}, {}},
        {"hostile quote", "it's", {}, {}},
        {"hostile statement", "'); drop table MEDIAINFO; --", {}, {}},
        {"hostile condition", "x' or '1'='1", {}, {}},
    };
    for (Case const& c : cases) {
        std::optional<LumoDatabase::Statement> const statement =
            LumoDatabase::searchStatement(c.text, c.columns, c.sources);
        ASSERT_TRUE(statement) << c.name;
        // Creates the shell's table of parameters, from which it binds values by their names when
        // a statement runs.
        std::string script = ".parameter init\n";
        for (std::size_t i = 0; i < statement->values.size(); ++i) {
            Value const& value = statement->values[i];
            // Numbers go in as they are. A text is quoted twice: as an SQL literal with its single
            // quotes doubled, then in double quotes as one argument of the shell's command, where
            // inner double quotes get a backslash. So it's becomes "'it''s'".
            std::string literal = std::to_string(value.integerValue());
            if (value.is<std::string>()) {
                literal = "\"'";
                for (char const ch : value.as<std::string>())
                    literal += ch == '\'' ? std::string("''") : ch == '"' ? std::string("\\\"") : std::string(1, ch);
                literal += "'\"";
            }
            script += ".parameter set ?" + std::to_string(i + 1) + " " + literal + "\n";
        }
        // The shell finds parameters by name and a bare ? has none, so the marks are numbered in
        // order, from 1 as in the parameter table: "a = ? and b = ?" becomes "a = ?1 and b = ?2".
        // This relies on the statement holding no ? except its placeholders.
        std::string numbered;
        int n = 0;
        for (char const ch : statement->sql) {
            numbered += ch;
            if (ch == '?')
                numbered += std::to_string(++n);
        }
        script += numbered + ";\n";
        std::string const input = folder.path() + "/search.sql";
        std::ofstream(input) << script;
        // The script is read from a file, so the searched texts never pass through the command
        // line's own quoting. Error output is joined in, and as an error line has no bar, the
        // check below would stop and print it.
        std::string const printed = runCommand("sqlite3 -batch '" + catalogue + "' < '" + input + "' 2>&1").text;
        // The shell's distinct (media id, disc) pairs, as their clips' titles.
        std::set<std::string> theirs;
        std::istringstream lines(printed);
        for (std::string line; std::getline(lines, line);) {
            std::size_t const bar = line.find('|');
            ASSERT_NE(bar, std::string::npos) << c.name << ": " << printed;
            theirs.insert(clipTitles[std::stoll(line.substr(0, bar))]);
        }
        search->searchFieldFilterAction(*search->searchMenu()->itemWithTag(50000));
        // The search takes its columns from ticked menu items, not from a list, so the case's
        // columns are turned into ticks through the titles they share with the items.
        for (std::string const& column : c.columns)
            for (std::shared_ptr<AppKit::MenuItem> const& item : search->searchMenu()->items())
                if (search->titleForSearchColumn(column) == item->title)
                    search->searchFieldFilterAction(*item);
        // The item toggles, so it is pressed only when its present state differs from what the
        // case wants: on if the case names sources, off if not.
        if (search->searchSelectedSources() != !c.sources.empty())
            search->searchFieldFilterAction(*search->searchMenu()->itemWithTag(50100));
        app.selectedSources.clear();
        for (std::int64_t const id : c.sources)
            app.selectedSources.push_back(app.sourcesContainSourceWithID(id));
        search->setSearchString(c.text);
        search->refreshSearchNow();
        std::vector<std::string> const shown = shownTitles();
        // The sets compare which clips were found, whatever their order. As a clip shown twice
        // would vanish in a set, the sizes are compared as well.
        EXPECT_EQ(std::set<std::string>(shown.begin(), shown.end()), theirs) << c.name;
        EXPECT_EQ(shown.size(), theirs.size()) << c.name;
    }
    EXPECT_EQ(runCommand(countRows).text, mediaRows);
    EXPECT_EQ(mediaRows, "5\n");
}

// A scheduled run has no caller to throw to, so it logs the exception's name and reason and leaves
// clips, status and grid as they were. A direct refreshSearchNow passes the exception on to its
// caller.
TEST_F(Search, AFailingCatalogueLeavesTheLastResultsAndLogsOncePerRun)
{
    catalogueSource("Card A", {{"Interview 07", "x"}, {"Interview 08", "y"}});
    search->initializeSearchMenu();
    search->setSearchString(std::string("interview"));
    advance(std::chrono::milliseconds(250));
    ASSERT_EQ(app.displayedClips.size(), 1u);
    ASSERT_EQ(statuses.size(), 1u);

    failure = "the catalogue is gone";
    // Two different texts, since setting the same one again would schedule no run and so log
    // nothing.
    for (char const* typed : {"interview 0", "interview 07"}) {
        search->setSearchString(std::string(typed));
        testing::internal::CaptureStderr();
        advance(std::chrono::milliseconds(250));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "The search failed: SearchFailed: the catalogue is gone\n")
            << typed;
    }
    // Still the counts from the good run: neither failing run showed an empty list, changed the
    // status or redrew the grid.
    EXPECT_EQ(app.displayedClips.size(), 1u);
    EXPECT_EQ(statuses, std::vector<std::string>{"<not localized - 2 clips>"});
    EXPECT_EQ(app.gridRedraws, 1);
    EXPECT_THROW(search->refreshSearchNow(), Foundation::Exception);

    // The next good run shows its own results.
    failure.reset();
    // The text has to differ from the last one typed, "interview 07", for a new run to be
    // scheduled; the failed runs do not keep it from working.
    search->setSearchString(std::string("interview 08"));
    advance(std::chrono::milliseconds(250));
    EXPECT_EQ(shownTitles(), std::vector<std::string>{"Interview 08"});
}
