/*
 * Shows the sources controller's arranged sources as a table with one painted cell per row, and
 * saves and restores its selection. The controller holds the order and the selection; the model
 * follows it, and its signals make the view set the row heights again, as these depend on the
 * position. Work notifications only ask for repaints, and the cell fetches the current count when
 * it draws. Keys and clicks run inside handlingEvent, which keeps a flag up meanwhile; typed text
 * reaches the selection later, from a timer on the main run loop.
 */
#include "ConverterApplication/interface/sources/LumoSourcesTableView.h"

#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/interface/controls/LumoSegmentedControl.h"
#include "ConverterApplication/interface/sources/LumoSavedSourceSelection.h"
#include "ConverterApplication/interface/sources/LumoSourceCellGeometry.h"
#include "ConverterApplication/interface/sources/LumoUnselectableTableHeaderView.h"
#include "ConverterApplication/core/media/sources/LumoSourceDisplayMetadata.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"
#include "ConverterApplication/core/media/tasks/LumoConversionWorker.h"
#include "ConverterApplication/core/media/tasks/LumoWorkItem.h"
#include "Foundation/Exception.h"
#include "Foundation/UserDefaults.h"
#include "Platform/AppKit/ArrayControllerTableModel.h"
#include "Platform/AppKit/KeyCodes.h"
#include "Platform/AppKit/Menu.h"
#include "Platform/AppKit/QtMenuBinding.h"

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cctype>
#include <chrono>

