// The browser's page set-up and Print command over the shared print
// information: a stored set-up comes back into it, and each print starts
// from it with the margins the command gives.
#pragma once

#include "ConverterApplication/interface/printing/LumoPrintView.h"
#include "Foundation/Value.h"

#include <optional>
#include <string>

class QWidget;

namespace LumoPrinting {

// The stored set-up becomes the shared information (without one, the
// printer's default paper, orientation and margins do), then the page
// set-up panel runs as
// a sheet over the window: the set-up chosen, none when cancelled (the
// shared information then as it was).
std::optional<Foundation::Dictionary> runPageLayout(std::optional<Foundation::Dictionary> const& stored,
                                                    QWidget* window);

// The shared information gets the margins (points) all round and the
// vertical centring, then the print panel runs, then the controller's clips
// are printed to the printer or PDF file the panel chose. False, with
// `failure` saying why, when the panel was cancelled or nothing could be
// printed.
bool printClips(LumoPrintView::Controller& controller, double margins, bool verticallyCentred,
                std::string& failure);

} // namespace LumoPrinting
