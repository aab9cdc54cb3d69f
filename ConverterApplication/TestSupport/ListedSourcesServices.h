// The browser's services as a search over a list of sources sees them, for
// the programs that run the search without a browser (its benchmark and
// fuzz target): every source listed is shown, the clips displayed become
// the arranged ones, and the time they arrived is kept.
#pragma once

#include "ConverterApplication/core/actions/LumoAppDelegateServices.h"
#include "ConverterApplication/core/media/sources/MXFSource.h"

#include <chrono>

class ListedSourcesServices : public LumoAppDelegateServices {
public:
    Sources sources;
    Sources selected;
    Clips shown;
    std::chrono::steady_clock::time_point shownAt;

    Clips currentlySelectedFiles() override { return {}; }
    Clips arrangedFiles() override { return shown; }
    Sources arrangedSources() override { return sources; }
    Sources currentlySelectedSources() override { return selected; }
    Entries allCheckedWholeSubclips() override { return {}; }
    Entries allCheckedSubclips() override { return {}; }
    bool inOutSortOrder() override { return true; }
    std::optional<std::string> finalCutProProjectName() override { return std::nullopt; }
    std::uint64_t currentModifierFlags() override { return 0; }
    void switchToPreferencesTab(int) override {}
    void updateTaskManagerWindow() override {}
    std::shared_ptr<MXFSource> sourcesContainSourceWithID(std::int64_t persistentID) override
    {
        for (std::shared_ptr<MXFSource> const& source : sources)
            if (source->persistentSourceID() == persistentID)
                return source;
        return nullptr;
    }
    bool sourceIsVisible(MXFFileSource&) override { return true; }
    void displayClips(Clips const& clips, bool) override
    {
        shownAt = std::chrono::steady_clock::now();
        shown = clips;
    }
};
