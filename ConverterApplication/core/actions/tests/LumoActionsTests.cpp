// The browser's actions against the recording delegate, with scripted
// alerts and panels: what each asks first, what it changes after each
// answer, and that a failure or a Cancel leaves the sources as they were.
#include "ConverterApplication/core/actions/LumoActionsCategory.h"

#include "ConverterApplication/TestSupport/FakeAppDelegate.h"
#include "ConverterApplication/TestSupport/FakeFileSource.h"
#include "ConverterApplication/TestSupport/OwnCatalogue.h"
#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/media/clips/LumoClipProperties.h"
#include "ConverterApplication/core/media/clips/LumoEssenceMark.h"
#include "ConverterLibrary/LumoSubclip.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "ConverterApplication/core/support/SkiffaCore.h"
#include "ConverterApplication/core/media/sources/LumoSourceFactory.h"
#include "ConverterApplication/core/media/tasks/LumoSourceWorkItems.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "Foundation/Exception.h"
#include "Foundation/InstallLayout.h"
#include "Foundation/KeyedArchive.h"
#include "Platform/AppKit/PanelPresenter.h"
#include "QuickTime/Movies.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>

namespace {

using Strings = std::vector<std::string>;
using Clips = LumoAppDelegateServices::Clips;
using Sources = LumoAppDelegateServices::Sources;

// A folder source that can say it is ejectable or offline.
class ActionsSource : public FakeFileSource {
public:
    // The name is set apart from the root because the alerts and the journal show the name: a
    // source made at ".../A" must read "A" there, not its path.
    ActionsSource(std::string const& root, std::string const& name) : FakeFileSource(root)
    {
        setName(name);
    }
    // Set after construction, so a case can change it on a source that is already listed; unless a
    // test says otherwise, a source does not count as ejectable.
    bool ejectable = false;
    bool isEjectable() const override { return ejectable; }
};

// A text as shown with its untranslated keys unwrapped, innermost first
// ("<not localized - Save>" reads "Save").
std::string actionsShown(std::string text)
{
    // The group admits no angle bracket, so a key that still holds another key cannot match; only
    // the innermost one is unwrapped in a pass. Static, so the pattern is compiled once.
    static std::regex const key("<not localized - ([^<>]*)>");
    // Each pass takes off one level, and the loop ends when a pass changes nothing. "<not
    // localized - <not localized - Save> as>" becomes "<not localized - Save as>", then "Save as",
    // and the third pass finds no key.
    for (std::string next; (next = std::regex_replace(text, key, "$1")) != text;)
        text = next;
    return text;
}

// A person at the panels: each request kept, answered in order (cancelled
// when nothing is left).
class ActionsPanels : public AppKit::PanelPresenter {
public:
    // Answers are kept for the whole test and not consumed; nullopt stands for Cancel. One
    // scripted before an action that opens no panel stays in place for the next panel that does
    // open.
    void script(std::optional<Strings> answer) { answers_.push_back(std::move(answer)); }
    std::vector<AppKit::PanelRequest> const& requests() const { return requests_; }
    std::optional<Strings> runModal(AppKit::PanelRequest const& request) override
    {
        requests_.push_back(request);
        // The request was stored first, so size() is its number counted from 1: request 1 reads
        // answers_[0]. A request without an answer is cancelled but still uses up its number, so
        // an answer added later belongs to the request with the same number, not simply to the
        // next one.
        return requests_.size() <= answers_.size() ? answers_[requests_.size() - 1] : std::nullopt;
    }

private:
    std::vector<std::optional<Strings>> answers_;
    std::vector<AppKit::PanelRequest> requests_;
};

// Alerts and panels answered as scripted, put back afterwards.
class ActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Sources and clips keep their changes in a catalogue of their own.
        useOwnCatalogueAndAlerts(folder.path(), alerts);
    }
    // GoogleTest calls this before the fixture's members are destroyed, so the temporary folder
    // that holds the catalogue still exists while the catalogue is put back.
    void TearDown() override
    {
        putBackCatalogueAndAlerts();
    }
    // Makes the folder on disk and lists the source with the delegate, but does not select it:
    // each test sets selectedSources itself. A name already used is fine, since create_directories
    // accepts an existing folder; the loops rely on that when they make "A" again for each case.
    std::shared_ptr<ActionsSource> source(std::string const& name)
    {
        std::filesystem::create_directories(folder.path() + "/" + name);
        auto const made = std::make_shared<ActionsSource>(folder.path() + "/" + name, name);
        delegate.sources.push_back(made);
        return made;
    }
    // The alerts shown as "title: message".
    std::vector<std::string> alertTexts() const
    {
        std::vector<std::string> texts;
        // Title and message are joined before unwrapping, so one call clears the keys of both. The
        // colon is there even when a layout has no message.
        for (LumoAlertLayout const& layout : alerts->shown)
            texts.push_back(actionsShown(layout.messageText + ": " + layout.informativeText));
        return texts;
    }

    // Members are built in this order and destroyed in reverse, so the folder comes first and
    // outlives all that may use it.
    TemporaryFolder const folder;
    FakeAppDelegate delegate;
    std::shared_ptr<ScriptedAlertPresenter> alerts = std::make_shared<ScriptedAlertPresenter>();
    std::shared_ptr<ActionsPanels> panels = std::make_shared<ActionsPanels>();
    // Must stay last: it takes the delegate and the raw panel pointer, so both have to be built
    // before it and destroyed after it.
    LumoActionsCategory actions{delegate, panels.get()};
};


} // namespace

