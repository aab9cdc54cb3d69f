// What the browser does when the selection of one of its four tables
// changes: the sources list, the clips list, and the metadata pane's
// subclips and essence marks. A change of the sources selection is handled
// once the user stops on a source (a quarter of a second after the last key,
// on the next pass after a click); a clip selected alone gets its caching
// work the first time; the player follows the subclip or essence mark
// chosen. Everything runs on the main thread, through the delegate's
// services; the category is made with make_shared.
#pragma once

#include "ConverterApplication/core/support/LumoLRU.h"
#include "Foundation/RunLoop.h"

#include <memory>
#include <optional>
#include <vector>

class LumoAppDelegateServices;
class LumoEssenceMark;
class LumoInOutMarker;
class LumoMediaObject;
class LumoSubclip;

// The table whose selection changed.
enum class LumoBrowserTable { Sources, Clips, InOut, EssenceMarks };

class LumoTableViewDelegateCategory : public std::enable_shared_from_this<LumoTableViewDelegateCategory> {
public:
    // The recently selected clips kept with their cached images.
    static constexpr std::size_t ClipsLRUCapacity = 20;

    explicit LumoTableViewDelegateCategory(LumoAppDelegateServices& services);
    // A pending sources selection is dropped.
    ~LumoTableViewDelegateCategory();
    LumoTableViewDelegateCategory(LumoTableViewDelegateCategory const&) = delete;
    LumoTableViewDelegateCategory& operator=(LumoTableViewDelegateCategory const&) = delete;

    // While the sources selection changes: each selected source keeps its
    // share of the clip selection, to get it back when selected again.
    void tableViewSelectionIsChanging(LumoBrowserTable table);
    // None: the sources selection, handled at once.
    void tableViewSelectionDidChange(std::optional<LumoBrowserTable> table);

    // --- the sources ---------------------------------------------------------------------------
    // The search text is cleared when the user made the change; the preview
    // stops; then at once, or after the pause the event asks for.
    void sourcesTableSelectionDidChange(bool immediately);
    // The single selected source is populated and synchronised (failures
    // ignored), its cache files touched and, when it wants, refreshed; the
    // first clip is selected when none is; the clips area leaves loading
    // mode whatever happened, and the selected sources' stored clip
    // selections are restored.
    void sourceTableSelectionDidChangeTimerCallback();
    bool sourceSelectionPending() const { return sourceSelectionTimer_.has_value(); }

    // --- the clips, subclips and essence marks -------------------------------------------------
    void filesTableSelectionDidChange();
    // The selected subclip is shown when it is another one than last time,
    // or always with `force`.
    void inOutTableSelectionDidChange(bool force);
    // The selected mark: the player switches to its clip without jumping on
    // load, then goes to it (not while caching work is inhibited).
    void essenceMarksTableSelectionDidChange(bool force);
    // The player shows the selected subclip, or clears its selection.
    void updatePreviewControllerSubclip();

    // Set here or by the delegate's services.
    void setInhibitAutoTaskCreation(bool inhibit) { inhibitAutoTaskCreation_ = inhibit; }
    bool inhibitAutoTaskCreation() const;
    LumoLRU const& clipsLRU() const { return clipsLRU_; }

private:
    using Clips = std::vector<std::shared_ptr<LumoMediaObject>>;
    void metadataTableSelectionDidChange(LumoInOutMarker const* marker);
    void cancelSourceSelectionTimer();

    LumoAppDelegateServices& services_;
    std::optional<Foundation::RunLoop::TimerId> sourceSelectionTimer_;
    Clips lastFilesTableViewSelection_;
    // Not owned: a mark that has gone never equals a new one at its address.
    std::weak_ptr<LumoSubclip> lastSelectedSubclip_;
    std::weak_ptr<LumoEssenceMark> lastSelectedEssenceMark_;
    LumoLRU clipsLRU_{ClipsLRUCapacity};
    bool inhibitAutoTaskCreation_ = false;
};
