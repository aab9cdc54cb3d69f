/*
 * Builds the browser's clip area, a split with the clips as table or grid on top and the preview
 * and metadata boxes below, and ties it to a clips controller. The constructor makes views that
 * stand without a controller; attachClips connects the table, the grid and an observer to one, and
 * detachClips undoes this. Changes of the arranged clips pass through publishRows to the scroll
 * view, which asks a facts function when it decides on its placeholder. User actions go the other
 * way, through callbacks that may be unset. The controller is held by plain pointer and must
 * outlive the attachment.
 */
#include "ConverterApplication/interface/BrowserClipArea.h"

#include "Platform/AppKit/Menu.h"
#include "Platform/AppKit/QtMenuBinding.h"

#include <QMenu>

#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/interface/LumoContainerView.h"
#include "ConverterApplication/interface/clipsview/LumoFilesScrollView.h"
#include "ConverterApplication/interface/clipsview/LumoPlaceholderView.h"
#include "ConverterApplication/interface/player/LumoPreviewPlayerWidget.h"
#include "ConverterApplication/interface/tables/LumoClipTableColumns.h"
#include "ConverterApplication/interface/tables/LumoClipsTableModel.h"
#include "ConverterApplication/interface/tables/LumoFilesTableView.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/support/LumoLocalized.h"
#include "Foundation/UserDefaults.h"

#include <QFontDatabase>
#include <QScrollArea>

namespace {

using BrowserClip = std::shared_ptr<LumoMediaObject>;

// The preview's box is black with its text in white at 0.8; the metadata's
// white with its text in mid grey and a border while it is empty.
void browserClipAreaDressPanes(LumoContainerView& preview, LumoContainerView& metadata)
{
    QFont const system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    preview.setBackgroundColour(Qt::black);
    preview.setPlaceholderTextAttributes({system, QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.8f)});
    preview.setPlaceholderText(lumoLocalized("<not localized - No Preview Available>"));
    metadata.setBackgroundColour(Qt::white);
    metadata.setDrawsBorderWhenNoContent(true);
    metadata.setPlaceholderTextAttributes({system, QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1.0f)});
    metadata.setPlaceholderText(lumoLocalized("<not localized - No Metadata Available>"));
    // Only the metadata box is emptied here; the preview box gets its content from showPreview and
    // showPlaceholderText.
    metadata.setContentView(nullptr);
}

} // namespace

