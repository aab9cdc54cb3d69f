// The main menu's logic over a recording host: which items are enabled,
// titled and ticked for each selection and focus, what each item sends, the
// sort toggling, the submenu copies, and the cache refresh's questions.
#include "ConverterApplication/shell/LumoMenusController.h"

#include "ConverterApplication/TestSupport/OwnCatalogue.h"
#include "ConverterApplication/interface/BrowserClipArea.h"
#include "ConverterApplication/interface/player/tests/PlayerTestSupport.h"
#include "ConverterApplication/shell/LumoAppDelegate.h"
#include "ConverterLibrary/LumoSubclip.h"
#include "Platform/AppKit/Window.h"

#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include <QAction>
#include <QMenu>
#include <regex>
#include <set>
#include <stdexcept>

namespace {

using Strings = std::vector<std::string>;
using Item = AppKit::MenuItem;
using State = AppKit::MenuItemState;
using Focus = LumoFocusedView;

// A text with its untranslated keys unwrapped ("<not localized - Save>"
// reads "Save").
std::string menusShown(std::string text)
{
    // The class [^<>]* excludes brackets, so a match is always an innermost key. Where one key's
    // text contains another, the inner one has to be unwrapped before the outer one can match.
    // Static, so the pattern is compiled once.
    static std::regex const key("<not localized - ([^<>]*)>");
    // Runs until a pass changes nothing. Each replacement drops the wrapper and so shortens the
    // text, which is why the loop must end.
    for (std::string next; (next = std::regex_replace(text, key, "$1")) != text;)
        text = next;
    return text;
}

// Everything the menus read is the test's; everything they do is journalled.
struct MenusRecordingHost : LumoMenusHost {
    // A default-built host is the neutral start of each table row: nothing selected, no facts,
    // list mode, and an eject/remove button that is disabled. Rows then state only what differs
    // from that.
    Focus focus = Focus::Other;
    Clips clips;
    Sources sources;
    // Keyed by address, so the facts belong to one clip object and not to its path. The objects
    // are held by the fixture, which outlives every reset of the host.
    std::map<LumoMediaObject const*, ClipFacts> clipFacts;
    std::map<MXFFileSource const*, SourceFacts> sourceFacts;
    // Existence on the medium is decided by membership here, not by the file system; the fixture
    // never creates the clip files. A clip is therefore missing until a test inserts it.
    std::set<LumoMediaObject const*> onDisc;
    std::set<LumoMediaObject const*> withProxyMovie;
    bool fetchAll = false, fetchSelected = false, canDelete = false, clipWork = false;
    bool importSelected = false, importChecked = false, importCheckedSubclips = false;
    // Kept in its untranslated form because the File menu builds its own title from it: this one
    // with two sources selected is shown as "Remove Sources". Tests put the Eject key here to get
    // the other wording.
    std::string buttonTitle = "<not localized - Remove>";
    bool buttonEnabled = false;
    bool list = true;
    std::map<int, std::string> tagColumns;
    std::map<std::string, SortDescription> sortDescriptions;
    std::vector<LumoClipSort> defaults, sort;
    std::set<std::string> shownColumns;
    std::shared_ptr<AppKit::Menu> columnMenu;
    std::map<std::string, bool> options;
    // Makes clearOfflineCache throw, to show what the controller still does after a failure in the
    // middle of a refresh.
    bool clearRaises = false;
    // Calls in the order they came. Tests compare the whole list, so an extra call, a lost one or
    // a changed order fails just as a wrong one does. Setters that only change state, such as the
    // sort order, image options and clip status, are not written here; their tests read the state
    // instead.
    Strings journal;

    Focus currentlySelectedView() override { return focus; }
    Clips selectedClips() override { return clips; }
    Sources selectedSources() override { return sources; }
    // operator[] adds default facts for a clip no test has described, so asking about any clip
    // works and the answers are simply the defaults.
    ClipFacts factsOfClip(LumoMediaObject& clip) override { return clipFacts[&clip]; }
    SourceFacts factsOfSource(MXFFileSource& source) override { return sourceFacts[&source]; }
    bool clipExistsOnDisc(LumoMediaObject& clip) override { return onDisc.contains(&clip); }
    // Null for no clip and also for several, so a test of a single-clip item needs no more than
    // the right selection size.
    Clip currentlySelectedFile() override { return clips.size() == 1 ? clips.front() : nullptr; }
    bool clipHasProxyMovie(LumoMediaObject& clip) override { return withProxyMovie.contains(&clip); }
    bool canFetchProxiesForAllClips() override { return fetchAll; }
    bool canFetchProxiesForSelectedClips() override { return fetchSelected; }
    bool canDeleteSelectedClips() override { return canDelete; }
    // The list of clips is ignored: one flag answers for whichever clips the controller asks
    // about.
    bool anyHaveWorkItems(Clips const&) override { return clipWork; }
    bool importMenuItemEnabled() override { return importSelected; }
    bool importAllCheckedClipsMenuItemEnabled() override { return importChecked; }
    bool importAllCheckedSubclipsMenuItemEnabled() override { return importCheckedSubclips; }
    std::string ejectRemoveButtonTitle() override { return buttonTitle; }
    bool ejectRemoveButtonEnabled() override { return buttonEnabled; }
    void pressEjectRemoveButton() override { journal.push_back("button"); }
    bool listFileDisplayMode() override { return list; }
    bool imageFileDisplayMode() override { return !list; }
    void setListFileDisplayMode() override { journal.push_back("list mode"); }
    void setImageFileDisplayMode() override { journal.push_back("image mode"); }
    std::optional<std::string> columnIdentifierFromTag(int tag) override
    {
        // A tag without an entry gives no identifier, and likewise a column without an entry gives
        // no sort description below. The Notes column in the set-up test relies on the second.
        auto const found = tagColumns.find(tag);
        return found == tagColumns.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<SortDescription> sortDescriptionOfColumn(std::string const& identifier) override
    {
        auto const found = sortDescriptions.find(identifier);
        return found == sortDescriptions.end() ? std::nullopt : std::optional(found->second);
    }
    std::vector<LumoClipSort> defaultSortDescriptors() override { return defaults; }
    bool columnActiveWithIdentifier(std::string const& identifier) override { return shownColumns.contains(identifier); }
    void toggleColumn(std::string const& identifier) override { journal.push_back("toggle " + identifier); }
    void setColumnsLayoutToDefault() override { journal.push_back("default columns"); }
    std::vector<LumoClipSort> filesSortDescriptors() override { return sort; }
    // Stored and not journalled, so the next filesSortDescriptors() returns it. That round trip is
    // what lets choosing the same column twice reverse the order.
    void setFilesSortDescriptors(std::vector<LumoClipSort> const& descriptors) override { sort = descriptors; }
    std::shared_ptr<AppKit::Menu> clipsColumnMenu() override { return columnMenu; }
    bool imageOption(std::string const& key) override { return options[key]; }
    void setImageOption(std::string const& key, bool on) override { options[key] = on; }
    // Writes into the same facts that factsOfClip reads, so a status chosen from a menu is what
    // the next validation ticks.
    void setClipStatus(LumoMediaObject& clip, std::string const& status) override { clipFacts[&clip].status = status; }
    void cancelTasksForSourceNonInteractive(MXFFileSource& source) override
    {
        journal.push_back("cancel " + displayNameOfSource(source));
    }
    void clearProxyViewNow() override { journal.push_back("clear preview"); }
    void startClearingProgressSheet(std::string const& name) override { journal.push_back("sheet " + name); }
    void endProgressSheet() override { journal.push_back("end sheet"); }
    void clearOfflineCache(MXFFileSource& source) override
    {
        // Journalled before the throw, so a failed clearing still shows as "clear A". Whatever
        // stands after it in the journal is then the controller's own tidying up.
        journal.push_back("clear " + displayNameOfSource(source));
        if (clearRaises)
            throw std::runtime_error("no clearing");
    }
    void refreshSource(Source const& source) override { journal.push_back("refresh " + displayNameOfSource(*source)); }
    std::string displayNameOfSource(MXFFileSource& source) override { return source.displayName(); }
    std::map<MXFFileSource const*, Clips> sourceClips;
    std::string displayNameOfClip(LumoMediaObject& clip) override
    {
        // Only the file name goes into journals and alerts, which keeps expected texts free of the
        // temporary folder's path. A clip without a path has an empty name.
        return std::filesystem::path(clip.pathNoValidate().value_or("")).filename().string();
    }
    // Joins the names with single blanks, as in "C0000.MXF C0001.MXF", so one journal entry shows
    // both which clips were passed and in what order.
    std::string namesOf(Clips const& list)
    {
        std::string names;
        for (auto const& clip : list)
            names += (names.empty() ? "" : " ") + displayNameOfClip(*clip);
        return names;
    }
    void prepareClipsForRefresh(Clips const& list) override { journal.push_back("purge " + namesOf(list)); }
    void synchroniseSourcesOfClips(Clips const& list) override { journal.push_back("synchronise " + namesOf(list)); }
    Clips clipsOfSource(MXFFileSource& source) override { return sourceClips[&source]; }
    void resetSourceMetadata(MXFFileSource& source) override { journal.push_back("reset " + source.displayName()); }
    std::map<LumoMediaObject const*, MXFFileSource*> clipSources;
    void synchroniseForImport(MXFFileSource& source) override { journal.push_back("check " + source.displayName()); }
    void removeCachedProxy(LumoMediaObject& clip) override { journal.push_back("uncache " + displayNameOfClip(clip)); }
    void scheduleProxyConversion(MXFFileSource& source, LumoMediaObject& clip) override
    {
        journal.push_back("convert " + displayNameOfClip(clip) + " on " + source.displayName());
    }
    // A clip that has no entry in clipSources yields null, since operator[] adds a null pointer
    // for it.
    MXFFileSource* sourceOfClip(LumoMediaObject& clip) override { return clipSources[&clip]; }
    std::set<MXFFileSource const*> removable;
    bool sourceIsOnRemovableVolume(MXFFileSource& source) override { return removable.contains(&source); }
    void revealSource(MXFFileSource& source) override { journal.push_back("reveal " + source.displayName()); }
    // Every action sent through perform ends up as its name, so the `sends` column of the tables
    // is compared with lumoMenuActionName's text. Work that goes through a dedicated host method
    // is journalled in that method's own words.
    void perform(LumoMenuAction action) override { journal.push_back(lumoMenuActionName(action)); }
};

// A menu's titles in order, "-" for a separator; "none" for no menu.
Strings menusTitles(std::shared_ptr<AppKit::Menu> const& menu)
{
    // Keeps a missing menu apart from an empty one: null reads {"none"}, a menu without items
    // reads {}. The source menu's table expects both.
    if (!menu)
        return {"none"};
    Strings titles;
    for (auto const& item : menu->items())
        titles.push_back(item->separator ? "-" : menusShown(item->title));
    return titles;
}

// Public: the tables' set-up steps reach into it.
class MainMenus : public ::testing::Test {
public:
    void SetUp() override
    {
        // Clips and sources keep what they are told in a catalogue of their own.
        useOwnCatalogueAndAlerts(folder.path(), alerts);
        // Gives C0000.MXF to C0002.MXF. Three clips allow a selected pair plus one left out, which
        // the status test needs to show that unselected clips are untouched.
        for (int i = 0; i < 3; ++i)
            clips.push_back(std::make_shared<LumoMediaObject>(folder.path() + "/C000" + std::to_string(i) + ".MXF"));
        for (char const* name : {"A", "B"})
            sources.push_back(std::make_shared<MXFFileSource>(name, folder.path() + "/" + name));
        // Built once per test and never per row, on the controller's own menus as well as on
        // mainMenu. The callback stands for Copy, the one item here that does not go through the
        // host.
        controller->buildMainMenu(mainMenu, [this](Item&) { host.journal.push_back("copy"); });
    }
    void TearDown() override
    {
        // SetUp replaced the shared catalogue and the alert presenter, so they have to be restored
        // here or later tests would run on this fixture's folder and scripted answers.
        putBackCatalogueAndAlerts();
    }
    // The first `n` clips, or sources, become the selection.
    void selectClips(std::size_t n) { host.clips.assign(clips.begin(), clips.begin() + static_cast<long>(n)); }
    // Takes from the front, so 1 means A and 2 means A and B. There is no range check: n may be at
    // most 2 here and at most 3 for clips, as a larger one would step past the end of the vector.
    void selectSources(std::size_t n)
    {
        host.sources.assign(sources.begin(), sources.begin() + static_cast<long>(n));
    }
    // Returns a reference into the host's map and creates the entry if needed. Assigning a new
    // host discards those entries, so facts must be set after the reset and a reference must not
    // be kept across it.
    LumoMenusHost::ClipFacts& clipFact(std::size_t clip) { return host.clipFacts[clips[clip].get()]; }
    // Sources are named by letter, 'A' being index 0 and 'B' index 1. Any other letter would index
    // outside the vector.
    LumoMenusHost::SourceFacts& sourceFact(char source) { return host.sourceFacts[sources[source - 'A'].get()]; }
    // The item of the tag in the built menus, validated as before it shows.
    std::shared_ptr<Item> validated(int tag, std::shared_ptr<AppKit::Menu> const& menu)
    {
        // Looks the item up by tag and validates it in place, which is what writes its enabled
        // flag, title and tick. Null when the menu has no such tag, so the callers that may miss
        // assert first.
        std::shared_ptr<Item> const item = menu->itemWithTag(tag);
        if (item)
            menu->validate(*item);
        return item;
    }
    // Each alert becomes "message: informative text" with its keys unwrapped, in the order shown.
    // An empty list therefore means that no question was asked.
    Strings alertTexts() const
    {
        Strings texts;
        for (LumoAlertLayout const& layout : alerts->shown)
            texts.push_back(menusShown(layout.messageText + ": " + layout.informativeText));
        return texts;
    }

