// The delegate's services as a recording double: the categories' tests set
// what the browser shows (selection, arranged clips and sources, checked
// entries, modifiers) and read back what the category asked of it.
#pragma once

#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/actions/LumoAppDelegateServices.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"
#include "ConverterApplication/core/media/tasks/LumoConversionWorker.h"
#include "ConverterApplication/core/support/LumoAlertUtilities.h"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

// Answers the delegate's queries from public fields that a test fills in beforehand, and records
// its commands for the test to read afterwards. Two text logs keep the order of calls, `journal`
// mostly for user actions and `told` mostly for notification and table handling, so order can be
// compared within one log but not between the two. Some commands also change what later queries
// return: removing a source takes it out of `sources`, and displaying clips replaces `files`. Sets
// and maps keyed by source address decide which sources are busy, refuse removal or fail to save.
class FakeAppDelegate : public LumoAppDelegateServices {
public:
    Clips selectedFiles;
    Clips files;
    Sources sources;
    Sources selectedSources;
    Entries checkedWholeSubclips;
    Entries checkedSubclips;
    bool sortByStartAscending = true;
    std::optional<std::string> projectName;
    std::uint64_t modifierFlags = 0;

    bool saveLogSelectedOnly = false;

    // One entry per call, so asking for the same tab twice leaves two equal entries.
    std::vector<int> preferencesTabsShown;
    int taskManagerUpdates = 0;
    // One displayClips call. The list is held by value, so a later change to `files` leaves the
    // record as it was.
    struct DisplayedClips {
        Clips clips;
        bool selectSources;
    };
    std::vector<DisplayedClips> displayedClips;

    Clips currentlySelectedFiles() override { return selectedFiles; }
    Clips arrangedFiles() override { return files; }
    Sources arrangedSources() override { return sources; }
    Entries allCheckedWholeSubclips() override { return checkedWholeSubclips; }
    Entries allCheckedSubclips() override { return checkedSubclips; }
    bool inOutSortOrder() override { return sortByStartAscending; }
    std::optional<std::string> finalCutProProjectName() override { return projectName; }
    std::uint64_t currentModifierFlags() override { return modifierFlags; }
    void switchToPreferencesTab(int index) override { preferencesTabsShown.push_back(index); }
    void updateTaskManagerWindow() override { ++taskManagerUpdates; }
    Sources currentlySelectedSources() override { return selectedSources; }
    bool saveLogSelectedClipsOnly() override { return saveLogSelectedOnly; }
    // Writes the same field that saveLogSelectedClipsOnly reads, so a value set by the code under
    // test comes back on its next query.
    void setSaveLogSelectedClipsOnly(bool selectedOnly) override { saveLogSelectedOnly = selectedOnly; }
    // Searches in list order and returns the first match. Null entries are skipped, so a test may
    // put them in `sources`, and an unknown ID gives null.
    std::shared_ptr<MXFSource> sourcesContainSourceWithID(std::int64_t persistentID) override
    {
        for (std::shared_ptr<MXFSource> const& source : sources)
            if (source && source->persistentSourceID() == persistentID)
                return source;
        return nullptr;
    }
    void displayClips(Clips const& clips, bool selectSources) override
    {
        displayedClips.push_back({clips, selectSources});
        // The clips shown are then the ones the list arranges.
        files = clips;
    }

    // The sources the list hides (all others are shown), and how often the
    // override content was removed and the grid redrawn.
    std::vector<MXFSource const*> hiddenSources;
    int overrideContentRemovals = 0;
    int gridRedraws = 0;
    bool sourceIsVisible(MXFFileSource& source) override
    {
        // Sources are told apart by address, not by path or ID: a second object for the same file
        // would count as visible unless it is listed too.
        MXFSource const* const shown = &source;
        return std::find(hiddenSources.begin(), hiddenSources.end(), shown) == hiddenSources.end();
    }
    void setOverrideContentNone() override { ++overrideContentRemovals; }
    // A null clip stands for the whole grid and is only counted, so whole redraws have no place in
    // the order kept by `told`. A clip given is logged there by name.
    void tickleImageView(std::shared_ptr<LumoMediaObject> const& clip) override
    {
        if (!clip)
            ++gridRedraws;
        else
            told.push_back("cell " + clip->displayFilename());
    }

