/*
 * Wraps a table over an array controller and keeps the widget exactly as tall as its content asks.
 * Changes to the arranged objects and an added button bar lead to resizeToContent, which takes the
 * height from minimumHeight, passes it to the collapsible parent when there is one, and resizes
 * the container. An event filter on the table and its viewport handles keys, focus and repeated
 * clicks before the table sees them, reading and setting the selection through the controller.
 */
#include "ConverterApplication/interface/metadata/LumoMetadataTableContainer.h"

#include "ConverterApplication/interface/metadata/LumoCollapsibleViews.h"
#include "ConverterApplication/interface/metadata/LumoMetadataGeometry.h"
#include "ConverterApplication/shell/BrowserOutlets.h"
#include "Foundation/NotificationCenter.h"
#include "Platform/AppKit/ArrayControllerTableModel.h"
#include "Platform/AppKit/KeyCodes.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The gap between rows the lists keep.
constexpr double kMetadataTableRowSpacing = 1.0;

// The list's table keeps the up and down arrows from the window's transport
// keys, which would otherwise step the preview: they move its rows.
class LumoMetadataListTableView : public QTableView, public KeyDownFilter {
public:
    explicit LumoMetadataListTableView(QWidget* parent) : QTableView(parent) {}
    std::optional<AppKit::KeyEvent> sendEventKeyDownFilter(AppKit::KeyEvent const& event) override
    {
        if (event.keyCode == AppKit::KeyCodeUpArrow || event.keyCode == AppKit::KeyCodeDownArrow)
            return std::nullopt;
        return event;
    }
};

} // namespace

