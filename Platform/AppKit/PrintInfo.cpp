#include "PrintInfo.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>

namespace AppKit {

namespace {

PrintInfo*& currentPrintInfo()
{
    static PrintInfo* current = nullptr;
    return current;
}

std::shared_ptr<PrintPanelPresenter>& installedPrintPanel()
{
    static std::shared_ptr<PrintPanelPresenter> presenter;
    return presenter;
}

} // namespace

QSizeF PrintInfo::printableSize() const
{
    QSizeF const paperSize = paper.size(QPageSize::Point);
    return QSizeF(paperSize.width() - leftMargin - rightMargin, paperSize.height() - topMargin - bottomMargin);
}

void PrintInfo::configure(QPrinter& printer) const
{
    if (pdfPath) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(*pdfPath));
    }
    printer.setFullPage(false);
    printer.setPageLayout(QPageLayout(paper, QPageLayout::Portrait,
                                      QMarginsF(leftMargin, topMargin, rightMargin, bottomMargin), QPageLayout::Point));
}

PrintInfo& PrintInfo::shared()
{
    static PrintInfo info;
    return info;
}

PrintInfo& PrintInfo::current()
{
    PrintInfo* const running = currentPrintInfo();
    return running != nullptr ? *running : shared();
}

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
    QPrintDialog dialog(&printer);
    dialog.setObjectName("printPanel");
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    QPageLayout const layout = printer.pageLayout();
    info.paper = layout.pageSize();
    QMarginsF const margins = layout.margins(QPageLayout::Point);
    info.leftMargin = margins.left();
    info.topMargin = margins.top();
    info.rightMargin = margins.right();
    info.bottomMargin = margins.bottom();
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        info.pdfPath = printer.outputFileName().toStdString();
    else
        info.pdfPath.reset();
    return true;
}

bool ScriptedPrintPanelPresenter::runPrintPanel(PrintInfo& info)
{
    shown_.push_back(info);
    if (answered_ >= answers_.size())
        return false;
    Answer const& answer = answers_[answered_++];
    if (answer.pdfPath)
        info.pdfPath = answer.pdfPath;
    return answer.print;
}

} // namespace AppKit
