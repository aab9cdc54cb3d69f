/*
 * Decides which of two views the host shows and puts the steps of a change in order. A request is
 * recorded, compared with the host's current view, then carried out as cover, install, focus and
 * fade. The host must follow startFade() with fadeDidEnd(), since until then new requests are only
 * held.
 */
#include "LumoDocumentViewSwap.h"

bool LumoDocumentViewSwap::shouldDisplayPlaceholder() const
{
    return placeholder_ != nullptr && host_.wantsPlaceholder();
}

bool LumoDocumentViewSwap::documentViewNeedsChange() const
{
    View const wanted = shouldDisplayPlaceholder() ? placeholder_ : document_;
    return wanted != host_.currentView();
}

void LumoDocumentViewSwap::setDocumentView(View view)
{
    if (animating_) {
        deferred_ = true;
        deferredView_ = view;
        return;
    }
    document_ = view;
    if (!documentViewNeedsChange())
        return;
    View const target = shouldDisplayPlaceholder() ? placeholder_ : view;
    // Worked out before install() replaces the current view; the placeholder is not handed the
    // focus.
    bool const handOver = target != placeholder_ && host_.currentView() != nullptr && host_.currentViewHasFocus();
    bool const animated = animate_ && host_.windowVisible();
    if (animated)
        host_.coverWithPicture();
    host_.install(target);
    if (handOver)
        host_.focus(target);
    if (animated) {
        animating_ = true;
        host_.startFade();
    }
}

bool LumoDocumentViewSwap::checkShouldDisplayPlaceholderView()
{
    if (document_ != nullptr && placeholder_ != nullptr && documentViewNeedsChange()) {
        animate_ = false;
        try {
            setDocumentView(document_);
        } catch (...) {
            animate_ = true;
            throw;
        }
        animate_ = true;
    }
    return shouldDisplayPlaceholder();
}

void LumoDocumentViewSwap::fadeDidEnd()
{
    // Cleared first, or setDocumentView() below would hold the request again.
    animating_ = false;
    host_.removeCover();
    if (deferred_) {
        // Emptied before the call, which may start a new fade that holds a request of its own.
        deferred_ = false;
        View const view = deferredView_;
        deferredView_ = nullptr;
        setDocumentView(view);
    }
}
