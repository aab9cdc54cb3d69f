/*
 * Turns clips into the table's cells and carries the user's edits back to them. A column's key
 * path fetches a value from the clip, and lumoClipCellText renders it by the column's cell kind,
 * for display and for editing alike. Row numbers index the controller's arranged objects and
 * column numbers index lumoClipTableColumns(), so both must be checked before use. Sorting is
 * separate: stored sort orders become descriptors whose comparisons work on the values' numbers,
 * dates or texts, and descriptors are reduced again to what can be stored.
 */
#include "ConverterApplication/interface/tables/LumoClipsTableModel.h"

#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/media/clips/LumoClipStatusTransformer.h"
#include "ConverterApplication/core/media/clips/LumoDisplayTransformers.h"
#include "ConverterApplication/interface/grid/LumoStatusCell.h"
#include "ConverterApplication/shell/LumoAppDelegate.h"
#include "ConverterApplication/shell/LumoClipKeyPaths.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "ConverterLibrary/UTF16Text.h"
#include "Foundation/Exception.h"

#include <QColor>
#include <QDateTime>
#include <QLocale>

#include <algorithm>

namespace {

using Clip = LumoClipsTableModel::Clip;
using Foundation::Value;

// Cut from an editable column's key path before the value is set on the clip's display metadata,
// so the key path of every editable column must begin with it.
constexpr std::string_view clipsTableMetadataPrefix = "displayMetadata.";

// The shown text of a plain value; a package's display text.
std::string clipsTablePlainText(Value const& value)
{
    // False shows as an empty cell rather than as "No".
    if (value.is<bool>())
        return value.as<bool>() ? "Yes" : "";
    if (value.is<Foundation::Dictionary>()) {
        auto const& dictionary = value.as<Foundation::Dictionary>();
        // A dictionary without a "display" entry shows as empty text.
        auto const display = dictionary.find("display");
        return display != dictionary.end() ? lumoClipValueText(display->second) : std::string();
    }
    return lumoClipValueText(value);
}

// The long date, then the time with its seconds, in the user's locale.
std::string clipsTableDateText(Foundation::Date const& date)
{
    // Anything finer than a millisecond is cut off here; the result is in local time.
    QDateTime const when = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count());
    QLocale const locale;
    QString time = locale.timeFormat(QLocale::ShortFormat);
    // Short formats usually leave the seconds out, so they are put in right after the minutes,
    // where the locale's own order is kept: "HH:mm" becomes "HH:mm:ss" and "h:mm AP" becomes
    // "h:mm:ss AP". A format that already has "ss", or has no "mm", stays as it is.
    if (!time.contains(QLatin1String("ss"))) {
        qsizetype const minutes = time.indexOf(QLatin1String("mm"));
        if (minutes >= 0)
            time.insert(minutes + 2, QLatin1String(":ss"));
    }
    return (locale.toString(when.date(), QLocale::LongFormat) + QLatin1Char(' ') + locale.toString(when.time(), time))
        .toStdString();
}

// What a sort compares of one clip's value, read once: its number or date,
// else the text it shows in the form the selector compares.
struct ClipsTableSortKey {
    // True for a missing value and for a null one; the other members are then left empty.
    bool none = true;
    std::optional<double> number;
    std::optional<Foundation::Date> date;
    std::string text;
    // Filled for "compareNumerically:" alone, so the conversion is paid once per key and not at
    // each comparison.
    std::u16string numericText;
    // Filled for "caseInsensitiveCompare:" alone. It keeps the text's own case; the comparison is
    // what ignores it.
    QString foldedText;
};

// The selector given here must be the one later given to clipsTableCompareKeys, since it decides
// which form of the text is filled in.
ClipsTableSortKey clipsTableSortKey(std::optional<Value> const& value, std::string const& selector)
{
    ClipsTableSortKey key;
    if (!value)
        return key;
    // A bool counts as a number too, so it is not sorted by its "Yes" or empty text.
    if (value->is<std::int64_t>() || value->is<double>() || value->is<bool>())
        key.number = value->realValue();
    if (value->is<Foundation::Date>())
        key.date = value->as<Foundation::Date>();
    key.none = value->isNull();
    if (key.none)
        return key;
    // Kept for numbers and dates as well: when the other clip's value is of another kind, the two
    // are compared as text.
    key.text = clipsTablePlainText(*value);
    if (selector == "compareNumerically:")
        key.numericText = UTF16Text::fromUTF8(key.text);
    else if (selector == "caseInsensitiveCompare:")
        key.foldedText = QString::fromStdString(key.text);
    return key;
}

