// The page set-up kept in the user defaults under "PrintInfo" (a defaults
// file is outside input): bytes that unarchive to a dictionary are applied
// entry by entry; whatever is taken leaves room to print, and the set-up
// stored again reads back whole and the same.
#include "Foundation/KeyedArchive.h"
#include "Platform/AppKit/PrintInfo.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::optional<Foundation::Value> const value = Foundation::KeyedArchive::unarchive(std::span(data, size));
    if (!value || !value->is<Foundation::Dictionary>())
        return 0;
    AppKit::PrintInfo info;
    info.applyPageSetupDictionary(value->as<Foundation::Dictionary>());
    QSizeF const printable = info.printableSize();
    if (!(printable.width() > 0 && printable.height() > 0))
        std::abort();
    Foundation::Dictionary const stored = info.pageSetupDictionary();
    AppKit::PrintInfo again;
    again.orientation = info.orientation == QPageLayout::Portrait ? QPageLayout::Landscape : QPageLayout::Portrait;
    if (!again.applyPageSetupDictionary(stored) || again.pageSetupDictionary() != stored)
        std::abort();
    return 0;
}
