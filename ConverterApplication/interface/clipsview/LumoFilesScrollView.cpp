/*
 * Keeps the document and the placeholder as pages of one stacked layout and shows one at a time.
 * The swap object makes the decision and calls back through the private host methods, which grab a
 * picture, switch the page, move the focus and run the opacity animation. The animation's end goes
 * back to the swap, which may then start a held change. Loading state and the facts source
 * together decide whether the placeholder is wanted and what it says.
 */
#include "LumoFilesScrollView.h"

#include "ConverterApplication/interface/clipsview/LumoPlaceholderView.h"
#include "ConverterApplication/interface/player/LumoOverlayWindow.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QSplitter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <limits>

// Drops the mouse events stamped before the cut-off while it lives: for
// one pass of the event loop, the scroll view removing it once the events
// queued before it have gone.
class LumoFilesScrollView::ClickDiscard : public QObject {
public:
    explicit ClickDiscard(std::uint64_t cutoff) : cutoff_(cutoff)
    {
        // Installed on the application object, the filter sees mouse events before the widgets
        // they are meant for.
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~ClickDiscard() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            // The cut-off itself passes: with 5000, an event stamped 4999 is swallowed and one
            // stamped 5000 is delivered.
            if (static_cast<QMouseEvent const*>(event)->timestamp() < cutoff_)
                return true;
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::uint64_t cutoff_;
};

LumoFilesScrollView::LumoFilesScrollView(QWidget* parent)
    : QWidget(parent), stack_(new QStackedLayout(this)), swap_(*this)
{
    setObjectName("clipsScroll");
    stack_->setContentsMargins(0, 0, 0, 0);
}

LumoFilesScrollView::~LumoFilesScrollView()
{
    discard_.reset();
    // Stopping does not emit finished(), so no fadeDidEnd() arrives during destruction, and
    // nothing drives the picture's effect once the overlay is deleted.
    if (animation_ != nullptr)
        animation_->stop();
    // The overlay is created without a parent, so it is deleted here; the guarded pointer is null
    // if it has already gone.
    delete overlay_;
}

void LumoFilesScrollView::setPlaceholderView(LumoPlaceholderView* placeholder)
{
    if (placeholder == placeholder_)
        return;
    placeholder_ = placeholder;
    if (placeholder != nullptr && stack_->indexOf(placeholder) < 0)
        stack_->addWidget(placeholder);
    swap_.setPlaceholderView(placeholder);
}

LumoPlaceholderView* LumoFilesScrollView::placeholderView() const
{
    return placeholder_;
}

void LumoFilesScrollView::setDocumentView(QWidget* view)
{
    if (view != nullptr && stack_->indexOf(view) < 0) {
        // Adding a page to an empty stack shows it: the current view stays.
        QWidget* const current = stack_->currentWidget();
        stack_->addWidget(view);
        if (current != nullptr)
            stack_->setCurrentWidget(current);
    }
    // The first view put into an empty stack is already current here, so unless the placeholder
    // takes its place the swap merely records it and no fade runs.
    swap_.setDocumentView(view);
}

QWidget* LumoFilesScrollView::documentView() const
{
    return static_cast<QWidget*>(swap_.documentView());
}

QWidget* LumoFilesScrollView::installedView() const
{
    return stack_->currentWidget();
}

void LumoFilesScrollView::setLoadingMode(bool loading)
{
    if (placeholder_ == nullptr)
        return;
    // Set before the check below, which reads it back through facts().
    loading_ = loading;
    if (loading) {
        placeholder_->startSpinner();
        checkShouldDisplayPlaceholderView();
        return;
    }
    placeholder_->stopSpinner();
    checkShouldDisplayPlaceholderView();
    // Comes last, so that the filter is in place when control returns to the event loop and the
    // waiting clicks are delivered.
    discardQueuedClicks();
}

void LumoFilesScrollView::discardQueuedClicks()
{
    if (QCoreApplication::instance() == nullptr)
        return;
    // Without a cut-off source the largest value is used, so that practically every timestamp lies
    // before it.
    discard_ = std::make_unique<ClickDiscard>(cutoff_ ? cutoff_() : std::numeric_limits<std::uint64_t>::max());
    // Queued, so it runs after the events posted earlier; bound to this object, so it is dropped
    // if the view is destroyed first.
    QMetaObject::invokeMethod(this, [this] { discard_.reset(); }, Qt::QueuedConnection);
}

LumoPlaceholderFacts LumoFilesScrollView::facts() const
{
    LumoPlaceholderFacts facts = facts_ ? facts_() : LumoPlaceholderFacts{};
    // The view's own loading state replaces whatever the source reported. With no source the other
    // facts are false, so the placeholder is wanted.
    facts.loading = loading_;
    return facts;
}

bool LumoFilesScrollView::shouldDisplayPlaceholderView() const
{
    // Answers from the facts alone, so it can be true with no placeholder set, unlike the swap's
    // method of similar name.
    return wantsPlaceholder();
}

bool LumoFilesScrollView::wantsPlaceholder() const
{
    LumoPlaceholderFacts const now = facts();
    return now.loading || !now.hasArrangedFiles;
}

void LumoFilesScrollView::checkShouldDisplayPlaceholderView()
{
    if (swap_.checkShouldDisplayPlaceholderView()) {
        updatePlaceholderText();
        // Paints at once instead of waiting for the event loop, so the new text shows even if the
        // caller goes on to block it.
        placeholder_->repaint();
    }
}

void LumoFilesScrollView::updatePlaceholderText()
{
    if (placeholder_ == nullptr)
        return;
    LumoPlaceholderContent const content = LumoPlaceholderText::content(facts());
    placeholder_->setShowClipsButtonVisible(content.showClipsButtonVisible);
    placeholder_->setStringValue(content.text);
}

LumoDocumentViewHost::View LumoFilesScrollView::currentView() const
{
    return stack_->currentWidget();
}

bool LumoFilesScrollView::windowVisible() const
{
    return window()->isVisible();
}

bool LumoFilesScrollView::currentViewHasFocus() const
{
    QWidget* const current = stack_->currentWidget();
    QWidget* const focused = QApplication::focusWidget();
    // Focus inside the page counts too, for instance in a child widget of the document, so that it
    // follows to the next document.
    return current != nullptr && focused != nullptr && (focused == current || current->isAncestorOf(focused));
}

void LumoFilesScrollView::coverWithPicture()
{
    if (overlay_ == nullptr) {
        overlay_ = new LumoOverlayWindow();
        overlay_->setObjectName("clipsFade");
        picture_ = new QLabel(overlay_->contentViewToShowHide());
        picture_->setObjectName("picture");
        auto* const layout = new QVBoxLayout(overlay_->contentViewToShowHide());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(picture_);
        picture_->setGraphicsEffect(new QGraphicsOpacityEffect(picture_));
    }
    // Must be taken while the old page is still current; the swap calls this before install().
    picture_->setPixmap(grab());
    // The overlay is reused, and the previous fade left the opacity at 0.
    static_cast<QGraphicsOpacityEffect*>(picture_->graphicsEffect())->setOpacity(1);
    overlay_->attachToSplitView(qobject_cast<QSplitter*>(parentWidget()), this, true);
    overlay_->setHidden(false);
}

// The views not shown keep the area's size, so that one shown is laid out
// (the grid's cells placed) before anything can reach it.
void LumoFilesScrollView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (int i = 0; i < stack_->count(); ++i)
        if (QWidget* const page = stack_->widget(i); page != stack_->currentWidget())
            page->setGeometry(rect());
}