    // The scripting interface's calls, recorded: sources to answer for a
    // path added, and the import's answer (none: no import available).
    std::map<std::string, Sources> sourcesAtPath;
    std::vector<std::string> pathsAdded;
    Sources ejected;
    Sources removed;
    // Runs parallel to `removed`: the pair at an index belongs to the source at that index, as
    // scriptRemoveSource appends to both.
    std::vector<std::pair<bool, bool>> removeFlags; // offer to delete, allow busy
    std::optional<std::vector<std::string>> importAnswer;
    // Each request with its format, kept even when the answer is none or an alert stops the loop
    // early.
    std::vector<std::pair<Clips, int>> importsAsked;
    // Raised by every call above when set, as a delegate's check would.
    std::optional<std::string> failure;
    // Alerts the import raises (OK and Cancel, going on while OK).
    int alertsDuringImport = 0;

    // The flags become suffixes of the recorded text, so "/a" with both set is logged as "/a
    // contents selected". The lookup uses the bare path, and a path without an entry gives an
    // empty list. The sources found are not put into `sources`.
    Sources scriptAddSourcesForPath(std::string const& path, bool addContents, bool selectAdded) override
    {
        // Checked before anything is recorded, so a call that throws leaves no entry in
        // `pathsAdded`.
        failIfAsked();
        pathsAdded.push_back(path + (addContents ? " contents" : "") + (selectAdded ? " selected" : ""));
        auto const found = sourcesAtPath.find(path);
        return found != sourcesAtPath.end() ? found->second : Sources{};
    }
    // Only records the source; unlike scriptRemoveSource it leaves `sources` as it is.
    void scriptEjectSource(std::shared_ptr<MXFSource> const& source) override
    {
        failIfAsked();
        ejected.push_back(source);
    }
    void scriptRemoveSource(std::shared_ptr<MXFSource> const& source, bool offerToDelete, bool allowBusy) override
    {
        failIfAsked();
        removed.push_back(source);
        removeFlags.emplace_back(offerToDelete, allowBusy);
        // Takes the source out of the arranged list, so arrangedSources and the lookups by ID no
        // longer find it.
        std::erase(sources, source);
    }
    std::optional<std::vector<std::string>> importClipsForScript(Clips const& clips, int format) override
    {
        failIfAsked();
        importsAsked.emplace_back(clips, format);
        // As the import asks about what it finds, clip by clip.
        for (int i = 0; i < alertsDuringImport; ++i)
            if (LumoAlertUtilities::cancelAlertWithTitle("Missing High-Resolution File",
                                                         "The high-resolution file for the clip '" +
                                                             std::to_string(i) + "' cannot be found.") !=
                LumoAlertDefaultReturn)
                break;
        // Returned however the alerts went. With alertsDuringImport at 3 and the second alert not
        // answered OK, clips '0' and '1' are asked about, '2' is not, and the answer is the same.
        return importAnswer;
    }

    // The control edited last, and the items revealed, in order.
    std::optional<EditedControl> editedControl;
    std::vector<std::string> revealed;
    std::optional<EditedControl> lastEditedControl() override { return editedControl; }
    void revealInFileManager(std::string const& path) override { revealed.push_back(path); }

