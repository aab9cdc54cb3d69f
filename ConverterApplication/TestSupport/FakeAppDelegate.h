// The delegate's services as a recording double: the categories' tests set
// what the browser shows (selection, arranged clips and sources, checked
// entries, modifiers) and read back what the category asked of it.
#pragma once

#include "ConverterApplication/shell/LumoAppDelegateServices.h"
#include "ConverterApplication/sources/MXFFileSource.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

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

    std::vector<int> preferencesTabsShown;
    int taskManagerUpdates = 0;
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
    void setSaveLogSelectedClipsOnly(bool selectedOnly) override { saveLogSelectedOnly = selectedOnly; }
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
        MXFSource const* const shown = &source;
        return std::find(hiddenSources.begin(), hiddenSources.end(), shown) == hiddenSources.end();
    }
    void setOverrideContentNone() override { ++overrideContentRemovals; }
    void tickleImageView(std::shared_ptr<LumoMediaObject> const& clip) override
    {
        if (!clip)
            ++gridRedraws;
    }

    // The scripting interface's calls, recorded: sources to answer for a
    // path added, and the import's answer (none: no import available).
    std::map<std::string, Sources> sourcesAtPath;
    std::vector<std::string> pathsAdded;
    Sources ejected;
    Sources removed;
    std::vector<std::pair<bool, bool>> removeFlags; // offer to delete, allow busy
    std::optional<std::vector<std::string>> importAnswer;
    std::vector<std::pair<Clips, int>> importsAsked;
    // Raised by every call above when set, as a delegate's check would.
    std::optional<std::string> failure;

    Sources scriptAddSourcesForPath(std::string const& path, bool addContents, bool selectAdded) override
    {
        failIfAsked();
        pathsAdded.push_back(path + (addContents ? " contents" : "") + (selectAdded ? " selected" : ""));
        auto const found = sourcesAtPath.find(path);
        return found != sourcesAtPath.end() ? found->second : Sources{};
    }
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
        std::erase(sources, source);
    }
    std::optional<std::vector<std::string>> importClipsForScript(Clips const& clips, int format) override
    {
        failIfAsked();
        importsAsked.emplace_back(clips, format);
        return importAnswer;
    }

    // The control edited last, and the items revealed, in order.
    std::optional<EditedControl> editedControl;
    std::vector<std::string> revealed;
    std::optional<EditedControl> lastEditedControl() override { return editedControl; }
    void revealInFileManager(std::string const& path) override { revealed.push_back(path); }

private:
    void failIfAsked()
    {
        if (failure)
            throw std::runtime_error(*failure);
    }
};
