// What the browser's action categories ask of the application delegate.
//
// Each category (import, logging, search, ...) is a class holding a reference
// to these services, so that it is tested against a recording double
// (TestSupport/FakeAppDelegate.h) and runs in the real program against
// LumoAppDelegate. A category that needs a further service adds its member
// here, with a default in the double.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LumoMediaObject;
class LumoSubclip;
class MXFFileSource;
class MXFSource;
namespace AppKit {
class Window;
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
};
