/*
 * Draws the controller's answers into two tables, a status line and buttons, and reports the
 * user's choices back. The constructor builds the widgets and connects their signals; refresh then
 * copies the whole model into them and is called again after each change. Because filling the
 * tables also fires their selection signals, both sides share refreshing_, which tells a redraw
 * from a user's choice. run keeps the window on its stack for one modal session and publishes its
 * address only for that time.
 */
#include "PullwayWindow.h"

#include "Platform/AppKit/PanelPresenter.h"
#include "Platform/AppKit/Window.h"
#include "PullwayController.h"
#include "PullwayRecords.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// A thumbnail another process names: refused when larger than the window
// would ever show, read within the reader's allocation limit.
QPixmap pullwayThumbnail(std::string const& path)
{
    QImageReader reader(QString::fromStdString(path));
    // The limit is in megabytes. An image of 4096 by 4096 pixels at 4 bytes each takes exactly 64.
    reader.setAllocationLimit(64);
    // The dimensions come from the image's header, so a file that claims 20000 by 20000 is refused
    // before its pixels are decoded. A file that yields no size is refused too.
    QSize const size = reader.size();
    if (!size.isValid() || size.width() > PullwayWindow::largestThumbnailSide ||
        size.height() > PullwayWindow::largestThumbnailSide)
        return {};
    QImage const image = reader.read();
    if (image.isNull())
        return {};
    // Fits the image into 64 by 36 without distortion: 1920 by 1080 becomes 64 by 36, 720 by 540
    // becomes 48 by 36.
    return QPixmap::fromImage(image.scaled(64, 36, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

} // namespace

PullwayWindow::PullwayWindow(PullwayController& controller) : controller_(controller)
{
    setObjectName("Pullway");
    setWindowTitle(QString::fromStdString(controller_.windowTitle()));
    auto* const layout = new QVBoxLayout(this);
    project_ = new QLabel(QString::fromStdString(controller_.projectName().value_or("No Project")), this);
    project_->setObjectName("project");
    layout->addWidget(project_);
    auto* const tables = new QHBoxLayout;
    sources_ = new QTableWidget(0, 1, this);
    sources_->setObjectName("sources");
    sources_->setHorizontalHeaderLabels({"Source"});
    sources_->setSelectionMode(QAbstractItemView::SingleSelection);
    sources_->setSelectionBehavior(QAbstractItemView::SelectRows);
    sources_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tables->addWidget(sources_, 1);
    // The column count and the order of cells come from fileColumns, so the header labels below
    // must keep the same order.
    files_ = new QTableWidget(0, static_cast<int>(std::size(PullwayController::fileColumns)), this);
    files_->setObjectName("files");
    files_->setHorizontalHeaderLabels({"Clip", "Format", "Start", "Duration", "Bit Rate", "Frame Rate", "Image"});
    files_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    files_->setSelectionBehavior(QAbstractItemView::SelectRows);
    files_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tables->addWidget(files_, 3);
    layout->addLayout(tables);
    auto* const bottom = new QHBoxLayout;
    spinner_ = new QProgressBar(this);
    spinner_->setObjectName("spinner");
    spinner_->setRange(0, 1);
    spinner_->setMaximumWidth(80);
    bottom->addWidget(spinner_);
    status_ = new QLabel(this);
    status_->setObjectName("status");
    bottom->addWidget(status_, 1);
    location_ = new QPushButton(this);
    location_->setObjectName("location");
    // Without this the button could take the Enter key when focused, which is meant for Import.
    location_->setAutoDefault(false);
    bottom->addWidget(location_);
    import_ = new QPushButton("Import", this);
    import_->setObjectName("import");
    import_->setDefault(true);
    import_->setEnabled(false);
    bottom->addWidget(import_);
    layout->addLayout(bottom);

    // The guard matters: refresh clears and restores the selection, and without it those steps
    // would reach the controller as choices and overwrite the selection being restored.
    connect(sources_, &QTableWidget::itemSelectionChanged, this, [this] {
        if (refreshing_)
            return;
        QList<QTableWidgetSelectionRange> const ranges = sources_->selectedRanges();
        controller_.selectSource(ranges.isEmpty() ? std::nullopt
                                                  : std::optional<std::size_t>(ranges.front().topRow()));
    });
    connect(files_, &QTableWidget::itemSelectionChanged, this, [this] {
        if (refreshing_)
            return;
        // Ranges are flattened into single rows: a range from 2 to 4 adds 2, 3 and 4.
        std::vector<std::size_t> rows;
        for (QTableWidgetSelectionRange const& range : files_->selectedRanges())
            for (int row = range.topRow(); row <= range.bottomRow(); ++row)
                rows.push_back(static_cast<std::size_t>(row));
        controller_.selectFiles(std::move(rows));
    });
    connect(files_, &QTableWidget::cellDoubleClicked, this, [this](int, int) { controller_.fileWasDoubleClicked(); });
    connect(import_, &QPushButton::clicked, this, [this] { controller_.importFiles(); });
    connect(location_, &QPushButton::clicked, this, [this] {
        AppKit::PanelRequest request;
        request.kind = AppKit::PanelRequest::Kind::Folder;
        request.directory = controller_.exportLocation().value_or("");
        std::optional<std::vector<std::string>> const chosen = AppKit::PanelPresenter::shared()->runModal(request);
        // No answer or an empty one leaves the location as it was.
        if (chosen && !chosen->empty()) {
            controller_.setExportLocation(chosen->front());
            refresh();
        }
    });
    refresh();
}

PullwayWindow::~PullwayWindow() = default;

void PullwayWindow::setSpinning(bool spinning)
{
    // A progress bar whose minimum and maximum are both 0 shows a busy animation; the range 0 to 1
    // brings it to rest.
    spinner_->setRange(0, spinning ? 0 : 1);
}

void PullwayWindow::refresh()
{
    refreshing_ = true;
    std::size_t const sources = controller_.numberOfSources();
    sources_->setRowCount(static_cast<int>(sources));
    for (std::size_t row = 0; row < sources; ++row) {
        Foundation::Value const source = controller_.sourceAt(row);
        auto* const item = new QTableWidgetItem(QString::fromStdString(PullwaySource::displayName(source).value_or("")));
        // The source cell: small, black when available, dark gray otherwise.
        QFont font = item->font();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        item->setFont(font);
        item->setForeground(PullwaySource::available(source) ? Qt::black : Qt::darkGray);
        // The table takes ownership of the item and deletes the one it replaces, so repeated
        // refreshes do not pile up cells.
        sources_->setItem(static_cast<int>(row), 0, item);
    }
    sources_->clearSelection();
    if (std::optional<std::size_t> const selected = controller_.selectedSource())
        sources_->selectRow(static_cast<int>(*selected));
    std::size_t const files = controller_.numberOfFiles();
    files_->setRowCount(static_cast<int>(files));
    for (std::size_t row = 0; row < files; ++row) {
        int column = 0;
        for (char const* identifier : PullwayController::fileColumns) {
            auto* const item = new QTableWidgetItem;
            if (std::string_view(identifier) == "image") {
                if (std::optional<std::string> const path = controller_.fileImagePath(row))
                    item->setData(Qt::DecorationRole, pullwayThumbnail(*path));
            } else {
                item->setText(QString::fromStdString(controller_.fileText(identifier, row)));
            }
            files_->setItem(static_cast<int>(row), column++, item);
        }
    }
    files_->clearSelection();
    // The cells are selected one by one because selectRow would replace the rows selected before
    // it in this selection mode. A row the table does not have yields no item and is skipped.
    for (std::size_t row : controller_.selectedFileRows())
        for (int column = 0; column < files_->columnCount(); ++column)
            if (QTableWidgetItem* const item = files_->item(static_cast<int>(row), column))
                item->setSelected(true);
    import_->setEnabled(controller_.importEnabled());
    status_->setText(QString::fromStdString(controller_.statusText()));
    location_->setText(QString::fromStdString(controller_.exportLocation().value_or("Desktop")));
    // Lowered only after the last selection change, so that none of the above is taken for the
    // user's.
    refreshing_ = false;
}

void PullwayWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // An application-modal window is the key one once it is up; it
    // connects before it takes any click, so that the first one finds the
    // tables filled.
    if (!keyOnce_) {
        // Set before the call. Show events can come again, for instance after minimizing, and must
        // not connect a second time.
        keyOnce_ = true;
        controller_.windowDidBecomeKey();
    }
}

void PullwayWindow::reject()
{
    // The close button and Escape close through the controller.
    controller_.closeImportWindow(true);
}

void PullwayWindow::run(PullwayController& controller, PullwayWindow** current)
{
    // The slot is cleared before the window leaves scope, so callbacks that test it for null never
    // reach a destroyed window.
    PullwayWindow window(controller);
    *current = &window;
    AppKit::runModal(window);
    *current = nullptr;
}
