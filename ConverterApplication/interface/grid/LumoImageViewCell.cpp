/*
 * Draws one clip's cell from renderings cached with the clip. A draw to the screen looks in the
 * cache, has the clip's renderer fill it at both sizes if it is empty, scales the fitting size
 * into the cell, lays any progress overlay on top and reports the bytes held to the memory budget.
 * The budget lists clips in the order they were drawn and, once over its limit, empties the caches
 * of the oldest. Printing goes straight to the renderer instead.
 */
#include "LumoImageViewCell.h"

#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/interface/renderers/LumoCellGeometry.h"
#include "ConverterApplication/interface/renderers/LumoRendererFactory.h"
#include "ConverterApplication/interface/renderers/LumoRendererStyles.h"
#include "ConverterApplication/core/support/LumoLocalized.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

QImage cellCanvas(QSizeF size, qreal ratio)
{
    // Rounded up so that a fractional size loses no edge: 101 points at ratio 1.5 are 151.5
    // pixels, hence 152. The pixels start out undefined, so the caller has to fill them.
    QImage image(QSize(static_cast<int>(std::ceil(size.width() * ratio)), static_cast<int>(std::ceil(size.height() * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    return image;
}

} // namespace

LumoImageViewCell::~LumoImageViewCell()
{
    // The observers capture this cell, and the clip is shared and may outlive it, so they have to
    // go first.
    setRepresentedObject(nullptr);
}

void LumoImageViewCell::setRepresentedObject(std::shared_ptr<LumoMediaObject> clip)
{
    if (clip == clip_)
        return;
    // The tokens belong to the clip held so far, so they are given back before it is replaced.
    if (clip_)
        for (std::uint64_t const token : observations_)
            clip_->removeObserver(token);
    observations_.clear();
    clip_ = std::move(clip);
    if (!clip_)
        return;
    // The owner redraws the cell, whatever thread tells of a new thumbnail,
    // and once the clip's facts are loaded: a cell first drawn before then
    // shows "Loading...", and a thumbnail taken from the cache tells of no
    // change afterwards.
    for (char const* key : {"proxyThumbnail", "loadedFromPersistentStore"})
        observations_.push_back(clip_->addObserver(key, [this](Foundation::Observable::Change const& change) {
            // Only a redraw is asked for; the cached renderings are not dropped here.
            if (!change.prior)
                owner_.setNeedsDisplayForCell(this);
        }));
}

float LumoImageViewCell::progressDisplayPercentage(LumoMediaObject const& clip)
{
    if (!clip.hasActiveTask())
        return 0;
    float const progress = clip.activeTaskProgress();
    // Not capped above; a negative or NaN progress fails the comparison and becomes 0.
    return progress > 0 ? progress : 0;
}

void LumoImageViewCell::invalidateCellImage()
{
    if (clip_)
        clip_->invalidateCachedImages();
}

void LumoImageViewCell::printWithFrame(QPainter& painter, QRectF const& frame)
{
    LumoMediaObjectRenderer* const renderer = LumoRendererFactory::renderer(clip_.get());
    if (renderer == nullptr)
        return;
    // The renderer is set up for this one call and cleared after it, since it is handed the clip
    // as a bare pointer. Paper never shows the highlight.
    renderer->setView(&owner_);
    renderer->setHighlighted(false);
    renderer->setMediaObject(clip_.get());
    renderer->printContentInFrame(painter, frame);
    renderer->setMediaObject(nullptr);
    renderer->setView(nullptr);
}

QImage LumoImageViewCell::makeCellViewBitmapRepresentation(QSizeF size, bool fullDetail, bool showProgress,
                                                           bool canDisplayInfo)
{
    qreal const ratio = owner_.cellPixelRatio();
    QImage own;
    QImage* lent = owner_.offscreenDrawingImage(size.toSize());
    if (lent == nullptr) {
        own = cellCanvas(size, ratio);
        lent = &own;
    }
    QImage& surface = *lent;
    {
        QPainter painter(&surface);
        painter.setRenderHint(QPainter::Antialiasing);
        QRectF const frame(QPointF(0, 0), size);
        // Source mode overwrites whatever an earlier cell left on the lent surface. The white is
        // also all that remains when the factory has no renderer for the clip.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(frame, Qt::white);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (!canDisplayInfo) {
            // Not loaded yet: a dashed frame and "Loading...".
            QPen pen(LumoRendererStyles::lightGrey(), 1.5);
            // Qt counts dashes in pen widths: 8 / 1.5 of a 1.5 point pen gives 8 points.
            pen.setDashPattern({8 / 1.5, 8 / 1.5});
            painter.setPen(pen);
            QRectF const inset = frame.adjusted(4, 4, -4, -4);
            painter.drawRoundedRect(inset, 12, 12);
            QFont const font = LumoRendererStyles::boldFont(LumoRendererStyles::SmallSystemFontSize);
            painter.setFont(font);
            painter.setPen(LumoRendererStyles::lightGrey());
            QString const text = QFontMetricsF(font).elidedText(
                QString::fromStdString(lumoLocalized("Loading...")), Qt::ElideMiddle, inset.width());
            painter.drawText(inset, Qt::AlignCenter | Qt::TextSingleLine, text);
        } else if (LumoMediaObjectRenderer* const renderer = LumoRendererFactory::renderer(clip_.get())) {
            renderer->setView(&owner_);
            renderer->setHighlighted(highlighted_);
            renderer->setMediaObject(clip_.get());
            renderer->drawContentInFrame(painter, frame, fullDetail, showProgress);
            renderer->setMediaObject(nullptr);
            renderer->setView(nullptr);
        }
    }
    // Only what lies inside the cell's rounded background stays: the rest
    // is transparent, so that the window shows through the corners.
    QImage rendering = cellCanvas(size, ratio);
    rendering.fill(Qt::transparent);
    {
        QPainter mask(&rendering);
        mask.setRenderHint(QPainter::Antialiasing);
        LumoCellGeometry const geometry(QRectF(QPointF(0, 0), size));
        QPainterPath background;
        background.addRoundedRect(geometry.backgroundRect(), geometry.backgroundRadius(), geometry.backgroundRadius());
        // Black serves only for its alpha: SourceIn then keeps the surface's pixels in proportion
        // to it, which also smooths the rounded edge.
        mask.fillPath(background, Qt::black);
        mask.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // The source rectangle is in pixels and cuts the cell out of a surface that may be larger:
        // 180 points at ratio 2 take 360 by 360.
        mask.drawImage(QPointF(0, 0), surface, QRectF(0, 0, std::ceil(size.width() * ratio), std::ceil(size.height() * ratio)));
    }
    return rendering;
}

QImage LumoImageViewCell::makeProgressBitmapRepresentation(QSizeF size, bool fullDetail, float percentage)
{
    QImage image = cellCanvas(QSizeF(std::floor(size.width()), std::floor(size.height())), owner_.cellPixelRatio());
    image.fill(Qt::transparent);
    QPainter painter(&image);
    LumoMediaObjectProgressRenderer& renderer = LumoMediaObjectProgressRenderer::renderer();
    renderer.setView(&owner_);
    renderer.setHighlighted(highlighted_);
    renderer.setMediaObject(clip_.get());
    renderer.drawProgressInFrame(painter, QRectF(QPointF(0, 0), size), fullDetail, percentage);
    renderer.setMediaObject(nullptr);
    renderer.setView(nullptr);
    return image;
}

void LumoImageViewCell::drawToScreen(QPainter& painter, QRectF const& cellFrame)
{
    if (!clip_)
        return;
    LumoClipDisplayCache& cache = clip_->displayCache();
    std::vector<std::shared_ptr<LumoMediaObject>> const superHighlighted = owner_.superHighlightedClips();
    bool const faded = std::find(superHighlighted.begin(), superHighlighted.end(), clip_) != superHighlighted.end();
    // The highlight is painted into the renderings, so a change of it empties the cache and both
    // sizes are made again below.
    if (cache.lastDrawnHighlighted() != highlighted_)
        cache.setFullThumbnail({});
    // Snapping outward to whole points can widen a cell past the compact limit: from x 10.4 a
    // width of 99.8 spans 10 to 111, so 101, and takes the full rendering.
    QRectF const frame = QRectF(cellFrame.toAlignedRect());
    bool const compact = frame.width() <= 100;
    float const percent = progressDisplayPercentage(*clip_);
    bool const overlay = percent >= 1 || clip_->countTasks() > 0;
    // Has to precede the overlay step below, which asks only whether progress renderings are held,
    // not for which percent they were made.
    cache.setConversionProgress(percent);

    LumoCellImages full = cache.fullThumbnail();
    if (full.isNull()) {
        // An unloaded clip gets the placeholder on this pass even if the load finishes at once,
        // and it is cached like a real rendering.
        bool canDisplayInfo = true;
        if (!clip_->loadedFromPersistentStore()) {
            clip_->loadFromPersistentStore();
            canDisplayInfo = false;
        }
        full.full = makeCellViewBitmapRepresentation(QSizeF(180, 180), true, overlay, canDisplayInfo);
        full.compact = makeCellViewBitmapRepresentation(QSizeF(100, 100), false, overlay, canDisplayInfo);
        cache.setFullThumbnail(full);
        cache.setLastDrawnHighlighted(highlighted_);
        owner_.cellRenderingsWereMade(this);
    }

    // The renderings keep only what lies inside the rounded background
    // (masked when made), so a cell is one scaled image here.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(faded ? 0.6 : 1.0);
    painter.drawImage(frame, compact ? full.compact : full.full);
    painter.restore();

    if (overlay && cache.progressThumbnail().isNull())
        cache.setProgressThumbnail({makeProgressBitmapRepresentation(QSizeF(180, 180), true, percent),
                                    makeProgressBitmapRepresentation(QSizeF(100, 100), false, percent)});
    LumoCellImages const progress = cache.progressThumbnail();
    if (!progress.isNull()) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(frame, compact ? progress.compact : progress.full);
        painter.restore();
    }
    // Told on reuse as well as on a new rendering, so that this clip moves to the recent end of
    // the budget's list and is the last to be dropped.
    LumoCellImageBudget::shared().drew(clip_, cache.fullThumbnail().bytes() + progress.bytes());
}

LumoCellImageBudget& LumoCellImageBudget::shared()
{
    static LumoCellImageBudget budget;
    return budget;
}

void LumoCellImageBudget::setBudgetBytes(std::size_t bytes)
{
    budget_ = bytes;
    trim();
}

void LumoCellImageBudget::drew(std::shared_ptr<LumoMediaObject> const& clip, std::size_t bytes)
{
    // Found by address, which a new clip may have taken over from a dead one; the stale entry is
    // then replaced like the clip's own, and its bytes leave the total.
    auto const found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](Entry const& entry) { return entry.identity == clip.get(); });
    if (found != entries_.end()) {
        held_ -= found->bytes;
        entries_.erase(found);
    }
    entries_.push_back({clip, clip.get(), bytes});
    held_ += bytes;
    trim();
}

void LumoCellImageBudget::clear()
{
    // Only the bookkeeping goes: the clips keep their cached renderings.
    entries_.clear();
    held_ = 0;
}

void LumoCellImageBudget::trim()
{
    // Clips that are gone hold nothing any more.
    std::erase_if(entries_, [this](Entry const& entry) {
        if (!entry.clip.expired())
            return false;
        held_ -= entry.bytes;
        return true;
    });
    // The clip drawn last keeps its renderings whatever their size.
    while (held_ > budget_ && entries_.size() > 1) {
        // Copied, as the entry is erased before its clip is used. With 256 MiB allowed and three
        // clips of 100, the total of 300 drops the first and stops at 200.
        Entry const oldest = entries_.front();
        entries_.erase(entries_.begin());
        held_ -= oldest.bytes;
        if (std::shared_ptr<LumoMediaObject> const clip = oldest.clip.lock())
            clip->invalidateCachedImages();
    }
}
