// The clips table's model: one row per arranged clip of the clips
// controller, one column per entry of the column table (the header decides
// which are shown and where). Cells show the bound value through the
// column's formatter; the text colour is the clip's supported colour; the
// status column answers the clip's task progress for its bar; the editable
// columns write back through the clip's display metadata.
#pragma once

#include "ConverterApplication/interface/tables/LumoClipTableColumns.h"
#include "ConverterApplication/interface/tables/LumoColumnSortKeys.h"
#include "Foundation/Value.h"
#include "Platform/AppKit/ArrayControllerTableModel.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class LumoMediaObject;

class LumoClipsTableModel : public AppKit::ArrayControllerTableModel {
public:
    using Clip = std::shared_ptr<LumoMediaObject>;
    using Controller = AppKit::ArrayController<Clip>;

    explicit LumoClipsTableModel(Controller& controller, QObject* parent = nullptr);

    QVariant data(QModelIndex const& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(QModelIndex const& index) const override;
    bool setData(QModelIndex const& index, QVariant const& value, int role) override;

    Controller& controller() const { return controller_; }
    // The column's place in the model; -1 for none.
    static int columnOf(std::string const& identifier);
    // The row of the clip among the arranged ones; -1 for none.
    int rowOf(LumoMediaObject const* clip) const;
    // Redraws the clip's row (every row for null).
    void reloadRow(LumoMediaObject const* clip);

private:
    Controller& controller_;
};

// The text a column's cell shows for the value.
std::string lumoClipCellText(LumoClipTableColumn const& column, std::optional<Foundation::Value> const& value);
// Controller sort descriptors for stored ones: the default keys compare as
// the browser's default sort does, other keys by their values (numbers by
// value, texts by the selector: "compareNumerically:" with numbers inside
// texts by value, "caseInsensitiveCompare:", else by character).
std::vector<AppKit::SortDescriptor<LumoClipsTableModel::Clip>> lumoClipSortDescriptors(
    LumoStoredSortOrder const& order);
LumoStoredSortOrder lumoStoredSortOrder(std::vector<AppKit::SortDescriptor<LumoClipsTableModel::Clip>> const& order);
