// One cell of the grid (not a widget): the clip it represents, whether it
// is highlighted, and how it draws that clip from the renderings cached in
// the clip's display cache. While it represents a clip it observes the
// clip's "proxyThumbnail" and "loadedFromPersistentStore" and asks its owner
// to redraw it when either changes.
#pragma once

#include <QImage>
#include <QRectF>

#include <cstdint>
#include <memory>
#include <vector>

class LumoImageViewCellOwner;
class LumoMediaObject;
class QPainter;

class LumoImageViewCell {
public:
    explicit LumoImageViewCell(LumoImageViewCellOwner& owner) : owner_(owner) {}
    ~LumoImageViewCell();
    LumoImageViewCell(LumoImageViewCell const&) = delete;
    LumoImageViewCell& operator=(LumoImageViewCell const&) = delete;

    std::shared_ptr<LumoMediaObject> const& representedObject() const { return clip_; }
    void setRepresentedObject(std::shared_ptr<LumoMediaObject> clip);
    bool highlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted) { highlighted_ = highlighted; }

    void drawToScreen(QPainter& painter, QRectF const& frame);
    void printWithFrame(QPainter& painter, QRectF const& frame);
    // The clip's active task's progress when above 0, else 0.
    static float progressDisplayPercentage(LumoMediaObject const& clip);
    void invalidateCellImage();

    // The cell at `size` points (at the owner's pixel ratio): its clip's
    // rendering, or the dashed "Loading..." frame without its information.
    QImage makeCellViewBitmapRepresentation(QSizeF size, bool fullDetail, bool showProgress, bool canDisplayInfo);
    QImage makeProgressBitmapRepresentation(QSizeF size, bool fullDetail, float percentage);

private:
    LumoImageViewCellOwner& owner_;
    std::shared_ptr<LumoMediaObject> clip_;
    std::vector<std::uint64_t> observations_;
    bool highlighted_ = false;
};

// A scratch image lent to clip cells: at least `size` points at the ratio,
// grown (never shrunk) on demand, by every view that owns such cells.
QImage& lumoGrownScratchImage(QImage& image, QSize size, qreal ratio);

// Cell renderings are kept while drawn recently: when they pass a memory
// budget the clips drawn longest ago drop theirs (drawn again on demand).
// Main thread only, as the grid's drawing is.
class LumoCellImageBudget {
public:
    static LumoCellImageBudget& shared();
    // 256 MiB unless set.
    std::size_t budgetBytes() const { return budget_; }
    void setBudgetBytes(std::size_t bytes);
    // The clip's renderings were drawn (made or reused); `bytes` is what
    // they hold now.
    void drew(std::shared_ptr<LumoMediaObject> const& clip, std::size_t bytes);
    std::size_t heldBytes() const { return held_; }
    std::size_t heldClips() const { return entries_.size(); }
    void clear();

private:
    void trim();
    struct Entry {
        std::weak_ptr<LumoMediaObject> clip;
        LumoMediaObject const* identity;
        std::size_t bytes;
    };
    std::size_t budget_ = std::size_t{256} << 20;
    std::size_t held_ = 0;
    // Least recently drawn first.
    std::vector<Entry> entries_;
};
