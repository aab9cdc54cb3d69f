/*
 * Carries a page set-up between PrintInfo, Qt's printer, a stored dictionary and the print and
 * page layout panels. The Qt panels work on a temporary QPrinter: configure fills it, the dialog
 * edits it, and takePageLayout copies the result back only after acceptance, so cancelling leaves
 * the info as it was. An Operation makes one info current for its lifetime and then restores the
 * previous one, so operations must end in the reverse order of their start. The current info and
 * the installed presenters are plain statics without a lock.
 */
#include "PrintInfo.h"

#include "RunLoopDriver.h"

#include <QDir>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <cmath>

namespace AppKit {

namespace {

// Null while no Operation is alive; PrintInfo::current then falls back to the shared info.
PrintInfo*& currentPrintInfo()
{
    static PrintInfo* current = nullptr;
    return current;
}

// Starts out empty and is filled by the first call of PrintPanelPresenter::shared.
std::shared_ptr<PrintPanelPresenter>& installedPrintPanel()
{
    static std::shared_ptr<PrintPanelPresenter> presenter;
    return presenter;
}

std::shared_ptr<PageLayoutPresenter>& installedPageLayoutPanel()
{
    static std::shared_ptr<PageLayoutPresenter> presenter;
    return presenter;
}

// The four margins of a stored set-up, when they are four finite,
// non-negative numbers that leave room on the paper.
std::optional<QMarginsF> printInfoStoredMargins(Foundation::Value const& stored, QSizeF const& paper)
{
    if (!stored.is<Foundation::Array>())
        return std::nullopt;
    Foundation::Array const& numbers = stored.as<Foundation::Array>();
    if (numbers.size() != 4)
        return std::nullopt;
    double margins[4];
    for (std::size_t i = 0; i < 4; ++i) {
        Foundation::Value const& number = numbers[i];
        // Whole numbers are accepted beside fractional ones, so 72 and 72.5 both pass.
        if (!number.is<std::int64_t>() && !number.is<double>())
            return std::nullopt;
        margins[i] = number.is<double>() ? number.as<double>() : static_cast<double>(number.as<std::int64_t>());
        // NaN would slip past the comparison with 0, as every ordering test on it is false, so
        // finiteness is checked first.
        if (!std::isfinite(margins[i]) || margins[i] < 0)
            return std::nullopt;
    }
    // The order is left, top, right, bottom. The test is strict so that some room remains: on A4,
    // 595 points wide, margins of 300 and 295 add up to 595 and are refused.
    if (!(margins[0] + margins[2] < paper.width() && margins[1] + margins[3] < paper.height()))
        return std::nullopt;
    return QMarginsF(margins[0], margins[1], margins[2], margins[3]);
}

} // namespace

QSizeF PrintInfo::printableSize() const
{
    QSizeF paperSize = paper.size(QPageSize::Point);
    // The paper is kept upright and turned only here, while the margins already belong to the
    // turned page. A4 is 595 by 842 points; in landscape with margins of 72 all round it leaves
    // 698 by 451.
    if (orientation == QPageLayout::Landscape)
        paperSize.transpose();
    return QSizeF(paperSize.width() - leftMargin - rightMargin, paperSize.height() - topMargin - bottomMargin);
}

void PrintInfo::configure(QPrinter& printer) const
{
    // Without a path the printer keeps the output it already has.
    if (pdfPath) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(*pdfPath));
    }
    // Puts the painter's origin at the corner of the margins rather than of the paper, which fits
    // an area of printableSize.
    printer.setFullPage(false);
    printer.setPageLayout(QPageLayout(paper, orientation, QMarginsF(leftMargin, topMargin, rightMargin, bottomMargin),
                                      QPageLayout::Point));
}