int clipsTableCompareKeys(ClipsTableSortKey const& a, ClipsTableSortKey const& b, std::string const& selector)
{
    // Two numbers or two dates are compared by value whatever the selector says: 9 comes before
    // 10, though as text "10" would come first.
    if (a.number && b.number)
        return *a.number < *b.number ? -1 : *a.number > *b.number ? 1 : 0;
    if (a.date && b.date)
        return *a.date < *b.date ? -1 : *b.date < *a.date ? 1 : 0;
    // No value sorts before any value.
    if (a.none)
        return b.none ? 0 : -1;
    if (b.none)
        return 1;
    if (selector == "compareNumerically:")
        return LumoExtensions::compareNumerically(a.numericText, b.numericText);
    if (selector == "caseInsensitiveCompare:")
        return a.foldedText.compare(b.foldedText, Qt::CaseInsensitive);
    // Compares bytes, so capitals come before small letters: "Zebra" sorts before "apple". The
    // result is brought down to -1, 0 or 1.
    int const order = a.text.compare(b.text);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

} // namespace

std::string lumoClipCellText(LumoClipTableColumn const& column, std::optional<Value> const& value)
{
    switch (column.cell) {
    case LumoClipColumnCell::FileSize:
        return LumoFileSizeFormatter::stringForObjectValue(value);
    case LumoClipColumnCell::Boolean:
        return LumoBooleanFormatter::stringForObjectValue(value).value_or(std::string());
    case LumoClipColumnCell::Date:
        // A value that is missing or is not a date gives an empty cell.
        return value && value->is<Foundation::Date>() ? clipsTableDateText(value->as<Foundation::Date>())
                                                      : std::string();
    case LumoClipColumnCell::ClipStatus:
        // A value that is not a string is handed to the transformer as no status at all.
        return LumoClipStatusTransformerForListView::classTransformedValue(
                   value && value->is<std::string>() ? std::optional<std::string>(value->as<std::string>())
                                                     : std::nullopt)
            .value_or(std::string());
    case LumoClipColumnCell::StatusBar:
        // The bar has no text; its fill comes from data() under LumoStatusCell::ProgressRole.
        return std::string();
    case LumoClipColumnCell::Text:
        break;
    }
    return value ? clipsTablePlainText(*value) : std::string();
}

// Rebuilds working descriptors from a stored order, which holds no functions, keeping its sequence
// and directions.
std::vector<AppKit::SortDescriptor<Clip>> lumoClipSortDescriptors(LumoStoredSortOrder const& order)
{
    std::vector<AppKit::SortDescriptor<Clip>> const defaults = LumoAppDelegate::defaultClipSortDescriptors();
    std::vector<AppKit::SortDescriptor<Clip>> descriptors;
    for (LumoStoredSortDescriptor const& stored : order) {
        // The direction is left out of the match, so a default order the user has reversed still
        // gets the default's own comparison.
        auto const known = std::find_if(defaults.begin(), defaults.end(), [&](auto const& descriptor) {
            return descriptor.key == stored.key && descriptor.selector == stored.selector;
        });
        // The comparison is empty at this point and both branches below must fill it in.
        AppKit::SortDescriptor<Clip> descriptor{stored.key, stored.ascending, stored.selector, {}};
        if (known != defaults.end()) {
            descriptor.comparison = known->comparison;
            descriptor.keyed = known->keyed;
        } else {
            // Key and selector are captured by copy, because the descriptor outlives the stored
            // order it was made from.
            auto const keyOf = [key = stored.key, selector = stored.selector](Clip const& clip) {
                return clipsTableSortKey(lumoClipValueAtKeyPath(*clip, key), selector);
            };
            auto const compare = [selector = stored.selector](ClipsTableSortKey const& a, ClipsTableSortKey const& b) {
                return clipsTableCompareKeys(a, b, selector);
            };
            // Reads both clips' values at each call and ignores the direction, which stays in the
            // descriptor's ascending member.
            descriptor.comparison = [keyOf, compare](Clip const& a, Clip const& b) {
                return compare(keyOf(a), keyOf(b));
            };
            // Takes the key reader and the comparison apart from each other, so that a clip's key
            // can be read once and then compared many times.
            descriptor.keyed = AppKit::keyedSortComparison<Clip>(keyOf, compare);
        }
        descriptors.push_back(std::move(descriptor));
    }
    return descriptors;
}

// The reverse of lumoClipSortDescriptors: the comparisons are dropped, as key and selector are
// enough to find or build them again.
LumoStoredSortOrder lumoStoredSortOrder(std::vector<AppKit::SortDescriptor<Clip>> const& order)
{
    LumoStoredSortOrder stored;
    for (AppKit::SortDescriptor<Clip> const& descriptor : order)
        stored.push_back({descriptor.key, descriptor.ascending, descriptor.selector});
    return stored;
}

LumoClipsTableModel::LumoClipsTableModel(Controller& controller, QObject* parent)
    : AppKit::ArrayControllerTableModel(
          controller,
          [&controller] {
              // Runs before controller_ is initialised, since the base class is built first; hence
              // the constructor's parameter is captured and not the member. Columns must be added
              // in the table's order, as data() and flags() look entries up by the same number.
              std::vector<AppKit::TableColumn> columns;
              for (LumoClipTableColumn const& column : lumoClipTableColumns())
                  columns.push_back(AppKit::tableColumn<Clip>(controller, column.identifier, column.title,
                                                              [&column](Clip const& clip) {
                                                                  // The column is captured by reference, which holds
                                                                  // after the loop because it refers to the static
                                                                  // table's entry.
                                                                  return lumoClipCellText(
                                                                      column,
                                                                      lumoClipValueAtKeyPath(*clip, column.valueKeyPath));
                                                              }));
              return columns;
          }(),
          parent),
      controller_(controller)
{
}