    // The browser actions' calls, recorded in one journal of texts
    // ("remove <name>", "eject <name> saving", ...), and what they answer.
    std::vector<std::string> journal;
    // One inner list per addFilesAndFoldersForPaths call, so the grouping of paths into calls can
    // be checked.
    std::vector<std::vector<std::string>> pathsChosen;
    // Raw pointers here and in the sets below are only compared, not followed. They own nothing,
    // so the test has to keep the sources alive for the addresses to keep their meaning.
    std::set<MXFSource const*> busySources;
    std::set<MXFSource const*> refusedRemovals;
    // Read in two ways: ejectSourceFromList throws for these sources when asked to save, while
    // saveSourceChanges returns false.
    std::set<MXFSource const*> failingSaves;
    std::set<MXFSource const*> removableSources;
    // A source without an entry counts as having 0 changed clips.
    std::map<MXFSource const*, std::int64_t> changedClips;
    bool fullScreen = false;
    // Shares ownership of the items scheduled, so a test can still inspect or run them after the
    // caller has let go.
    std::vector<std::shared_ptr<LumoWorkItem>> scheduled;
    std::map<std::int64_t, std::string> aliasPaths;
    std::vector<std::size_t> sourcesSelection;
    // Stays empty until setOfflineSourcesShown is called, which tells "not asked" from "asked to
    // hide".
    std::optional<bool> offlineShown;
    std::optional<ShownMovie> shownMovie;
    Responder responder = Responder::Other;
    std::shared_ptr<LumoMediaObject> currentFile;
    Frame browserFrame, browserMinimum, activityFrame, screensUnion;