void PrintInfo::takePageLayout(QPrinter const& printer)
{
    QPageLayout const layout = printer.pageLayout();
    paper = layout.pageSize();
    orientation = layout.orientation();
    // The layout may be in another unit, so points are asked for by name: a margin of 10 mm
    // arrives as about 28.
    QMarginsF const margins = layout.margins(QPageLayout::Point);
    leftMargin = margins.left();
    topMargin = margins.top();
    rightMargin = margins.right();
    bottomMargin = margins.bottom();
}

Foundation::Dictionary PrintInfo::pageSetupDictionary() const
{
    using Foundation::Value;
    // applyPageSetupDictionary reads these same keys, so the names and the order of the margins
    // must change in both places together. The PDF path is not part of the set-up and is left out.
    return Foundation::Dictionary{
        {"paper", Value(static_cast<std::int64_t>(paper.id()))},
        {"orientation", Value(static_cast<std::int64_t>(orientation))},
        {"margins", Value(Foundation::Array{Value(leftMargin), Value(topMargin), Value(rightMargin), Value(bottomMargin)})},
        {"verticallyCentred", Value(verticallyCentered)},
    };
}

// Takes each entry on its own: one that is absent or unusable keeps the present value, or for
// margins one that fits, and makes the answer false. False therefore does not mean that nothing
// changed.
bool PrintInfo::applyPageSetupDictionary(Foundation::Dictionary const& setUp)
{
    bool whole = true;
    Foundation::Value const storedPaper = Foundation::valueForKey(setUp, "paper");
    // A custom size has no id to store; an id past the table is unknown.
    if (storedPaper.is<std::int64_t>() && storedPaper.as<std::int64_t>() >= 0 &&
        storedPaper.as<std::int64_t>() <= QPageSize::LastPageSize &&
        storedPaper.as<std::int64_t>() != QPageSize::Custom)
        paper = QPageSize(static_cast<QPageSize::PageSizeId>(storedPaper.as<std::int64_t>()));
    else
        whole = false;
    Foundation::Value const storedOrientation = Foundation::valueForKey(setUp, "orientation");
    // Only these two values reach the cast below, so no other number can become an orientation.
    if (storedOrientation == Foundation::Value(std::int64_t(QPageLayout::Portrait)) ||
        storedOrientation == Foundation::Value(std::int64_t(QPageLayout::Landscape)))
        orientation = static_cast<QPageLayout::Orientation>(storedOrientation.as<std::int64_t>());
    else
        whole = false;
    // Comes after paper and orientation because the margins are measured against the page as it
    // has just been set.
    QSizeF paperSize = paper.size(QPageSize::Point);
    if (orientation == QPageLayout::Landscape)
        paperSize.transpose();
    if (std::optional<QMarginsF> const margins =
            printInfoStoredMargins(Foundation::valueForKey(setUp, "margins"), paperSize)) {
        leftMargin = margins->left();
        topMargin = margins->top();
        rightMargin = margins->right();
        bottomMargin = margins->bottom();
    } else {
        // For example, kept side margins of 300 each fit A3, 842 points wide, but not A5 at 420,
        // so all four drop to 0.
        whole = false;
        // Margins kept from before that leave no room on the paper taken.
        if (!(leftMargin + rightMargin < paperSize.width() && topMargin + bottomMargin < paperSize.height()))
            leftMargin = topMargin = rightMargin = bottomMargin = 0;
    }
    Foundation::Value const centred = Foundation::valueForKey(setUp, "verticallyCentred");
    if (centred.is<bool>())
        verticallyCentered = centred.as<bool>();
    else
        whole = false;
    return whole;
}

PrintInfo& PrintInfo::shared()
{
    static PrintInfo info;
    return info;
}

PrintInfo& PrintInfo::current()
{
    // The caller gets a reference to the running operation's own info, so changes made through it
    // reach that operation.
    PrintInfo* const running = currentPrintInfo();
    return running != nullptr ? *running : shared();
}

