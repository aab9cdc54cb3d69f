// The full-screen thumbnail strip: a row of the full-screen list's clips
// (`LumoFullScreenNavigationBar`, an array view of clip cells always drawn
// active) in a translucent band (`LumoFullScreenNavigationWindow`) that lies
// just above the screen's top edge until it is brought in, then slides down
// into view and back up. It is an overlay widget of the full-screen window,
// above the picture and below the HUD, never takes the keyboard focus, and
// may lie partly outside its parent. Main thread only.
#pragma once

#include "ConverterApplication/interface/arrays/LumoArrayView.h"
#include "ConverterApplication/interface/fullscreen/LumoStripGeometry.h"
#include "ConverterApplication/interface/fullscreen/LumoStripSlideModel.h"
#include "ConverterApplication/interface/renderers/LumoMediaObjectRenderer.h"
#include "Foundation/NotificationCenter.h"
#include "Platform/AppKit/ArrayController.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>

class LumoImageViewCell;
class LumoMediaObject;
class QPropertyAnimation;
class QScrollArea;

class LumoFullScreenNavigationBar : public LumoArrayView, public LumoImageViewCellOwner {
public:
    using ClipsController = AppKit::ArrayController<std::shared_ptr<LumoMediaObject>>;

    explicit LumoFullScreenNavigationBar(QWidget* parent = nullptr,
                                         Foundation::NotificationCenter& center = Foundation::NotificationCenter::defaultCenter());
    ~LumoFullScreenNavigationBar() override;

    // The full-screen list; not owned.
    void setClipsController(ClipsController* controller);
    std::shared_ptr<LumoMediaObject> clipAtIndex(std::size_t index) const;
    // The clip cell drawn for that arranged object, if any.
    LumoImageViewCell* imageCellAtIndex(std::size_t index) const;
    void setThumbnailMagnification(double magnification);

    // --- LumoArrayView ---
    std::unique_ptr<LumoArrayViewCell> makeCell() override;
    QSizeF cellSize() const override { return QSizeF(side_, side_); }
    QColor backgroundColor() const override { return QColor::fromRgbF(0, 0, 0, 0.5); }
    bool drawCellsActive() const override { return true; }

    // --- LumoImageViewCellOwner --- (no clip is ever drawn faded)
    QImage* offscreenDrawingImage(QSize size) override;
    double cellPixelRatio() const override { return devicePixelRatioF(); }
    // Redraws that cell's rectangle when it is one of the bar's; from
    // another thread, once back on the main one.
    void setNeedsDisplayForCell(LumoImageViewCell const* cell) override;

    // On the main thread: the cell of that clip, or that cell when it is
    // one of the bar's, is redrawn.
    void clipPropertiesFetchComplete(LumoMediaObject const* clip);
    void redisplayCell(LumoImageViewCell const* cell);

private:

    ClipsController* clips_ = nullptr;
    double side_ = LumoStripGeometry::BaseCellSide;
    QImage scratch_;
    Foundation::NotificationCenter::Observation fetched_;
};

class LumoFullScreenNavigationWindow : public QWidget {
public:
    // A child of the full-screen window, whose rectangle is the screen.
    explicit LumoFullScreenNavigationWindow(QWidget* fullScreenWindow);
    ~LumoFullScreenNavigationWindow() override;

    LumoFullScreenNavigationBar& navigationBar() const { return *bar_; }
    QScrollArea& scrollView() const { return *scroll_; }

    // The frames in the parent's coordinates (y down), from the screen and
    // the bar's content.
    LumoStripGeometry geometryNow() const;
    QRect windowFrameWhenVisible() const;
    QRect windowFrameWhenInvisible() const;
    QRect screenFrameForActivation() const;
    // The frame out of sight, shown: where the strip waits from the start.
    void awakeFromNib();

    void orderFront();
    void orderOut();
    void animate(bool in);
    QPropertyAnimation* animation() const { return animation_; }
    LumoStripSlideModel const& slideModel() const { return model_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void animationDidEnd();
    QRect toParent(LumoScreenFrame const& frame) const;

    LumoFullScreenNavigationBar* bar_;
    QScrollArea* scroll_;
    LumoStripSlideModel model_;
    QPropertyAnimation* animation_ = nullptr;
};