    void addFilesAndFoldersForPaths(std::vector<std::string> const& paths) override
    {
        failIfAsked();
        pathsChosen.push_back(paths);
    }
    // Logs only the number of paths, such as "select 3", and leaves `selectedFiles` alone;
    // selectClips is the call that changes the selection.
    void selectClipsAtPaths(std::vector<std::string> const& paths) override
    {
        journal.push_back("select " + std::to_string(paths.size()));
    }
    std::optional<bool> sourceHasWork(MXFSource& source) override { return busySources.count(&source) != 0; }
    // Also clears the busy mark, so sourceHasWork answers false for this source from then on. The
    // source must not be null, as its name is read.
    void cancelWorkOfSource(std::shared_ptr<MXFSource> const& source, bool interactive) override
    {
        journal.push_back((interactive ? "cancel asking " : "cancel ") + source->displayName());
        busySources.erase(source.get());
    }
    // Does not wait: the continuation runs before this returns, with the same sources and without
    // a look at `busySources`. "wait" is logged first, so it precedes whatever the continuation
    // logs.
    void waitUntilSourcesIdle(Sources const& waited, std::function<void(Sources const&)> continuation) override
    {
        journal.push_back("wait");
        continuation(waited);
    }
    // A refused removal returns false with no journal entry and leaves `sources` unchanged. An
    // accepted one logs, for example, "remove A offering busy" and drops the source from the list.
    // It does not add to `removed`, which belongs to scriptRemoveSource.
    bool removeSourceFromList(std::shared_ptr<MXFSource> const& source, bool offerToDelete, bool allowBusy) override
    {
        failIfAsked();
        if (refusedRemovals.count(source.get()) != 0)
            return false;
        journal.push_back("remove " + source->displayName() + (offerToDelete ? " offering" : "") +
                          (allowBusy ? " busy" : ""));
        std::erase(sources, source);
        return true;
    }
    // The save can fail only when saving is asked for, and then the throw comes before the journal
    // entry, so a failed ejection is not logged. The source stays in `sources` either way.
    void ejectSourceFromList(std::shared_ptr<MXFSource> const& source, bool savingChanges) override
    {
        if (savingChanges && failingSaves.count(source.get()) != 0)
            throw std::runtime_error("cannot save " + source->displayName());
        journal.push_back("eject " + source->displayName() + (savingChanges ? " saving" : ""));
    }
    // Looks only among `selectedSources`, and the cast passes over null entries and sources that
    // are not files. The first source with the path decides; a path that matches none gives false
    // rather than an empty answer.
    std::optional<bool> pathIsOnRemovableVolume(std::string const& path) override
    {
        for (std::shared_ptr<MXFSource> const& source : selectedSources)
            if (auto const* file = dynamic_cast<MXFFileSource const*>(source.get()); file && file->path() == path)
                return removableSources.count(source.get()) != 0;
        return false;
    }
    std::optional<std::int64_t> changedClipCountOfSource(MXFFileSource& source) override
    {
        auto const found = changedClips.find(&source);
        return found != changedClips.end() ? found->second : 0;
    }
    // Logged only when full screen was on, so a second call in a row adds nothing to the journal.
    void leaveFullScreenPlayback() override
    {
        if (fullScreen)
            journal.push_back("leave full screen");
        fullScreen = false;
    }
    // The item is accepted and kept but not started here, so its effects appear only if the test
    // runs it.
    bool scheduleWorkItemForSource(std::shared_ptr<MXFSource> const& source,
                                   std::shared_ptr<LumoWorkItem> const& item) override
    {
        journal.push_back("schedule on " + source->displayName());
        scheduled.push_back(item);
        return true;
    }
    std::optional<std::string> resolvedAliasPathOfSource(std::int64_t persistentID) override
    {
        auto const found = aliasPaths.find(persistentID);
        // The explicit optional gives both branches a common type; a plain string and nullopt have
        // none, and the expression would not compile.
        return found != aliasPaths.end() ? std::optional<std::string>(found->second) : std::nullopt;
    }
    void showRenameSourceDialog(std::shared_ptr<MXFSource> const& source) override
    {
        journal.push_back("rename " + source->displayName());
    }
    // Showing empties the selection while hiding keeps it. Code that wants the selection to
    // survive has to read the indexes before this call and set them again after it.
    void setOfflineSourcesShown(bool shown) override
    {
        offlineShown = shown;
        if (shown)
            sourcesSelection.clear(); // the list changed under the selection
    }
    std::vector<std::size_t> sourcesSelectionIndexes() override { return sourcesSelection; }
    void setSourcesSelectionIndexes(std::vector<std::size_t> const& indexes) override { sourcesSelection = indexes; }
    // Logged whether or not the save succeeds. No list and an empty list read differently: "save
    // A" against "save A 0 clips".
    bool saveSourceChanges(MXFFileSource& source, std::optional<Clips> const& clips) override
    {
        journal.push_back("save " + source.displayName() +
                          (clips ? " " + std::to_string(clips->size()) + " clips" : std::string()));
        return failingSaves.count(&source) == 0;
    }
    void redrawSourceCell(std::shared_ptr<MXFSource> const& source) override
    {
        journal.push_back("redraw " + source->displayName());
    }
    std::optional<ShownMovie> posterMovie() override { return shownMovie; }
    // Only the frame number is logged, not the clip; setPosterFrameFromMovie logs both, in `told`.
    void storePosterFrame(std::int64_t frame, std::shared_ptr<LumoMediaObject> const&) override
    {
        journal.push_back("poster " + std::to_string(frame));
    }
    void moveCurrentMovieToFrame(std::int64_t frame) override { journal.push_back("go to " + std::to_string(frame)); }
    bool openWithDesktopHandler(std::string const& path) override
    {
        journal.push_back("open " + path);
        return true;
    }
    Responder firstResponderKind() override { return responder; }
    std::shared_ptr<LumoMediaObject> currentClip() override { return currentFile; }
    Frame browserWindowFrame() override { return browserFrame; }
    Frame browserWindowMinimumSize() override { return browserMinimum; }
    Frame activityWindowFrame() override { return activityFrame; }
    Frame screensAvailableUnion() override { return screensUnion; }
    // Takes effect at once, so the next browserWindowFrame already returns the final frame.
    void animateBrowserToFrame(Frame const& frame) override { browserFrame = frame; }
    void showActivityWindowAtFrame(Frame const& frame) override { activityFrame = frame; }
    // The page set-up panel's answers in order (none: cancelled), and what
    // it was shown.
    std::vector<std::optional<Foundation::Dictionary>> pageLayoutAnswers;
    std::vector<std::optional<Foundation::Dictionary>> pageLayoutShown;
    std::optional<Foundation::Dictionary> runPageLayoutPanel(std::optional<Foundation::Dictionary> const& stored) override
    {
        pageLayoutShown.push_back(stored);
        // Counted after the push, so the first call sees 1 and takes answer 0. With two answers
        // set, a third call finds none left and reads as cancelled.
        std::size_t const asked = pageLayoutShown.size();
        return asked <= pageLayoutAnswers.size() ? pageLayoutAnswers[asked - 1] : std::nullopt;
    }
    void printBrowserClips(double margins, bool verticallyCentred) override
    {
        // The conversion to int drops the fraction: margins of 36.9 are logged as "print margins
        // 36".
        journal.push_back("print margins " + std::to_string(int(margins)) + (verticallyCentred ? " centred" : ""));
    }
    void showAboutPanel(std::string const& name, std::string const& version) override
    {
        // The quotes make an empty version visible in the log, as version ''.
        journal.push_back("about " + name + " version '" + version + "'");
    }
    bool browserShown = false;
    bool browserWindowIsVisible() override { return browserShown; }
    // Logged on each call, even when the window is already in the state asked for.
    void setBrowserWindowShown(bool shown) override
    {
        browserShown = shown;
        journal.push_back(shown ? "show browser" : "close browser");
    }
    void showPreferencesWindow() override { journal.push_back("preferences"); }
    void stopModalWithCode(int code) override { journal.push_back("stop modal " + std::to_string(code)); }

