// The clip renderers: they draw one clip into a square cell (its rounded
// background, thumbnail or no-image text, name, timecodes with their icons,
// and the badges over the thumbnail), the progress overlay of a clip with
// work queued or running, and a clip's print layout. Each class has one
// shared instance (LumoRendererFactory); a caller sets the view, the
// highlight and the clip immediately before every drawing call, and those
// are only valid during it. Main thread only.
//
// The drawing calls that take facts and switches draw exactly what the
// others read from the clip and the shared defaults.
#pragma once

#include "ConverterApplication/interface/renderers/LumoBadgePlan.h"
#include "ConverterApplication/interface/renderers/LumoCellFacts.h"
#include "ConverterApplication/interface/renderers/LumoPrintRows.h"

#include <QColor>
#include <QSize>
#include <QRectF>

#include <memory>
#include <vector>

class LumoMediaObject;
class QImage;
class QPainter;

class LumoImageViewCell;

// What a clip cell asks of the view that owns it: whether it draws its
// cells as active, and for the grid's cells the clips drawn faded, a
// scratch surface for their renderings and a redraw. A view whose cells only
// print (the print view) keeps the defaults.
class LumoImageViewCellOwner {
public:
    virtual ~LumoImageViewCellOwner() = default;
    virtual bool drawCellsActive() const = 0;
    virtual std::vector<std::shared_ptr<LumoMediaObject>> superHighlightedClips() const { return {}; }
    // At least `size` points at the owner's pixel ratio; none by default.
    virtual QImage* offscreenDrawingImage(QSize size) { return nullptr; }
    virtual double cellPixelRatio() const { return 1; }
    // May be called from any thread.
    virtual void setNeedsDisplayForCell(LumoImageViewCell const* cell) {}
    // The cell's renderings were made again from its clip's facts (on the
    // owner's thread, while drawing).
    virtual void cellRenderingsWereMade(LumoImageViewCell const* cell) {}
};

class LumoMediaObjectRenderer {
public:
    LumoMediaObjectRenderer() = default;
    virtual ~LumoMediaObjectRenderer() = default;
    LumoMediaObjectRenderer(LumoMediaObjectRenderer const&) = delete;
    LumoMediaObjectRenderer& operator=(LumoMediaObjectRenderer const&) = delete;

    // Not retained.
    LumoImageViewCellOwner const* view() const { return view_; }
    void setView(LumoImageViewCellOwner const* view) { view_ = view; }
    bool highlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted) { highlighted_ = highlighted; }
    // Not retained.
    LumoMediaObject* mediaObject() const { return mediaObject_; }
    void setMediaObject(LumoMediaObject* clip) { mediaObject_ = clip; }

    virtual LumoRendererKind kind() const { return LumoRendererKind::MediaObject; }

    // The whole cell of the clip; nothing without one.
    void drawContentInFrame(QPainter& painter, QRectF const& frame, bool fullDetail, bool showProgress);
    void drawContent(QPainter& painter, QRectF const& frame, bool fullDetail, bool showProgress,
                     LumoCellFacts const& facts, LumoOverlaySwitches const& switches) const;
    // The badges over the thumbnail's rectangle.
    void drawOverlays(QPainter& painter, QRectF const& container, bool fullDetail, LumoCellFacts const& facts,
                      LumoOverlaySwitches const& switches) const;
    static void drawMetadataOverlayString(QPainter& painter, LumoBadge const& badge, QRectF const& container);

    // The print layout: the thumbnail in a 180-point column, the rows
    // beside it.
    void printContentInFrame(QPainter& painter, QRectF const& frame);
    void printContent(QPainter& painter, QRectF const& frame, LumoCellFacts const& facts,
                      LumoOverlaySwitches const& switches) const;
    static void printTextContent(QPainter& painter, std::vector<LumoPrintRow> const& rows, QRectF const& frame);

    // The selected colour (the palette's highlight, active while the view
    // draws its cells active) or the deselected one.
    QColor frameColour(bool highlighted) const;
    QColor frameBorderColour(bool highlighted) const { return frameColour(highlighted); }
    QColor selectedFrameColour() const;
    // Light grey at alpha 0.15.
    static QColor deselectedFrameColour();

protected:
    void drawThumbnail(QPainter& painter, QRectF const& destination, LumoCellFacts const& facts) const;

private:
    LumoImageViewCellOwner const* view_ = nullptr;
    bool highlighted_ = false;
    LumoMediaObject* mediaObject_ = nullptr;
};

// Disc and card clips: adds the format badges.
class LumoOmbraClipRenderer : public LumoMediaObjectRenderer {
public:
    LumoRendererKind kind() const override { return LumoRendererKind::OmbraClip; }
};

// Disc clip lists: "LIST" is their subclip badge.
class LumoOmbraClipListRenderer : public LumoOmbraClipRenderer {
public:
    LumoRendererKind kind() const override { return LumoRendererKind::OmbraClipList; }
};

// Card takes: no subclip badge; "INCOMPLETE" for a spanned take not all
// there, in the proxy badge's stead.
class LumoKlobTakeRenderer : public LumoOmbraClipRenderer {
public:
    LumoRendererKind kind() const override { return LumoRendererKind::KlobTake; }
};

// The progress overlay alone.
class LumoMediaObjectProgressRenderer : public LumoMediaObjectRenderer {
public:
    static LumoMediaObjectProgressRenderer& renderer();

    void drawProgressInFrame(QPainter& painter, QRectF const& frame, bool fullDetail, float percentage);
    void drawProgress(QPainter& painter, QRectF const& frame, bool fullDetail, float percentage,
                      LumoCellFacts const& facts) const;
};

// The thin bar of the progress overlay and of the clips table's status
// cell.
class LumoEmbeddedProgressBar {
public:
    static int height() { return 12; }
    // Light grey.
    static QColor colour();
    static void drawInRect(QPainter& painter, QRectF const& rect, float percent);
    static void drawInRect(QPainter& painter, QRectF const& rect, float percent, QColor const& colour);
};