    TemporaryFolder const folder;
    std::vector<std::shared_ptr<LumoMediaObject>> clips;
    std::vector<std::shared_ptr<MXFFileSource>> sources;
    MenusRecordingHost host;
    // Shared with the alert machinery from SetUp on. It replies from `answers` and keeps each
    // layout in `shown`, so no test waits for a click.
    std::shared_ptr<ScriptedAlertPresenter> alerts = std::make_shared<ScriptedAlertPresenter>();
    // Declared after `host` on purpose: members are built in declaration order and destroyed in
    // reverse, so the host is there before the controller receives it and outlives it. It is also
    // why rows assign to `host` instead of making another one: the controller goes on using this
    // object.
    std::shared_ptr<LumoMenusController> controller = std::make_shared<LumoMenusController>(host);
    AppKit::Menu mainMenu;
};

} // namespace

// Each row sets up a host, validates one File menu item, then performs it. The two halves are
// checked together so that an enabled item is also known to send the right action and a disabled
// one to send nothing.
TEST_F(MainMenus, FileMenuItemsFollowTheFocusAndTheSelection)
{
    struct Case {
        char const* name;
        int tag;
        // Focus decides whether sources or clips are asked, and Other is resolved item by item.
        // With both selected, Fetch Proxies asks the clips while Cancel Tasks asks the sources.
        // Revert, Reveal and Save are disabled under Other even when the selection would allow
        // them.
        Focus focus;
        std::size_t sources;
        std::size_t clips;
        // Runs on the fixture after the selection is made, and sets only the facts that make the
        // row what it is.
        std::function<void(MainMenus&)> given;
        bool enabled;
        std::string title; // empty: not checked
        std::string sends; // empty: nothing sent when performed
    };
    auto const none = [](MainMenus&) {};
    // Titles turn plural from two objects on, so an empty selection reads like one: "Fetch
    // Metadata For Clip". The fetch rows need every selected object ready: one busy source or one
    // clip with a task disables Fetch Metadata. Cancel, Revert and Save need just one that
    // qualifies, so changes on B alone enable them for A and B. Rows for the import items switch
    // on the flags of the other two, to show that only their own flag counts.
    Case const cases[] = {
        {"fetch proxies, one source", LumoMenuTagFetchProxies, Focus::SourcesList, 1, 0,
         [](MainMenus& t) { t.sourceFact('A').available = true, t.host.fetchAll = true; }, true,
         "Fetch Proxies For Source", "refetchProxySelectedSources"},
        {"fetch proxies, two sources, the first unavailable", LumoMenuTagFetchProxies, Focus::SourcesList, 2, 0,
         [](MainMenus& t) { t.sourceFact('B').available = true, t.host.fetchAll = true; }, false, "Fetch Proxies For Sources",
         ""},
        {"fetch proxies, no source", LumoMenuTagFetchProxies, Focus::SourcesList, 0, 0,
         [](MainMenus& t) { t.host.fetchAll = true; }, false, "Fetch Proxies For Source", ""},
        {"fetch proxies, clips", LumoMenuTagFetchProxies, Focus::ClipsList, 0, 2,
         [](MainMenus& t) { t.host.fetchSelected = true; }, true, "Fetch Proxies For Clips", "refetchProxySelectedClips"},
        {"fetch proxy, grid, nothing to fetch", LumoMenuTagFetchProxies, Focus::ThumbnailGrid, 0, 1, none, false,
         "Fetch Proxy For Clip", ""},
        {"fetch proxy, other focus asks the clips", LumoMenuTagFetchProxies, Focus::Other, 2, 1,
         [](MainMenus& t) { t.host.fetchSelected = true; }, true, "Fetch Proxy For Clip", "refetchProxySelectedClips"},
        {"fetch metadata, idle available sources", LumoMenuTagFetchMetadata, Focus::SourcesList, 2, 0,
         [](MainMenus& t) { t.sourceFact('A').available = t.sourceFact('B').available = true; }, true,
         "Fetch Metadata For Sources", "refreshCacheOfSelectedSources"},
        {"fetch metadata, a busy source", LumoMenuTagFetchMetadata, Focus::SourcesList, 2, 0,
         [](MainMenus& t) { t.sourceFact('A').available = t.sourceFact('B').available = true, t.sourceFact('B').workItems = 1; },
         false, "Fetch Metadata For Sources", ""},
        {"fetch metadata, a clip with a task", LumoMenuTagFetchMetadata, Focus::ClipsList, 0, 2,
         [](MainMenus& t) { t.clipFact(0).sourceAvailable = t.clipFact(1).sourceAvailable = true, t.clipFact(1).tasks = 1; },
         false, "Fetch Metadata For Clips", ""},
        {"fetch metadata, one clip", LumoMenuTagFetchMetadata, Focus::ThumbnailGrid, 0, 1,
         [](MainMenus& t) { t.clipFact(0).sourceAvailable = true; }, true, "Fetch Metadata For Clip",
         "refreshCacheOfSelectedClips"},
        {"fetch metadata, no clip", LumoMenuTagFetchMetadata, Focus::ClipsList, 0, 0, none, false,
         "Fetch Metadata For Clip", ""},
        {"cancel, clips with work", LumoMenuTagCancelTasks, Focus::ClipsList, 1, 1,
         [](MainMenus& t) { t.host.clipWork = true; }, true, "Cancel Tasks For Clip",
         "cancelTasksOfCurrentlySelectedFiles"},
        {"cancel, clips without work", LumoMenuTagCancelTasks, Focus::ThumbnailGrid, 0, 2, none, false,
         "Cancel Tasks For Clips", ""},
        {"cancel, a source working", LumoMenuTagCancelTasks, Focus::SourcesList, 2, 0,
         [](MainMenus& t) { t.sourceFact('B').hasWorkingItems = true; }, true, "Cancel Tasks For Sources",
         "cancelTasksForSources"},
        {"cancel, other focus: sources", LumoMenuTagCancelTasks, Focus::Other, 1, 1,
         [](MainMenus& t) { t.host.clipWork = true; }, false, "Cancel Tasks For Source", ""},
        {"remove, the button's title", LumoMenuTagEjectRemove, Focus::Other, 2, 0,
         [](MainMenus& t) { t.host.buttonEnabled = true; }, true, "Remove Sources", "button"},
        {"eject one", LumoMenuTagEjectRemove, Focus::SourcesList, 1, 0,
         [](MainMenus& t) { t.host.buttonTitle = "<not localized - Eject>", t.host.buttonEnabled = true; }, true,
         "Eject Source", "button"},
        {"eject two, button disabled", LumoMenuTagEjectRemove, Focus::SourcesList, 2, 0,
         [](MainMenus& t) { t.host.buttonTitle = "<not localized - Eject>"; }, false, "Eject Sources", ""},
        {"delete, clips list", LumoMenuTagDeleteClips, Focus::ClipsList, 0, 1,
         [](MainMenus& t) { t.host.canDelete = true; }, true, "Delete Clip", "deleteSelectedClips"},
        {"delete, two in the grid", LumoMenuTagDeleteClips, Focus::ThumbnailGrid, 0, 2,
         [](MainMenus& t) { t.host.canDelete = true; }, true, "Delete Clips", "deleteSelectedClips"},
        {"delete, no clip", LumoMenuTagDeleteClips, Focus::ClipsList, 0, 0, [](MainMenus& t) { t.host.canDelete = true; },
         false, "", ""},
        {"delete, sources focused", LumoMenuTagDeleteClips, Focus::SourcesList, 1, 1,
         [](MainMenus& t) { t.host.canDelete = true; }, false, "", ""},
        // The import items follow the import button's answers, whatever the
        // focus: the one asked is the one that counts.
        {"import selected, importable", LumoMenuTagImportSelected, Focus::Other, 1, 1,
         [](MainMenus& t) { t.host.importSelected = true; }, true, "", "importSelectedClips"},
        {"import selected, not importable", LumoMenuTagImportSelected, Focus::ClipsList, 1, 1,
         [](MainMenus& t) { t.host.importChecked = t.host.importCheckedSubclips = true; }, false, "", ""},
        {"import checked, importable", LumoMenuTagImportChecked, Focus::ThumbnailGrid, 1, 0,
         [](MainMenus& t) { t.host.importChecked = true; }, true, "", "importAllCheckedClips"},
        {"import checked, not importable", LumoMenuTagImportChecked, Focus::ClipsList, 1, 1,
         [](MainMenus& t) { t.host.importSelected = t.host.importCheckedSubclips = true; }, false, "", ""},
        {"import checked subclips, importable", LumoMenuTagImportCheckedSubclips, Focus::SourcesList, 1, 0,
         [](MainMenus& t) { t.host.importCheckedSubclips = true; }, true, "", "importAllCheckedSubclips"},
        {"import checked subclips, not importable", LumoMenuTagImportCheckedSubclips, Focus::ClipsList, 1, 1,
         [](MainMenus& t) { t.host.importSelected = t.host.importChecked = true; }, false, "", ""},
        {"revert a source's edits", LumoMenuTagRevertChanges, Focus::SourcesList, 2, 0,
         [](MainMenus& t) { t.sourceFact('B').hasUnsavedChanges = true; }, true, "", "revertSelectedSourcesChanges"},
        {"revert a source's clips' edits", LumoMenuTagRevertChanges, Focus::SourcesList, 1, 0,
         [](MainMenus& t) { t.sourceFact('A').changedClips = 2; }, true, "", "revertSelectedSourcesChanges"},
        {"revert, a source without edits", LumoMenuTagRevertChanges, Focus::SourcesList, 1, 0,
         [](MainMenus& t) { t.sourceFact('A').canSaveChanges = true; }, false, "", ""},
        {"revert a clip's edits", LumoMenuTagRevertChanges, Focus::ThumbnailGrid, 1, 2,
         [](MainMenus& t) { t.clipFact(1).hasMetadataEdits = true; }, true, "", "revertSelectedClipChanges"},
        {"revert, clips without edits", LumoMenuTagRevertChanges, Focus::ClipsList, 1, 2,
         [](MainMenus& t) { t.sourceFact('A').hasUnsavedChanges = true; }, false, "", ""},
        {"revert, other focus", LumoMenuTagRevertChanges, Focus::Other, 1, 1,
         [](MainMenus& t) { t.sourceFact('A').hasUnsavedChanges = t.clipFact(0).hasMetadataEdits = true; }, false, "",
         ""},
        {"reveal one available source", LumoMenuTagReveal, Focus::SourcesList, 1, 0,
         [](MainMenus& t) { t.sourceFact('A').available = true; }, true, "", "revealSelectedObjectInFinder"},
        {"reveal two sources", LumoMenuTagReveal, Focus::SourcesList, 2, 0,
         [](MainMenus& t) { t.sourceFact('A').available = t.sourceFact('B').available = true; }, false, "", ""},
        {"reveal a clip on its medium", LumoMenuTagReveal, Focus::ClipsList, 1, 1,
         [](MainMenus& t) { t.clipFact(0).sourceAvailable = true, t.host.onDisc.insert(t.clips[0].get()); }, true, "",
         "revealSelectedObjectInFinder"},
        {"reveal a clip gone from its medium", LumoMenuTagReveal, Focus::ThumbnailGrid, 1, 1,
         [](MainMenus& t) { t.clipFact(0).sourceAvailable = true; }, false, "", ""},
        {"reveal, other focus", LumoMenuTagReveal, Focus::Other, 1, 1,
         [](MainMenus& t) { t.sourceFact('A').available = t.clipFact(0).sourceAvailable = true; }, false, "", ""},
        {"connect an offline folder", LumoMenuTagConnect, Focus::Other, 1, 0, none, true, "", "connectCurrentSource"},
        {"connect, ejectable", LumoMenuTagConnect, Focus::Other, 1, 0, [](MainMenus& t) { t.sourceFact('A').ejectable = true; },
         false, "", ""},
        {"connect, available", LumoMenuTagConnect, Focus::Other, 1, 0, [](MainMenus& t) { t.sourceFact('A').available = true; },
         false, "", ""},
        {"connect, two", LumoMenuTagConnect, Focus::Other, 2, 0, none, false, "", ""},
        {"import log", LumoMenuTagImportLog, Focus::Other, 0, 0, none, true, "Import Log\u2026",
         "importLoggingDocument"},
        {"export log", LumoMenuTagExportLog, Focus::Other, 0, 0, none, true, "Export Log\u2026",
         "saveLoggingDocument"},
        {"save a source", LumoMenuTagSaveChanges, Focus::SourcesList, 2, 1,
         [](MainMenus& t) { t.sourceFact('B').canSaveChanges = true; }, true, "", "saveChangesOfSelectedSources"},
        {"save clips", LumoMenuTagSaveChanges, Focus::ThumbnailGrid, 1, 2,
         [](MainMenus& t) { t.clipFact(1).canSaveChanges = true; }, true, "", "saveChangesOfSelectedClips"},
        {"save, nothing changed", LumoMenuTagSaveChanges, Focus::ClipsList, 1, 2, none, false, "", ""},
        {"save, other focus", LumoMenuTagSaveChanges, Focus::Other, 1, 1,
         [](MainMenus& t) { t.sourceFact('A').canSaveChanges = t.clipFact(0).canSaveChanges = true; }, false, "", ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigned in place so that the controller sees it, and before the selection and `given`,
        // which would otherwise be wiped. It also empties the journal for the comparison below.
        host = MenusRecordingHost{};
        host.focus = c.focus;
        selectSources(c.sources);
        selectClips(c.clips);
        c.given(*this);
        // The menus are not rebuilt between rows, so the item still carries the title and enabled
        // flag of the previous row with its tag. Validation has to write both afresh each time.
        std::shared_ptr<Item> const item = validated(c.tag, controller->fileMenu);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->enabled, c.enabled);
        if (!c.title.empty()) {
            EXPECT_EQ(menusShown(item->title), c.title);
        }
        // A disabled item never runs.
        controller->fileMenu->performItem(*item);
        // Rows with an empty `sends` are performed too, and must leave the journal empty.
        EXPECT_EQ(host.journal, c.sends.empty() ? Strings{} : Strings{c.sends});
    }

    // A tag the table does not name is disabled in the File menu.
    controller->fileMenu->addItem("Stray", [](Item&) {}, "", 4242);
    EXPECT_FALSE(validated(4242, controller->fileMenu)->enabled);
}

// The same scheme as for the File menu, extended by the tick and by the display mode. Focus stays
// at Other throughout, since these rows depend on the mode and the selected clips alone.
TEST_F(MainMenus, ViewClipAndWindowItemsFollowTheModeAndTheSelectedClips)
{
    struct Case {
        char const* name;
        int tag;
        // A pointer to member, because the row has to name a menu of the controller without
        // holding one. It is resolved against the fixture's controller in the loop.
        std::shared_ptr<AppKit::Menu> LumoMenusController::*menu;
        bool list;
        std::size_t clips;
        std::function<void(MainMenus&)> given;
        bool enabled;
        State state;
        std::string title;
        // May be empty for an enabled item as well: Image Options, Columns and Status are enabled
        // in the right circumstances, yet performing them sends nothing.
        std::string sends;
    };
    auto const none = [](MainMenus&) {};
    using C = LumoMenusController;
    // A proxy conversion status of 2 makes a clip exportable, 1 does not. The export title counts
    // exportable clips and not selected ones: of two clips with statuses 1 and 2 only one counts,
    // so it offers a file, while two of them offer a folder. With none the item is disabled and
    // keeps the folder wording. Clear Subclips and Revert need one suitable clip among those
    // selected; Full Screen needs exactly one selected clip.
    Case const cases[] = {
        {"list ticked in list mode", LumoMenuTagListMode, &C::viewMenu, true, 0, none, true, State::On, "",
         "list mode"},
        {"images not ticked in list mode", LumoMenuTagImageMode, &C::viewMenu, true, 0, none, true, State::Off, "",
         "image mode"},
        {"images ticked in image mode", LumoMenuTagImageMode, &C::viewMenu, false, 0, none, true, State::On, "",
         "image mode"},
        {"poster frame with a clip", LumoMenuTagViewPosterFrame, &C::viewMenu, true, 1, none, true, State::Off, "",
         "setPosterFrame"},
        {"poster frame without", LumoMenuTagViewPosterFrame, &C::viewMenu, true, 0, none, false, State::Off, "", ""},
        {"image options in image mode", LumoMenuTagImageOptions, &C::viewMenu, false, 0, none, true, State::Off, "",
         ""},
        {"image options in list mode", LumoMenuTagImageOptions, &C::viewMenu, true, 0, none, false, State::Off, "",
         ""},
        {"columns in list mode", LumoMenuTagColumns, &C::viewMenu, true, 0, none, true, State::Off, "", ""},
        {"columns in image mode", LumoMenuTagColumns, &C::viewMenu, false, 0, none, false, State::Off, "", ""},
        {"status with a clip", LumoMenuTagStatus, &C::clipMenu, true, 1, none, true, State::Off, "", ""},
        {"status without", LumoMenuTagStatus, &C::clipMenu, true, 0, none, false, State::Off, "", ""},
        {"full screen", LumoMenuTagFullScreen, &C::clipMenu, true, 1,
         [](MainMenus& t) { t.clipFact(0).canSupportFullScreen = true; }, true, State::Off, "", "enterFullScreenMode"},
        {"full screen, two clips", LumoMenuTagFullScreen, &C::clipMenu, true, 2,
         [](MainMenus& t) { t.clipFact(0).canSupportFullScreen = true; }, false, State::Off, "", ""},
        {"set poster frame with a proxy movie", LumoMenuTagSetPosterFrame, &C::clipMenu, true, 1,
         [](MainMenus& t) { t.host.withProxyMovie.insert(t.clips[0].get()); }, true, State::Off, "",
         "setPosterFrameOfSelectedClip"},
        {"go to poster frame without one", LumoMenuTagGotoPosterFrame, &C::clipMenu, true, 1, none, false,
         State::Off, "", ""},
        {"export one proxy", LumoMenuTagExportProxies, &C::clipMenu, true, 2,
         [](MainMenus& t) { t.clipFact(1).proxyConversionStatus = 2, t.clipFact(0).proxyConversionStatus = 1; }, true,
         State::Off, "Export Proxy Movie to File...", "copyProxyOfSelectedClips"},
        {"export two proxies", LumoMenuTagExportProxies, &C::clipMenu, true, 2,
         [](MainMenus& t) { t.clipFact(0).proxyConversionStatus = t.clipFact(1).proxyConversionStatus = 2; }, true, State::Off,
         "Export Proxy Movies to Folder...", "copyProxyOfSelectedClips"},
        {"export, none in the cache", LumoMenuTagExportProxies, &C::clipMenu, true, 1, none, false, State::Off,
         "Export Proxy Movies to Folder...", ""},
        {"clear subclips", LumoMenuTagClearSubclips, &C::clipMenu, true, 2,
         [](MainMenus& t) { t.clipFact(1).hasEditableInOutPoints = true; }, true, State::Off, "",
         "clearSubclipsOfSelectedClips"},
        {"subclips from marks", LumoMenuTagSubclipsFromMarks, &C::clipMenu, true, 1,
         [](MainMenus& t) { t.clipFact(0).hasEssenceMarks = true; }, true, State::Off, "",
         "makeSubclipsFromEssenceMarksOfSelectedClips"},
        {"revert with metadata edits", LumoMenuTagRevertClipChanges, &C::clipMenu, true, 2,
         [](MainMenus& t) { t.clipFact(0).hasMetadataEdits = true; }, true, State::Off, "", "revertSelectedClipChanges"},
        {"revert without", LumoMenuTagRevertClipChanges, &C::clipMenu, true, 2, none, false, State::Off, "", ""},
        {"every clip item is off without a clip", LumoMenuTagClearSubclips, &C::clipMenu, true, 0,
         [](MainMenus& t) { t.clipFact(0).hasEditableInOutPoints = true; }, false, State::Off, "", ""},
        {"browser window", LumoMenuTagBrowserWindow, &C::windowMenu, true, 0, none, true, State::Off, "",
         "showBrowserWindow"},
        {"activity window", LumoMenuTagActivityWindow, &C::windowMenu, false, 2, none, true, State::Off, "",
         "showTaskManagerWindow"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        host = MenusRecordingHost{};
        host.list = c.list;
        selectClips(c.clips);
        c.given(*this);
        // Bound by reference to the controller's own pointer, so validation and performing act on
        // the very menu the application would show.
        std::shared_ptr<AppKit::Menu> const& menu = (*controller).*c.menu;
        std::shared_ptr<Item> const item = validated(c.tag, menu);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->enabled, c.enabled);
        // Checked in every row, so items without a tick must report Off and not merely be left
        // unexamined.
        EXPECT_EQ(item->state, c.state);
        if (!c.title.empty()) {
            EXPECT_EQ(menusShown(item->title), c.title);
        }
        menu->performItem(*item);
        EXPECT_EQ(host.journal, c.sends.empty() ? Strings{} : Strings{c.sends});
    }

    // The image options switch their defaults, only in the image mode; the
    // View menu's unused tag 3000 is never enabled, 9000 always.
    host = MenusRecordingHost{};
    // Taken by position, the second entry of the overlay menu, whose option the lines below read
    // back under its key.
    std::shared_ptr<Item> const option = controller->hudMenu->items().at(1);
    // A default host is in list mode, so the option must refuse to run and performItem reports
    // that by returning false.
    EXPECT_FALSE(controller->hudMenu->performItem(*option));
    host.list = false;
    EXPECT_TRUE(controller->hudMenu->performItem(*option));
    // The option had no entry and so read false; one choice turned it to true. Had the refused
    // attempt in list mode switched it as well, it would be back at false here.
    EXPECT_TRUE(host.options["MetadataOverlayShowOverlay"]);
    // Performing changes the option and not the item, so a validation is needed before the tick
    // can be compared.
    controller->hudMenu->validate(*option);
    EXPECT_EQ(option->state, State::On);
    controller->viewMenu->addItem("unused", [](Item&) {}, "", LumoMenuTagViewUnused);
    controller->viewMenu->addItem("always", [](Item&) {}, "", LumoMenuTagViewAlways);
    EXPECT_FALSE(validated(LumoMenuTagViewUnused, controller->viewMenu)->enabled);
    EXPECT_TRUE(validated(LumoMenuTagViewAlways, controller->viewMenu)->enabled);
}

TEST_F(MainMenus, StatusItemsTickWhatTheSelectedClipsHaveAndSetEveryOne)
{
    struct Case {
        char const* name;
        // One entry per selected clip, so its size is also the selection size and may not exceed
        // the fixture's three clips. nullopt is a clip without any status, which is distinct from
        // an empty one.
        std::vector<std::optional<std::string>> statuses;
        State ok, keep, none, ng;
    };
    // On means all selected clips have the status, Mixed that some do, Off that none does. Case is
    // ignored, so "OK", "ok" and "NG" make OK and NG Mixed. A missing status, an empty one and an
    // unknown word all count as None, which is why nullopt with "maybe" ticks None fully. An empty
    // selection ticks nothing, not even None.
    Case const cases[] = {
        {"OK, ok and NG", {"OK", "ok", "NG"}, State::Mixed, State::Off, State::Off, State::Mixed},
        {"one KEEP", {"KEEP"}, State::Off, State::On, State::Off, State::Off},
        {"an empty status", {""}, State::Off, State::Off, State::On, State::Off},
        {"no status and an unknown one", {std::nullopt, "maybe"}, State::Off, State::Off, State::On, State::Off},
        {"no clip", {}, State::Off, State::Off, State::Off, State::Off},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        host = MenusRecordingHost{};
        selectClips(c.statuses.size());
        for (std::size_t i = 0; i < c.statuses.size(); ++i)
            clipFact(i).status = c.statuses[i];
        // Indexed by the distance from the OK tag, so the order must match the tags: OK, KEEP,
        // None, NG. A tag inserted between them would shift the comparison and run past this
        // array.
        State const expected[] = {c.ok, c.keep, c.none, c.ng};
        for (int tag = LumoMenuTagStatusOK; tag <= LumoMenuTagStatusNG; ++tag) {
            std::shared_ptr<Item> const item = validated(tag, controller->statusMenu);
            // Enabled in the row without clips too. It is the Status item above this submenu that
            // is disabled when no clip is selected.
            EXPECT_TRUE(item->enabled) << tag;
            EXPECT_EQ(item->state, expected[tag - LumoMenuTagStatusOK]) << tag;
        }
    }

    // Choosing sets every selected clip's status, the unselected one keeps its own.
    host = MenusRecordingHost{};
    selectClips(2);
    // The third clip stays outside the selection and gets a status that differs from the one
    // chosen, so a change to it would show.
    clipFact(2).status = "NG";
    controller->statusMenu->performItem(*controller->statusMenu->itemWithTag(LumoMenuTagStatusKeep));
    EXPECT_EQ(clipFact(0).status, "KEEP");
    EXPECT_EQ(clipFact(1).status, "KEEP");
    EXPECT_EQ(clipFact(2).status, "NG");
    controller->statusMenu->performItem(*controller->statusMenu->itemWithTag(LumoMenuTagStatusNone));
    // None stores an empty string and does not remove the status.
    EXPECT_EQ(clipFact(0).status, "");
}

TEST_F(MainMenus, SetUpCopiesTheColumnMenuAndSortingTogglesTheOrder)
{
    // The table's column menu as the controller finds it: a default entry, a separator and three
    // columns, each carrying its identifier as represented object. Their actions are empty, so
    // whatever the copies do later must come from the controller.
    host.columnMenu = std::make_shared<AppKit::Menu>("Columns");
    host.columnMenu->addItem("Default Columns", [](Item&) {}, "", LumoMenuTagDefaultColumns);
    host.columnMenu->addItem(Item::separatorItem());
    host.columnMenu->addItem("Name", [](Item&) {}, "", 1)->representedObject = std::string("name");
    host.columnMenu->addItem("Status", [](Item&) {}, "", 2)->representedObject = std::string("status");
    host.columnMenu->addItem("Notes", [](Item&) {}, "", 3)->representedObject = std::string("notes");
    // Ticked in the model menu only, to show that the copy starts without the tick.
    host.columnMenu->items().back()->state = State::On;
    host.tagColumns = {{1, "name"}, {2, "status"}, {3, "notes"}};
    // Status has no comparison of its own, which must end up as "compare:" in the sort order.
    // Notes has no entry at all and so cannot be sorted by.
    host.sortDescriptions = {{"name", {"displayName", "caseInsensitiveCompare:"}}, {"status", {"clipStatus", ""}}};
    host.defaults = {{"sourceName", "compare:", true}, {"fileName", "compare:", true}};
    // Starting from the default order is what makes the Default Order item ticked at first.
    host.sort = host.defaults;
    host.shownColumns = {"name"};
    // Needs the column menu to exist already, since it is copied here. It also takes the log items
    // out of the File menu, so their lookups further down must find nothing.
    controller->setupColumnsAndSortByMenu();

    // Two copies of the column menu, each item sent here and off.
    ASSERT_EQ(controller->columnsMenu()->items().size(), 5u);
    ASSERT_EQ(controller->sortByMenu()->items().size(), 5u);
    // Both copies must be the submenus of their items as well as reachable through the controller,
    // or the tests would work on menus that never show.
    EXPECT_EQ(controller->columnsMenuItem->submenu, controller->columnsMenu());
    EXPECT_EQ(controller->sortByMenuItem->submenu, controller->sortByMenu());
    EXPECT_EQ(controller->columnsMenu()->itemWithTag(LumoMenuTagDefaultColumns)->title, "Default Columns");
    // The two copies share the tag, but this one is retitled, because the same entry resets the
    // order here and the layout in the Columns menu.
    EXPECT_EQ(menusShown(controller->sortByMenu()->itemWithTag(LumoMenuTagDefaultColumns)->title), "Default Order");
    EXPECT_EQ(controller->columnsMenu()->itemWithTag(3)->state, State::Off);
    // The log items and the separator before them left the File menu.
    EXPECT_FALSE(controller->fileMenu->itemWithTag(LumoMenuTagImportLog));
    EXPECT_FALSE(controller->fileMenu->itemWithTag(LumoMenuTagExportLog));
    // Removing items can leave two separators side by side where a group has vanished, so each
    // neighbouring pair is looked at. Starting at 1 keeps i - 1 in range, and a menu without items
    // would pass.
    auto const& fileItems = controller->fileMenu->items();
    for (std::size_t i = 1; i < fileItems.size(); ++i)
        EXPECT_FALSE(fileItems[i - 1]->separator && fileItems[i]->separator) << "doubled separator at " << i;

    // Columns: enabled in list mode, ticked by the shown columns; choosing toggles.
    auto const& columns = controller->columnsMenu();
    // Brings the whole copy up to date at once; before this the ticks still have the state they
    // were copied with. Only "name" is among the shown columns, so only tag 1 is ticked.
    columns->update();
    EXPECT_EQ(columns->itemWithTag(1)->state, State::On);
    EXPECT_EQ(columns->itemWithTag(2)->state, State::Off);
    EXPECT_EQ(columns->itemWithTag(LumoMenuTagDefaultColumns)->state, State::Off);
    columns->performItem(*columns->itemWithTag(2));
    columns->performItem(*columns->itemWithTag(LumoMenuTagDefaultColumns));
    // The column choices go out by identifier, although they were made by tag: tag 2 is turned
    // into "status" through the host. The default entry has its own call and toggles nothing.
    EXPECT_EQ(host.journal, (Strings{"toggle status", "default columns"}));
    host.list = false;
    // In image mode there are no columns to show, so the same item that was enabled above is
    // refused by validation.
    EXPECT_FALSE(columns->validate(*columns->itemWithTag(1)));

    // Sorting: ascending, again descending, again ascending; the default
    // order restored by 1000; a column without sort description does nothing.
    auto const& sortBy = controller->sortByMenu();
    // Looks the item up on each call and performs it without validating first. Capturing by
    // reference is enough, since `sortBy` outlives the lambda.
    auto const choose = [&sortBy](int tag) { sortBy->performItem(*sortBy->itemWithTag(tag)); };
    sortBy->validate(*sortBy->itemWithTag(LumoMenuTagDefaultColumns));
    EXPECT_EQ(sortBy->itemWithTag(LumoMenuTagDefaultColumns)->state, State::On);
    choose(1);
    // Replaces the two default descriptors instead of going in front of them: after any column
    // choice the order has exactly one key.
    EXPECT_EQ(host.sort, (std::vector<LumoClipSort>{{"displayName", "caseInsensitiveCompare:", true}}));
    sortBy->update();
    EXPECT_EQ(sortBy->itemWithTag(1)->state, State::On);
    EXPECT_EQ(sortBy->itemWithTag(LumoMenuTagDefaultColumns)->state, State::Off);
    choose(1);
    // The same column as the current order, so only the direction flips: true becomes false, and
    // the next choice makes it true again.
    EXPECT_EQ(host.sort, (std::vector<LumoClipSort>{{"displayName", "caseInsensitiveCompare:", false}}));
    choose(1);
    EXPECT_EQ(host.sort, (std::vector<LumoClipSort>{{"displayName", "caseInsensitiveCompare:", true}}));
    choose(2);
    // A new column starts ascending again. The empty selector of the status column has become
    // "compare:" on the way.
    EXPECT_EQ(host.sort, (std::vector<LumoClipSort>{{"clipStatus", "compare:", true}}));
    choose(3);
    // Notes has no sort description, so the previous order by status remains in place.
    EXPECT_EQ(host.sort, (std::vector<LumoClipSort>{{"clipStatus", "compare:", true}}));
    choose(LumoMenuTagDefaultColumns);
    EXPECT_EQ(host.sort, host.defaults);
    // With no default order to restore, the entry must leave the order by name as it is and not
    // store an empty one.
    host.defaults.clear();
    choose(1);
    choose(LumoMenuTagDefaultColumns);
    EXPECT_EQ(host.sort, (std::vector<LumoClipSort>{{"displayName", "caseInsensitiveCompare:", true}}));
}

// Runs the refresh over A and B with scripted answers. Alerts and journal are compared separately:
// the first shows which questions came, the second what was done between and after them.
TEST_F(MainMenus, RefreshingTheCacheOfSourcesAsksSourceBySource)
{
    std::string const busy = "Source Busy: 'A' is currently busy. Do you want to cancel all current work items first?";
    std::string const update = "Update Cache: Do you want to update the cache for 'A'?\n\nPressing Refresh will "
                               "refresh all existing cached clips as well.";
    std::string const updateB = "Update Cache: Do you want to update the cache for 'B'?\n\nPressing Refresh will "
                                "refresh all existing cached clips as well.";
    // The meaning of a button depends on the alert. In the update question the other return is
    // Refresh and the alternate one is Cancel, but in the busy question the other return is
    // Cancel, which is why the first row spells out the constant.
    int const ok = LumoAlertDefaultReturn, refresh = LumoAlertOtherReturn, cancel = LumoAlertAlternateReturn;
    struct Case {
        char const* name;
        bool busyA;
        bool availableA;
        bool raises;
        // Used up in order, one per question. Rows that stop early list fewer, since the questions
        // for B never come.
        std::vector<int> answers;
        Strings alerts;
        Strings journal;
    };
    // For a busy A answered with OK throughout, A's tasks are cancelled, the update question
    // follows for A and then for B, and both are refreshed. Refresh instead of OK puts the
    // clearing in front, framed by the progress sheet. An unavailable source is refreshed without
    // a question. Cancel in either alert ends the whole walk, so B is neither asked about nor
    // refreshed.
    Case const cases[] = {
        {"busy, Cancel stops", true, true, false, {LumoAlertOtherReturn}, {busy}, {}},
        {"busy, OK cancels, then asks", true, true, false, {ok, ok, ok}, {busy, update, updateB},
         {"cancel A", "refresh A", "refresh B"}},
        {"Refresh clears first", false, true, false, {refresh, ok}, {update, updateB},
         {"clear preview", "sheet A", "clear A", "end sheet", "refresh A", "refresh B"}},
        {"a clearing that raises ends the sheet", false, true, true, {refresh}, {update},
         {"clear preview", "sheet A", "clear A", "end sheet"}},
        {"OK only refreshes", false, true, false, {ok, ok}, {update, updateB}, {"refresh A", "refresh B"}},
        {"an unavailable source is only refreshed", false, false, false, {ok}, {updateB},
         {"refresh A", "refresh B"}},
        {"Cancel stops the walk", false, true, false, {cancel}, {update}, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        host = MenusRecordingHost{};
        alerts->shown.clear();
        // Replaces the list instead of adding to it, so an answer left over from one row cannot be
        // taken by the next.
        alerts->answers.assign(c.answers.begin(), c.answers.end());
        selectSources(2);
        sourceFact('A').workItems = c.busyA ? 2 : 0;
        sourceFact('A').available = c.availableA;
        sourceFact('B').available = true;
        host.clearRaises = c.raises;
        // The failure has to reach the caller, and the checks after it still run. They show "end
        // sheet" in the journal with no refresh of A behind it and nothing at all for B, so the
        // sheet is closed on the way out and the walk is given up.
        if (c.raises)
            EXPECT_THROW(controller->refreshCacheMenuItemAction(), std::runtime_error);
        else
            controller->refreshCacheMenuItemAction();
        EXPECT_EQ(alertTexts(), c.alerts);
        EXPECT_EQ(host.journal, c.journal);
    }
}

// Looks at the menus just as SetUp built them, before setupColumnsAndSortByMenu has run. The tag
// lookups at the end start from the menu bar, so they pass only if the search goes down into
// submenus, for StatusNG through Clip and then Status.
TEST_F(MainMenus, TheMainMenuSendsEveryItemToTheController)
{
    // Each menu in its place, the status submenu under Clip, the log items
    // until set-up takes them out, Copy under Edit.
    Strings titles;
    for (auto const& item : mainMenu.items())
        titles.push_back(item->title);
    EXPECT_EQ(titles, (Strings{"File", "Edit", "View", "Clip", "Window", "Help"}));
    EXPECT_EQ(controller->clipMenu->itemWithTag(LumoMenuTagStatus)->submenu, controller->statusMenu);
    EXPECT_TRUE(controller->fileMenu->itemWithTag(LumoMenuTagImportLog));
    auto const edit = mainMenu.items().at(1)->submenu;
    // Copy is the first entry under Edit and runs the callback given to buildMainMenu, so "copy"
    // in the journal comes from the fixture and not from a host method.
    edit->performItem(*edit->items().front());
    EXPECT_EQ(host.journal, Strings{"copy"});
    // Every item with a tag of the table reaches the controller's validation.
    for (int const tag : {LumoMenuTagFetchProxies, LumoMenuTagCancelTasks, LumoMenuTagReveal, LumoMenuTagListMode,
                          LumoMenuTagExportProxies, LumoMenuTagActivityWindow, LumoMenuTagStatusNG})
        EXPECT_TRUE(mainMenu.itemWithTag(tag)) << tag;
}

// Compares the whole list of titles, separators included, since a separator may stand only between
// two groups that both have items. Groups without a usable item must vanish together with their
// separator.
TEST_F(MainMenus, TheClipMenuOffersWhatTheSelectionAllowsWithoutStraySeparators)
{
    // Describes all three clips whatever the row selects. The row without a selection uses it to
    // show that facts of unselected clips offer nothing, not even an empty menu.
    auto const everything = [](MainMenus& t) {
        for (std::size_t i = 0; i < 3; ++i) {
            LumoMenusHost::ClipFacts& f = t.clipFact(i);
            f.canSaveChanges = f.sourceAvailable = f.hasEditableInOutPoints = f.hasEssenceMarks = true;
            f.canSupportFullScreen = f.isAvailableForImport = true;
            // The value that counts as exportable here, as it does for the Clip menu's export
            // item.
            f.proxyConversionStatus = 2;
            t.host.onDisc.insert(t.clips[i].get());
        }
        t.host.canDelete = t.host.fetchSelected = t.host.clipWork = true;
    };
    struct Case {
        char const* name;
        std::size_t clips;
        std::function<void(MainMenus&)> given;
        Strings titles;
    };
    // Status is in every menu, so a single clip without any facts gives just that. Show In Finder
    // and Show Full Screen need a single clip, but fetching, clearing and import remain for three.
    // The export title again follows the number of exportable clips, so one among two selected
    // still reads "Movie To File". A clip with a task loses Fetch Metadata and gains Cancel Task.
    Case const cases[] = {
        {"no clip: no menu", 0, everything, {"none"}},
        {"nothing but the status", 1, [](MainMenus&) {}, {"Status"}},
        {"every step, one clip", 1, everything,
         {"Save Changes", "Delete", "-", "Show In Finder", "-", "Fetch Proxy", "Fetch Metadata", "Cancel Task", "-",
          "Clear Subclips", "Make Subclips from Essence Marks", "-", "Status", "-", "Export Proxy Movie To File...",
          "Show Full Screen", "-", "Import"}},
        {"three clips: no reveal or full screen, export to a folder", 3, everything,
         {"Save Changes", "Delete", "-", "Fetch Proxy", "Fetch Metadata", "Cancel Task", "-", "Clear Subclips",
          "Make Subclips from Essence Marks", "-", "Status", "-", "Export Proxy Movies To Folder...", "-", "Import"}},
        {"delete and import only", 2,
         [](MainMenus& t) { t.host.canDelete = true, t.clipFact(1).isAvailableForImport = true; },
         {"Delete", "-", "Status", "-", "Import"}},
        {"a clip gone from its medium is not revealed; a busy clip not fetched again", 1,
         [](MainMenus& t) { t.clipFact(0).sourceAvailable = true, t.clipFact(0).tasks = 1, t.host.clipWork = true; },
         {"Cancel Task", "-", "Status"}},
        {"one exportable clip among two", 2, [](MainMenus& t) { t.clipFact(1).proxyConversionStatus = 2; },
         {"Status", "-", "Export Proxy Movie To File..."}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        host = MenusRecordingHost{};
        selectClips(c.clips);
        c.given(*this);
        // The menu is made anew on each call from the facts of that moment, so unlike the main
        // menu it needs no validation before it is compared.
        EXPECT_EQ(menusTitles(controller->contextualMenuForSelectedFiles()), c.titles);
    }

    // The Status item holds the main menu's status items, ticked for this
    // selection, and each item sends its action.
    host = MenusRecordingHost{};
    selectClips(2);
    // One clip OK and one NG, so both items must be Mixed; a tick taken from the first clip alone
    // would be On for OK and Off for NG.
    clipFact(0).status = "OK";
    clipFact(1).status = "NG";
    clipFact(1).hasEssenceMarks = true;
    std::shared_ptr<AppKit::Menu> const menu = controller->contextualMenuForSelectedFiles();
    // Found by the title as stored, with its key still wrapped. menusShown is applied for
    // comparisons only and never changes the item.
    std::shared_ptr<AppKit::Menu> const status = menu->itemWithTitle("<not localized - Status>")->submenu;
    ASSERT_TRUE(status);
    EXPECT_EQ(menusTitles(status), (Strings{"OK", "KEEP", "None", "NG"}));
    // Read without calling validate, so the ticks must already be in place when the menu is handed
    // out.
    EXPECT_EQ(status->itemWithTag(LumoMenuTagStatusOK)->state, State::Mixed);
    EXPECT_EQ(status->itemWithTag(LumoMenuTagStatusKeep)->state, State::Off);
    EXPECT_EQ(status->itemWithTag(LumoMenuTagStatusNG)->state, State::Mixed);
    // The submenu must be live and not just a picture of the main one: choosing KEEP here sets
    // both selected clips.
    status->performItem(*status->itemWithTag(LumoMenuTagStatusKeep));
    EXPECT_EQ(clipFact(0).status, "KEEP");
    EXPECT_EQ(clipFact(1).status, "KEEP");
    // The marks are the only fact set, so the groups before them are empty and this item comes
    // first. The status choice above added nothing to the journal, which leaves this action as its
    // single entry.
    menu->performItem(*menu->items().front());
    EXPECT_EQ(host.journal, Strings{"makeSubclipsFromEssenceMarksOfSelectedClips"});
}

TEST_F(MainMenus, TheSourceMenuOffersEjectOrRemoveAndRevealsOneSource)
{
    struct Case {
        char const* name;
        std::size_t sources;
        std::function<void(MainMenus&)> given;
        Strings titles;
    };
    // Sets both sources whatever the row selects. Having a path is a fact of its own, and one row
    // sets the path without the availability to show that it is not enough.
    auto const available = [](MainMenus& t) {
        t.sourceFact('A').available = t.sourceFact('A').hasPath = true;
        t.sourceFact('B').available = t.sourceFact('B').hasPath = true;
    };
    // A removable source gets Eject, another gets Remove, and only while the browser's button is
    // enabled. Show In Finder needs exactly one source, so it is gone from the row with two. A
    // source that offers nothing still has a menu, an empty one, whereas no selection gives no
    // menu.
    Case const cases[] = {
        {"no source: no menu", 0, available, {"none"}},
        {"nothing offered", 1, [](MainMenus&) {}, {}},
        {"removable: eject, reveal, fetch again", 1,
         [&available](MainMenus& t) { available(t), t.host.removable.insert(t.sources[0].get()); },
         {"Eject", "Show In Finder", "-", "Fetch Metadata"}},
        {"not removable: remove while the button is enabled", 2,
         [&available](MainMenus& t) { available(t), t.host.buttonEnabled = true, t.host.fetchAll = true; },
         {"Remove", "-", "Fetch Proxies", "Fetch Metadata"}},
        {"an unavailable removable source is not ejected", 1,
         [](MainMenus& t) { t.sourceFact('A').hasPath = true, t.host.removable.insert(t.sources[0].get()); }, {}},
        {"save, busy: no fetching metadata, cancel", 2,
         [&available](MainMenus& t) {
             // The two facts act on different items: a work item takes away Fetch Metadata, the
             // working flag in the following statement brings Cancel All Tasks. B alone is enough
             // for both, with A idle.
             available(t), t.sourceFact('B').canSaveChanges = true, t.sourceFact('B').workItems = 1;
             t.sourceFact('B').hasWorkingItems = true;
         },
         {"Save Changes", "-", "Cancel All Tasks"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        host = MenusRecordingHost{};
        selectSources(c.sources);
        c.given(*this);
        EXPECT_EQ(menusTitles(controller->contextualMenuForSource()), c.titles);
    }

    // Show In Finder reveals the source it was made for.
    host = MenusRecordingHost{};
    selectSources(1);
    sourceFact('A').available = sourceFact('A').hasPath = true;
    std::shared_ptr<AppKit::Menu> const menu = controller->contextualMenuForSource();
    // Emptied after the menu was made and before the item runs. "reveal A" can then come only from
    // the source remembered in the item, not from a new look at the selection.
    host.sources.clear();
    menu->performItem(*menu->itemWithTitle("<not localized - Show In Finder>"));
    EXPECT_EQ(host.journal, Strings{"reveal A"});
}

namespace {

// The preview's movie and clip, as the test sets them.
struct MenusPreview : PreviewPlayerOutlet {
    // Either may be null, and the test leaves out one at a time, as a preview can have a movie
    // without a clip or the reverse.
    std::shared_ptr<LumoMediaObject> clip;
    std::shared_ptr<QuickTime::QTMovie> movie;
    std::shared_ptr<LumoMediaObject> currentFile() override { return clip; }
    void setCurrentFile(std::shared_ptr<LumoMediaObject> file) override { clip = std::move(file); }
    std::shared_ptr<QuickTime::QTMovie> currentMovie() override { return movie; }
};

} // namespace

TEST(MainMenusTimecode, TheCurrentSubclipIsWhatThePreviewsSelectionCovers)
{
    playerTestCatalogue();
    auto const delegate = std::make_shared<LumoAppDelegate>([] { return std::make_unique<AppKit::Window>(); });
    // The first of three incomplete states, each of which must give null and not fail: no preview
    // at all, then a movie without a clip, then a clip without a movie.
    EXPECT_EQ(delegate->currentSubclip(), nullptr) << "no preview";
    MenusPreview preview;
    // The delegate is given a bare pointer to a local. `preview` was declared after `delegate` and
    // so is destroyed before it, which is why the pointer is taken back at the end of the test.
    delegate->setPreviewPlayer(&preview);
    preview.movie = playerTestMovie25();
    EXPECT_EQ(delegate->currentSubclip(), nullptr) << "no clip";
    auto const clip = std::make_shared<PlayerTestClip>(testHome() + "/C0001.MXF");
    preview.clip = clip;
    preview.movie = nullptr;
    EXPECT_EQ(delegate->currentSubclip(), nullptr) << "no movie";

    // Frames 10 to 34 of the 25-frame proxy: 1000 to 3400 in its 2500 scale.
    preview.movie = playerTestMovie25();
    preview.movie->setSelection(QuickTime::QTTimeRange{QuickTime::QTTime{1000, 2500, 0}, QuickTime::QTTime{2400, 2500, 0}});
    std::shared_ptr<LumoSubclip> const subclip = delegate->currentSubclip();
    // Worked out directly from the same movie and the clip's metadata, so the timecode texts can
    // be compared without spelling them out. The frame numbers and the duration are checked
    // against fixed values, so the two sides cannot merely be wrong together there.
    std::shared_ptr<LumoSubclip> const expected =
        LumoTimecodeUtilities::currentSubclipFromMovie(preview.movie.get(), *clip->metadata());
    // Stops the test if either is null, because both are dereferenced below.
    ASSERT_TRUE(subclip && expected);
    EXPECT_EQ(subclip->frameInAsLongLong(), 10u);
    EXPECT_EQ(subclip->frameOutAsLongLong(), 34u);
    EXPECT_EQ(subclip->displayIn(), expected->displayIn());
    EXPECT_EQ(subclip->displayOut(), expected->displayOut());
    // Both ends are counted: 34 - 10 + 1 = 25 frames, which is one second at 25 frames a second.
    // Counting the out frame as excluded would give 24 frames and a different text.
    EXPECT_EQ(subclip->displayDuration(), "00:00:01:00");
    delegate->setPreviewPlayer(nullptr);
}

// Covers the refresh of selected clips and of selected sources in one table, as the sources'
// refresh goes on to purge and synchronise their clips in the same way. Questions come before any
// change, so a row answered with Cancel expects an empty journal.
TEST_F(MainMenus, RefreshingCachedDataAsksFirstAndCancelChangesNothing)
{
    std::string const unavailable = "Source Unavailable: One or more clips are unavailable and cannot be refreshed. "
                                    "Do you want to continue and clear their cache entries?";
    std::string const missing = "Missing Clips: One or more clips are missing and cannot be refreshed. Do you want to "
                                "continue and clear their cache entries?";
    std::string const oneEdited = "Unsaved Changes: The clip \"C0000.MXF\" has unsaved changes which will be lost. "
                                  "This cannot be undone. Are you sure you want to continue?";
    std::string const someEdited = "Unsaved Changes: Some of the selected clips have unsaved changes which will be "
                                   "lost. This cannot be undone. Are you sure you want to continue?";
    std::string const sourcesUnavailable =
        "Source Unavailable: One or more sources are unavailable and cannot be refreshed.";
    std::string const sourcesChanged = "Unsaved Changes: Some of the selected sources or clips have unsaved changes "
                                       "which will be lost. This cannot be undone. Are you sure you want to continue?";
    // In these alerts the other return means Cancel, unlike in the update question of the cache
    // refresh, where the same constant means Refresh.
    int const ok = LumoAlertDefaultReturn, cancel = LumoAlertOtherReturn;
    // The state in which nothing needs asking: everything available and on the medium, clips 0 and
    // 1 belonging to A and clip 2 to B. Rows call it first and then spoil one fact; in the other
    // order it would put that fact right again.
    auto const online = [](MainMenus& t) {
        for (std::size_t i = 0; i < 3; ++i) {
            t.clipFact(i).sourceAvailable = true;
            t.host.onDisc.insert(t.clips[i].get());
        }
        t.sourceFact('A').available = t.sourceFact('B').available = true;
        t.host.sourceClips[t.sources[0].get()] = {t.clips[0], t.clips[1]};
        t.host.sourceClips[t.sources[1].get()] = {t.clips[2]};
    };
    struct Case {
        char const* name;
        bool sources; // the selected sources' refresh, else the selected clips'
        std::function<void(MainMenus&)> given;
        // Empty where no question is expected. The alerts are compared as well, so a question that
        // came unasked for would show up there.
        std::vector<int> answers;
        Strings alerts;
        Strings journal;
    };
    // A clip being converted, status 1, is left out of the purge, yet its source is still
    // synchronised: with clip 1 converting the journal reads purge C0000 but synchronise both. One
    // edited clip is named in the question, two are summed up. Among sources, OK to the
    // unavailable alert still handles A, then the walk ends at B. Accepting a question about
    // unavailable or edited clips purges all of them, including the clip that caused it.
    Case const cases[] = {
        {"clips, nothing to ask", false, online, {}, {}, {"purge C0000.MXF C0001.MXF", "synchronise C0000.MXF C0001.MXF"}},
        {"clips, a source unavailable, OK", false, [&online](MainMenus& t) { online(t), t.clipFact(1).sourceAvailable = false; },
         {ok}, {unavailable}, {"purge C0000.MXF C0001.MXF", "synchronise C0000.MXF C0001.MXF"}},
        {"clips, a source unavailable, Cancel", false,
         [&online](MainMenus& t) { online(t), t.clipFact(1).sourceAvailable = false; }, {cancel}, {unavailable}, {}},
        {"clips, one missing, Cancel", false, [&online](MainMenus& t) { online(t), t.host.onDisc.clear(); }, {cancel},
         {missing}, {}},
        {"clips, one edited by name", false, [&online](MainMenus& t) { online(t), t.clipFact(0).hasMetadataEdits = true; },
         {ok}, {oneEdited}, {"purge C0000.MXF C0001.MXF", "synchronise C0000.MXF C0001.MXF"}},
        {"clips, two edited, Cancel", false,
         [&online](MainMenus& t) { online(t), t.clipFact(0).hasMetadataEdits = t.clipFact(1).hasMetadataEdits = true; },
         {cancel}, {someEdited}, {}},
        {"clips, one converting keeps its data", false,
         [&online](MainMenus& t) { online(t), t.clipFact(1).proxyConversionStatus = 1; }, {}, {},
         {"purge C0000.MXF", "synchronise C0000.MXF C0001.MXF"}},
        {"clips, all converting: nothing asked or done", false,
         [&online](MainMenus& t) {
             online(t), t.clipFact(0).proxyConversionStatus = t.clipFact(1).proxyConversionStatus = 1;
             // An edit would normally raise the unsaved changes question. Since every clip is
             // converting there is nothing to purge, and the question must not come either.
             t.clipFact(0).hasMetadataEdits = true;
         },
         {}, {}, {}},
        {"sources, nothing to ask", true, online, {}, {},
         {"purge C0000.MXF C0001.MXF", "synchronise C0000.MXF C0001.MXF", "purge C0002.MXF", "synchronise C0002.MXF"}},
        {"sources, one unavailable, Cancel", true, [&online](MainMenus& t) { online(t), t.sourceFact('B').available = false; },
         {cancel}, {sourcesUnavailable}, {}},
        {"sources, the unavailable one stops the walk", true,
         [&online](MainMenus& t) { online(t), t.sourceFact('B').available = false; }, {ok}, {sourcesUnavailable},
         {"purge C0000.MXF C0001.MXF", "synchronise C0000.MXF C0001.MXF"}},
        {"sources, changed clips, Cancel", true, [&online](MainMenus& t) { online(t), t.sourceFact('A').changedClips = 1; },
         {cancel}, {sourcesChanged}, {}},
        {"sources, unsaved metadata on the medium, OK: asked once, reset first", true,
         [&online](MainMenus& t) {
             // Unsaved changes of a source matter only together with metadata on its medium; the
             // row after this one sets the first alone and expects no question. Here they also
             // bring the reset, which must come before A's clips are purged. The clip edit set
             // next would ask by itself in a clip refresh, but the one answer already given covers
             // it.
             online(t), t.sourceFact('A').hasUnsavedChanges = t.sourceFact('A').hasOnMediaMetadata = true;
             t.clipFact(0).hasMetadataEdits = true;
         },
         {ok}, {sourcesChanged},
         {"reset A", "purge C0000.MXF C0001.MXF", "synchronise C0000.MXF C0001.MXF", "purge C0002.MXF",
          "synchronise C0002.MXF"}},
        {"sources, unsaved changes without metadata on the medium: no question", true,
         [&online](MainMenus& t) { online(t), t.sourceFact('A').hasUnsavedChanges = true; }, {}, {},
         {"purge C0000.MXF C0001.MXF", "synchronise C0000.MXF C0001.MXF", "purge C0002.MXF", "synchronise C0002.MXF"}},
        {"sources, a missing clip, Cancel", true, [&online](MainMenus& t) { online(t), t.host.onDisc.clear(); }, {cancel},
         {missing}, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        host = MenusRecordingHost{};
        alerts->shown.clear();
        alerts->answers.assign(c.answers.begin(), c.answers.end());
        // Both selections are made in every row, and the `sources` flag only picks the method
        // called. A refresh working on the wrong selection would give a different journal, since
        // the sources also bring in clip 2.
        selectClips(2);
        selectSources(2);
        c.given(*this);
        if (c.sources)
            controller->refreshCacheOfSelectedSources();
        else
            controller->refreshCacheOfSelectedClips();
        EXPECT_EQ(alertTexts(), c.alerts);
        EXPECT_EQ(host.journal, c.journal);
    }
}

TEST_F(MainMenus, TheGridShowsTheClipMenuOnItsQtMenu)
{
    // The clip area asks the delegate for the menu each time; none, no menu.
    BrowserClipArea area;
    AppKit::ArrayController<std::shared_ptr<LumoMediaObject>> files;
    ClipAreaActions actions;
    // Called on every request, so the selection made after attaching counts: the same area first
    // returns null and then a menu, without being attached again.
    actions.contextualMenu = [this] { return controller->contextualMenuForSelectedFiles(); };
    area.attachClips(files, actions);
    EXPECT_EQ(area.contextualMenuForSelectedFiles(), nullptr) << "no clip selected";
    selectClips(1);
    clipFact(0).isAvailableForImport = true;
    // A plain pointer that this test deletes itself further down, after the last use of its
    // actions.
    QMenu* const shown = area.contextualMenuForSelectedFiles();
    ASSERT_NE(shown, nullptr);
    Strings titles;
    for (QAction* const action : shown->actions())
        titles.push_back(action->isSeparator() ? "-" : menusShown(action->text().toStdString()));
    EXPECT_EQ(titles, (Strings{"Status", "-", "Import"}));
    // Import is the last action. Triggering it shows that the Qt action is still connected to the
    // menu item behind it, down to the host, and not only given the same text.
    shown->actions().back()->trigger();
    EXPECT_EQ(host.journal, Strings{"importSelectedClips"});
    delete shown;
    // Detached while `files` and `actions` still exist: they were declared after `area`, so they
    // are destroyed before it.
    area.detachClips();
}

// Expects two passes: first every source concerned is checked, then the clips are converted source
// by source. For each clip the old proxy leaves the cache before the new conversion is scheduled.
TEST_F(MainMenus, FetchingProxiesAgainChecksEachSourceAndConvertsTheClipsOfAvailableOnes)
{
    struct Case {
        char const* name;
        std::size_t clips;
        bool availableB;
        Strings journal;
    };
    // Clips 0 and 2 belong to A and clip 1 to B, so grouping by source puts C0002 ahead of C0001,
    // against the order in which they were passed. An unavailable B is still checked, but its clip
    // is neither converted nor taken out of the cache.
    Case const cases[] = {
        {"no clips: nothing", 0, true, {}},
        {"clips of two sources", 3, true,
         {"check A", "check B", "uncache C0000.MXF", "convert C0000.MXF on A", "uncache C0002.MXF",
          "convert C0002.MXF on A", "uncache C0001.MXF", "convert C0001.MXF on B"}},
        {"an unavailable source is checked only", 3, false,
         {"check A", "check B", "uncache C0000.MXF", "convert C0000.MXF on A", "uncache C0002.MXF",
          "convert C0002.MXF on A"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        host = MenusRecordingHost{};
        // Set after the reset, which empties the map. A clip missing here would have a null
        // source.
        host.clipSources = {{clips[0].get(), sources[0].get()}, {clips[1].get(), sources[1].get()},
                            {clips[2].get(), sources[0].get()}};
        sourceFact('A').available = true;
        sourceFact('B').available = c.availableB;
        // The clips are passed in directly and the host's selection stays empty, so the result can
        // depend only on this list. With a count of 0 not even the sources are checked, although
        // both are available.
        controller->refetchProxies(LumoMenusHost::Clips(clips.begin(), clips.begin() + static_cast<long>(c.clips)));
        EXPECT_EQ(host.journal, c.journal);
    }
}