BrowserClipArea::BrowserClipArea(QWidget* parent) : LumoSplitView(Qt::Vertical, parent)
{
    setObjectName("clipArea");
    // The views are children of this widget or of one another, so Qt deletes them and the
    // destructor does not.
    clips_ = new LumoFilesScrollView(this);
    clips_->setObjectName("clips");
    table_ = new LumoFilesTableView(clips_);
    gridScroll_ = new QScrollArea(clips_);
    gridScroll_->setObjectName("gridScroll");
    // The table is the document view to begin with; the grid waits hidden until setDocumentView
    // picks it.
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
    // Facts are put together in layers on each call: first the general ones, then the three about
    // the source if a source function is set, and last whether there are clips. It captures this
    // and reads the members when called, so functions set later need no new registration.
    clips_->setFactsSource([this] {
        LumoPlaceholderFacts facts;
        if (facts_)
            facts = facts_();
        else
            facts.hasArrangedSources = facts.hasSelectedSource = facts.selectedSourceHasFiles = true;
        // The delegate knows the selected source better than the window.
        if (sourceFacts_) {
            SourceFacts const source = sourceFacts_();
            facts.hasArrangedSources = source.hasArrangedSources;
            facts.hasSelectedSource = source.hasSelectedSource;
            facts.selectedSourceHasFiles = source.selectedSourceHasFiles;
        }
        // Taken from the controller whatever the other functions said; with none attached there
        // are no arranged files.
        facts.hasArrangedFiles = controller_ != nullptr && !controller_->arrangedObjects().empty();
        return facts;
    });
    // A right click on the clips table shows the clip menu, as on the grid.
    table_->setContextualMenuProvider([this] { return contextualMenuForSelectedFiles(); });
    // The clicked row is set only while the callback runs and is -1 outside it, so a later command
    // cannot act on a stale row. The argument true marks a double click in the table; the grid
    // passes false.
    table_->setDoubleAction([this] {
        clickedRow_ = table_->clickedRow();
        if (actions_.doubleClicked)
            actions_.doubleClicked(true);
        clickedRow_ = -1;
    });

    previewContent_ = new LumoSplitView(Qt::Horizontal, this);
    previewContent_->setObjectName("previewContent");
    previewBox_ = new LumoContainerView(previewContent_);
    previewBox_->setObjectName("previewBox");
    metadataBox_ = new LumoContainerView(previewContent_);
    metadataBox_->setObjectName("metadataBox");
    browserClipAreaDressPanes(*previewBox_, *metadataBox_);
    preview_ = new LumoPreviewPlayerWidget(previewBox_);
    preview_->hide();
    previewContent_->addWidget(previewBox_);
    previewContent_->addWidget(metadataBox_);
    // A wider window widens the preview; the metadata keeps its width.
    previewContent_->setStretchFactor(0, 1);
    previewContent_->setStretchFactor(1, 0);
    // The split's own size hint is only its divider's, which would leave
    // the preview a strip: it starts as large as a window of no size of its
    // own, and the clips and it share the height from there.
    previewContent_->resize(640, 480);
    addWidget(clips_);
    addWidget(previewContent_);
    setStretchFactor(0, 1);
    setStretchFactor(1, 1);
    // Comes last, as the check needs the document view, the placeholder and the facts function set
    // above.
    clips_->checkShouldDisplayPlaceholderView();
}

BrowserClipArea::~BrowserClipArea()
{
    // Done while the table and the scroll area still exist. The observer captures this, so leaving
    // it on the controller would let a later change call into a destroyed object.
    detachClips();
}

// Can be called again with another controller, since it detaches the old one first. That must come
// before the new actions are stored because detaching clears them. It clears the source facts as
// well, so setSourceFacts has to follow this call.
void BrowserClipArea::attachClips(Controller& controller, ClipAreaActions actions)
{
    detachClips();
    controller_ = &controller;
    actions_ = std::move(actions);
    table_->attach(controller, Foundation::UserDefaults::standard());
    grid_ = LumoImageView::createImageViewInView(*gridScroll_, &controller, this);
    arrangedObservation_ = controller.addObserver(AppKit::ArrangedObjectsKey,
                                                  [this](Foundation::Observable::Change const&) { publishRows(); });
    // The observer reports changes from now on; clips already arranged are published here.
    publishRows();
}

void BrowserClipArea::detachClips()
{
    // Makes a repeated call harmless, such as the destructor's after an explicit detach.
    if (!controller_)
        return;
    controller_->removeObserver(arrangedObservation_);
    table_->detach();
    // takeWidget hands the grid over to the caller, so it must be deleted here; deleting null is
    // fine if there was none.
    delete gridScroll_->takeWidget();
    grid_ = nullptr;
    controller_ = nullptr;
    actions_ = {};
    sourceFacts_ = nullptr;
}

// Without a controller the list of rows is empty. The names are also set as a property before the
// scroll view is told, so both describe the same state.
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
    // The scroll view holds the only record of which view is shown; anything but the grid counts
    // as the list.
    return clips_->documentView() == gridScroll_ ? ClipsDocumentView::Grid : ClipsDocumentView::List;
}

void BrowserClipArea::setDocumentView(ClipsDocumentView view)
{
    // The cast gives both branches one type, as the two view classes are different.
    clips_->setDocumentView(view == ClipsDocumentView::Grid ? static_cast<QWidget*>(gridScroll_) : table_);
}

void BrowserClipArea::setLoadingMode(bool loading)
{
    clips_->setLoadingMode(loading);
}

