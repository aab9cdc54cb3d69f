// Windows, sheets and modal runs on Qt Widgets.
//
// A Window is a top-level QMainWindow with the system's notions: key (the
// active window) and front, ordered out (hidden, not closed), a title, and
// a close button that sends an action instead of closing when one is set.
// Its delegate hears when it becomes or resigns key and when it closes.
//
// A Sheet is a window-modal dialog over a window; runModal runs a dialog
// application-modal in the modal-panel run-loop mode.
#pragma once

#include <QDialog>
#include <QMainWindow>

#include <functional>
#include <memory>
#include <string>

namespace AppKit {

class Window;

class WindowDelegate {
public:
    virtual ~WindowDelegate() = default;
    virtual void windowDidBecomeKey(Window&) {}
    virtual void windowDidResignKey(Window&) {}
    // Asked before the close button closes it.
    virtual bool windowShouldClose(Window&) { return true; }
    virtual void windowWillClose(Window&) {}
};

class Window : public QMainWindow {
public:
    explicit Window(QWidget* parent = nullptr);
    ~Window() override;

    void setDelegate(std::weak_ptr<WindowDelegate> delegate) { delegate_ = std::move(delegate); }

    void setTitle(std::string const& title);
    std::string title() const;

    bool isKeyWindow() const;
    // Shows it in front of the others and makes it key.
    void makeKeyAndOrderFront();
    void orderFront();
    void orderOut();

    // The close button runs the action (e.g. the application's quit) in
    // place of closing the window; null restores closing.
    void setCloseAction(std::function<void()> action);
    // Closes it as the close button does when no action is set.
    void performClose();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::weak_ptr<WindowDelegate> delegate_;
    std::function<void()> closeAction_;
    bool key_ = false;
    bool performingClose_ = false;
};

// A window-modal dialog attached to a window: begun over it, ended with a
// return code that goes to the handler given when it began.
class Sheet : public QDialog {
public:
    explicit Sheet(QWidget* parent = nullptr);

    void beginSheet(QWidget* window, std::function<void(int returnCode)> didEnd = {});
    void endSheet(int returnCode);
    bool isShowing() const { return showing_; }

private:
    std::function<void(int)> didEnd_;
    bool showing_ = false;
};

// Runs the dialog application-modal, the main run loop in the modal-panel
// mode meanwhile; answers what its exec answered.
int runModal(QDialog& dialog);
// Ends the innermost dialog runModal is running, which then answers the
// code; nothing when none runs.
void stopModalWithCode(int code);

} // namespace AppKit
