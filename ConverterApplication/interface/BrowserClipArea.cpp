#include "ConverterApplication/interface/BrowserClipArea.h"

#include "ConverterApplication/clips/LumoMediaObject.h"
#include "ConverterApplication/interface/LumoClipStatusTransformer.h"
#include "ConverterApplication/interface/LumoContainerView.h"
#include "ConverterApplication/interface/clipsview/LumoFilesScrollView.h"
#include "ConverterApplication/interface/clipsview/LumoPlaceholderView.h"
#include "ConverterApplication/interface/player/LumoPreviewPlayerWidget.h"
#include "ConverterApplication/settings/LumoDefaults.h"
#include "Foundation/UserDefaults.h"
#include "Platform/AppKit/ArrayControllerTableModel.h"

#include <QHeaderView>
#include <QScrollArea>
#include <QTableView>

namespace {

using BrowserClip = std::shared_ptr<LumoMediaObject>;

std::optional<Foundation::Value> browserClipStatusText(std::optional<Foundation::Value> const& value)
{
    std::optional<std::string> const status =
        value && value->is<std::string>() ? std::optional<std::string>(value->as<std::string>()) : std::nullopt;
    return Foundation::Value(LumoClipStatusTransformer::classTransformedValue(status).value_or(std::string()));
}

std::string browserClipStatus(BrowserClip const& clip)
{
    std::optional<Foundation::Value> const shown =
        browserClipStatusText(clip->displayMetadata().valueForKey("clipStatus"));
    return shown ? shown->as<std::string>() : std::string();
}

} // namespace

BrowserClipArea::BrowserClipArea(QWidget* parent) : LumoSplitView(Qt::Vertical, parent)
{
    setObjectName("clipArea");
    clips_ = new LumoFilesScrollView(this);
    clips_->setObjectName("clips");
    table_ = new QTableView(clips_);
    table_->setObjectName("table");
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridScroll_ = new QScrollArea(clips_);
    gridScroll_->setObjectName("gridScroll");
    gridScroll_->hide();
    // The show-clips button switches every status filter on: it shows only
    // while the filter hides every clip.
    placeholder_ = new LumoPlaceholderView(clips_);
    placeholder_->setShowClipsAction([] {
        for (char const* key : {"FilterStatusShowAllClips", "FilterStatusGoodShots", "FilterStatusNotGoodShots",
                                "FilterStatusKeepShots", "FilterStatusNoneShots"})
            LumoDefaults::sharedDefaults().userDefaults().setObject(true, key);
    });
    clips_->setDocumentView(table_);
    clips_->setPlaceholderView(placeholder_);
    clips_->setFactsSource([this] {
        LumoPlaceholderFacts facts;
        if (facts_)
            facts = facts_();
        else
            facts.hasArrangedSources = facts.hasSelectedSource = facts.selectedSourceHasFiles = true;
        facts.hasArrangedFiles = controller_ != nullptr && !controller_->arrangedObjects().empty();
        return facts;
    });
    QObject::connect(table_, &QTableView::doubleClicked, [this](QModelIndex const& index) {
        clickedRow_ = index.row();
        if (actions_.doubleClicked)
            actions_.doubleClicked(true);
        clickedRow_ = -1;
    });

    previewBox_ = new LumoContainerView(this);
    previewBox_->setObjectName("previewBox");
    preview_ = new LumoPreviewPlayerWidget(previewBox_);
    preview_->hide();
    addWidget(clips_);
    addWidget(previewBox_);
    setStretchFactor(0, 1);
    setStretchFactor(1, 1);
    clips_->checkShouldDisplayPlaceholderView();
}

BrowserClipArea::~BrowserClipArea()
{
    detachClips();
}