TEST_F(ActionsTest, RemovingAsksBeforeCancellingBusyWorkAndStopsAtTheFirstRefusal)
{
    struct Case {
        char const* name;
        std::vector<bool> busy;
        std::vector<bool> ejectable;
        // Here 1 is OK and -1 is Cancel. An empty list belongs to the cases that expect no
        // question.
        std::vector<int> answers;
        // Puts A among the refused removals. The journal then ends at "wait", which shows that B
        // was not tried after A's refusal.
        bool refuseFirst;
        bool raises;
        Strings alerts;
        Strings journal;
    };
    // Both texts stop before the verb, so that each case can add the ending it expects: "remove?",
    // "eject?" or "eject or remove?".
    std::string const oneBusy = "Source Busy: 'A' is currently busy. Do you want to cancel all current work items "
                                "and then ";
    std::string const severalBusy = "Source Busy: Some of the selected source are currently busy. Do you want to "
                                    "cancel all current work items and then ";
    // With one busy source the verb turns on the ejectable ones: none gives "remove", the busy one
    // alone gives "eject", both give "eject or remove". The journals also fix the order: all
    // cancels, then one wait, then the removals. The wait comes even when nothing was busy, and is
    // left out only when the question is answered with Cancel.
    Case const cases[] = {
        {"one busy, none ejectable, OK", {true, false}, {false, false}, {1}, false, false,
         {oneBusy + "remove?"}, {"cancel A", "wait", "remove A offering", "remove B offering"}},
        {"Cancel changes nothing", {true, false}, {false, false}, {-1}, false, false, {oneBusy + "remove?"}, {}},
        {"the ejectable ones are the busy ones", {true, false}, {true, false}, {1}, false, false,
         {oneBusy + "eject?"}, {"cancel A", "wait", "remove A offering", "remove B offering"}},
        {"more ejectable than busy", {true, false}, {true, true}, {1}, false, false, {oneBusy + "eject or remove?"},
         {"cancel A", "wait", "remove A offering", "remove B offering"}},
        {"several busy", {true, true}, {false, false}, {1}, false, false, {severalBusy + "remove?"},
         {"cancel A", "cancel B", "wait", "remove A offering", "remove B offering"}},
        {"none busy: no question", {false, false}, {false, false}, {}, false, false, {},
         {"wait", "remove A offering", "remove B offering"}},
        {"a refusal keeps the rest", {false, false}, {false, false}, {}, true, false, {}, {"wait"}},
        {"a failure is shown", {false, false}, {false, false}, {}, false, true,
         {"Error Removing Source: no removing"}, {"wait"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigned in place, not replaced by another object, because the actions refer to this
        // delegate. The assignment drops the sources, busy marks, refusals and journal of the case
        // before.
        delegate = FakeAppDelegate{};
        alerts->shown.clear();
        // Replaces the list, so an answer left over from one case cannot reach the next.
        alerts->answers.assign(c.answers.begin(), c.answers.end());
        auto const a = source("A");
        auto const b = source("B");
        delegate.selectedSources = {a, b};
        for (std::size_t i = 0; i < 2; ++i) {
            auto const& s = i == 0 ? a : b;
            // The delegate is told of sources by raw pointer; a and b keep those pointers valid
            // until the case ends.
            if (c.busy[i])
                delegate.busySources.insert(s.get());
            s->ejectable = c.ejectable[i];
        }
        if (c.refuseFirst)
            delegate.refusedRemovals.insert(a.get());
        // Makes the delegate's removal raise. The action has to catch that and show the text in an
        // alert, with nothing removed.
        if (c.raises)
            delegate.failure = "no removing";
        actions.removeSelectedSources();
        EXPECT_EQ(alertTexts(), c.alerts);
        EXPECT_EQ(delegate.journal, c.journal);
        // What was not removed is still listed.
        std::size_t const removed = std::count_if(c.journal.begin(), c.journal.end(),
                                                  [](std::string const& e) { return e.starts_with("remove"); });
        EXPECT_EQ(delegate.sources.size(), 2 - removed);
    }
}

TEST_F(ActionsTest, EjectingAsksAboutUnsavedChangesOnRemovableSourcesAndStopsAtAFailedSave)
{
    struct Case {
        char const* name;
        bool removable;
        // Given to A alone; B never gets a count of changed clips, yet the answer to the question
        // governs both sources.
        std::int64_t changed;
        bool available;
        // Three buttons here: 1 is Save, 0 is Cancel and -1 is Don't Save. In the removal test
        // above, -1 means Cancel.
        std::vector<int> answers;
        bool firstSaveFails;
        bool asks;
        Strings journal;
        Strings alerts;
    };
    // The question needs all three conditions at once: removable, changed clips and available.
    // Each "no question" case takes away one of them. Full screen is left before the question, so
    // that entry stands even after Cancel. Save applies to the whole selection, so B is ejected
    // "saving" too although only A has changes.
    Case const cases[] = {
        {"Save", true, 2, true, {1}, false, true, {"leave full screen", "eject A saving", "eject B saving"}, {}},
        {"Don't Save ejects without saving", true, 2, true, {-1}, false, true,
         {"leave full screen", "eject A", "eject B"}, {}},
        {"Cancel does nothing", true, 2, true, {0}, false, true, {"leave full screen"}, {}},
        {"no changed clip: no question", true, 0, true, {}, false, false,
         {"leave full screen", "eject A", "eject B"}, {}},
        {"not removable: no question", false, 2, true, {}, false, false,
         {"leave full screen", "eject A", "eject B"}, {}},
        {"not available: no question", true, 2, false, {}, false, false,
         {"leave full screen", "eject A", "eject B"}, {}},
        {"a failed save ends the action with that source online", true, 2, true, {1}, true, true,
         {"leave full screen"}, {"Eject Failed: cannot save A"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        delegate = FakeAppDelegate{};
        delegate.fullScreen = true;
        alerts->shown.clear();
        alerts->answers.assign(c.answers.begin(), c.answers.end());
        auto const a = source("A");
        auto const b = source("B");
        // Only A is made removable, changed or unavailable; B keeps its defaults, so whether the
        // question comes is decided by A.
        a->setAvailable(c.available);
        delegate.selectedSources = {a, b};
        if (c.removable)
            delegate.removableSources.insert(a.get());
        delegate.changedClips[a.get()] = c.changed;
        // A's save then fails inside the eject. Neither "eject A saving" nor anything for B is
        // recorded, which shows that the action ended there.
        if (c.firstSaveFails)
            delegate.failingSaves.insert(a.get());
        actions.ejectSelectedSources();
        EXPECT_EQ(delegate.journal, c.journal);
        // An ASSERT, because front() and the iterator arithmetic below need the question to exist.
        // The failed save expects 1 + 1 = 2 alerts: the question, then the error.
        ASSERT_EQ(alerts->shown.size(), (c.asks ? 1u : 0u) + c.alerts.size());
        if (c.asks) {
            LumoAlertLayout const& asked = alerts->shown.front();
            EXPECT_EQ(actionsShown(asked.messageText), "Unsaved Changes");
            EXPECT_EQ(actionsShown(asked.defaultButton), "Save");
            EXPECT_EQ(actionsShown(asked.otherButton), "Don't Save");
            EXPECT_EQ(actionsShown(asked.alternateButton), "Cancel");
        }
        Strings const shown = alertTexts();
        // Skips the question, whose parts were checked above, and leaves only the error alerts to
        // compare.
        EXPECT_EQ(Strings(shown.begin() + (c.asks ? 1 : 0), shown.end()), c.alerts);
    }
}

TEST_F(ActionsTest, AddingRunsTheOpenPanelUnlessOptionIsHeld)
{
    std::string const chosen = folder.path() + "/Card";
    // Option held: no panel.
    delegate.modifierFlags = 0x80000;
    // Scripted before the call that opens no panel. As no request is made there, this answer is
    // still waiting for the first real panel, opened by the next addSource().
    panels->script(Strings{chosen});
    actions.addSource();
    EXPECT_TRUE(panels->requests().empty());

    delegate.modifierFlags = 0;
    actions.addSource();
    ASSERT_EQ(panels->requests().size(), 1u);
    AppKit::PanelRequest const& request = panels->requests().front();
    EXPECT_EQ(request.kind, AppKit::PanelRequest::Kind::Open);
    EXPECT_TRUE(request.allowsMultipleSelection);
    // Folders and files alike.
    EXPECT_TRUE(request.canChooseDirectories);
    EXPECT_EQ(request.allowedFileTypes, Strings{"mxf"});
    // Must hold before the loop below calls it.
    ASSERT_TRUE(request.shouldShowFilename);
    // A folder, an unrelated file and a clip with an upper-case extension. The expected value is
    // the factory's own answer, so the test checks that the panel passes the question on, not
    // which files the factory accepts.
    for (std::string const& path : {folder.path(), folder.path() + "/notes.txt", folder.path() + "/C0001.MXF"})
        EXPECT_EQ(request.shouldShowFilename(path), LumoSourceFactory::sharedFactory().showFilenameInOpenPanel(path))
            << path;
    EXPECT_EQ(delegate.pathsChosen, std::vector<Strings>{Strings{chosen}});
    EXPECT_EQ(delegate.journal, Strings{"select 1"});

    // Cancelled: nothing; a failure: shown, and nothing selected.
    panels->script(std::nullopt);
    actions.addSource();
    EXPECT_EQ(delegate.pathsChosen.size(), 1u);
    // Set only now, after the cancelled panel, so that the alert expected below can come only from
    // the third panel's path.
    delegate.failure = "no such medium";
    panels->script(Strings{chosen});
    actions.addSource();
    EXPECT_EQ(alertTexts(), Strings{"Error Adding Source: no such medium"});
    // Still the one entry from the first success: neither the Cancel nor the failure selected
    // anything.
    EXPECT_EQ(delegate.journal, Strings{"select 1"});
}

TEST_F(ActionsTest, DuplicatingMakesTheFoldersAndQueuesOneItem)
{
    // The slash makes this name unfit as a file name, which is what the name field check below is
    // for. In source() the same slash simply gives a folder "B" inside "Card: A".
    auto const a = source("Card: A/B");
    auto const b = source("Other");
    // Not exactly one source: no panel.
    delegate.selectedSources = {a, b};
    actions.duplicateSource();
    EXPECT_TRUE(panels->requests().empty());

    delegate.selectedSources = {a};
    // Neither "new" nor "deeper" exists yet, so the action has to make the whole chain of folders,
    // not just the last one.
    std::string const copy = folder.path() + "/new/deeper/Copy";
    panels->script(Strings{copy});
    actions.duplicateSource();
    ASSERT_EQ(panels->requests().size(), 1u);
    EXPECT_EQ(panels->requests().front().kind, AppKit::PanelRequest::Kind::Save);
    EXPECT_EQ(panels->requests().front().nameFieldValue, LumoExtensions::makePathSeparatorSafe("Card: A/B"));
    EXPECT_TRUE(std::filesystem::is_directory(copy));
    ASSERT_EQ(delegate.scheduled.size(), 1u);
    // The queue holds a general work item; the cast proves its kind, and the ASSERT after it
    // guards the dereferences that follow.
    auto const item = std::dynamic_pointer_cast<LumoDuplicateSourceWorkItem>(delegate.scheduled.front());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->source(), a);
    EXPECT_EQ(item->outputLocation(), copy);
    EXPECT_EQ(delegate.journal, Strings{"schedule on Card: A/B"});

    // A folder that cannot be made: shown, nothing queued.
    std::ofstream(folder.path() + "/file") << "x";
    // "file" is a regular file, so no folder can be made beneath it. The count of scheduled items
    // stays at the 1 queued before.
    panels->script(Strings{folder.path() + "/file/Copy"});
    actions.duplicateSource();
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(actionsShown(alerts->shown.front().messageText), "Failed to Duplicate Source");
    EXPECT_EQ(delegate.scheduled.size(), 1u);
}

TEST_F(ActionsTest, ConnectingFollowsTheAliasOnlyToAFolder)
{
    std::filesystem::create_directories(folder.path() + "/moved");
    std::ofstream(folder.path() + "/afile") << "x";
    struct Case {
        char const* name;
        std::optional<std::string> alias;
        bool available;
        std::string path;
    };
    // The path that source("Disc") gives the source, so a case expecting it expects no change.
    std::string const original = folder.path() + "/Disc";
    // The path changes only when the source is offline and the alias leads to an existing folder.
    // The other cases each break one part of that: a file, a missing path, no alias, or a source
    // that is online.
    Case const cases[] = {
        {"to the moved folder", folder.path() + "/moved", false, folder.path() + "/moved"},
        {"to a file", folder.path() + "/afile", false, original},
        {"to nothing", folder.path() + "/gone", false, original},
        {"no alias", std::nullopt, false, original},
        {"an online source is left alone", folder.path() + "/moved", true, original},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Also clears the alias of the case before; otherwise "no alias" would still find the path
        // of "to nothing" under the same ID.
        delegate = FakeAppDelegate{};
        auto const disc = source("Disc");
        // The alias is looked up by this ID, so it has to match the key used for aliasPaths below.
        disc->setPersistentSourceID(7);
        disc->setAvailable(c.available);
        if (c.alias)
            delegate.aliasPaths[7] = *c.alias;
        delegate.selectedSources = {disc};
        actions.connectCurrentSource();
        EXPECT_EQ(disc->path(), c.path);
    }
}

TEST_F(ActionsTest, SavingStopsAtTheFirstFailureAndRedrawsEachSavedSource)
{
    auto const a = source("A");
    auto const b = source("B");
    auto const c = source("C");
    a->setPersistentSourceID(1);
    b->setPersistentSourceID(2);
    c->setPersistentSourceID(3);
    c->saves = false; // cannot save: skipped
    // C comes first to show that a source that cannot save is passed over and does not end the
    // action: A is still tried. A's failure does end it, so there is no redraw of A and no "save
    // B".
    delegate.selectedSources = {c, a, b};
    delegate.failingSaves.insert(a.get());
    actions.saveChangesOfSelectedSources();
    EXPECT_EQ(delegate.journal, (Strings{"save A"}));

    delegate.journal.clear();
    delegate.failingSaves.clear();
    actions.saveChangesOfSelectedSources();
    // Each source is redrawn right after its own save, so those saved before a later failure
    // already show their new state.
    EXPECT_EQ(delegate.journal, (Strings{"save A", "redraw A", "save B", "redraw B"}));

    // Clips grouped by source, in the order of each source's first clip.
    auto const clip = [&](std::shared_ptr<ActionsSource> const& owner, char const* name) {
        auto const made = std::make_shared<FakeClip>(owner->path().value_or("") + "/" + name);
        owner->addClip(made);
        return made;
    };
    auto const b1 = clip(b, "B1.MXF");
    auto const a1 = clip(a, "A1.MXF");
    auto const b2 = clip(b, "B2.MXF");
    auto const c1 = clip(c, "C1.MXF");
    // B's clips stand apart on purpose. B is met first and gathers b1 and b2 into one save of 2
    // clips, A follows with 1, and c1 is left out because C cannot save.
    delegate.selectedFiles = {b1, a1, c1, b2};
    delegate.journal.clear();
    actions.saveChangesOfSelectedClips();
    EXPECT_EQ(delegate.journal, (Strings{"save B 2 clips", "redraw B", "save A 1 clips", "redraw A"}));
    delegate.journal.clear();
    // B is now the first group, so its failure also keeps A's clip from being saved.
    delegate.failingSaves.insert(b.get());
    actions.saveChangesOfSelectedClips();
    EXPECT_EQ(delegate.journal, (Strings{"save B 2 clips"}));
}

TEST_F(ActionsTest, RevertingAsksFirst)
{
    auto const a = source("A");
    auto const b = source("B");
    auto const clip = std::make_shared<FakeClip>(a->path().value_or("") + "/C0001.MXF");
    a->addClip(clip);
    // Gives "(none)" when the title is absent or is not a string, so a reverted clip without a
    // title still reads differently from "Changed".
    auto const title = [&] {
        std::optional<Foundation::Value> const value = clip->displayProperties().valueForKeyPath("MXFClipDisplayTitle");
        return value && value->is<std::string>() ? value->as<std::string>() : std::string("(none)");
    };
    struct Case {
        char const* name;
        bool clips;
        std::size_t count;
        int answer;
        std::string message;
        // Compared in the clip cases only; the source cases check the question alone.
        bool reverts;
    };
    // The name is read once, before the loop sets the title to "Changed". The expected message
    // holds only as long as the displayed name does not follow that title.
    std::string const one = "Are you sure you want to revert the changes for the clip '" +
                            clip->displayNameUsingShowTitleDefault() + "'? This cannot be undone.";
    Case const cases[] = {
        {"one clip, Cancel", true, 1, -1, one, false},
        {"one clip, OK", true, 1, 1, one, true},
        {"several clips", true, 2, 1,
         "Are you sure you want to revert the changes for the selected clips? This cannot be undone.", true},
        {"one source", false, 1, 1,
         "Are you sure you want to revert the changes for the source 'A' and its clips? This cannot be undone.",
         false},
        {"several sources", false, 2, -1,
         "Are you sure you want to revert the changes for the selected sources and their clips? This cannot be "
         "undone.",
         false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each case, since a case answered with OK has reverted it.
        clip->displayProperties().setValue(Foundation::Value("Changed"), "MXFClipDisplayTitle");
        alerts->shown.clear();
        alerts->answers = {c.answer};
        delegate.selectedFiles.clear();
        delegate.selectedSources.clear();
        if (c.clips)
            delegate.selectedFiles = c.count == 1 ? Clips{clip} : Clips{clip, std::make_shared<FakeClip>("/x/C2.MXF")};
        else
            delegate.selectedSources = c.count == 1 ? Sources{a} : Sources{a, b};
        if (c.clips)
            actions.revertSelectedClipChanges();
        else
            actions.revertSelectedSourcesChanges();
        // Exactly one alert in each case: nothing further is shown after either answer.
        EXPECT_EQ(alertTexts(), Strings{"Revert Changes: " + c.message});
        if (c.clips) {
            EXPECT_EQ(title() != "Changed", c.reverts);
        }
    }
    // No clip selected: no question.
    alerts->shown.clear();
    delegate.selectedFiles.clear();
    actions.revertSelectedClipChanges();
    EXPECT_TRUE(alerts->shown.empty());
}

// Uses TEST without the fixture, because the calculation is static and needs no delegate, alerts
// or panels.
TEST(BrowserActions, ThePosterFrameIsTheMoviesFractionOfTheClipWithinItsFrames)
{
    struct Case {
        // Time and duration share one unit, the movie's; only their ratio counts, so the unit
        // itself does not matter.
        std::int64_t time;
        std::int64_t duration;
        std::optional<std::int64_t> frames;
        std::optional<std::int64_t> frame;
    };
    // The frame is time * frames / duration, truncated and held within 0 to frames - 1: 300 * 1000
    // / 600 = 500, 599 * 1000 / 600 = 998.3 gives 998, and 600 gives 1000, held at 999. A duration
    // of zero or less, or a frame count that is absent or zero, gives no frame. In the last case
    // the product does not fit in 64 bits, yet the last frame must come out.
    Case const cases[] = {
        {300, 600, 1000, 500},
        {0, 600, 1000, 0},
        {599, 600, 1000, 998},
        {600, 600, 1000, 999}, // the end: the last frame, not one past it
        {900, 600, 1000, 999},
        {-5, 600, 1000, 0},
        {1, 3, 10, 3}, // truncated
        {0, 0, 1000, std::nullopt},
        {10, -1, 1000, std::nullopt},
        {300, 600, std::nullopt, std::nullopt},
        {300, 600, 0, std::nullopt},
        {std::numeric_limits<std::int64_t>::max(), 1, std::numeric_limits<std::int64_t>::max(),
         std::numeric_limits<std::int64_t>::max() - 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.time) + "/" + std::to_string(c.duration));
        EXPECT_EQ(LumoActionsCategory::posterFrameForTime(c.time, c.duration, c.frames), c.frame);
    }
}

TEST_F(ActionsTest, PosterFramesAreStoredAndShownForTheSelectedClip)
{
    auto const clip = std::make_shared<FakeClip>("/media/C0001.MXF");
    LumoMetadataPackage package;
    package.mxfMetadata = Foundation::Dictionary{{"Duration", Foundation::Value(std::int64_t(1000))}};
    clip->setMetadataPackage(package);
    delegate.currentFile = clip;
    // Current time 300 of 600 in a clip of 1000 frames: the first call stores frame 500, and the
    // second, at time 600, stores 999.
    delegate.shownMovie = LumoAppDelegateServices::ShownMovie{300, 600, clip};
    actions.setPosterFrame();
    delegate.shownMovie->currentTime = 600;
    actions.setPosterFrame();
    // Without a duration there is no fraction to take, so the third call stores nothing: three
    // calls, two entries.
    delegate.shownMovie->duration = 0;
    actions.setPosterFrame();
    EXPECT_EQ(delegate.journal, (Strings{"poster 500", "poster 999"}));

    // Going there needs a key frame and the movie showing that clip.
    delegate.journal.clear();
    // Three attempts and one success: here the clip has no key frame yet, then the movie shows
    // another clip, and only the last call meets both conditions.
    actions.gotoPosterFrame();
    clip->displayMetadata().setValue(Foundation::Value(std::int64_t(42)), "clipKeyFrame");
    delegate.shownMovie->clip = std::make_shared<FakeClip>("/media/C0002.MXF");
    actions.gotoPosterFrame();
    delegate.shownMovie->clip = clip;
    actions.gotoPosterFrame();
    EXPECT_EQ(delegate.journal, (Strings{"go to 42"}));
}

TEST_F(ActionsTest, SubclipsFromEssenceMarksAreAppendedForClipsWithMarksOnly)
{
    QuickTime::Movie const movie = QuickTime::NewMovie(0);
    // With 2500 units to the second, a frame at the clips' rate of 25 per second lasts exactly 100
    // units, so frame positions convert without rounding.
    QuickTime::SetMovieTimeScale(movie, 2500);
    auto const proxy = std::make_shared<QuickTime::QTMovie>(movie, true);
    LumoMetadataPackage package;
    package.mxfMetadata = Foundation::Dictionary{{"EditRateNumerator", Foundation::Value(25)},
                                                 {"EditRateDenominator", Foundation::Value(1)},
                                                 {"IsDropFrame", Foundation::Value(false)},
                                                 {"Duration", Foundation::Value(250)}};
    auto const clip = [&](char const* name, PaldEssenceMarks marks) {
        auto const made = std::make_shared<FakeClip>(folder.path() + "/" + name);
        made->setMetadataPackage(package);
        made->setProxyMovie(proxy);
        // The marks go straight into the display cache, so the clips need no media files on disk.
        made->displayCache().setRawEssenceMarks(std::make_shared<PaldEssenceMarks const>(std::move(marks)));
        return made;
    };
    auto const marked = clip("C0001.MXF", {PaldEssenceMark::essenceMarkWithLabel("spot", 0, 3),
                                           PaldEssenceMark::essenceMarkWithLabel("start", 120, 2)});
    auto const plain = clip("C0002.MXF", {});
    // Counted beforehand because the test assumes nothing about points a clip already has; it
    // checks the increase and the positions after the old ones.
    std::size_t const before = marked->properties()->inOutPoints().size();
    std::size_t const plainBefore = plain->properties()->inOutPoints().size();
    // The clip without marks comes first, to show that it is passed over and does not keep the
    // next one from being handled.
    delegate.selectedFiles = {plain, marked};
    actions.makeSubclipsFromEssenceMarksOfSelectedClips();
    LumoClipProperties::Points const& points = marked->properties()->inOutPoints();
    // An ASSERT, because the two lines below index past the old points. The new ones are appended
    // in the order of the marks, at frames 0 and 120.
    ASSERT_EQ(points.size(), before + 2);
    EXPECT_EQ(points[before]->frameInAsLongLong(), 0u);
    EXPECT_EQ(points[before + 1]->frameInAsLongLong(), 120u);
    EXPECT_EQ(plain->properties()->inOutPoints().size(), plainBefore);
}

TEST_F(ActionsTest, RevealingFollowsTheFirstResponder)
{
    using Responder = LumoAppDelegateServices::Responder;
    auto const a = source("A");
    auto const b = source("B");
    auto const one = std::make_shared<FakeClip>(folder.path() + "/A/C0001.MXF");
    auto const two = std::make_shared<FakeClip>(folder.path() + "/A/C0002.MXF");
    a->addClip(one);
    a->addClip(two);
    struct Case {
        char const* name;
        Responder responder;
        Sources sources;
        Clips clips;
        // Kept apart from the selection: in the clips table case both clips are selected and the
        // second is current, which shows that the current clip is revealed and not the first
        // selected.
        std::shared_ptr<LumoMediaObject> current;
        Strings revealed;
    };
    // With the sources table active, a single source wins over the selected clip; with several
    // sources, a clip is revealed only if it is the only one selected. The clips table and the
    // grid go by the current clip, however many are selected.
    Case const cases[] = {
        {"one source", Responder::SourcesTable, {a}, {one}, one, {folder.path() + "/A"}},
        {"two sources and one clip", Responder::SourcesTable, {a, b}, {one}, one, {*one->displayPath()}},
        {"two sources and two clips", Responder::SourcesTable, {a, b}, {one, two}, one, {}},
        {"the clips table: the current clip", Responder::ClipsTable, {a}, {one, two}, two, {*two->displayPath()}},
        {"the grid", Responder::ThumbnailGrid, {}, {one, two}, one, {*one->displayPath()}},
        {"another responder", Responder::Other, {a}, {one}, one, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The delegate is kept across the cases, so the list is emptied here; the other fields the
        // cases use are all set again below.
        delegate.revealed.clear();
        delegate.responder = c.responder;
        delegate.selectedSources = c.sources;
        delegate.selectedFiles = c.clips;
        delegate.currentFile = c.current;
        actions.revealSelectedObjectInFinder();
        EXPECT_EQ(delegate.revealed, c.revealed);
    }
}

TEST_F(ActionsTest, SmallActionsForwardTheSelection)
{
    auto const a = source("A");
    auto const b = source("B");
    delegate.selectedSources = {a, b};
    actions.cancel();
    actions.cancelWithoutPrompt();
    actions.renameCurrentSource(); // two sources: no dialog
    delegate.selectedSources = {b};
    actions.renameCurrentSource();
    EXPECT_EQ(delegate.journal, (Strings{"cancel asking A", "cancel asking B", "cancel A", "cancel B", "rename B"}));

    // Showing offline sources keeps the table's selection.
    LumoDefaults::sharedDefaults().userDefaults().setObject(Foundation::Value(true), "ShowOfflineDiscs");
    // Given out of ascending order, so the comparison also shows that the order of the rows is
    // kept, not just the set.
    delegate.sourcesSelection = {2, 0};
    actions.showOfflineDiscsAction();
    EXPECT_EQ(delegate.offlineShown, true);
    EXPECT_EQ(delegate.sourcesSelection, (std::vector<std::size_t>{2, 0}));
    LumoDefaults::sharedDefaults().userDefaults().setObject(Foundation::Value(false), "ShowOfflineDiscs");
    actions.showOfflineDiscsAction();
    EXPECT_EQ(delegate.offlineShown, false);
    // The defaults are shared by the whole program, so the key is removed to keep it from reaching
    // other tests.
    LumoDefaults::sharedDefaults().userDefaults().removeObject("ShowOfflineDiscs");

    // Set to false first, so that the true read afterwards must come from the action.
    LumoDefaults::sharedDefaults().setFilterStatusShowAllClips(false);
    actions.clearClipsFilter();
    EXPECT_TRUE(LumoDefaults::sharedDefaults().filterStatusShowAllClips());
}

TEST_F(ActionsTest, LoggingDocumentsAndTheGuideGoThroughTheirPanelsAndHandler)
{
    auto const a = source("Harbour");
    delegate.selectedSources = {a};
    actions.saveLoggingDocument(); // cancelled
    std::ofstream(folder.path() + "/notes.qrntlog") << "not a property list";
    panels->script(std::nullopt);
    panels->script(Strings{folder.path() + "/notes.qrntlog"});
    actions.importLoggingDocument(); // cancelled
    actions.importLoggingDocument();
    ASSERT_EQ(panels->requests().size(), 3u);
    EXPECT_EQ(panels->requests()[0].kind, AppKit::PanelRequest::Kind::Save);
    EXPECT_EQ(panels->requests()[0].nameFieldValue, "Harbour.qrntlog");
    EXPECT_EQ(panels->requests()[1].kind, AppKit::PanelRequest::Kind::Open);
    EXPECT_EQ(panels->requests()[1].allowedFileTypes, Strings{"qrntlog"});
    // The unreadable document was refused with an alert, nothing changed.
    EXPECT_EQ(alerts->shown.size(), 1u);

    // The guide: opened when the bundle has it, nothing when it does not.
    std::string const guide = folder.path() + "/user-guide.md";
    // Neither call may open anything: the file does not exist yet, and the folder exists but is
    // not a file. The same path is opened once the file has been written.
    actions.showHelp(guide);
    actions.showHelp(folder.path());
    EXPECT_TRUE(delegate.journal.empty());
    std::ofstream(guide) << "# Guide\n";
    actions.showHelp(guide);
    EXPECT_EQ(delegate.journal, Strings{"open " + guide});
    // The installed one lies in the layout's documentation folder.
    EXPECT_EQ(LumoActionsCategory::installedUserGuide(),
              Foundation::InstallLayout::documentationFolder() + "/user-guide.md");
}

TEST(BrowserActions, TheActivityWindowIsPlacedBesideTheBrowserWithinTheScreens)
{
    using Frame = LumoActionsCategory::Frame;
    struct Case {
        char const* name;
        Frame browser;
        double activityWidth;
        Frame screens;
        Frame minimum;
        Frame movedBrowser;
        Frame activity;
    };
    // The overshoot is the browser's x plus both widths, less the right edge of the screens: 300 +
    // 800 + 400 - 1280 = 220, so x goes from 300 to 80 and the activity window starts at 80 + 800
    // = 880. When x would pass 0, the browser stays at 0 and loses width: 1280 - 400 = 880. In the
    // fourth case only 280 would remain, so the minimum of 500 holds and the activity window ends
    // at 1500, beyond the screens.
    Case const cases[] = {
        {"moves left by the overshoot", {300, 50, 800, 600}, 400, {0, 0, 1280, 800}, {0, 0, 400, 300},
         {80, 50, 800, 600}, {880, 50, 400, 600}},
        {"no overshoot: where it is", {100, 50, 600, 600}, 400, {0, 0, 1280, 800}, {0, 0, 400, 300},
         {100, 50, 600, 600}, {700, 50, 400, 600}},
        {"past x 0: at 0 and narrower", {300, 50, 1000, 600}, 400, {0, 0, 1280, 800}, {0, 0, 400, 300},
         {0, 50, 880, 600}, {880, 50, 400, 600}},
        {"never below its minimum width", {300, 50, 1000, 600}, 1000, {0, 0, 1280, 800}, {0, 0, 500, 300},
         {0, 50, 500, 600}, {500, 50, 1000, 600}},
        {"two screens side by side: their union", {1500, 50, 800, 600}, 400, {0, 0, 2560, 800}, {0, 0, 400, 300},
         {1360, 50, 800, 600}, {2160, 50, 400, 600}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        LumoActionsCategory::ArrangedFrames const frames =
            LumoActionsCategory::arrangeActivityWindowFrames(c.browser, c.activityWidth, c.screens, c.minimum);
        EXPECT_EQ(frames.browser, c.movedBrowser);
        EXPECT_EQ(frames.activity, c.activity);
    }

    // The action sets both windows' frames.
    FakeAppDelegate delegate;
    delegate.browserFrame = {300, 50, 800, 600};
    // Only the width of 400 is kept; the position and the height of 200 give way to the browser's
    // right edge, y and height.
    delegate.activityFrame = {0, 0, 400, 200};
    delegate.screensUnion = {0, 0, 1280, 800};
    LumoActionsCategory(delegate).arrangeActivityWindowAtFront();
    EXPECT_EQ(delegate.browserFrame, (Frame{80, 50, 800, 600}));
    EXPECT_EQ(delegate.activityFrame, (Frame{880, 50, 400, 600}));
}

TEST_F(ActionsTest, ThePageSetUpIsStoredAsAKeyedArchiveOfItsDictionary)
{
    using Foundation::Value;
    Foundation::UserDefaults& defaults = LumoDefaults::sharedDefaults().userDefaults();
    Foundation::Dictionary const letter{{"paper", Value(2)},
                                        {"orientation", Value(1)},
                                        {"margins", Value(Foundation::Array{Value(10.0), Value(20.0), Value(30.0), Value(40.0)})},
                                        {"verticallyCentred", Value(true)}};
    Foundation::Data const archived = *Foundation::KeyedArchive::archivedData(Value(letter));
    struct Case {
        char const* name;
        // None removes the key before the action runs, so "nothing stored" does not depend on what
        // the case before left behind.
        std::optional<Value> stored;
        std::optional<Foundation::Dictionary> shown;
    };
    // A stored value that cannot be used, whether broken bytes, an archive of something other than
    // a dictionary, or a plain string, opens the panel just as if nothing were stored, without an
    // error.
    Case const cases[] = {
        {"nothing stored: the printer's default", std::nullopt, std::nullopt},
        {"an archive of a set-up", Value(archived), letter},
        {"bytes that are no archive", Value(Foundation::Data{1, 2, 3}), std::nullopt},
        {"an archive of another value", Value(*Foundation::KeyedArchive::archivedData(Value("A4"))), std::nullopt},
        {"another kind of value", Value("A4"), std::nullopt},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored)
            defaults.setObject(*c.stored, LumoActionsCategory::printInfoKey);
        else
            defaults.removeObject(LumoActionsCategory::printInfoKey);
        delegate.pageLayoutShown.clear();
        delegate.pageLayoutAnswers = {std::nullopt};
        actions.runPageLayout(); // cancelled: nothing stored
        ASSERT_EQ(delegate.pageLayoutShown.size(), 1u);
        EXPECT_EQ(delegate.pageLayoutShown[0], c.shown);
        // A Cancel leaves the stored value exactly as it was, even one that could not be read. For
        // an absent key the comparison is with an empty Value.
        EXPECT_EQ(defaults.objectForKey(LumoActionsCategory::printInfoKey), c.stored.value_or(Value()));
    }

    // What the panel answers is stored as the archive of its dictionary.
    defaults.removeObject(LumoActionsCategory::printInfoKey);
    delegate.pageLayoutShown.clear();
    delegate.pageLayoutAnswers = {letter};
    actions.runPageLayout();
    std::optional<Foundation::Data> const stored = defaults.dataForKey(LumoActionsCategory::printInfoKey);
    ASSERT_TRUE(stored);
    // Compared after unarchiving, so the test depends on the dictionary and not on the exact bytes
    // of the archive.
    EXPECT_EQ(Foundation::KeyedArchive::unarchive(std::span(stored->data(), stored->size())), Value(letter));
    defaults.removeObject(LumoActionsCategory::printInfoKey);
}

TEST_F(ActionsTest, PrintingAboutAndTheWindowsGoThroughTheDelegate)
{
    actions.print();
    actions.presentAboutPanel();
    // Called twice because the effect depends on the window's state: the first call shows the
    // browser and the second closes it.
    actions.toggleBrowserWindow();
    actions.toggleBrowserWindow();
    actions.showPreferencesWindow();
    // The import-options dialog's buttons end its modal run: Import 1, Cancel 0.
    actions.importOptionsImportButton();
    actions.importOptionsCancelButton();
    // No strings table beside the test program: the version's text is its key.
    EXPECT_EQ(delegate.journal, (Strings{"print margins 36",
                                         "about Skiffa version '<not localized - Version " + SkiffaCore::version() + ">'",
                                         "show browser",
                                         "close browser", "preferences", "stop modal 1", "stop modal 0"}));
}
