// The transparent overlays over the preview picture. Each is a child widget
// of the top-level window of the view it covers, raised above its siblings,
// and follows that view through an event filter on it and its ancestors
// (move, resize, show, hide) and, inside a split view, its pane's collapsed
// state. Showing and hiding act on its content; the overlay itself stays in
// its window while attached, so it moves and closes with it. The textured
// buttons of the bar's box come with them.
#pragma once

#include "ConverterApplication/interface/player/LumoMovieControllerOutlets.h"
#include "ConverterApplication/interface/player/LumoOverlayLayout.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

class QLabel;
class QSplitter;

class LumoOverlayWindow : public QWidget {
public:
    explicit LumoOverlayWindow(QWidget* parent = nullptr);
    ~LumoOverlayWindow() override;

    void attachToView(QWidget* view) { attachToSplitView(nullptr, view, true); }
    // Covers the view, following the pane of the split view that holds it
    // when one is given, and the view's own moves and resizes with the flag.
    void attachToSplitView(QSplitter* splitView, QWidget* view, bool wantSubViewNotifications);
    void detach();
    bool isAttached() const { return attachedView_ != nullptr; }
    QWidget* attachedView() const { return attachedView_; }
    void reposition();

    void orderOut();
    void setHidden(bool hidden);
    bool isHidden() const;
    bool shouldBeHidden() const { return shouldBeHidden_; }

    // The options, all off unless a caller turns them on.
    void setTracksAttachedView(bool on) { tracksAttachedView_ = on; }
    void setHandlesMouseClicks(bool on);
    void setAvoidsVerticalScrollBar(bool on) { avoidsVerticalScrollBar_ = on; }

    // What showing and hiding act on.
    QWidget* contentViewToShowHide() const { return content_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Lays the content out in the overlay's new size.
    virtual void layoutContent() {}

private:
    void watch(bool on);
    void splitViewDidResizeSubviews();
    void passClickThrough(QMouseEvent* event);
    bool paneCollapsed() const;

    QWidget* content_;
    QPointer<QSplitter> splitView_;
    QPointer<QWidget> attachedView_;
    QList<QPointer<QWidget>> watched_;
    QMetaObject::Connection splitterConnection_;
    bool tracksAttachedView_ = false;
    bool handlesMouseClicks_ = false;
    bool avoidsVerticalScrollBar_ = false;
    bool shouldBeHidden_ = true;
    bool followViewFrame_ = false;
};

// A text on a band, both of whose colours fade by one factor.
class LumoOverlayTextField : public QWidget {
public:
    explicit LumoOverlayTextField(QWidget* parent = nullptr);
    void setText(QString text);
    QString text() const { return text_; }
    void setColours(QColor text, QColor background);
    QColor backgroundColour() const { return background_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QColor textColour_;
    QColor background_;
};

class LumoEssenceMarkOverlayWindow : public LumoOverlayWindow, public LumoEssenceMarkDisplayOverlay {
public:
    explicit LumoEssenceMarkOverlayWindow(QWidget* parent = nullptr);
    void orderOut() override { LumoOverlayWindow::orderOut(); }
    void setHidden(bool hidden) override { LumoOverlayWindow::setHidden(hidden); }
    void setStringValue(std::string const& text) override;
    std::string stringValue() const override;
    void setAlphaFade(float alpha) override;
    LumoColor displayBackgroundColor() const override;
    LumoOverlayTextField& field() { return *field_; }

protected:
    void layoutContent() override;

private:
    LumoOverlayTextField* field_;
    QColor foreground_;
    QColor background_;
};

class LumoInOutOverlayWindow : public LumoOverlayWindow, public LumoInOutDisplayOverlay {
public:
    explicit LumoInOutOverlayWindow(QWidget* parent = nullptr);
    void orderOut() override { LumoOverlayWindow::orderOut(); }
    void setHidden(bool hidden) override { LumoOverlayWindow::setHidden(hidden); }
    void setMarkInImage(std::optional<QuickTime::Image> const& image) override;
    void setMarkOutImage(std::optional<QuickTime::Image> const& image) override;
    void setMarkInOutImagesHidden(bool hidden) override;
    bool markInOutImagesHidden() const { return imagesHidden_; }
    void setDisplayBackgroundColor(LumoColor colour) override;
    QLabel& markInImageView() { return *in_; }
    QLabel& markOutImageView() { return *out_; }

protected:
    void layoutContent() override;

private:
    QWidget* container_;
    QLabel* in_;
    QLabel* out_;
    bool imagesHidden_ = true;
};

class LumoIncompleteOverlayWindow : public LumoOverlayWindow, public LumoIncompleteDisplayOverlay {
public:
    explicit LumoIncompleteOverlayWindow(QWidget* parent = nullptr);
    void orderOut() override { LumoOverlayWindow::orderOut(); }
    void setHidden(bool hidden) override { LumoOverlayWindow::setHidden(hidden); }
    bool isHidden() const override { return LumoOverlayWindow::isHidden(); }
    void setStringValue(std::string const& text) override;
    QWidget& incompleteClipContainer() { return *container_; }
    QLabel& incompleteClipLocation() { return *location_; }

protected:
    void layoutContent() override;

private:
    QWidget* container_;
    QLabel* location_;
};

// A button of the bar's box whose textured square bezel becomes the
// rounded one, sized as that bezel wants (see LumoOverlayLayout).
class LumoTexturedButton : public QPushButton {
public:
    explicit LumoTexturedButton(QWidget* parent = nullptr) : QPushButton(parent) {}
    LumoOverlayLayout::LumoBezelStyle bezelStyle() const { return bezel_; }
    void setBezelStyle(LumoOverlayLayout::LumoBezelStyle bezel) { bezel_ = bezel; }
    bool smallControlSize() const { return small_; }
    void setSmallControlSize(bool small) { small_ = small; }
    // Applies the rule once the button is placed in its parent.
    void awakeFromNib();

private:
    LumoOverlayLayout::LumoBezelStyle bezel_ = LumoOverlayLayout::LumoBezelStyle::other;
    bool small_ = false;
};
