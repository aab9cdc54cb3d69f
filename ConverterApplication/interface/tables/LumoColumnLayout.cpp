/*
 * Keeps the order, widths and visibility of table columns in two lists, shown and hidden, and
 * converts them to a keyed archive and back. With distinct identifiers, a column sits in one list
 * at a time: hiding moves it to the end of the hidden list, showing moves it to the right end of
 * the shown one. Saving goes from arrangement through lumoArrangementValue into the archive.
 * Loading unarchives, checks entry by entry, and the caller passes what is left to
 * doRestoreColumnArrangements, which replays it on the two lists.
 */
#include "ConverterApplication/interface/tables/LumoColumnLayout.h"

#include "Foundation/Exception.h"
#include "Foundation/KeyedArchive.h"
#include "Foundation/PropertyList.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace {

// Raises 3 to 8 and lowers 9000 to 4000. A NaN would come out of the clamp unchanged, so
// columnLayoutEntryOf and setWidth test for a finite number before they call this.
double columnLayoutBoundedWidth(double width)
{
    return std::clamp(width, LumoColumnMinimumWidth, LumoColumnMaximumWidth);
}

// An integer of the property list, or a real that is exactly one within the
// 32-bit range the form's indexes have.
std::optional<std::int64_t> columnLayoutIndexOf(Foundation::Value const& value)
{
    if (value.is<std::int64_t>())
        return value.as<std::int64_t>();
    if (value.is<double>()) {
        double const real = value.as<double>();
        // The range is tested before the cast because converting a double that does not fit the
        // integer is undefined. 3.0 gives 3, while 3.5 gives nothing.
        if (std::isfinite(real) && real == std::floor(real) && std::fabs(real) <= double(LumoColumnNotFound))
            return static_cast<std::int64_t>(real);
    }
    return std::nullopt;
}

// Reads one stored column, all or nothing. Identifier, index and width are required, and a field
// of the wrong kind drops the entry instead of falling back to a default; only a missing
// "disabled" has one, which is shown.
std::optional<LumoColumnArrangementEntry> columnLayoutEntryOf(Foundation::Value const& value)
{
    if (!value.is<Foundation::Dictionary>())
        return std::nullopt;
    Foundation::Dictionary const& entry = value.as<Foundation::Dictionary>();
    auto const field = [&entry](char const* key) -> Foundation::Value const* {
        auto const found = entry.find(key);
        return found == entry.end() ? nullptr : &found->second;
    };
    Foundation::Value const* const identifier = field("identifier");
    Foundation::Value const* const index = field("index");
    Foundation::Value const* const width = field("width");
    Foundation::Value const* const disabled = field("disabled");
    if (!identifier || !identifier->is<std::string>() || identifier->as<std::string>().empty() || !index || !width)
        return std::nullopt;
    std::optional<std::int64_t> const position = columnLayoutIndexOf(*index);
    if (!position || *position < 0)
        return std::nullopt;
    if (!width->is<double>() && !width->is<std::int64_t>())
        return std::nullopt;
    double const points = width->realValue();
    // Zero and negative widths drop the entry, while a small positive one is kept and raised: 0 is
    // refused, 3 becomes 8.
    if (!std::isfinite(points) || !(points > 0))
        return std::nullopt;
    bool hidden = false;
    if (disabled) {
        if (!disabled->is<bool>() && !disabled->is<std::int64_t>())
            return std::nullopt;
        hidden = disabled->boolValue();
    }
    return LumoColumnArrangementEntry{identifier->as<std::string>(), *position, columnLayoutBoundedWidth(points),
                                      hidden};
}

} // namespace

LumoColumnLayout::LumoColumnLayout(std::vector<Column> columns) : shown_(std::move(columns))
{
    for (Column& column : shown_)
        column.width = columnLayoutBoundedWidth(column.width);
}

bool LumoColumnLayout::columnActive(std::string const& identifier) const
{
    return columnIndex(identifier) != LumoColumnNotFound;
}