void BrowserClipArea::attachClips(Controller& controller, ClipAreaActions actions)
{
    detachClips();
    controller_ = &controller;
    actions_ = std::move(actions);
    model_ = std::make_unique<AppKit::ArrayControllerTableModel>(
        controller, std::vector<AppKit::TableColumn>{
                        AppKit::tableColumn<BrowserClip>(controller, "displayName", "Name",
                                                         [](BrowserClip const& clip) { return clip->displayName(); }),
                        AppKit::tableColumn<BrowserClip>(
                            controller, "displayDuration", "Duration",
                            [](BrowserClip const& clip) { return clip->displayDuration().value_or(std::string()); }),
                        AppKit::tableColumn<BrowserClip>(controller, "clipStatus", "Status", browserClipStatus)});
    model_->attach(table_);
    grid_ = LumoImageView::createImageViewInView(*gridScroll_, &controller, this);
    arrangedObservation_ = controller.addObserver(AppKit::ArrangedObjectsKey,
                                                  [this](Foundation::Observable::Change const&) { publishRows(); });
    publishRows();
}

void BrowserClipArea::detachClips()
{
    if (!controller_)
        return;
    controller_->removeObserver(arrangedObservation_);
    table_->setModel(nullptr);
    model_.reset();
    delete gridScroll_->takeWidget();
    grid_ = nullptr;
    controller_ = nullptr;
    actions_ = {};
}

void BrowserClipArea::publishRows()
{
    QStringList rows;
    if (controller_)
        for (BrowserClip const& clip : controller_->arrangedObjects())
            rows.push_back(QString::fromStdString(clip->displayName()));
    clips_->setProperty("inspectorRows", rows);
    clips_->arrangedFilesDidChange();
}

ClipsDocumentView BrowserClipArea::documentView()
{
    return clips_->documentView() == gridScroll_ ? ClipsDocumentView::Grid : ClipsDocumentView::List;
}

void BrowserClipArea::setDocumentView(ClipsDocumentView view)
{
    clips_->setDocumentView(view == ClipsDocumentView::Grid ? static_cast<QWidget*>(gridScroll_) : table_);
}

void BrowserClipArea::setLoadingMode(bool loading)
{
    clips_->setLoadingMode(loading);
}

void BrowserClipArea::setNeedsDisplay()
{
    clips_->update();
}

void BrowserClipArea::reloadData(LumoMediaObject const* clip)
{
    if (!controller_ || !model_)
        return;
    int const last = model_->columnCount() - 1;
    if (clip) {
        Controller::Objects const& arranged = controller_->arrangedObjects();
        auto const found = std::find_if(arranged.begin(), arranged.end(),
                                        [clip](BrowserClip const& shown) { return shown.get() == clip; });
        if (found == arranged.end())
            return;
        int const row = static_cast<int>(found - arranged.begin());
        emit model_->dataChanged(model_->index(row, 0), model_->index(row, last));
        return;
    }
    if (int const rows = model_->rowCount(); rows > 0)
        emit model_->dataChanged(model_->index(0, 0), model_->index(rows - 1, last));
}

std::vector<ClipsTableColumn> BrowserClipArea::columns()
{
    return {
        {"Name", true, "arrangedObjects.displayName", {}, {}},
        {"Duration", true, "arrangedObjects.displayDuration", {}, {}},
        {"Status", true, "arrangedObjects.displayMetadata.clipStatus", browserClipStatusText, {}},
    };
}

void BrowserClipArea::showPlaceholderText(std::string const& text)
{
    setContentViewIfNeeded(*previewBox_, nullptr);
    preview_->hide();
    previewBox_->setPlaceholderText(text);
    // What the Inspector reads of the box.
    previewBox_->setProperty("text", QString::fromStdString(text));
}

void BrowserClipArea::showPreview()
{
    setContentViewIfNeeded(*previewBox_, preview_);
    preview_->show();
    previewBox_->setProperty("text", QString());
}

QWidget* BrowserClipArea::containerView()
{
    return previewBox_;
}

void BrowserClipArea::imageViewWasDoubleClicked()
{
    if (actions_.doubleClicked)
        actions_.doubleClicked(false);
}

void BrowserClipArea::copyClipSelectionToClipboard()
{
    if (actions_.copy)
        actions_.copy();
}

void BrowserClipArea::deleteSelectedClips()
{
    if (actions_.deleteSelected)
        actions_.deleteSelected();
}