    // What the work notifications' handlers asked, in order ("preview now",
    // "row <clip>", "cell <clip>", "cancel all <source>", ...); the grid's
    // whole redraws are counted in gridRedraws.
    std::vector<std::string> told;
    bool listShown = false;
    bool editingCell = false;
    // A null clip is named "all", so a redraw of every row is logged as "row all".
    static std::string nameOf(std::shared_ptr<LumoMediaObject> const& clip)
    {
        return clip ? clip->displayFilename() : std::string("all");
    }
    void showCurrentClipInPreview(bool now) override { told.push_back(now ? "preview now" : "preview"); }
    void redrawClipRow(std::shared_ptr<LumoMediaObject> const& clip) override { told.push_back("row " + nameOf(clip)); }
    void searchAgain() override { told.push_back("search"); }
    void filterClipsAgain() override { told.push_back("filter"); }
    void rearrangeClips() override { told.push_back("rearrange"); }
    void sourceListChanged() override { told.push_back("sources"); }
    void updateWindowTitle() override { told.push_back("title"); }
    // Changes the selection as well as logging its size, so currentlySelectedFiles returns these
    // clips afterwards.
    void selectClips(Clips const& clips) override
    {
        selectedFiles = clips;
        told.push_back("select " + std::to_string(clips.size()));
    }
    void invalidatePlayer() override { told.push_back("invalidate player"); }
    void tellBrowseServer(BrowseServerNews news, std::shared_ptr<LumoMediaObject> const& clip) override
    {
        // The clip matters only for the last case; for the two mount cases it is ignored. A null
        // clip there gives "file info all".
        told.push_back(news == BrowseServerNews::SourceMounted     ? "mounted"
                       : news == BrowseServerNews::SourceUnmounted ? "unmounted"
                                                                   : "file info " + nameOf(clip));
    }
    // As the program's: every item of the source's worker cancelled.
    void cancelAllTasksOfSource(MXFSource& source) override
    {
        // Logged even when the source has nothing to cancel.
        told.push_back("cancel all " + source.displayName());
        // The worker is reached only when there are items. Unlike cancelWorkOfSource, this acts on
        // the source's own worker and leaves `busySources` alone.
        if (source.countWorkItems() > 0)
            source.worker()->cancelAllWorkItemsOfClass(nullptr);
    }
    // Works like sourcesContainSourceWithID but compares the transient ID, so the two kinds of ID
    // must not be swapped between the calls.
    std::shared_ptr<MXFSource> sourceWithTransientID(std::int64_t transientSourceID) override
    {
        for (std::shared_ptr<MXFSource> const& source : sources)
            if (source && source->transientSourceID() == transientSourceID)
                return source;
        return nullptr;
    }
    void requestThumbnail(std::shared_ptr<LumoMediaObject> const& clip, std::int64_t frame) override
    {
        told.push_back("thumbnail " + nameOf(clip) + " " + std::to_string(frame));
    }
    void purgeCacheInBackground() override { told.push_back("purge"); }
    bool clipsShownAsList() override { return listShown; }
    bool editingClipsTableCell() override { return editingCell; }
    void showClipListBuildSheet() override { told.push_back("sheet"); }
    void endClipListBuildSheet() override { told.push_back("end sheet"); }
    // The same flag that leaveFullScreenPlayback clears.
    bool fullScreenShown() override { return fullScreen; }
    // The direction is logged as a signed number, so a step of -1 reads "full screen -1".
    void selectAdjacentFullScreenClip(int direction) override { told.push_back("full screen " + std::to_string(direction)); }
    void selectAdjacentWholeClip(int direction) override { told.push_back("whole clip " + std::to_string(direction)); }
    void selectAdjacentClip(int direction) override { told.push_back("clip " + std::to_string(direction)); }

