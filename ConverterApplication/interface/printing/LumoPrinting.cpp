/*
 * Runs the page set-up and print panels on copies of the shared print information. An accepted
 * page set-up is copied back to the shared information, while what the print panel changes serves
 * that one job.
 */
#include "ConverterApplication/interface/printing/LumoPrinting.h"

#include <QPrinter>

namespace LumoPrinting {

std::optional<Foundation::Dictionary> runPageLayout(std::optional<Foundation::Dictionary> const& stored,
                                                    QWidget* window)
{
    AppKit::PrintInfo& shared = AppKit::PrintInfo::shared();
    // Nothing is stored until a set-up was first chosen: until then the
    // printer's own is the one to start from.
    if (stored)
        shared.applyPageSetupDictionary(*stored);
    else
        shared.takePageLayout(QPrinter());
    // The panel edits a copy, so a cancel drops its changes.
    AppKit::PrintInfo chosen = shared;
    if (!AppKit::PageLayoutPresenter::shared()->runPageLayout(chosen, window))
        return std::nullopt;
    shared = chosen;
    return shared.pageSetupDictionary();
}

bool printClips(LumoPrintView::Controller& controller, double margins, bool verticallyCentred,
                std::string& failure)
{
    AppKit::PrintInfo& shared = AppKit::PrintInfo::shared();
    // Set before the panel runs, so it shows these values; they stay shared even after a cancel.
    shared.leftMargin = shared.topMargin = shared.rightMargin = shared.bottomMargin = margins;
    shared.verticallyCentered = verticallyCentred;
    AppKit::PrintInfo running = shared;
    if (!AppKit::PrintPanelPresenter::shared()->runPrintPanel(running)) {
        failure = "cancelled";
        return false;
    }
    // Must precede the view, which records its pages on construction from the current print
    // information.
    AppKit::PrintInfo::Operation const operation(running);
    std::unique_ptr<LumoPrintView> const view = LumoPrintView::printViewWithController(controller);
    return view->print(running, failure);
}

} // namespace LumoPrinting