LumoMetadataTableContainer::LumoMetadataTableContainer(AppKit::ArrayControllerBase& controller,
                                                       std::vector<AppKit::TableColumn> columns, QWidget* parent,
                                                       QTableView* table)
    : QWidget(parent), controller_(controller),
      model_(std::make_unique<AppKit::ArrayControllerTableModel>(controller, std::move(columns))),
      table_(table != nullptr ? table : new LumoMetadataListTableView(this)), layout_(new QVBoxLayout(this))
{
    // A table passed in may have another parent or none; from here the container owns it as a
    // child.
    table_->setParent(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    layout_->addWidget(table_);
    table_->setObjectName("table");
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setShowGrid(false);
    table_->verticalHeader()->hide();
    // The container grows to fit its rows, so the table itself has nothing to scroll.
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Each section is 18 high, the row's 17 and the gap of 1; minimumHeight takes the gap off
    // again before adding it per row.
    table_->verticalHeader()->setDefaultSectionSize(17 + static_cast<int>(kMetadataTableRowSpacing));
    // The model goes in before the header is set up, because resize modes for single columns need
    // sections that exist.
    model_->attach(table_);
    // The name takes the room the others leave; a check box and a timecode
    // take what they show. A list without a name column stretches its last.
    QHeaderView* const header = table_->horizontalHeader();
    std::vector<AppKit::TableColumn> const& shown = model_->columns();
    bool const named = std::ranges::any_of(shown, [](auto const& column) { return column.identifier == "name"; });
    header->setStretchLastSection(!named);
    if (named)
        for (std::size_t i = 0; i < shown.size(); ++i)
            header->setSectionResizeMode(static_cast<int>(i), shown[i].identifier == "name" ? QHeaderView::Stretch
                                                                                             : QHeaderView::ResizeToContents);
    // Keys and focus arrive at the table, mouse events at its viewport, so both need the filter.
    table_->installEventFilter(this);
    table_->viewport()->installEventFilter(this);
    // Notices marked prior are skipped: the height depends on the count once the change is made.
    arrangedToken_ = controller_.addObserver(AppKit::ArrangedObjectsKey, [this](Foundation::Observable::Change const& change) {
        if (!change.prior)
            resizeToContent();
    });
    resizeToContent();
}

LumoMetadataTableContainer::~LumoMetadataTableContainer()
{
    // The controller outlives this object and its observer captures `this`, so the observer must
    // go now. The table is a child and is destroyed later, by QWidget's destructor, when this
    // class's members are already gone.
    controller_.removeObserver(arrangedToken_);
    table_->removeEventFilter(this);
    table_->viewport()->removeEventFilter(this);
}

void LumoMetadataTableContainer::addButtonBar(QWidget* bar)
{
    buttonBar_ = bar;
    layout_->addWidget(bar);
    resizeToContent();
}

double LumoMetadataTableContainer::headerHeight() const
{
    QHeaderView* const header = table_->horizontalHeader();
    // isHidden rather than a test for visibility: a header that merely waits for its window to be
    // shown still counts towards the height.
    return header->isHidden() ? 0.0 : header->sizeHint().height();
}

double LumoMetadataTableContainer::minimumHeight() const
{
    double const rowHeight = table_->verticalHeader()->defaultSectionSize() - kMetadataTableRowSpacing;
    double const bar = buttonBar_ != nullptr ? buttonBar_->sizeHint().height() : 0.0;
    // With three rows, four rows of 17 + 1 make 72, to which the header and the button bar are
    // added.
    return LumoTableContainerSize::minimumHeight(controller_.arrangedCount(), rowHeight, kMetadataTableRowSpacing,
                                                 headerHeight()) +
           bar;
}

void LumoMetadataTableContainer::resizeToContent()
{
    double const height = minimumHeight();
    if (collapsibleParent_ != nullptr)
        collapsibleParent_->setMinimumHeight(height);
    // Never sized yet, the list takes the width it asks for, not the size a
    // widget has before anyone sets one (which would widen the column).
    int const wide = testAttribute(Qt::WA_Resized) ? width() : sizeHint().width();
    // Rounded up, so that a fractional height does not cut off the last row.
    resize(wide, static_cast<int>(std::ceil(height)));
}

// Returning true keeps the event from the watched widget; every other path ends in the base class,
// which lets it through.
bool LumoMetadataTableContainer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == table_ && event->type() == QEvent::KeyPress) {
        auto const& key = static_cast<QKeyEvent const&>(*event);
        if (key.key() != Qt::Key_Up && key.key() != Qt::Key_Down && keyboardHandler && keyboardHandler(key))
            return true;
    } else if (watched == table_ && event->type() == QEvent::FocusIn) {
        Qt::FocusReason const reason = static_cast<QFocusEvent const&>(*event).reason();
        bool const byKey = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                           reason == Qt::ShortcutFocusReason;
        // Focus that comes with a click is left out, since the click itself decides the selection.
        if (byKey && controller_.arrangedCount() > 0 && controller_.selectionIndexes().empty())
            controller_.setSelectionIndexes({0});
        table_->viewport()->update();
    } else if (watched == table_->viewport() && event->type() == QEvent::MouseButtonPress) {
        // The filter runs before the table handles the press, so this is the selection as it was
        // before the click.
        selectionAtPress_ = controller_.selectionIndexes();
        QPoint const at = static_cast<QMouseEvent const&>(*event).position().toPoint();
        // Swallowing the press leaves the selection alone, and the emptied copy keeps the release
        // from posting a notice.
        if (ignoresClicksBelowLastRow && !table_->indexAt(at).isValid()) {
            selectionAtPress_.clear();
            return true;
        }
    } else if (watched == table_->viewport() && event->type() == QEvent::MouseButtonRelease) {
        // After the table's own handling, a click that kept the same rows.
        std::vector<std::size_t> const before = selectionAtPress_;
        selectionAtPress_.clear();
        // The table has handled the press by now. Pressing row 2 while it is selected leaves {2}
        // equal to {2} and posts; pressing row 3 instead gives {3} and posts nothing here. An
        // empty selection before the press does not post either.
        if (!before.empty() && before == controller_.selectionIndexes())
            Foundation::NotificationCenter::defaultCenter().post(kLumoTableViewSelectionDidChangeNotification, table_);
    }
    return QWidget::eventFilter(watched, event);
}
