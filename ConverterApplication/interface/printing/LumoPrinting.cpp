#include "ConverterApplication/interface/printing/LumoPrinting.h"

#include <QPrinter>

namespace LumoPrinting {

std::optional<Foundation::Dictionary> runPageLayout(std::optional<Foundation::Dictionary> const& stored,
                                                    QWidget* window)
{
    AppKit::PrintInfo& shared = AppKit::PrintInfo::shared();
    static bool sharedFromPrinter = false;
    if (stored) {
        shared.applyPageSetupDictionary(*stored);
    } else if (!sharedFromPrinter) {
        shared.takePageLayout(QPrinter());
        sharedFromPrinter = true;
    }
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
    shared.leftMargin = shared.topMargin = shared.rightMargin = shared.bottomMargin = margins;
    shared.verticallyCentered = verticallyCentred;
    AppKit::PrintInfo running = shared;
    if (!AppKit::PrintPanelPresenter::shared()->runPrintPanel(running)) {
        failure = "cancelled";
        return false;
    }
    AppKit::PrintInfo::Operation const operation(running);
    std::unique_ptr<LumoPrintView> const view = LumoPrintView::printViewWithController(controller);
    return view->print(running, failure);
}

} // namespace LumoPrinting
