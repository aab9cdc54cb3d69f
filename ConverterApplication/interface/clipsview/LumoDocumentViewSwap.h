// Which view the clips area shows and how it changes: the document (the
// grid or the table) unless the placeholder is to be shown, changing with a
// fade while the window is visible. While a fade runs, a change asked for is
// held (the latest one only) and carried out when the fade ends. The views
// are the host's own, passed through as handles; the host draws, installs,
// focuses and animates.
#pragma once

class LumoDocumentViewHost {
public:
    using View = void*;
    virtual ~LumoDocumentViewHost() = default;
    virtual View currentView() const = 0;
    // Loading, or no clips to show.
    virtual bool wantsPlaceholder() const = 0;
    virtual bool windowVisible() const = 0;
    virtual bool currentViewHasFocus() const = 0;
    // Covers the area with a picture of it as it looks now.
    virtual void coverWithPicture() = 0;
    virtual void install(View view) = 0;
    virtual void focus(View view) = 0;
    // Fades the picture out; the host calls fadeDidEnd() when it is over.
    virtual void startFade() = 0;
    virtual void removeCover() = 0;
};

class LumoDocumentViewSwap {
public:
    using View = LumoDocumentViewHost::View;

    explicit LumoDocumentViewSwap(LumoDocumentViewHost& host) : host_(host) {}

    void setPlaceholderView(View placeholder) { placeholder_ = placeholder; }
    View placeholderView() const { return placeholder_; }
    View documentView() const { return document_; }

    // Placeholder wanted and one given.
    bool shouldDisplayPlaceholder() const;
    bool documentViewNeedsChange() const;

    void setDocumentView(View view);
    // Shows what is wanted now without a fade, the fades switched on again
    // afterwards (also when the host raises on the way). Answers whether the
    // placeholder is to be shown, so that its text is brought up to date.
    bool checkShouldDisplayPlaceholderView();
    void fadeDidEnd();

    void setAnimateViewChange(bool animate) { animate_ = animate; }
    bool animateViewChange() const { return animate_; }
    bool animating() const { return animating_; }
    bool hasDeferredRequest() const { return deferred_; }

private:
    LumoDocumentViewHost& host_;
    View placeholder_ = nullptr;
    View document_ = nullptr;
    bool animate_ = true;
    bool animating_ = false;
    bool deferred_ = false;
    View deferredView_ = nullptr;
};