// A linear search that gives the first match. LumoColumnNotFound is a large positive number, so
// callers must compare with it before they use the result as a subscript.
std::int64_t LumoColumnLayout::columnIndex(std::string const& identifier) const
{
    for (std::size_t i = 0; i < shown_.size(); ++i)
        if (shown_[i].identifier == identifier)
            return static_cast<std::int64_t>(i);
    return LumoColumnNotFound;
}

std::vector<std::string> LumoColumnLayout::allTableColumns() const
{
    std::vector<std::string> all;
    for (Column const& column : shown_)
        all.push_back(column.identifier);
    for (Hidden const& hidden : hidden_)
        all.push_back(hidden.column.identifier);
    return all;
}

// Refusing the last shown column keeps at least one column on screen, and with it a header to open
// the menu from.
bool LumoColumnLayout::disableColumn(std::string const& identifier)
{
    std::int64_t const at = columnIndex(identifier);
    if (at == LumoColumnNotFound || shown_.size() <= 1)
        return false;
    // The column is copied to the hidden list before the erase removes it. Its width travels with
    // it, so showing it again brings the same width back.
    hidden_.push_back({shown_[static_cast<std::size_t>(at)], at});
    shown_.erase(shown_.begin() + at);
    return true;
}

// The column goes to the right end, not to the position recorded when it was hidden; a restore
// moves it from there to its place.
bool LumoColumnLayout::enableColumn(std::string const& identifier)
{
    auto const found = std::find_if(hidden_.begin(), hidden_.end(),
                                    [&](Hidden const& hidden) { return hidden.column.identifier == identifier; });
    if (found == hidden_.end())
        return false;
    // The copy must come first, since the erase invalidates the iterator.
    shown_.push_back(found->column);
    hidden_.erase(found);
    return true;
}

bool LumoColumnLayout::toggleColumn(std::string const& identifier)
{
    return columnActive(identifier) ? disableColumn(identifier) : enableColumn(identifier);
}

void LumoColumnLayout::setWidth(std::string const& identifier, double width)
{
    std::int64_t const at = columnIndex(identifier);
    if (at != LumoColumnNotFound && std::isfinite(width))
        shown_[static_cast<std::size_t>(at)].width = columnLayoutBoundedWidth(width);
}

// The target is the place the column has after the move. With A, B, C shown, moving 0 to 2 gives
// B, C, A.
bool LumoColumnLayout::moveColumn(std::size_t from, std::size_t to)
{
    if (from >= shown_.size() || to >= shown_.size())
        return false;
    Column const moving = shown_[from];
    shown_.erase(shown_.begin() + static_cast<std::ptrdiff_t>(from));
    shown_.insert(shown_.begin() + static_cast<std::ptrdiff_t>(to), moving);
    return true;
}

// Hidden columns are written with the not-found index and not with their recorded position, so a
// later restore sorts them behind the shown ones.
LumoColumnArrangement LumoColumnLayout::arrangement() const
{
    LumoColumnArrangement entries;
    for (std::size_t i = 0; i < shown_.size(); ++i)
        entries.push_back({shown_[i].identifier, static_cast<std::int64_t>(i), shown_[i].width, false});
    for (Hidden const& hidden : hidden_)
        entries.push_back({hidden.column.identifier, LumoColumnNotFound, hidden.column.width, true});
    return entries;
}

