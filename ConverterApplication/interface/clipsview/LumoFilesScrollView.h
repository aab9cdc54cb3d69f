// The clips area: shows its document (the thumbnail grid's scroll area or
// the clips table) or, while clips load or none is to be shown, the
// placeholder with the reason. A change between them while the window is
// visible fades a picture of the area as it was over the new view in 0.1 s
// (ease in and out), on Qt's animation timer; a change asked for during the
// fade follows it. Leaving loading mode drops the mouse presses, releases
// and moves queued while clips loaded. A pane that never collapses and has
// no minimum of its own. Object name "clipsScroll".
#pragma once

#include "ConverterApplication/interface/LumoSplitViewChildConstraints.h"
#include "ConverterApplication/interface/clipsview/LumoDocumentViewSwap.h"
#include "ConverterApplication/interface/clipsview/LumoPlaceholderText.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class LumoOverlayWindow;
class LumoPlaceholderView;
class QLabel;
class QPropertyAnimation;
class QStackedLayout;

class LumoFilesScrollView : public QWidget, public LumoSplitViewChildConstraints, private LumoDocumentViewHost {
public:
    explicit LumoFilesScrollView(QWidget* parent = nullptr);
    ~LumoFilesScrollView() override;

    // What the placeholder's text depends on, asked whenever it may change.
    void setFactsSource(std::function<LumoPlaceholderFacts()> facts) { facts_ = std::move(facts); }
    // The clips shown changed (the clips controller's arranged objects).
    void arrangedFilesDidChange() { checkShouldDisplayPlaceholderView(); }

    void setPlaceholderView(LumoPlaceholderView* placeholder);
    LumoPlaceholderView* placeholderView() const;
    void setDocumentView(QWidget* view);
    QWidget* documentView() const;
    // The view installed now: the document, the placeholder or none.
    QWidget* installedView() const;

    void setAnimateViewChange(bool animate) { swap_.setAnimateViewChange(animate); }
    bool animating() const { return swap_.animating(); }
    // Does nothing without a placeholder view.
    void setLoadingMode(bool loading);
    bool loadingMode() const { return loading_; }
    bool shouldDisplayPlaceholderView() const;
    void checkShouldDisplayPlaceholderView();
    void updatePlaceholderText();

    // The event time (milliseconds, as input events carry it) before which
    // queued clicks are dropped when loading ends; by default every mouse
    // event delivered in the event loop's next pass is.
    void setQueuedClickCutoff(std::function<std::uint64_t()> cutoff) { cutoff_ = std::move(cutoff); }
    bool discardingQueuedClicks() const { return discard_ != nullptr; }

    LumoSplitViewChildSize splitViewChildMinimumSize() const override { return {}; }
    bool splitViewChildCanCollapse() const override { return false; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class ClickDiscard;
    // --- LumoDocumentViewHost ---
    View currentView() const override;
    bool wantsPlaceholder() const override;
    bool windowVisible() const override;
    bool currentViewHasFocus() const override;
    void coverWithPicture() override;
    void install(View view) override;
    void focus(View view) override;
    void startFade() override;
    void removeCover() override;

    LumoPlaceholderFacts facts() const;
    void discardQueuedClicks();

    QStackedLayout* stack_;
    LumoDocumentViewSwap swap_;
    QPointer<LumoPlaceholderView> placeholder_;
    std::function<LumoPlaceholderFacts()> facts_;
    std::function<std::uint64_t()> cutoff_;
    bool loading_ = false;
    std::unique_ptr<ClickDiscard> discard_;
    QPointer<LumoOverlayWindow> overlay_;
    QLabel* picture_ = nullptr;
    QPropertyAnimation* animation_ = nullptr;
};