namespace {

// Serves twice: as the pause after which typed text starts over, and as the wait between the last
// key and the search.
constexpr auto SourcesTypeSelectDelay = std::chrono::milliseconds(250);

std::string sourcesTypeSelectLower(std::string text)
{
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for the bytes of non-ASCII names.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

// --- type to select ---

LumoSourcesTypeSelect::~LumoSourcesTypeSelect()
{
    // The pending timer's callback holds a bare pointer to this object, so it must not outlive it.
    if (timer_)
        Foundation::RunLoop::main().invalidate(*timer_);
}

void LumoSourcesTypeSelect::keyDown(std::string const& characters)
{
    Foundation::RunLoop& loop = Foundation::RunLoop::main();
    Foundation::RunLoop::TimePoint const now = loop.clock()->now();
    // The timer normally clears the text first; this covers one that is overdue because the loop
    // was busy. Keys at 0 and 200 ms join into one text, searched at 450 ms.
    if (lastKey_ && now - *lastKey_ > SourcesTypeSelectDelay)
        typed_.clear();
    typed_ += characters;
    lastKey_ = now;
    // Each key replaces the pending timer, so the search runs once, after the last key, and not
    // for every letter.
    if (timer_)
        loop.invalidate(*timer_);
    timer_ = loop.scheduleTimer(SourcesTypeSelectDelay, [this] { selectionTimerFired(); });
}

void LumoSourcesTypeSelect::selectionTimerFired()
{
    // This timer is spent: its handle is dropped so that the next key or the destructor does not
    // invalidate it again.
    timer_.reset();
    // Names are compared without case on both sides, so that a capital
    // typed with Shift finds its name too.
    std::string const typed = sourcesTypeSelectLower(typed_);
    // Cleared before the search, so that every way out below leaves an empty text for the next
    // one.
    typed_.clear();
    if (typed.empty())
        return;
    // One pass finds both candidates, and a name that begins with the text wins over one that
    // merely contains it, whatever their order. With "ar" typed and the names "Warm", "Archive",
    // inside becomes "Warm" and prefix "Archive", so "Archive" is chosen.
    std::shared_ptr<MXFSource> prefix, inside;
    for (std::shared_ptr<MXFSource> const& source : controller_.arrangedObjects()) {
        if (!source)
            continue;
        std::string const name = sourcesTypeSelectLower(source->displayName());
        if (!prefix && name.starts_with(typed))
            prefix = source;
        else if (!inside && name.find(typed) != std::string::npos)
            inside = source;
    }
    std::shared_ptr<MXFSource> const chosen = prefix ? prefix : inside;
    if (!chosen)
        return;
    if (choose_)
        choose_(chosen);
    else
        controller_.setSelectedObjects({chosen});
}

// --- the table ---

LumoSourcesTableView::LumoSourcesTableView(SourcesController& sources, QWidget* parent)
    : QTableView(parent), sources_(sources)
{
    setObjectName("sources");
    setHorizontalHeader(new LumoUnselectableTableHeaderView(this));
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The style's own minimum could be larger than a row and would then hold the heights set below
    // up to it.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(static_cast<int>(LumoSourceCellGeometry::CellHeight));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setTabKeyNavigation(false);
    setWordWrap(false);
    // setItemDelegate takes no ownership; the cell has the table as its parent and is deleted with
    // it.
    setItemDelegate(new LumoSourceCell(*this));

    // One column shows the source; the two after it, hidden, give the
    // description and the badge's text to the Inspector.
    using Source = std::shared_ptr<MXFSource>;
    model_ = std::make_unique<AppKit::ArrayControllerTableModel>(
        sources_,
        std::vector<AppKit::TableColumn>{
            AppKit::tableColumn<Source>(sources_, "source", "Sources",
                                        [](Source const& source) { return source ? source->displayName() : ""; }),
            AppKit::tableColumn<Source>(sources_, "sourceDescription", "Status",
                                        [](Source const& source) {
                                            // Only an MXFFileSource has a description. The cast of
                                            // a null pointer gives null, so an empty source ends
                                            // up with an empty text too.
                                            auto* const folder = dynamic_cast<MXFFileSource*>(source.get());
                                            return folder ? folder->sourceDescription() : std::string();
                                        }),
            AppKit::tableColumn<Source>(sources_, "badge", "Work", [this](Source const& source) {
                int const count = source ? workItemCount(*source) : 0;
                return count > 0 ? LumoSourceCellGeometry::badgeText(count) : std::string();
            })});
    model_->attach(this);
    // Heights belong to row positions, not to sources. New sections start at the default height
    // and a new order can put another source above the line, so each of these signals sets them
    // all again.
    connect(model_.get(), &QAbstractItemModel::modelReset, this, [this] { updateRowHeights(); });
    connect(model_.get(), &QAbstractItemModel::rowsInserted, this, [this] { updateRowHeights(); });
    connect(model_.get(), &QAbstractItemModel::layoutChanged, this, [this] { updateRowHeights(); });

    Foundation::NotificationCenter& center = Foundation::NotificationCenter::defaultCenter();
    // The handlers pass on a weak reference to the flag which the destructor lowers, so that work
    // handed on earlier can be told that the view is gone. The note is copied into that work, as
    // it may run after the handler has returned.
    std::weak_ptr<bool> const alive = alive_;
    observations_.push_back(center.addObserver(
        kLumoConversionWorkerWorkItemsAdded, nullptr, [this, alive](Foundation::Notification const& note) {
            lumoPerformOnMainWhileAlive(alive, [this, note] { workItemsAdded(note); });
        }));
    observations_.push_back(center.addObserver(
        kLumoConversionWorkerWorkItemsFinished, nullptr, [this, alive](Foundation::Notification const& note) {
            lumoPerformOnMainWhileAlive(alive, [this, note] { workItemsFinished(note); });
        }));
    // The selection is kept as the program quits, while the controllers are
    // still there.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { saveSelectedSources(); });
    // Rows that were there before the connections above were made sent no signal to them, so their
    // heights are set here.
    updateRowHeights();
}

LumoSourcesTableView::~LumoSourcesTableView()
{
    *alive_ = false;
    // Dropped by hand while the other members still exist, and after the flag went down, so that a
    // late notification finds the flag already false.
    observations_.clear();
}

void LumoSourcesTableView::setWorkItemCounter(WorkItemCounter counter)
{
    workItemCounter_ = std::move(counter);
    viewport()->update();
}

// A counter that was set takes the place of the source's own count. The hidden badge column and
// the painted badge both ask here, so they agree on the number.
int LumoSourcesTableView::workItemCount(MXFSource const& source) const
{
    return workItemCounter_ ? workItemCounter_(source) : source.countWorkItems();
}

void LumoSourcesTableView::reloadData()
{
    updateRowHeights();
    viewport()->update();
}

// Takes the index of the first row under the line. A value below 1, such as -1, removes both the
// line and the extra height, although separatorSet_ stays true.
void LumoSourcesTableView::setRowSeparator(int row)
{
    separator_ = row;
    separatorSet_ = true;
    updateRowHeights();
    viewport()->update();
}

double LumoSourcesTableView::heightOfRow(int row) const
{
    return LumoSourceCellGeometry::heightOfRow(row, separator_, separatorSet_);
}

void LumoSourcesTableView::updateRowHeights()
{
    // A reset model shows every column again.
    for (int column = 1; model_ && column < model_->columnCount(); ++column)
        setColumnHidden(column, true);
    int const rows = model_ ? model_->rowCount() : 0;
    // All rows are set, not just the one above the line: when the separator moves from 3 to 5, row
    // 2 must go back to 40 as row 4 grows to 42.
    for (int row = 0; row < rows; ++row)
        verticalHeader()->resizeSection(row, static_cast<int>(heightOfRow(row)));
}

void LumoSourcesTableView::invalidateCellForRow(int row)
{
    if (row < 0 || model_ == nullptr || row >= model_->rowCount())
        return;
    // The cell's rectangle is widened by the viewport's width on both sides so that the whole row
    // is repainted, wherever the column lies. Qt clips the excess, and a row scrolled out of view
    // costs nothing.
    viewport()->update(visualRect(model_->index(row, 0)).adjusted(-viewport()->width(), 0, viewport()->width(), 0));
}

void LumoSourcesTableView::invalidateCellForSource(MXFSource const* source)
{
    // Null stands for every source. Callers that mean one source must therefore test for null
    // first, or they repaint the whole table.
    if (source == nullptr) {
        viewport()->update();
        return;
    }
    auto const& arranged = sources_.arrangedObjects();
    for (std::size_t i = 0; i < arranged.size(); ++i)
        if (arranged[i].get() == source)
            invalidateCellForRow(static_cast<int>(i));
}

void LumoSourcesTableView::workItemsAdded(Foundation::Notification const& note)
{
    // Only compared, never followed: the source may be going.
    if (auto const* info = std::any_cast<LumoWorkItemsAddedInfo>(&note.payload); info != nullptr && info->source)
        invalidateCellForSource(info->source);
}

void LumoSourcesTableView::workItemsFinished(Foundation::Notification const& note)
{
    // The pointer form of any_cast gives null for a payload of another type instead of throwing,
    // so such a note is ignored.
    auto const* items = std::any_cast<LumoWorkItems>(&note.payload);
    if (items == nullptr)
        return;
    for (std::shared_ptr<LumoWorkItem> const& item : *items)
        if (item && item->owner() != nullptr)
            invalidateCellForSource(item->owner());
}

bool LumoSourcesTableView::sendEventKeyDownFilter(QKeyEvent const& event)
{
    // True for a plain Tab press alone: Qt reports Shift+Tab as Key_Backtab, and releases have
    // another event type.
    return event.type() == QEvent::KeyPress && event.key() == Qt::Key_Tab;
}

template <class Work>
void LumoSourcesTableView::handlingEvent(Work const& work)
{
    // The flag is up exactly while the work runs and comes down on the exception path too; left
    // up, it would make later changes look like part of an event.
    handlingUIEvent_ = true;
    try {
        work();
    } catch (...) {
        handlingUIEvent_ = false;
        throw;
    }
    handlingUIEvent_ = false;
}

void LumoSourcesTableView::keyPressEvent(QKeyEvent* event)
{
    // Not lowered at the end: it stays true until the next mouse press, so it tells which kind of
    // input came last.
    handlingKeyEvent_ = true;
    handlingEvent([&] {
        if (!typeSelect_)
            // The choice comes from a timer after the key, and is still the
            // user's key press: it clears the search and waits as keys do.
            typeSelect_ = std::make_unique<LumoSourcesTypeSelect>(sources_, [this](std::shared_ptr<MXFSource> const& chosen) {
                // A mouse press may have lowered the flag between the key and the timer. It is
                // raised for this selection alone, and the destructor of Restore puts the old
                // value back even if the selection throws.
                bool const wasKey = handlingKeyEvent_;
                handlingKeyEvent_ = true;
                struct Restore {
                    bool& flag;
                    bool before;
                    ~Restore() { flag = before; }
                } const restore{handlingKeyEvent_, wasKey};
                handlingEvent([&] { sources_.setSelectedObjects({chosen}); });
            });
        AppKit::KeyEvent const key = AppKit::keyEventFromQt(*event);
        // Control characters and delete (0x7f) do not join the typed text, while a space does. The
        // cast matters for non-ASCII letters: their first byte is 0x80 or more and would be
        // negative, and so refused, as a signed char.
        if (!key.charactersIgnoringModifiers.empty() &&
            static_cast<unsigned char>(key.charactersIgnoringModifiers[0]) >= 0x20 &&
            key.charactersIgnoringModifiers[0] != 0x7f)
            typeSelect_->keyDown(key.charactersIgnoringModifiers);
        switch (key.keyCode) {
        case AppKit::KeyCodeTab:
            // An ignored key event goes on to the parent widget. The return leaves only the
            // lambda, so handlingEvent still lowers its flag.
            event->ignore();
            return;
        case AppKit::KeyCodeDownArrow:
        case AppKit::KeyCodeUpArrow:
            QTableView::keyPressEvent(event);
            return;
        default:
            // The remaining keys stop here and do not reach QTableView, whose own keyboard search
            // would otherwise select rows beside the type-to-select.
            event->accept();
        }
    });
}

std::shared_ptr<AppKit::Menu> LumoSourcesTableView::menuForRow(int row)
{
    auto const& arranged = sources_.arrangedObjects();
    if (row < 0 || static_cast<std::size_t>(row) >= arranged.size() || !arranged[static_cast<std::size_t>(row)])
        return nullptr;
    // A copy of the pointer, not a reference into the array: the focus and selection changes below
    // may rearrange the controller's list.
    std::shared_ptr<MXFSource> const source = arranged[static_cast<std::size_t>(row)];
    if (!hasFocus()) {
        setFocus(Qt::MouseFocusReason);
        // Focus that was refused in the active window means no menu. In an inactive window
        // hasFocus stays false even after an accepted request, so that case goes on.
        if (!hasFocus() && window()->isActiveWindow())
            return nullptr;
    }
    // A row that is already selected keeps the whole selection, so that the menu can serve several
    // sources; any other row becomes the only one selected.
    auto const selected = sources_.selectedObjects();
    if (std::find(selected.begin(), selected.end(), source) == selected.end())
        sources_.setSelectedObjects({source});
    return menuProvider_ ? menuProvider_(source) : nullptr;
}

void LumoSourcesTableView::mousePressEvent(QMouseEvent* event)
{
    handlingKeyEvent_ = false;
    handlingEvent([&] {
        // A right press is kept from QTableView, which would change the selection by its own rules
        // before menuForRow applies its own.
        if (event->button() != Qt::RightButton) {
            QTableView::mousePressEvent(event);
            return;
        }
        event->accept();
        // Below the last row rowAt gives -1, for which menuForRow returns no menu and leaves focus
        // and selection alone.
        std::shared_ptr<AppKit::Menu> const menu = menuForRow(rowAt(event->position().toPoint().y()));
        if (!menu)
            return;
        // The binding is the QMenu's child and goes with it when it closes.
        auto* const shown = new QMenu(this);
        // popup returns at once, so the menu outlives this function and has to delete itself when
        // it closes.
        shown->setAttribute(Qt::WA_DeleteOnClose);
        new AppKit::QtMenuBinding(menu, shown);
        shown->popup(event->globalPosition().toPoint());
    });
}

void LumoSourcesTableView::paintEvent(QPaintEvent* event)
{
    // The cells come first; drawn before them, the line would be covered by a selected row's
    // background.
    QTableView::paintEvent(event);
    // The separator may equal the row count, which puts the line under the last row: with 4 rows,
    // 1 to 4 draw it and 5 does not.
    if (!separatorSet_ || separator_ < 1 || model_ == nullptr || separator_ - 1 >= model_->rowCount())
        return;
    QRect row = visualRect(model_->index(separator_ - 1, 0));
    // Stretched over the viewport, so that the line does not end where the column does.
    row.setLeft(0);
    row.setWidth(viewport()->width());
    QPainter painter(viewport());
    painter.fillRect(LumoSourceCellGeometry::separatorLineRect(row), QColor(Qt::lightGray));
}

void LumoSourcesTableView::saveSelectedSources()
{
    std::vector<std::int64_t> sourceIDs;
    // Identifiers of 0 are passed along as they are, since storedForm leaves them out. Without a
    // clips controller the entries are saved with empty clip lists.
    for (std::shared_ptr<MXFSource> const& source : sources_.selectedObjects())
        if (source)
            sourceIDs.push_back(source->persistentSourceID());
    std::vector<std::int64_t> clipIDs;
    if (files_ != nullptr)
        for (std::shared_ptr<LumoMediaObject> const& clip : files_->selectedObjects())
            if (clip)
                clipIDs.push_back(clip->persistentMediaID());
    LumoSavedSourceSelection::save(defaults_ ? *defaults_ : Foundation::UserDefaults::standard(), sourceIDs, clipIDs);
}

void LumoSourcesTableView::restoreSavedSelectedSources()
{
    Foundation::UserDefaults& defaults = defaults_ ? *defaults_ : Foundation::UserDefaults::standard();
    // Stands in for the arranged clips when there is no clips controller; no clip is found in it,
    // so only sources are restored.
    std::vector<std::shared_ptr<LumoMediaObject>> const noClips;
    auto const restored = LumoSavedSourceSelection::restore<std::shared_ptr<MXFSource>, std::shared_ptr<LumoMediaObject>>(
        LumoSavedSourceSelection::entriesOf(defaults.objectForKey(kLumoSelectedSourcesKey)), sources_.arrangedObjects(),
        files_ ? files_->arrangedObjects() : noClips, [](std::shared_ptr<MXFSource> const& source) {
            auto* const folder = dynamic_cast<MXFFileSource*>(source.get());
            return folder ? folder->files() : std::vector<std::shared_ptr<LumoMediaObject>>();
        });
    // An empty result, as on a first start or when the saved sources are gone, leaves the present
    // selection as it is instead of clearing it.
    if (!restored.sources.empty())
        sources_.setSelectedObjects(restored.sources);
    if (!restored.clips.empty() && files_ != nullptr)
        files_->setSelectedObjects(restored.clips);
}

// --- the cell ---

LumoSourceCell::LumoSourceCell(LumoSourcesTableView& table) : QStyledItemDelegate(&table), table_(table) {}

std::string LumoSourceCell::nameTextOf(MXFSource& source)
{
    auto* const folder = dynamic_cast<MXFFileSource*>(&source);
    // Edits to the source's own metadata or to at least one of its clips count as unsaved. The
    // null test comes first because the other two follow the pointer.
    bool const unsaved =
        folder != nullptr && (folder->displayMetadata().hasMetadataEdits() || folder->countChangedClips() > 0);
    return LumoSourceCellGeometry::nameText(source.displayName(), unsaved);
}

QFont LumoSourceCell::nameFont(QFont const& base)
{
    QFont font = base;
    // In pixels, so that the text fits the fixed layout whatever the base font's size: the
    // description starts just 16 points under the name.
    font.setPixelSize(11);
    return font;
}

QFont LumoSourceCell::descriptionFont(QFont const& base)
{
    QFont font = base;
    font.setPixelSize(10);
    return font;
}

QFont LumoSourceCell::badgeFont(QFont const& base)
{
    QFont font = nameFont(base);
    font.setBold(true);
    return font;
}

QSize LumoSourceCell::sizeHint(QStyleOptionViewItem const& option, QModelIndex const& index) const
{
    // Asks the same function as updateRowHeights, so the hint and the height set on the header
    // cannot differ.
    return QSize(option.rect.width(), static_cast<int>(table_.heightOfRow(index.row())));
}

void LumoSourceCell::paint(QPainter* painter, QStyleOptionViewItem const& option, QModelIndex const& index) const
{
    // The source is taken from the controller and not from the index's data, so the row is checked
    // against the controller's list in case the model is not in step with it.
    auto const& arranged = table_.sourcesController().arrangedObjects();
    if (index.row() < 0 || static_cast<std::size_t>(index.row()) >= arranged.size())
        return;
    std::shared_ptr<MXFSource> const source = arranged[static_cast<std::size_t>(index.row())];
    if (!source)
        return;
    // Paired with the restore after the catch: a drawing that throws halfway leaves no pen, font
    // or hint behind for the next row.
    painter->save();
    // A failing source must not stop the table from drawing its others.
    try {
        drawSource(*painter, option, *source);
    } catch (std::exception const& failure) {
        Foundation::log("Drawing a source failed: %s", failure.what());
    }
    painter->restore();
}

void LumoSourceCell::drawSource(QPainter& painter, QStyleOptionViewItem const& option, MXFSource& source) const
{
    bool const selected = (option.state & QStyle::State_Selected) != 0;
    // Selection has two looks: the palette's highlight with white text while the table has the
    // focus in the active window, otherwise grey with the usual text colours.
    bool const highlighted = selected && table_.hasFocus() && table_.window()->isActiveWindow();
    QPalette const& palette = option.palette;
    if (highlighted)
        painter.fillRect(option.rect, palette.color(QPalette::Active, QPalette::Highlight));
    else if (selected)
        painter.fillRect(option.rect, QColor(212, 212, 212));
    // The cell's frame: the row, whatever extra height the separator adds
    // below it.
    QRectF const frame(option.rect.x(), option.rect.y(), option.rect.width(), LumoSourceCellGeometry::CellHeight);

    auto* const folder = dynamic_cast<MXFFileSource*>(&source);
    if (QImage const icon = folder ? folder->image() : QImage(); !icon.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(LumoSourceCellGeometry::imageRect(frame), icon);
    }

    // The badge comes before the name because its width decides how much room the name gets. In a
    // 200 wide frame the name has 158 points without a badge and 142 beside one 16 wide.
    double badgeWidth = 0;
    if (int const count = table_.workItemCount(source); count > 0) {
        QString const text = QString::fromStdString(LumoSourceCellGeometry::badgeText(count));
        // Measured with the same bold font that draws the number below, or the badge would not fit
        // its text.
        QFontMetricsF const metrics(badgeFont(option.font));
        QRectF const badge = LumoSourceCellGeometry::badgeRect(frame, metrics.horizontalAdvance(text));
        badgeWidth = badge.width();
        QPainterPath path;
        double const radius = badge.height() * 0.25;
        path.addRoundedRect(badge, radius, radius);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(path, palette.color(QPalette::Active, QPalette::Highlight));
        painter.strokePath(path, QPen(Qt::white, 1.5));
        painter.setFont(badgeFont(option.font));
        painter.setPen(palette.color(QPalette::Active, QPalette::HighlightedText));
        painter.drawText(badge, Qt::AlignCenter, text);
    }

    QRectF const nameRect = LumoSourceCellGeometry::nameDrawRect(frame, badgeWidth);
    QFont const name = nameFont(option.font);
    painter.setFont(name);
    painter.setPen(highlighted ? QColor(Qt::white) : QColor(Qt::black));
    // Cut in the middle, so that a long name keeps its end and with it the " *" that marks unsaved
    // edits.
    painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignTop,
                     QFontMetricsF(name).elidedText(
                         QString::fromStdString(nameTextOf(source)),
                         Qt::ElideMiddle, nameRect.width()));

    // Sources of other kinds have no description, so their row ends with the name.
    if (folder == nullptr)
        return;
    QRectF const descriptionRect = LumoSourceCellGeometry::descriptionDrawRect(frame);
    QFont const description = descriptionFont(option.font);
    painter.setFont(description);
    painter.setPen(highlighted ? QColor(Qt::white) : QColor(Qt::gray));
    painter.drawText(descriptionRect, Qt::AlignLeft | Qt::AlignTop,
                     QFontMetricsF(description).elidedText(QString::fromStdString(folder->sourceDescription()),
                                                           Qt::ElideMiddle, descriptionRect.width()));
}
