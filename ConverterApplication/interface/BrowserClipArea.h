// The clip area of the browser window: the clips (the clips table, or the
// thumbnail grid) over the preview content, a split of the preview player in
// its box, which shows a placeholder text while there is nothing to play,
// and the metadata pane's box beside it. Object names: "clipArea",
// "clipArea/clips" (its rows the arranged clips' names), "clips/table",
// "clips/gridScroll/grid", "clipArea/previewContent",
// "previewContent/previewBox", "previewBox/preview",
// "previewContent/metadataBox".
//
// It is the delegate's outlets for these views; the delegate hands it its
// clips controller once the window is made, and takes it back before the
// controller goes.
#pragma once

#include "ConverterApplication/interface/clipsview/LumoPlaceholderText.h"
#include "ConverterApplication/interface/grid/LumoImageView.h"
#include "ConverterApplication/interface/splits/LumoSplitView.h"
#include "ConverterApplication/shell/BrowserOutlets.h"

#include <memory>

class LumoContainerView;
class LumoFilesScrollView;
class LumoFilesTableView;
class LumoPlaceholderView;
class LumoPreviewPlayerWidget;
class QScrollArea;
class QTableView;

class BrowserClipArea : public LumoSplitView,
                        public ClipsScrollOutlet,
                        public ClipsTableOutlet,
                        public PreviewContainerOutlet,
                        public LumoImageViewDelegate {
public:
    using Controller = AppKit::ArrayController<std::shared_ptr<LumoMediaObject>>;

    explicit BrowserClipArea(QWidget* parent = nullptr);
    ~BrowserClipArea() override;

    void attachClips(Controller& controller, ClipAreaActions actions);
    void detachClips();

    LumoPreviewPlayerWidget& preview() { return *preview_; }
    LumoContainerView& previewBox() { return *previewBox_; }
    // The split under the clips: the preview's box, then the metadata's.
    LumoSplitView& previewContentView() { return *previewContent_; }
    LumoContainerView& metadataBox() { return *metadataBox_; }
    // Null until clips are attached.
    LumoImageView* grid() const { return grid_; }
    QTableView& table();
    LumoFilesTableView& filesTable() { return *table_; }
    LumoFilesScrollView& clipsScrollView() { return *clips_; }
    // What the placeholder's text depends on beyond the clips shown (those
    // the clip area knows itself).
    void setPlaceholderFacts(std::function<LumoPlaceholderFacts()> facts) { facts_ = std::move(facts); }

    // --- ClipsScrollOutlet ---
    ClipsDocumentView documentView() override;
    void setDocumentView(ClipsDocumentView view) override;
    void setNeedsDisplay() override;
    void setLoadingMode(bool loading) override;
    void setSourceFacts(std::function<SourceFacts()> facts) override;
    void sourceFactsDidChange() override;

    // --- ClipsTableOutlet ---
    void reloadData(LumoMediaObject const* clip) override;
    int clickedRow() override { return clickedRow_; }
    std::vector<ClipsTableColumn> columns() override;
    void applicationWillTerminate() override;
    std::shared_ptr<AppKit::Menu> columnsMenu() override;
    std::optional<std::string> columnIdentifierFromTag(int tag) override;
    std::optional<SortKey> sortKeyOfColumn(std::string const& identifier) override;
    bool columnShown(std::string const& identifier) override;
    void toggleColumn(std::string const& identifier) override;
    void setColumnsLayoutToDefault() override;

    // --- PreviewContainerOutlet ---
    void showPlaceholderText(std::string const& text) override;
    void showPreview() override;
    QSplitter* previewSplitView() override { return this; }
    QWidget* containerView() override;

    // --- LumoImageViewDelegate ---
    void imageViewWasDoubleClicked() override;
    void copyClipSelectionToClipboard() override;
    void deleteSelectedClips() override;
    QMenu* contextualMenuForSelectedFiles() override;

private:
    void publishRows();

    LumoFilesScrollView* clips_;
    LumoPlaceholderView* placeholder_;
    std::function<LumoPlaceholderFacts()> facts_;
    std::function<SourceFacts()> sourceFacts_;
    LumoFilesTableView* table_;
    QScrollArea* gridScroll_;
    LumoImageView* grid_ = nullptr;
    LumoSplitView* previewContent_;
    LumoContainerView* previewBox_;
    LumoContainerView* metadataBox_;
    LumoPreviewPlayerWidget* preview_;
    Controller* controller_ = nullptr;
    std::uint64_t arrangedObservation_ = 0;
    ClipAreaActions actions_;
    int clickedRow_ = -1;
};