    // The table delegate's calls, in `told` too; the event the sources
    // table handles, the metadata pane's selections, and what selecting a
    // whole clip raises when set.
    TableEvent tableEvent = TableEvent::None;
    std::shared_ptr<LumoSubclip> selectedSubclip;
    std::shared_ptr<LumoEssenceMark> selectedMark;
    std::optional<std::string> wholeClipFailure;
    TableEvent sourcesTableEvent() override { return tableEvent; }
    void clearSearchText() override { told.push_back("clear search"); }
    void stopPreviewMovie() override { told.push_back("stop preview"); }
    void updateEjectRemoveButton() override { told.push_back("eject button"); }
    void setClipsLoadingMode(bool loading) override { told.push_back(loading ? "loading on" : "loading off"); }
    void refreshSelectedSource(MXFFileSource& source) override { told.push_back("refresh " + source.displayName()); }
    // Names only the first clip: a list of A, B and C is logged as "highlight A", and an empty one
    // as "highlight none".
    void setSuperHighlightedClips(Clips const& clips) override
    {
        told.push_back("highlight " + (clips.empty() ? std::string("none") : nameOf(clips.front())));
    }
    void scrollToClip(std::shared_ptr<LumoMediaObject> const& clip) override { told.push_back("scroll " + nameOf(clip)); }
    void updateMetadataView() override { told.push_back("metadata"); }
    std::shared_ptr<LumoSubclip> selectedInOutPoint() override { return selectedSubclip; }
    std::shared_ptr<LumoEssenceMark> selectedEssenceMark() override { return selectedMark; }
    // Tells only whether a subclip was given, not which one; null means the player is cleared.
    void showSubclipInPlayer(std::shared_ptr<LumoSubclip> const& subclip) override
    {
        told.push_back(subclip ? "player subclip" : "player clear");
    }
    void setPlayerJumpsToMarkOnLoad(bool jumps) override { told.push_back(jumps ? "jump on load" : "no jump on load"); }
    void selectWholeClipOf(std::shared_ptr<LumoMediaObject> const& clip) override
    {
        // Logged before the possible throw, so a failed attempt still shows in `told`, the
        // opposite of the calls that start with failIfAsked.
        told.push_back("whole " + nameOf(clip));
        if (wholeClipFailure)
            throw std::runtime_error(*wholeClipFailure);
    }
    void goToEssenceMark(std::shared_ptr<LumoEssenceMark> const&) override { told.push_back("go to mark"); }
    void setUpImportButton() override { told.push_back("import button"); }
    // The movie is not recorded, only the clip whose request was put off.
    void addFullResolutionProxyRequest(std::shared_ptr<LumoMediaObject> const& clip,
                                       std::shared_ptr<QuickTime::QTMovie> const&) override
    {
        told.push_back("full resolution later " + nameOf(clip));
    }
    void setPosterFrameFromMovie(std::int64_t frame, std::shared_ptr<LumoMediaObject> const& clip,
                                 std::shared_ptr<QuickTime::QTMovie> const&) override
    {
        told.push_back("poster " + nameOf(clip) + " " + std::to_string(frame));
    }

private:
    // Called first by the script calls, the import, addFilesAndFoldersForPaths and
    // removeSourceFromList. The text stays set after a throw, so each of these calls keeps failing
    // until the test resets `failure`.
    void failIfAsked()
    {
        if (failure)
            throw std::runtime_error(*failure);
    }
};