void BrowserClipArea::setSourceFacts(std::function<SourceFacts()> facts)
{
    sourceFacts_ = std::move(facts);
    // The placeholder may depend on the new facts, so it is checked at once.
    sourceFactsDidChange();
}

void BrowserClipArea::sourceFactsDidChange()
{
    clips_->checkShouldDisplayPlaceholderView();
}

void BrowserClipArea::setNeedsDisplay()
{
    clips_->update();
}

QTableView& BrowserClipArea::table()
{
    return *table_;
}

void BrowserClipArea::reloadData(LumoMediaObject const* clip)
{
    table_->updateRowForRepresentedObject(clip);
}

// Describes the shown columns in their layout order, as title, flag, key path and formatter. A
// column whose identifier has no description is left out, so the result can be shorter than the
// layout.
std::vector<ClipsTableColumn> BrowserClipArea::columns()
{
    std::vector<ClipsTableColumn> shown;
    for (LumoColumnLayout::Column const& column : table_->layout().shownColumns()) {
        LumoClipTableColumn const* const described = lumoClipTableColumn(column.identifier);
        if (described == nullptr)
            continue;
        std::function<std::string(Foundation::Value const&)> formatter;
        // Text cells get an empty formatter, so callers must test it before use. The others
        // capture the pointer to the description, which must outlive the returned columns.
        if (described->cell != LumoClipColumnCell::Text)
            formatter = [described](Foundation::Value const& value) { return lumoClipCellText(*described, value); };
        shown.push_back({described->title, described->cell != LumoClipColumnCell::StatusBar,
                         std::string("arrangedObjects.") + described->valueKeyPath, {}, std::move(formatter)});
    }
    return shown;
}

void BrowserClipArea::applicationWillTerminate()
{
    table_->applicationWillTerminate();
}

std::shared_ptr<AppKit::Menu> BrowserClipArea::columnsMenu()
{
    return table_->columnsMenu();
}

std::optional<std::string> BrowserClipArea::columnIdentifierFromTag(int tag)
{
    return table_->columnIdentifierFromTag(tag);
}

std::optional<ClipsTableOutlet::SortKey> BrowserClipArea::sortKeyOfColumn(std::string const& identifier)
{
    std::optional<LumoSortDescription> const description = table_->sortDescriptionFromColumnIdentifier(identifier);
    // A column without a sort description gives no key, which callers must allow for.
    if (!description)
        return std::nullopt;
    return SortKey{description->key, description->selector};
}

bool BrowserClipArea::columnShown(std::string const& identifier)
{
    return table_->columnActiveWithIdentifier(identifier);
}

void BrowserClipArea::toggleColumn(std::string const& identifier)
{
    table_->toggleColumn(identifier);
}

void BrowserClipArea::setColumnsLayoutToDefault()
{
    table_->setLayoutToDefault();
}

void BrowserClipArea::showPlaceholderText(std::string const& text)
{
    // The preview is taken out of the box before it is hidden, so that the box has no content and
    // the text can show.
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
    // Clears the text left by showPlaceholderText, which would otherwise still be read while the
    // preview shows.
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

// The menu is asked for anew on each click, so it can follow the current selection. Null means
// that there is none to show, either because no action is set or because it returned nothing.
QMenu* BrowserClipArea::contextualMenuForSelectedFiles()
{
    std::shared_ptr<AppKit::Menu> const menu = actions_.contextualMenu ? actions_.contextualMenu() : nullptr;
    if (!menu)
        return nullptr;
    // Gone once it closes; the binding goes with it.
    auto* const shown = new QMenu(this);
    shown->setObjectName("clipsMenu");
    // The menu deletes itself on closing, so callers may show it but must not keep or delete it.
    shown->setAttribute(Qt::WA_DeleteOnClose);
    new AppKit::QtMenuBinding(menu, shown);
    return shown;
}

void BrowserClipArea::deleteSelectedClips()
{
    // Actions are empty before attachClips and after detachClips, and calling an empty function
    // would throw.
    if (actions_.deleteSelected)
        actions_.deleteSelected();
}