// Ascending order fills the places from the left, so a move does not disturb columns already
// placed. With A, B, C shown and C wanted at 0, A at 1 and B at 2, moving C gives C, A, B, and the
// other two are already right.
void LumoColumnLayout::doRestoreColumnArrangements(LumoColumnArrangement entries)
{
    // The sort must be stable: saved hidden columns share one index, and their stored order is the
    // order in which they were hidden.
    std::stable_sort(entries.begin(), entries.end(),
                     [](LumoColumnArrangementEntry const& a, LumoColumnArrangementEntry const& b) {
                         return a.index < b.index;
                     });
    for (LumoColumnArrangementEntry const& entry : entries) {
        if (!entry.disabled)
            enableColumn(entry.identifier);
        std::int64_t const at = columnIndex(entry.identifier);
        // Reached for unknown identifiers and for disabled entries whose column is already hidden;
        // the latter keeps its hidden width and place in the list.
        if (at == LumoColumnNotFound)
            continue;
        std::size_t const n = shown_.size();
        std::size_t from = static_cast<std::size_t>(at);
        shown_[from].width = columnLayoutBoundedWidth(entry.width);
        if (entry.index != LumoColumnNotFound) {
            // With five columns shown, an index of 9 becomes 4, so an arrangement with gaps or
            // missing columns still lands in range.
            std::size_t const to = static_cast<std::uint64_t>(entry.index) < n ? static_cast<std::size_t>(entry.index)
                                                                              : n - 1;
            // The mover runs before the layout's own move, so when it throws the layout has not
            // changed and the two still agree.
            try {
                if (mover_)
                    mover_(from, to);
                moveColumn(from, to);
            } catch (std::exception const& failure) {
                Foundation::log("Exception restoring column order: %s", failure.what());
            }
        }
        // The entry just hidden is the last in the list. Its recorded position is replaced by the
        // stored one, since disableColumn noted where the column stood during the restore. If the
        // hiding is refused, nothing was added and the column stays shown.
        if (entry.disabled && disableColumn(entry.identifier))
            hidden_.back().index = entry.index;
    }
}

Foundation::Array lumoArrangementValue(LumoColumnArrangement const& arrangement)
{
    Foundation::Array array;
    array.reserve(arrangement.size());
    for (LumoColumnArrangementEntry const& entry : arrangement) {
        // Entry by entry: GCC 12 sees a variant read before it is set in the
        // moves of an initializer list of mixed values (a false warning).
        Foundation::Dictionary stored;
        stored.emplace("identifier", Foundation::Value(entry.identifier));
        stored.emplace("index", Foundation::Value(entry.index));
        stored.emplace("width", Foundation::Value(entry.width));
        stored.emplace("disabled", Foundation::Value(entry.disabled));
        array.emplace_back(std::move(stored));
    }
    return array;
}

std::optional<Foundation::Data> lumoArchivedArrangement(LumoColumnArrangement const& arrangement)
{
    return Foundation::KeyedArchive::archivedData(lumoArrangementValue(arrangement));
}

// An array without a sound entry gives an empty arrangement, which is not the same as nothing:
// callers that test only for a value take it as present.
std::optional<LumoColumnArrangement> lumoArrangementFromValue(Foundation::Value const& value)
{
    if (!value.is<Foundation::Array>())
        return std::nullopt;
    LumoColumnArrangement entries;
    for (Foundation::Value const& item : value.as<Foundation::Array>())
        if (std::optional<LumoColumnArrangementEntry> entry = columnLayoutEntryOf(item))
            entries.push_back(std::move(*entry));
    return entries;
}

std::optional<LumoColumnArrangement> lumoArrangementFromStored(Foundation::Value const& stored)
{
    if (!stored.is<Foundation::Data>())
        return std::nullopt;
    std::optional<Foundation::Value> const value = Foundation::KeyedArchive::unarchive(
        std::span<std::uint8_t const>(stored.as<Foundation::Data>().data(), stored.as<Foundation::Data>().size()));
    return value ? lumoArrangementFromValue(*value) : std::nullopt;
}

std::optional<LumoColumnArrangement> lumoArrangementFromResource(std::span<std::uint8_t const> bytes)
{
    std::optional<Foundation::Value> const list = Foundation::PropertyList::fromData(bytes);
    if (!list || !list->is<Foundation::Dictionary>())
        return std::nullopt;
    auto const found = list->as<Foundation::Dictionary>().find("Arrangement");
    return found == list->as<Foundation::Dictionary>().end() ? std::nullopt : lumoArrangementFromStored(found->second);
}