int LumoClipsTableModel::columnOf(std::string const& identifier)
{
    LumoClipTableColumn const* const column = lumoClipTableColumn(identifier);
    // The distance between the two entries is the column number: "title" gives 2. An unknown
    // identifier gives -1.
    return column ? static_cast<int>(column - lumoClipTableColumns().data()) : -1;
}

// Matches the object's address, not its contents. The row is valid only until the controller
// arranges its objects anew; a clip that is not arranged gives -1.
int LumoClipsTableModel::rowOf(LumoMediaObject const* clip) const
{
    Controller::Objects const& arranged = controller_.arrangedObjects();
    auto const found =
        std::find_if(arranged.begin(), arranged.end(), [clip](Clip const& shown) { return shown.get() == clip; });
    return found == arranged.end() ? -1 : static_cast<int>(found - arranged.begin());
}

void LumoClipsTableModel::reloadRow(LumoMediaObject const* clip)
{
    int const last = columnCount() - 1;
    // Null stands for every clip. An empty table announces nothing, as it has no last row to name.
    if (clip == nullptr) {
        if (rowCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, last));
        return;
    }
    // The whole row is announced, because one change to a clip can show in several columns. A clip
    // that is not arranged is passed over.
    if (int const row = rowOf(clip); row >= 0)
        emit dataChanged(index(row, 0), index(row, last));
}

QVariant LumoClipsTableModel::data(QModelIndex const& index, int role) const
{
    // Must come before the two lookups below, which index without a check of their own.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    Clip const& clip = controller_.arrangedObjects()[static_cast<std::size_t>(index.row())];
    LumoClipTableColumn const& column = lumoClipTableColumns()[static_cast<std::size_t>(index.column())];
    switch (role) {
    case Qt::DisplayRole:
        // The base class answers from the text functions given to it in the constructor.
        return AppKit::ArrayControllerTableModel::data(index, role);
    case Qt::EditRole:
        // The editor starts from the same rendered text that the cell shows.
        return QString::fromStdString(lumoClipCellText(column, lumoClipValueAtKeyPath(*clip, column.valueKeyPath)));
    case Qt::ForegroundRole:
        // One third of full brightness in each channel, about 85 of 255; any other colour name
        // gives black.
        return clip->isSupportedColour() == "darkGrayColor" ? QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3)
                                                            : QColor(Qt::black);
    case LumoStatusCell::ProgressRole:
        // Without an active task the bar is given 0.0, an empty bar; columns of other kinds get no
        // value.
        if (column.cell == LumoClipColumnCell::StatusBar)
            return clip->hasActiveTask() ? QVariant(double(clip->activeTaskProgress())) : QVariant(0.0);
        return {};
    default:
        return {};
    }
}

QVariant LumoClipsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Makes the first click on a header sort upwards.
    if (role == Qt::InitialSortOrderRole)
        return Qt::AscendingOrder;
    return AppKit::ArrayControllerTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags LumoClipsTableModel::flags(QModelIndex const& index) const
{
    Qt::ItemFlags flags = AppKit::ArrayControllerTableModel::flags(index);
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return flags;
    // Both must agree: the column is editable in the table and this clip lets its metadata be
    // edited.
    if (lumoClipTableColumns()[static_cast<std::size_t>(index.column())].editable &&
        controller_.arrangedObjects()[static_cast<std::size_t>(index.row())]->displayMetadataEditable())
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool LumoClipsTableModel::setData(QModelIndex const& index, QVariant const& value, int role)
{
    // Asks flags() again, so an edit is held to the same conditions that made the cell editable.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    // Copies the pointer instead of referring into the arranged array, so the array may change
    // while the value is being set.
    Clip const clip = controller_.arrangedObjects()[static_cast<std::size_t>(index.row())];
    std::string const keyPath = lumoClipTableColumns()[static_cast<std::size_t>(index.column())].valueKeyPath;
    try {
        // The metadata takes a key without the prefix: "displayMetadata.clipTitle" loses its first
        // 16 characters and leaves "clipTitle". The value is stored as text, and a cleared field
        // as an empty string.
        clip->displayMetadata().setValue(Value(value.toString().toStdString()),
                                         keyPath.substr(clipsTableMetadataPrefix.size()));
    } catch (Foundation::Exception const& refused) {
        // A refused value ends here as a log line and false, so the exception does not travel on
        // into Qt's event handling.
        Foundation::log("The clip's %s was not changed: %s", keyPath.c_str(), refused.what());
        return false;
    }
    // Announces the edited cell alone; reloadRow() announces a clip's whole row.
    emit dataChanged(index, index);
    return true;
}
