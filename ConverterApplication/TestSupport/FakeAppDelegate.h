// The delegate's services as a recording double: the categories' tests set
// what the browser shows (selection, arranged clips and sources, checked
// entries, modifiers) and read back what the category asked of it.
#pragma once

#include "ConverterApplication/shell/LumoAppDelegateServices.h"
#include "ConverterApplication/sources/MXFSource.h"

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
    }
};
