// What the browser's action categories ask of the application delegate.
//
// Each category (import, logging, search, ...) is a class holding a reference
// to these services, so that it is tested against a recording double
// (TestSupport/FakeAppDelegate.h) and runs in the real program against
// LumoAppDelegate. A category that needs a further service adds its member
// here, with a default in the double.
#pragma once

#include "Foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LumoEssenceMark;
class LumoMediaObject;
class LumoSubclip;
class LumoWorkItem;
class MXFFileSource;
class MXFSource;
namespace AppKit {
class Window;
}
namespace QuickTime {
class QTMovie;
}

class LumoAppDelegateServices {
public:
    using Clips = std::vector<std::shared_ptr<LumoMediaObject>>;
    using Sources = std::vector<std::shared_ptr<MXFSource>>;
    using Entries = std::vector<std::shared_ptr<LumoSubclip>>;

    virtual ~LumoAppDelegateServices() = default;

    // The selected and the arranged (filtered, sorted) objects of the clips
    // and sources controllers.
    virtual Clips currentlySelectedFiles() = 0;
    virtual Clips arrangedFiles() = 0;
    virtual Sources arrangedSources() = 0;

    // The enabled in/out entries of the arranged clips: whole-clip entries,
    // and the others.
    virtual Entries allCheckedWholeSubclips() = 0;
    virtual Entries allCheckedSubclips() = 0;

    // The in/out table's sort order: true while it sorts by start ascending.
    virtual bool inOutSortOrder() = 0;

    // The editing application's project chosen for sending, if any.
    virtual std::optional<std::string> finalCutProProjectName() = 0;

    // The modifier keys held now (Option 0x80000, Shift 0x20000).
    virtual std::uint64_t currentModifierFlags() = 0;

    // Shows the Preferences window at the tab of that index.
    virtual void switchToPreferencesTab(int index) = 0;

    // Has the Activity window show newly queued work.
    virtual void updateTaskManagerWindow() = 0;

    // The sources controller's selection; none by default.
    virtual Sources currentlySelectedSources() { return {}; }
    // The logging save panel's option: only the selected clips are saved.
    virtual bool saveLogSelectedClipsOnly() { return false; }
    virtual void setSaveLogSelectedClipsOnly(bool selectedOnly) { (void)selectedOnly; }
    // The arranged source of that catalogue id; null for none.
    virtual std::shared_ptr<MXFSource> sourcesContainSourceWithID(std::int64_t persistentID)
    {
        (void)persistentID;
        return nullptr;
    }
    // The clips become the clips list's content; with `selectSources`
    // their sources become the sources selection.
    virtual void displayClips(Clips const& clips, bool selectSources)
    {
        (void)clips;
        (void)selectSources;
    }
    // Whether the sources list shows the source (an offline disc is hidden
    // while offline discs are not shown); none is by default.
    virtual bool sourceIsVisible(MXFFileSource& source)
    {
        (void)source;
        return false;
    }
    // The clips list shows the selected sources' clips again, in place of
    // what displayClips put there.
    virtual void setOverrideContentNone() {}
    // Redraws the clip's cell of the grid, or the whole grid for null.
    virtual void tickleImageView(std::shared_ptr<LumoMediaObject> const& clip) { (void)clip; }
    // The browser window, which sheets run over; null without one.
    virtual AppKit::Window* browserWindow() { return nullptr; }

    // The sources list's members as the scripting interface calls them
    // (the delegate's own take its folder sources); by default nothing is
    // added, ejected or removed.
    virtual Sources scriptAddSourcesForPath(std::string const& path, bool addContents, bool selectAdded)
    {
        (void)path, (void)addContents, (void)selectAdded;
        return {};
    }
    virtual void scriptEjectSource(std::shared_ptr<MXFSource> const& source) { (void)source; }
    virtual void scriptRemoveSource(std::shared_ptr<MXFSource> const& source, bool offerToDelete, bool allowBusy)
    {
        (void)source, (void)offerToDelete, (void)allowBusy;
    }
    // A script's import of clips in a format (1 full resolution, 2 proxy):
    // the absolute paths of the items scheduled, empty when the request
    // stopped; none where no import is available (the script is refused).
    virtual std::optional<std::vector<std::string>> importClipsForScript(Clips const& clips, int format)
    {
        (void)clips, (void)format;
        return std::nullopt;
    }

