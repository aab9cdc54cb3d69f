// The clips table's column layout without a widget: the shown columns in
// order with their widths, and the hidden ones, each with the position it
// had when it was hidden (or the one a restored arrangement gave it). The
// widget applies this model to its header, never the other way round.
//
// The arrangement form (user default "ClipViewColumnsArrangement", the
// default layout's "Arrangement") is a keyed archive of an array with one
// dictionary per column, shown columns first in order, then hidden ones in
// the order they were hidden: {"identifier", "index" (the not-found index
// for a hidden column), "width", "disabled"}. Stored forms are read back
// leniently: an entry that is not sound is skipped, bytes that are no
// archive of an array are no arrangement at all.
#pragma once

#include "Foundation/Value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

inline constexpr std::int64_t LumoColumnNotFound = 2147483647;
// Widths outside these bounds are brought inside them as they are read.
inline constexpr double LumoColumnMinimumWidth = 8;
inline constexpr double LumoColumnMaximumWidth = 4000;

struct LumoColumnArrangementEntry {
    std::string identifier;
    std::int64_t index = LumoColumnNotFound;
    double width = 0;
    bool disabled = false;
    friend bool operator==(LumoColumnArrangementEntry const&, LumoColumnArrangementEntry const&) = default;
};
using LumoColumnArrangement = std::vector<LumoColumnArrangementEntry>;

class LumoColumnLayout {
public:
    struct Column {
        std::string identifier;
        double width = 0;
    };
    struct Hidden {
        Column column;
        std::int64_t index = LumoColumnNotFound;
    };
    // Moves the shown column at `from` to `to` (both below the shown count)
    // wherever the layout is shown; it may raise, and the layout then keeps
    // the column where it was.
    using Mover = std::function<void(std::size_t from, std::size_t to)>;

    // Every column shown, in this order.
    explicit LumoColumnLayout(std::vector<Column> columns);

    std::vector<Column> const& shownColumns() const { return shown_; }
    std::vector<Hidden> const& hiddenColumns() const { return hidden_; }
    bool columnActive(std::string const& identifier) const;
    // The position among the shown columns, else LumoColumnNotFound.
    std::int64_t columnIndex(std::string const& identifier) const;
    // The shown columns in order, then the hidden ones in the order they
    // were hidden.
    std::vector<std::string> allTableColumns() const;

    // Hides a shown column unless it is the last one shown; answers whether
    // it hid it.
    bool disableColumn(std::string const& identifier);
    // Shows a hidden column at the right end; answers whether it did.
    bool enableColumn(std::string const& identifier);
    // Shows a hidden column, hides a shown one.
    bool toggleColumn(std::string const& identifier);
    // A shown column's width (kept within the bounds above).
    void setWidth(std::string const& identifier, double width);
    // The shown column at `from` goes to `to`; no for positions out of range.
    bool moveColumn(std::size_t from, std::size_t to);
    void setMover(Mover mover) { mover_ = std::move(mover); }

    LumoColumnArrangement arrangement() const;
    // Applies an arrangement: entries by ascending index; each shown again
    // unless disabled, its width set, moved to its index (the last place
    // for an index past the shown columns; a move that raises is logged and
    // the rest applied), hidden when disabled. Unknown identifiers are
    // ignored; columns without an entry keep their place and width.
    void doRestoreColumnArrangements(LumoColumnArrangement entries);

private:
    std::vector<Column> shown_;
    std::vector<Hidden> hidden_;
    Mover mover_;
};

// The arrangement's property-list form and its keyed archive.
Foundation::Array lumoArrangementValue(LumoColumnArrangement const& arrangement);
std::optional<Foundation::Data> lumoArchivedArrangement(LumoColumnArrangement const& arrangement);
// The sound entries of a property-list form (an array of dictionaries);
// nothing for a value that is no array.
std::optional<LumoColumnArrangement> lumoArrangementFromValue(Foundation::Value const& value);
// A stored value: data that unarchives to an array; nothing for anything else.
std::optional<LumoColumnArrangement> lumoArrangementFromStored(Foundation::Value const& stored);
// The default layout resource's text: a property list whose "Arrangement"
// holds the archive; nothing when it is not one.
std::optional<LumoColumnArrangement> lumoArrangementFromResource(std::span<std::uint8_t const> bytes);