void LumoFilesScrollView::install(View view)
{
    auto* const widget = static_cast<QWidget*>(view);
    // A null view leaves the page shown now in place.
    if (widget == nullptr)
        return;
    // Sized before it becomes current, so that it does not appear with an old geometry.
    widget->setGeometry(rect());
    stack_->setCurrentWidget(widget);
}

void LumoFilesScrollView::focus(View view)
{
    if (view != nullptr)
        static_cast<QWidget*>(view)->setFocus(Qt::OtherFocusReason);
}

void LumoFilesScrollView::startFade()
{
    if (animation_ == nullptr) {
        // Needs the effect made by coverWithPicture(), which therefore has to run before the first
        // fade. The animation is kept and restarted from 1.0 for later fades.
        animation_ = new QPropertyAnimation(picture_->graphicsEffect(), "opacity", this);
        animation_->setObjectName("clipsFadeAnimation");
        animation_->setDuration(100);
        animation_->setStartValue(1.0);
        animation_->setEndValue(0.0);
        animation_->setEasingCurve(QEasingCurve::InOutQuad);
        QObject::connect(animation_, &QPropertyAnimation::finished, this, [this] { swap_.fadeDidEnd(); });
    }
    animation_->start();
}

void LumoFilesScrollView::removeCover()
{
    if (overlay_ == nullptr)
        return;
    overlay_->setHidden(true);
    overlay_->detach();
}
