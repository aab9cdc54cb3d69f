// The clips table's stored layout and sort order (the defaults file is
// outside input): the input as a property list is taken as the stored value
// of each key and as an arrangement's property-list form, the input's bytes
// as the archive data of each key and as the default layout resource. Every
// reading is an arrangement of sound entries or none, a sort order whose
// every key has a column or none; an arrangement applied to the table's
// columns leaves every column once, at least one shown, widths in bounds.
#include "ConverterApplication/interface/tables/LumoClipTableColumns.h"
#include "ConverterApplication/interface/tables/LumoColumnLayout.h"
#include "ConverterApplication/interface/tables/LumoColumnSortKeys.h"
#include "ConverterApplication/interface/tables/LumoColumnsMenuModel.h"
#include "Foundation/PropertyList.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>

namespace {

void clipTableLayoutsApply(std::optional<LumoColumnArrangement> const& arrangement)
{
    if (!arrangement)
        return;
    std::vector<LumoColumnLayout::Column> columns;
    std::vector<LumoColumnsMenuModel::Column> titles;
    std::set<std::string> identifiers;
    for (LumoClipTableColumn const& column : lumoClipTableColumns()) {
        columns.push_back({column.identifier, column.width});
        titles.push_back({column.identifier, column.title});
        identifiers.insert(column.identifier);
    }
    for (LumoColumnArrangementEntry const& entry : *arrangement)
        if (entry.identifier.empty() || entry.index < 0 || !std::isfinite(entry.width) ||
            entry.width < LumoColumnMinimumWidth || entry.width > LumoColumnMaximumWidth)
            std::abort();
    LumoColumnLayout layout(std::move(columns));
    LumoColumnsMenuModel menu("Default Column Layout", titles);
    layout.doRestoreColumnArrangements(*arrangement);
    menu.toggleColumnMenuItemAction(LumoColumnsMenuModel::DefaultLayoutTag, layout, arrangement);
    std::vector<std::string> all = layout.allTableColumns();
    std::sort(all.begin(), all.end());
    if (layout.shownColumns().empty() || std::set<std::string>(all.begin(), all.end()) != identifiers ||
        all.size() != identifiers.size())
        std::abort();
    for (LumoColumnLayout::Column const& column : layout.shownColumns())
        if (!(column.width >= LumoColumnMinimumWidth && column.width <= LumoColumnMaximumWidth))
            std::abort();
    for (LumoColumnsMenuModel::Item const& item : menu.items())
        if (!item.identifier.empty() && item.checked != layout.columnActive(item.identifier))
            std::abort();
    // What is written reads back the same.
    if (std::optional<Foundation::Data> const archive = lumoArchivedArrangement(layout.arrangement()))
        if (lumoArrangementFromStored(*archive) != layout.arrangement())
            std::abort();
}

void clipTableLayoutsSort(LumoColumnSortKeys const& keys, Foundation::Value const& stored)
{
    if (std::optional<LumoStoredSortOrder> const order = keys.acceptedSortOrder(stored)) {
        if (order->empty())
            std::abort();
        for (LumoStoredSortDescriptor const& descriptor : *order)
            if (!keys.columnSortDescriptorColumnIdent(descriptor.key))
                std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::span<std::uint8_t const> const bytes(data, size);
    LumoColumnSortKeys const keys;
    Foundation::Value const archive{Foundation::Data(bytes.begin(), bytes.end())};
    clipTableLayoutsApply(lumoArrangementFromStored(archive));
    clipTableLayoutsSort(keys, archive);
    clipTableLayoutsApply(lumoArrangementFromResource(bytes));
    if (std::optional<Foundation::Value> const value = Foundation::PropertyList::fromData(bytes)) {
        clipTableLayoutsApply(lumoArrangementFromStored(*value));
        clipTableLayoutsApply(lumoArrangementFromValue(*value));
        clipTableLayoutsSort(keys, *value);
    }
    return 0;
}