    // The text control the user edited last: the key path its value is
    // bound to and the text it holds now (an edit not yet committed);
    // none by default.
    struct EditedControl {
        std::string boundKeyPath;
        std::string text;
    };
    virtual std::optional<EditedControl> lastEditedControl() { return std::nullopt; }
    // Shows the item in the desktop's file manager; nothing by default.
    virtual void revealInFileManager(std::string const& path) { (void)path; }
    // --- what the browser's actions ask (each a no-op or no answer by default) ---------------
    // The chosen paths become sources or single files, and the clips at
    // those paths are selected.
    virtual void addFilesAndFoldersForPaths(std::vector<std::string> const& paths) { (void)paths; }
    virtual void selectClipsAtPaths(std::vector<std::string> const& paths) { (void)paths; }
    // Whether the source has queued work; none: its worker's count says.
    virtual std::optional<bool> sourceHasWork(MXFSource& source)
    {
        (void)source;
        return std::nullopt;
    }
    // Cancels the source's work, asking first when `interactive`.
    virtual void cancelWorkOfSource(std::shared_ptr<MXFSource> const& source, bool interactive)
    {
        (void)source, (void)interactive;
    }
    // Runs the continuation once none of the sources is busy; by default at once.
    virtual void waitUntilSourcesIdle(Sources const& sources, std::function<void(Sources const&)> continuation)
    {
        continuation(sources);
    }
    // Answers whether the source left the list; raises what the removal raises.
    virtual bool removeSourceFromList(std::shared_ptr<MXFSource> const& source, bool offerToDelete, bool allowBusy)
    {
        (void)source, (void)offerToDelete, (void)allowBusy;
        return false;
    }
    // Ejects the source, saving its changed clips first when asked; raises
    // (the source left online with its changes) when they cannot be saved.
    virtual void ejectSourceFromList(std::shared_ptr<MXFSource> const& source, bool savingChanges)
    {
        (void)source, (void)savingChanges;
    }
    // Whether the path lies on a removable volume, and the number of the
    // source's changed clips; none: the volume and the catalogue say.
    virtual std::optional<bool> pathIsOnRemovableVolume(std::string const& path)
    {
        (void)path;
        return std::nullopt;
    }
    virtual std::optional<std::int64_t> changedClipCountOfSource(MXFFileSource& source)
    {
        (void)source;
        return std::nullopt;
    }
    // Ends full-screen playback before it returns; nothing when it is off.
    virtual void leaveFullScreenPlayback() {}
    // Queues the work on the source's worker; false: not done (the caller
    // schedules it on the worker itself).
    virtual bool scheduleWorkItemForSource(std::shared_ptr<MXFSource> const& source, std::shared_ptr<LumoWorkItem> const& item)
    {
        (void)source, (void)item;
        return false;
    }
    // The path the catalogue's file-system alias of the source resolves to.
    virtual std::optional<std::string> resolvedAliasPathOfSource(std::int64_t persistentID)
    {
        (void)persistentID;
        return std::nullopt;
    }
    // Runs the rename dialog over the source.
    virtual void showRenameSourceDialog(std::shared_ptr<MXFSource> const& source) { (void)source; }
    // Offline sources shown or hidden; the sources table's selection indexes.
    virtual void setOfflineSourcesShown(bool shown) { (void)shown; }
    virtual std::vector<std::size_t> sourcesSelectionIndexes() { return {}; }
    virtual void setSourcesSelectionIndexes(std::vector<std::size_t> const& indexes) { (void)indexes; }
    // Saves the source's changes (of those clips, or all for none); false
    // when they could not be saved (the failure already shown).
    virtual bool saveSourceChanges(MXFFileSource& source, std::optional<Clips> const& clips)
    {
        (void)source, (void)clips;
        return false;
    }
    // Redraws the source's cell in the sources table.
    virtual void redrawSourceCell(std::shared_ptr<MXFSource> const& source) { (void)source; }
    // The movie the poster-frame actions work on (full-screen playback's
    // when it is on, else the preview's): its current time and duration in
    // its time scale, and the clip it shows; none without a movie.
    struct ShownMovie {
        std::int64_t currentTime = 0;
        std::int64_t duration = 0;
        std::shared_ptr<LumoMediaObject> clip;
    };
    virtual std::optional<ShownMovie> posterMovie() { return std::nullopt; }
    // Stores the clip's key frame (and makes its thumbnail from it); moves
    // the poster movie to a frame.
    virtual void storePosterFrame(std::int64_t frame, std::shared_ptr<LumoMediaObject> const& clip)
    {
        (void)frame, (void)clip;
    }
    virtual void moveCurrentMovieToFrame(std::int64_t frame) { (void)frame; }
    // Opens the document with the desktop's handler of its type; false: not
    // done (the caller starts the desktop's opener itself).
    virtual bool openWithDesktopHandler(std::string const& path)
    {
        (void)path;
        return false;
    }
    // The browser window's first responder.
    enum class Responder { SourcesTable, ThumbnailGrid, ClipsTable, Other };
    virtual Responder firstResponderKind() { return Responder::Other; }
    // The current clip of the clips controller (the one shown when several
    // are selected).
    virtual std::shared_ptr<LumoMediaObject> currentClip() { return nullptr; }
    // The browser and Activity windows' frames, their minimum sizes and the
    // union of the screens' available areas (x, y, width, height; y down).
    struct Frame {
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
        double maxX() const { return x + width; }
        friend bool operator==(Frame const&, Frame const&) = default;
    };
    virtual Frame browserWindowFrame() { return {}; }
    virtual Frame browserWindowMinimumSize() { return {}; }
    virtual Frame activityWindowFrame() { return {}; }
    virtual Frame screensAvailableUnion() { return {}; }
    // Moves the browser window there, animated.
    virtual void animateBrowserToFrame(Frame const& frame) { (void)frame; }
    // Sets the Activity window's frame and shows it beside the browser.
    virtual void showActivityWindowAtFrame(Frame const& frame) { (void)frame; }
    // --- page set-up, printing, about, windows (each a no-op or no answer by default) ---------
    // The page set-up panel over the browser, starting from the stored
    // set-up (the printer's default for none): the set-up chosen, none when
    // cancelled or not offered.
    virtual std::optional<Foundation::Dictionary> runPageLayoutPanel(std::optional<Foundation::Dictionary> const& stored)
    {
        (void)stored;
        return std::nullopt;
    }
    // The print panel, then the browser's clips printed with the shared
    // page set-up; `margins` points all round, vertical centring as given.
    virtual void printBrowserClips(double margins, bool verticallyCentred) { (void)margins, (void)verticallyCentred; }
    // The about panel with the application's name and the version line.
    virtual void showAboutPanel(std::string const& name, std::string const& version) { (void)name, (void)version; }
    // The browser window shown and in front, or closed.
    virtual bool browserWindowIsVisible() { return false; }
    virtual void setBrowserWindowShown(bool shown) { (void)shown; }
    // The Preferences window in front.
    virtual void showPreferencesWindow() {}
    // Ends the dialog running application-modal (the import options), which
    // answers the code.
    virtual void stopModalWithCode(int code) { (void)code; }
    // --- what the work notifications' handlers ask (each a no-op or no answer by default) ----
    // The preview follows the current clip: on the next pass, or at once.
    virtual void showCurrentClipInPreview(bool now) { (void)now; }
    // Redraws the clip's row of the list (every row for null).
    virtual void redrawClipRow(std::shared_ptr<LumoMediaObject> const& clip) { (void)clip; }
    // The search runs again after its pause; the status filter again.
    virtual void searchAgain() {}
    virtual void filterClipsAgain() {}
    // The clips list sorts and filters its clips again.
    virtual void rearrangeClips() {}
    // The sources list follows a change of its sources' states.
    virtual void sourceListChanged() {}
    virtual void updateWindowTitle() {}
    // The clips become the clips list's selection.
    virtual void selectClips(Clips const& clips) { (void)clips; }
    // The player shows its movie anew (it grew or was replaced).
    virtual void invalidatePlayer() {}
    // What the browse server tells its peers.
    enum class BrowseServerNews { SourceMounted, SourceUnmounted, FileInfoCompleted };
    virtual void tellBrowseServer(BrowseServerNews news, std::shared_ptr<LumoMediaObject> const& clip)
    {
        (void)news, (void)clip;
    }
    // Cancels all work of the source without asking.
    virtual void cancelAllTasksOfSource(MXFSource& source) { (void)source; }
    // The listed source of that transient identifier; null for none.
    virtual std::shared_ptr<MXFSource> sourceWithTransientID(std::int64_t transientSourceID)
    {
        (void)transientSourceID;
        return nullptr;
    }
    // A thumbnail of the clip from that frame of its proxy, on a later pass.
    virtual void requestThumbnail(std::shared_ptr<LumoMediaObject> const& clip, std::int64_t frame)
    {
        (void)clip, (void)frame;
    }
    // The persistent cache gives back what is over its limits, in the background.
    virtual void purgeCacheInBackground() {}
    // Whether the clips area shows the list (else the grid), and whether
    // the user is typing in one of the list's cells.
    virtual bool clipsShownAsList() { return false; }
    virtual bool editingClipsTableCell() { return false; }
    // The clip-list proxy build's progress sheet.
    virtual void showClipListBuildSheet() {}
    virtual void endClipListBuildSheet() {}
    // Next (+1) or previous (-1): full-screen playback's clip, the whole
    // clip within a selection of several, or the clips list's selection.
    virtual bool fullScreenShown() { return false; }
    virtual void selectAdjacentFullScreenClip(int direction) { (void)direction; }
    virtual void selectAdjacentWholeClip(int direction) { (void)direction; }
    virtual void selectAdjacentClip(int direction) { (void)direction; }
    // --- what the table delegate asks (each a no-op or no answer by default) --------------------
    // While set (the clips being arranged again), selecting a clip starts
    // no caching work and selecting an essence mark leaves the player.
    virtual bool autoTaskCreationInhibited() { return false; }
    // The user event the sources table is handling now, if any.
    enum class TableEvent { None, Click, Key };
    virtual TableEvent sourcesTableEvent() { return TableEvent::None; }
    virtual void clearSearchText() {}
    virtual void stopPreviewMovie() {}
    virtual void updateEjectRemoveButton() {}
    // While sources load, the clips area may say so in place of the clips.
    virtual void setClipsLoadingMode(bool loading) { (void)loading; }
    // The source's clips are read again (a source that wants it, once selected).
    virtual void refreshSelectedSource(MXFFileSource& source) { (void)source; }
    // The grid marks these clips (none: no mark) and scrolls to one.
    virtual void setSuperHighlightedClips(Clips const& clips) { (void)clips; }
    virtual void scrollToClip(std::shared_ptr<LumoMediaObject> const& clip) { (void)clip; }
    virtual void updateMetadataView() {}
    // The metadata pane's selected subclip (one alone) and first selected mark.
    virtual std::shared_ptr<LumoSubclip> selectedInOutPoint() { return nullptr; }
    virtual std::shared_ptr<LumoEssenceMark> selectedEssenceMark() { return nullptr; }
    // The player shows the subclip's points; null clears its selection.
    virtual void showSubclipInPlayer(std::shared_ptr<LumoSubclip> const& subclip) { (void)subclip; }
    // Whether the player goes to the selected mark once a new clip has loaded.
    virtual void setPlayerJumpsToMarkOnLoad(bool jumps) { (void)jumps; }
    // The subclips list selects the whole of the clip; raises what it raises.
    virtual void selectWholeClipOf(std::shared_ptr<LumoMediaObject> const& clip) { (void)clip; }
    virtual void goToEssenceMark(std::shared_ptr<LumoEssenceMark> const& mark) { (void)mark; }
    // The import button follows the checked subclips and the modifiers.
    virtual void setUpImportButton() {}
    // A clip's full-resolution movie: adopted once loaded, or its poster
    // frame taken from it now.
    virtual void addFullResolutionProxyRequest(std::shared_ptr<LumoMediaObject> const& clip,
                                               std::shared_ptr<QuickTime::QTMovie> const& movie)
    {
        (void)clip, (void)movie;
    }
    virtual void setPosterFrameFromMovie(std::int64_t frame, std::shared_ptr<LumoMediaObject> const& clip,
                                         std::shared_ptr<QuickTime::QTMovie> const& movie)
    {
        (void)frame, (void)clip, (void)movie;
    }
};
