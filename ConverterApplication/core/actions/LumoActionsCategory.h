// The browser's actions other than importing: adding, removing, ejecting,
// duplicating, reconnecting and renaming sources; cancelling their work;
// subclips from essence marks and poster frames; saving and reverting
// metadata changes; revealing the selection; placing the Activity window
// beside the browser. Each works on the browser's selection through the
// delegate's services, asks first where a change cannot be taken back, and
// leaves sources and selection as they were when it fails or is cancelled.
#pragma once

#include "ConverterApplication/core/actions/LumoAppDelegateServices.h"
#include "Foundation/Bundle.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace AppKit {
class PanelPresenter;
}

class LumoActionsCategory {
public:
    using Frame = LumoAppDelegateServices::Frame;
    using Sources = LumoAppDelegateServices::Sources;
    using Clips = LumoAppDelegateServices::Clips;

    // The panels' actions (adding, duplicating) need a presenter; without
    // one they do nothing.
    explicit LumoActionsCategory(LumoAppDelegateServices& services, AppKit::PanelPresenter* panels = nullptr)
        : services_(services), panels_(panels)
    {
    }

    // --- sources --------------------------------------------------------------------------------
    // Nothing while Option is held; otherwise an open panel over the browser
    // (files and folders, several, "mxf", listing what the source factory
    // shows); the chosen paths become sources and their clips are selected.
    // A failure is shown under "Error Adding Source".
    void addSource();
    // Asks before cancelling busy sources' work, waits until they are idle
    // and removes them one by one, stopping at the first refusal.
    void removeSelectedSources();
    // Leaves full-screen playback, asks Save / Don't Save / Cancel when a
    // removable source has changed clips, and ejects the selection; a save
    // that fails ends the action with that source online and unchanged.
    void ejectSelectedSources();
    // One selected source: a save panel proposing its name made path-safe;
    // the chosen path's missing folders are made and a duplicate is queued
    // on the source's worker.
    void duplicateSource();
    // An offline folder source whose catalogue alias names a folder comes
    // back online there; anything else leaves it as it is.
    void connectCurrentSource();
    void renameCurrentSource();
    // Shows or hides offline sources after the defaults; showing restores
    // the sources table's selection.
    void showOfflineDiscsAction();
    // Cancels the selected sources' work, asking or not.
    void cancel();
    void cancelWithoutPrompt();

    // --- clips and metadata ---------------------------------------------------------------------
    // Appends subclips between the essence marks of each selected clip that
    // has marks.
    void makeSubclipsFromEssenceMarksOfSelectedClips();
    // The shown movie's position as a frame of the selected clip.
    void setPosterFrame();
    // Moves the movie showing the selected clip to its key frame.
    void gotoPosterFrame();
    // Each save stops the action when it fails; a saved source's cell is
    // redrawn.
    void saveChangesOfSelectedSources();
    void saveChangesOfSelectedClips();
    // Ask first; Cancel changes nothing.
    void revertSelectedSourcesChanges();
    void revertSelectedClipChanges();
    void clearClipsFilter();
    // The logging document of the selected sources, through a save panel;
    // one read from the file an open panel chooses (a failure shown under
    // "Error Loading Logging Info").
    void saveLoggingDocument();
    void importLoggingDocument();
    // Opens the user guide (by default the installed one, in the layout's
    // documentation folder) with the desktop's handler; nothing but a line
    // in the log when it is missing.
    void showHelp(std::string const& guide = installedUserGuide());
    static std::string installedUserGuide();
    void revealSelectedObjectInFinder();

    // The poster frame for a movie at `currentTime` of `duration` and a clip
    // of `frames` frames: the same fraction of the clip, truncated, within
    // 0 .. frames - 1; none for a zero or missing duration or no frames.
    static std::optional<std::int64_t> posterFrameForTime(std::int64_t currentTime, std::int64_t duration,
                                                          std::optional<std::int64_t> frames);

    // --- the Activity window ----------------------------------------------------------------------
    // Right of the browser, as tall, at the browser's y.
    static Frame arrangedTaskWindowFrame(Frame const& browser, double activityWidth);
    struct ArrangedFrames {
        Frame browser;
        Frame activity;
    };
    // The browser moved left by what the pair overshoots the screens' right
    // edge, at x 0 at least and narrowed by the rest, never below its
    // minimum width; the Activity window beside it.
    static ArrangedFrames arrangeActivityWindowFrames(Frame const& browser, double activityWidth,
                                                      Frame const& visibleUnion,
                                                      Frame const& minimumSize);
    void arrangeActivityWindowAtFront();

    // --- page set-up, printing, the application -------------------------------------------
    // The defaults key of the stored page set-up, the margins every print
    // of the clips has (points) and the name the about panel shows.
    static constexpr char printInfoKey[] = "PrintInfo";
    static constexpr double printMargins = 36.0;
    static constexpr char applicationName[] = "Skiffa";
    // The stored page set-up (a keyed archive of its dictionary; anything
    // else counts as none) into the page set-up panel; the set-up chosen is
    // stored back, a cancel stores nothing.
    void runPageLayout();
    // The shown clips printed, the print margins all round and vertical
    // centring off.
    void print();
    // The application's name and an empty version line.
    void presentAboutPanel();
    // Closes the browser window when it is shown, else shows it in front.
    void toggleBrowserWindow();
    void showPreferencesWindow();
    // The import-options dialog's buttons: its modal run ends answering 1
    // (Import) or 0 (Cancel).
    void importOptionsImportButton();
    void importOptionsCancelButton();

    // Auto-increment (LumoAutoIncrementor.cpp).
    void autoIncrementMetadataTitle();
    void autoIncrementMetadataCreator();
    // Not offered: logs "Not implemented".
    void autoIncrementMetadataFilename();
    // Starts from the current clip's value, or from the text of the control
    // edited last when that control is bound to a key path ending in this
    // one (an edit not yet committed counts); nothing without a selection.
    void private_autoIncrementMetadataKeyPath(std::string const& keyPath);

private:
    bool sourceIsBusy(MXFSource& source);

    LumoAppDelegateServices& services_;
    AppKit::PanelPresenter* panels_;
};
