/*
 * Decides which panes belong to each display mode and how large each pane's cell is in the column.
 * Sizes start from a pane's own content size, turned into a cell size by the collapsible geometry.
 * An expanded growable pane is then stretched over the visible height the other panes leave, and
 * each cell is made at least as wide as the view.
 */
#include "ConverterApplication/interface/metadata/LumoPaneColumnLayout.h"

#include "ConverterApplication/interface/metadata/LumoMetadataGeometry.h"

#include <algorithm>
#include <array>

namespace LumoMetadataPanes {

namespace {

constexpr std::array<PaneRow, kPaneCount> kMetadataPaneRows{{
    {Pane::SourceInformation, "LumoSourceInformation", false},
    {Pane::ClipInformation, "LumoClipInformation", false},
    {Pane::TimeMetadata, "LumoTimeMetadata", false},
    {Pane::VideoMetadata, "LumoVideoMetadata", false},
    {Pane::AudioMetadata, "LumoAudioMetadata", false},
    {Pane::IdentificationMetadata, "LumoIdentificationMetadata", false},
    {Pane::SourceMetadata, "LumoSourceMetadata", false},
    {Pane::ClipMetadata, "LumoClipMetadata", false},
    {Pane::EssenceMarkList, "LumoEssenceMarkList", false},
    {Pane::SubclipList, "LumoSubclipList", true},
}};
// The table's order matters: the first six rows are mode 0 and the rest mode 1, so a pane added to
// the first group must raise this count.
constexpr std::size_t kInformationPaneCount = 6;

} // namespace

std::span<PaneRow const> panesForMode(int mode)
{
    std::span<PaneRow const> const all(kMetadataPaneRows);
    if (mode == 0)
        return all.first(kInformationPaneCount);
    if (mode == 1)
        return all.subspan(kInformationPaneCount);
    return {};
}

std::span<PaneRow const> allPanes()
{
    return kMetadataPaneRows;
}

} // namespace LumoMetadataPanes

double LumoPaneColumnLayout::minimumWidthOf(std::span<QSizeF const> expandedSizes)
{
    double widest = 0.0;
    for (QSizeF const& size : expandedSizes)
        widest = std::max(widest, size.width());
    return widest;
}

QSizeF LumoPaneColumnLayout::cellSizeOfPane(LumoCollapsibleObject const& pane)
{
    return LumoCollapsibleGeometry::cellSizeForContentSize(pane.size(), pane.collapsed());
}

double LumoPaneColumnLayout::verticalSpaceToFillByGrowable(LumoCollapsibleObject const& pane) const
{
    // Panes are matched by address; one that is not in the column, or is collapsed, has nothing to
    // fill.
    if (std::find(panes.begin(), panes.end(), &pane) == panes.end() || pane.collapsed())
        return 0.0;
    double others = 0.0;
    for (LumoCollapsibleObject const* shown : panes)
        if (shown != &pane)
            others += cellSizeOfPane(*shown).height();
    // With 600 visible and others of 150 and 100, 350 is left; when the others already exceed the
    // view, the answer is 0.
    return std::max(0.0, visibleHeight - others);
}

QSizeF LumoPaneColumnLayout::sizeOfObjectAtIndex(std::size_t index) const
{
    if (index >= panes.size())
        return QSizeF(0, 0);
    LumoCollapsibleObject const& pane = *panes[index];
    double height = cellSizeOfPane(pane).height();
    // Growing only adds height: a pane taller than the space left keeps its own.
    if (pane.growable() && !pane.collapsed())
        height = std::max(height, verticalSpaceToFillByGrowable(pane));
    return QSizeF(std::max(minimumWidth, viewWidth), height);
}

std::vector<QSizeF> LumoPaneColumnLayout::objectSizes() const
{
    std::vector<QSizeF> sizes;
    sizes.reserve(panes.size());
    for (std::size_t i = 0; i < panes.size(); ++i)
        sizes.push_back(sizeOfObjectAtIndex(i));
    return sizes;
}