// The previous pointer is saved before the body replaces it. With B started inside A, B's end
// brings back A and A's end brings back null. The info is not owned and must outlive the
// operation.
PrintInfo::Operation::Operation(PrintInfo& info) : previous_(currentPrintInfo())
{
    currentPrintInfo() = &info;
}

PrintInfo::Operation::~Operation()
{
    currentPrintInfo() = previous_;
}

std::shared_ptr<PrintPanelPresenter> PrintPanelPresenter::shared()
{
    // Made on demand, so installing null brings the Qt panel back at the next call.
    if (!installedPrintPanel())
        installedPrintPanel() = std::make_shared<QtPrintPanelPresenter>();
    return installedPrintPanel();
}

void PrintPanelPresenter::setShared(std::shared_ptr<PrintPanelPresenter> presenter)
{
    installedPrintPanel() = std::move(presenter);
}

bool QtPrintPanelPresenter::runPrintPanel(PrintInfo& info)
{
    QPrinter printer;
    info.configure(printer);
    printer.setDocName(QString::fromUtf8(documentName));
    // With no printer to offer and no path set, a document named Report is directed to Report.pdf
    // in the home folder. Once accepted, that path ends up in info.pdfPath below.
    if (!info.pdfPath && QPrinterInfo::availablePrinters().isEmpty())
        printer.setOutputFileName(QDir::homePath() + "/" + QString::fromUtf8(documentName) + ".pdf");
    QPrintDialog dialog(&printer);
    dialog.setObjectName("printPanel");
    // Lives until the function returns, so it covers the whole run of the dialog.
    RunLoopModeScope const scope(Foundation::ModalPanelRunLoopMode);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    info.takePageLayout(printer);
    // The dialog may have switched between a file and a real printer. Clearing the path in the
    // second case keeps the next configure from writing to the old file.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        info.pdfPath = printer.outputFileName().toStdString();
    else
        info.pdfPath.reset();
    return true;
}

std::shared_ptr<PageLayoutPresenter> PageLayoutPresenter::shared()
{
    // Made on demand, as for the print panel, so null in setShared restores the Qt panel.
    if (!installedPageLayoutPanel())
        installedPageLayoutPanel() = std::make_shared<QtPageLayoutPresenter>();
    return installedPageLayoutPanel();
}

void PageLayoutPresenter::setShared(std::shared_ptr<PageLayoutPresenter> presenter)
{
    installedPageLayoutPanel() = std::move(presenter);
}

bool QtPageLayoutPresenter::runPageLayout(PrintInfo& info, QWidget* window)
{
    QPrinter printer;
    info.configure(printer);
    QPageSetupDialog dialog(&printer, window);
    dialog.setObjectName("pageLayoutPanel");
    RunLoopModeScope const scope(Foundation::ModalPanelRunLoopMode);
    // A sheet: modal for the browser only.
    dialog.setWindowModality(window != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Only paper, orientation and margins come back; the PDF path is left alone.
    info.takePageLayout(printer);
    return true;
}

bool ScriptedPageLayoutPresenter::runPageLayout(PrintInfo& info, QWidget*)
{
    // A copy taken before any change, so it shows the info as the caller passed it, even when no
    // answer is left.
    shown_.push_back(info);
    if (answered_ >= answers_.size())
        return false;
    // An empty answer stands for cancel and uses up its turn.
    std::optional<PrintInfo> const& answer = answers_[answered_++];
    if (!answer)
        return false;
    // Replaces the whole info, the PDF path included, where the Qt panel changes the page layout
    // only.
    info = *answer;
    return true;
}

bool ScriptedPrintPanelPresenter::runPrintPanel(PrintInfo& info)
{
    shown_.push_back(info);
    if (answered_ >= answers_.size())
        return false;
    Answer const& answer = answers_[answered_++];
    // An answer without a path leaves the info's own path in place. One with a path sets it
    // whatever the answer's print flag says.
    if (answer.pdfPath)
        info.pdfPath = answer.pdfPath;
    return answer.print;
}

} // namespace AppKit
