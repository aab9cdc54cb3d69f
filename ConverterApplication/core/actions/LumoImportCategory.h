// Import requests: the import button, menu items and scripts name clips; the
// category turns each checked in/out entry of each clip into a package,
// checks the destination, the codecs, the import format, the presence of
// the clips' files, the limit on import work items and the free space, has
// the import configuration choose each item's destination (a placeholder
// reserving it), and queues the items at high priority on their sources'
// workers. Every check that stops a request shows its alert and leaves
// nothing behind: no item queued, no placeholder this request made.
// Main thread only.
#pragma once

#include "ConverterApplication/core/actions/LumoAppDelegateServices.h"
#include "ConverterApplication/core/actions/LumoImportConfigCategory.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LumoImportWorkItem;
class LumoWorkItem;

// One thing to import: a clip in a format, whole or a selection of it.
struct LumoImportPackage {
    std::shared_ptr<LumoMediaObject> clip;
    int format = 1;
    // Only for a subclip.
    std::shared_ptr<LumoSubclip> selection;
};

// What the import button shows: its title's key and what its enabled
// bindings are bound to; the button is enabled when every condition holds.
struct LumoImportButtonSetup {
    enum class Condition {
        ImportAllCheckedClipsMenuItemEnabled,    // delegate
        ImportAllCheckedSubclipsMenuItemEnabled, // delegate
        SelectionCount,                          // files controller, "selection.@count"
        SourcesSelectionIsAvailable,             // sources controller, "selection.isAvailable"
        SelectionIsAvailableForImport,           // files controller, "selection.isAvailableForImport"
        SelectionIsSupported,                    // files controller, "selection.isSupported"
    };
    std::string titleKey;
    // "enabled", "enabled2", ... in order.
    std::vector<Condition> conditions;
};

class LumoImportCategory {
public:
    // Modifier bits of the window's events.
    static constexpr std::uint64_t OptionKeyMask = 0x80000;
    static constexpr std::uint64_t ShiftKeyMask = 0x20000;

    // The volume a destination lies on and the bytes available there to
    // this user; the file system's by default (tests give their own).
    struct VolumeQueries {
        std::function<std::optional<std::string>(std::string const& path)> mountPoint;
        std::function<std::optional<std::uint64_t>(std::string const& path)> availableSpace;
    };

    explicit LumoImportCategory(LumoAppDelegateServices& services,
                                LumoImportConfigCategory configuration = LumoImportConfigCategory());
    void setVolumeQueries(VolumeQueries queries) { volumes_ = std::move(queries); }

    // --- actions -------------------------------------------------------------------
    // By the modifiers held: Option alone all checked clips, Shift alone all
    // checked subclips, anything else the selection.
    void importButtonPressed();
    void importAllCheckedClips();
    void importAllCheckedSubclips();
    // Nothing without a selection.
    void importSelectedClips();
    void importMarkedSelectedClips();

    // --- choosing clips ----------------------------------------------------------
    LumoAppDelegateServices::Clips filterClipsUsingModifiers(std::uint64_t flags);
    static LumoAppDelegateServices::Clips filterMarkedClipsForImport(LumoAppDelegateServices::Clips const& clips);
    // Available for import, and (but for the proxy format) supported.
    static LumoAppDelegateServices::Clips filterClipsAvailableForImport(LumoAppDelegateServices::Clips const& clips);

    // --- menu and button state ------------------------------------------------
    bool importMenuItemEnabled();
    bool importAllCheckedClipsMenuItemEnabled();
    bool importAllCheckedSubclipsMenuItemEnabled();
    LumoImportButtonSetup setupImportButtonForModifiers(std::uint64_t flags) const;
    LumoImportButtonSetup setupImportButtonForCurrentModifiers();
    // A condition as the bindings answer it: over no selection, or a
    // selection whose clips differ, it holds (the placeholders are -1).
    bool conditionHolds(LumoImportButtonSetup::Condition condition);
    bool importButtonEnabled(LumoImportButtonSetup const& setup);

    // --- requests ----------------------------------------------------------------
    // With the defaults' import format.
    std::vector<std::shared_ptr<LumoImportWorkItem>> importClips(LumoAppDelegateServices::Clips const& clips);
    // The items queued; none when nothing was asked or a check stopped the
    // request. What is raised on the way is shown under "Import Error".
    std::vector<std::shared_ptr<LumoImportWorkItem>> importClips(LumoAppDelegateServices::Clips const& clips,
                                                                 int format);
    std::vector<LumoImportPackage> buildImportPackages(LumoAppDelegateServices::Clips const& clips, int format);
    // Raises what choosing destinations raises (the placeholders made gone).
    std::vector<std::shared_ptr<LumoImportWorkItem>> importPackages(std::vector<LumoImportPackage> const& packages);
    // What a request from the command line gives in place of the settings.
    struct RequestOptions {
        // The base folder (checked to exist, not in the Trash).
        std::optional<std::string> baseFolder;
        // Handles around every selection.
        std::optional<float> handleSeconds;
        std::optional<std::uint32_t> audioBitmap;
    };
    std::vector<std::shared_ptr<LumoImportWorkItem>> importPackages(std::vector<LumoImportPackage> const& packages,
                                                                    RequestOptions const& options);
    // Import items queued or running on the arranged sources' workers, not
    // cancelled.
    int countCurrentImportWorkItems();

    static std::string importUnsupportedFormatTitle();
    static std::string importLocationMissingTitle();
    static std::string importLocationMissingString(std::string const& path, bool offerToLook, bool isInTrash);

private:
    // False when the request stops (alerted).
    bool checkDestination(RequestOptions const& options);

    LumoAppDelegateServices& services_;
    LumoImportConfigCategory configuration_;
    VolumeQueries volumes_;
};
