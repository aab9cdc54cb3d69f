// The column of metadata panes: which panes a display mode shows and in
// what order, and how tall each is, the growable subclip list taking the
// height the others leave in the visible area. Plain arithmetic over the
// panes' objects, tested without drawing.
#pragma once

#include "ConverterApplication/interface/metadata/LumoCollapsibleObject.h"

#include <QRectF>
#include <QSizeF>

#include <cstddef>
#include <span>
#include <vector>

// The user default holding the shown mode: 0 information, 1 metadata.
inline constexpr char kLumoMetadataDisplayModeKey[] = "MetadataDisplayMode";

namespace LumoMetadataPanes {

enum class Pane {
    SourceInformation,
    ClipInformation,
    TimeMetadata,
    VideoMetadata,
    AudioMetadata,
    IdentificationMetadata,
    SourceMetadata,
    ClipMetadata,
    EssenceMarkList,
    SubclipList,
};
inline constexpr std::size_t kPaneCount = 10;

struct PaneRow {
    Pane pane;
    // Also the stem of the pane's collapsed-state default.
    char const* name;
    bool growable;
};

// Empty for a mode that shows no pane.
std::span<PaneRow const> panesForMode(int mode);
// Every pane, each once, in the modes' order.
std::span<PaneRow const> allPanes();

} // namespace LumoMetadataPanes

struct LumoPaneColumnLayout {
    // The shown panes, in order; not owned.
    std::vector<LumoCollapsibleObject const*> panes;
    // The widest expanded pane: the column is never narrower.
    double minimumWidth = 0.0;
    double viewWidth = 0.0;
    // The visible height of the area that scrolls the column.
    double visibleHeight = 0.0;

    static double minimumWidthOf(std::span<QSizeF const> expandedSizes);

    // The cell's size for the pane's own size, ignoring the room to fill.
    static QSizeF cellSizeOfPane(LumoCollapsibleObject const& pane);
    QSizeF sizeOfObjectAtIndex(std::size_t index) const;
    // What the visible height leaves after every other shown pane; 0 for a
    // pane that is not shown or is collapsed.
    double verticalSpaceToFillByGrowable(LumoCollapsibleObject const& pane) const;
    std::vector<QSizeF> objectSizes() const;
    // Origin and width kept, the content's height.
    static QRectF constrainFrameToContent(QRectF const& frame, QSizeF const& content)
    {
        return QRectF(frame.x(), frame.y(), frame.width(), content.height());
    }
};
