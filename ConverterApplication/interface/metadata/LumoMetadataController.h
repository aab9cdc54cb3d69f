// The metadata panes under the preview: the display-mode header over a
// scrolling column of the ten panes, the information panes (mode 0) and the
// metadata panes with the essence-mark and subclip lists (mode 1), their
// fields bound to the selected clip's and source's display metadata. It
// follows the clips controller's selection, and scrolls a list's selected
// rows into view when the list's selection changes while the list is shown,
// expanded and has keyboard focus. Placed in the browser window, it shows
// its view in the metadata pane while one clip is selected (the pane's
// placeholder otherwise) and speaks for that pane's size. Main thread only.
#pragma once

#include "ConverterApplication/interface/LumoSplitViewChildConstraints.h"
#include "ConverterApplication/interface/metadata/LumoCheckCommands.h"
#include "ConverterApplication/shell/LumoDelegateControllers.h"
#include "Foundation/Exception.h"

#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <memory>

class LumoCollapsibleMetadataView;
class LumoContainerView;
class LumoMediaObject;
class LumoMetadataForm;
class LumoMetadataHeaderContainer;
class LumoMetadataTableContainer;
class LumoSplitView;
class QKeyEvent;

namespace Foundation {
class UserDefaults;
}

class LumoMetadataController : public LumoMetadataControlling, public LumoSplitViewChildConstraints {
public:
    using FilesController = AppKit::ArrayController<std::shared_ptr<LumoMediaObject>>;

    // What the delegate lends the panes; every controller outlives this.
    struct Connections {
        Foundation::UserDefaults* defaults = nullptr;
        FilesController* filesController = nullptr;
        LumoSubclipRows* inOutController = nullptr;
        LumoEssenceMarkRows* essenceMarksController = nullptr;
        // The preview's transport keys; yes when it took the key.
        std::function<bool(QKeyEvent const&)> keyboardHandler;
        std::function<void(Foundation::Error const&)> presentValidationError;
        // Exactly one source is selected.
        std::function<bool()> canEditSourceName;
        // The two lists hold the one selected clip's in/out points and
        // essence marks (the browser's lists have nobody else to fill them).
        bool listsFollowTheSelectedClip = false;
    };

    explicit LumoMetadataController(Connections connections);
    ~LumoMetadataController() override;

    // The header over the column; the caller places it and owns it from then
    // on (it is deleted with this controller otherwise).
    QWidget* metadataContentView() const;
    LumoCollapsibleMetadataView& collapsibleMetadataView() const { return *column_; }
    LumoMetadataHeaderContainer& headerContainer() const { return *header_; }
    LumoMetadataTableContainer& markInOutTableView() const { return *subclips_; }
    LumoMetadataTableContainer& essenceMarksTableView() const { return *marks_; }
    LumoMetadataForm* formOfPane(int pane) const;

    bool canEditSourceName() const { return connections_.canEditSourceName && connections_.canEditSourceName(); }
    LumoSplitViewChildSize splitViewChildMinimumSize() const override;
    bool splitViewChildCanCollapse() const override { return true; }

    // The browser's split of the preview and the metadata pane, and that
    // pane's box: the controller becomes the split's second pane's size
    // delegate and owns its view from then on. Both outlive the controller
    // or let it know by going (they are watched).
    void placeIn(LumoSplitView& previewContentView, LumoContainerView& metadataViewContainer);

    // The clip whose metadata the panes show (null: none).
    void showClip(std::shared_ptr<LumoMediaObject> clip);

private:
    struct Panes;
    void filesSelectionChanged();
    void scrollSelectionToVisible(LumoMetadataTableContainer& table, bool listVisible);
    void updateSummaries();
    void updateMetadataView();
    void fillListsFromClip();

    Connections connections_;
    QPointer<QWidget> content_;
    QPointer<LumoSplitView> previewContentView_;
    QPointer<LumoContainerView> metadataViewContainer_;
    LumoMetadataHeaderContainer* header_ = nullptr;
    LumoCollapsibleMetadataView* column_ = nullptr;
    LumoMetadataTableContainer* subclips_ = nullptr;
    LumoMetadataTableContainer* marks_ = nullptr;
    std::unique_ptr<Panes> panes_;
    std::shared_ptr<LumoMediaObject> clip_;
    std::uint64_t filesToken_ = 0;
    std::uint64_t inOutToken_ = 0;
    std::uint64_t marksToken_ = 0;
    // The lists' collapsed summaries follow their counts.
    std::unique_ptr<LumoDisplaySummaryNotice> subclipSummary_;
    std::unique_ptr<LumoDisplaySummaryNotice> markSummary_;
    std::uint64_t subclipCountToken_ = 0;
    std::uint64_t markCountToken_ = 0;
    // The shown clip's properties, watched for their in/out points.
    std::shared_ptr<Foundation::Observable> listedProperties_;
    std::uint64_t listedPointsToken_ = 0;
    // The shown clip, watched for its display properties: a clip selected
    // before its metadata was read shows the metadata when it arrives.
    std::uint64_t displayPropertiesToken_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
