// Selecting in a list by typing: the keys typed with pauses of at most
// 0.25 s between them make one search; 0.25 s after the last key the first
// object whose text begins with what was typed (else the first that contains
// it), compared without regard to case, becomes the list's only selection.
#pragma once

#include "Foundation/RunLoop.h"
#include "Platform/AppKit/KeyEvent.h"

#include <functional>
#include <string>

namespace AppKit {
class ArrayControllerBase;
}

inline constexpr char kLumoKeyboardTypeSelectDidSelectSomething[] = "kLumoKeyboardTypeSelectDidSelectSomething";

class LumoKeyboardTypeSelect {
public:
    // The text of the arranged object at an index.
    using TextOfObject = std::function<std::string(std::size_t index)>;

    // The timer runs on the loop (the main one when null); the controller
    // and the text must outlive this object.
    LumoKeyboardTypeSelect(AppKit::ArrayControllerBase* controller, TextOfObject text,
                           Foundation::RunLoop* loop = nullptr);
    ~LumoKeyboardTypeSelect();
    LumoKeyboardTypeSelect(LumoKeyboardTypeSelect const&) = delete;
    LumoKeyboardTypeSelect& operator=(LumoKeyboardTypeSelect const&) = delete;

    // The key's time stamp measures the pause since the last one.
    void keyDown(AppKit::KeyEvent const& event);
    void selectionTimerFired();

    // What was typed since the last search, lower-cased.
    std::string const& selectionString() const { return selectionString_; }

private:
    Foundation::RunLoop& loop_;
    Foundation::RunLoop::TimerId selectionTimer_ = 0;
    std::string selectionString_;
    double lastSelectionKeydown_ = 0;
    bool sawKey_ = false;
    AppKit::ArrayControllerBase* controller_;
    TextOfObject text_;
};
