/*
 * Turns key presses into calls on the movie controller, notifications or a change of a stored
 * setting. A normal key press is looked up in a fixed table first, where modifiers pick one of
 * three controller methods; keys missing from the table go to a switch with rules of their own.
 * The return value tells the view whether the key was used up, which is separate from whether
 * anything was sent. Presses during a play head drag take a second, much smaller path that ignores
 * the table and the modifiers.
 */
#include "ConverterApplication/shell/LumoMovieKeyboardHandler.h"

#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/shell/BrowserOutlets.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "Platform/AppKit/KeyCodes.h"

#include <array>

namespace {

using KeyboardHandlerOperation = void (MovieControllerOutlet::*)();

// A key of the table: what it sends with no modifier, with Shift alone and
// with Option alone (null: nothing); `plainOnly` keys are not consumed with
// any modifier at all.
struct KeyboardHandlerRow {
    std::uint16_t key;
    KeyboardHandlerOperation plain;
    KeyboardHandlerOperation shift;
    KeyboardHandlerOperation option;
    bool plainOnly = false;
};

using KeyboardOutlet = MovieControllerOutlet;
// The search takes the first row with a matching key code, so a second row for the same key would
// have no effect. A key listed here also never reaches the switch in handleKeyDown.
std::array<KeyboardHandlerRow, 9> const keyboardHandlerRows{{
    {AppKit::KeyCodeI, &KeyboardOutlet::setMarkInPoint, &KeyboardOutlet::gotoMarkInPoint,
     &KeyboardOutlet::deleteMarkInPoint},
    {AppKit::KeyCodeO, &KeyboardOutlet::setMarkOutPoint, &KeyboardOutlet::gotoMarkOutPoint,
     &KeyboardOutlet::deleteMarkOutPoint},
    {AppKit::KeyCodeX, &KeyboardOutlet::setInOutToWholeClip, nullptr, &KeyboardOutlet::clearInOutSelection},
    {AppKit::KeyCodeJ, &KeyboardOutlet::jklDoJ, nullptr, nullptr, true},
    {AppKit::KeyCodeK, &KeyboardOutlet::jklDoK, nullptr, nullptr, true},
    {AppKit::KeyCodeL, &KeyboardOutlet::jklDoL, nullptr, nullptr, true},
    {AppKit::KeyCodeM, &KeyboardOutlet::goToNextEssenceMark, &KeyboardOutlet::goToNextEssenceMark,
     &KeyboardOutlet::goToPreviousEssenceMark},
    {AppKit::KeyCodeUpArrow, &KeyboardOutlet::goToPreviousEditPoint, &KeyboardOutlet::goToPreviousEssenceMark, nullptr},
    {AppKit::KeyCodeDownArrow, &KeyboardOutlet::goToNextEditPoint, &KeyboardOutlet::goToNextEssenceMark, nullptr},
}};

constexpr std::uint32_t keyboardHandlerModifiers =
    AppKit::ShiftKeyMask | AppKit::ControlKeyMask | AppKit::AlternateKeyMask | AppKit::CommandKeyMask;

} // namespace

// Both services are held as references, so objects passed in must outlive the handler.
LumoMovieKeyboardHandler::LumoMovieKeyboardHandler(Foundation::UserDefaults* defaults,
                                                   Foundation::NotificationCenter* center)
    : defaults_(defaults ? *defaults : LumoDefaults::sharedDefaults().userDefaults()),
      center_(center ? *center : Foundation::NotificationCenter::defaultCenter())
{
}

bool LumoMovieKeyboardHandler::handleKeyDown(AppKit::KeyEvent const& event)
{
    std::uint32_t const modifiers = event.modifierFlags & keyboardHandlerModifiers;
    auto const send = [this](KeyboardHandlerOperation operation) {
        // A null operation or a missing controller is skipped silently here, which lets callers
        // report the key as consumed without checking either.
        if (operation != nullptr && movieController_ != nullptr)
            (movieController_->*operation)();
    };
    auto const row = [&]() -> KeyboardHandlerRow const* {
        for (KeyboardHandlerRow const& candidate : keyboardHandlerRows)
            if (candidate.key == event.keyCode)
                return &candidate;
        return nullptr;
    }();
    if (row != nullptr) {
        // J, K and L with a modifier are handed back, so Command+J, for example, can still serve
        // the view.
        if (row->plainOnly && modifiers != 0)
            return false;
        if (modifiers == 0)
            send(row->plain);
        else if (modifiers == AppKit::ShiftKeyMask)
            send(row->shift);
        else if (modifiers == AppKit::AlternateKeyMask)
            send(row->option);
        return true;
    }
    switch (event.keyCode) {
    case AppKit::KeyCodeSpace:
        send(&KeyboardOutlet::playMovie);
        return true;
    case AppKit::KeyCodeTab:
        if (windowKeyDown_)
            windowKeyDown_(event);
        return true;
    case AppKit::KeyCodeReturn:
    case AppKit::KeyCodeKeypadEnter:
    case AppKit::KeyCodeKeypadPlus:
        // An unset callback counts as disabled, and the key is consumed either way.
        if (addSubclipEnabled_ && addSubclipEnabled_())
            send(&KeyboardOutlet::addMarkInOutPoint);
        return true;
    case AppKit::KeyCodeLeftArrow:
    case AppKit::KeyCodeRightArrow: {
        bool const left = event.keyCode == AppKit::KeyCodeLeftArrow;
        // Option must be the sole modifier here. Option+Command+Left falls through to the last
        // branch and steps one frame back after the end-of-movie check.
        if (modifiers == AppKit::AlternateKeyMask) {
            send(left ? &KeyboardOutlet::goToPreviousEditPoint : &KeyboardOutlet::goToNextEditPoint);
        } else if (modifiers == AppKit::ControlKeyMask ||
                   modifiers == (AppKit::ControlKeyMask | AppKit::CommandKeyMask)) {
            // The delegate moves the clip selection.
            center_.post(left ? kLumoGotoPreviousClipNotification : kLumoGotoNextClipNotification);
        } else {
            // The check has to come before the step, because the step changes the position in the
            // movie.
            if (modifiers & AppKit::CommandKeyMask)
                send(&KeyboardOutlet::checkEndOfMovieBeforePlaying);
            send(left ? &KeyboardOutlet::goToPreviousFrame : &KeyboardOutlet::goToNextFrame);
        }
        return true;
    }
    default:
        return false;
    }
}

bool LumoMovieKeyboardHandler::handleKeyDownWhileDragging(AppKit::KeyEvent const& event)
{
    switch (event.keyCode) {
    case AppKit::KeyCodeI:
        if (movieController_)
            movieController_->setMarkInPoint();
        return true;
    case AppKit::KeyCodeO:
        if (movieController_)
            movieController_->setMarkOutPoint();
        return true;
    case AppKit::KeyCodeN: {
        char const* const key = "SnapToObjectsInTimeline";
        // The stored flag is read and written back inverted, so the setting itself is the state
        // and the handler keeps no copy.
        defaults_.setObject(Foundation::Value(!defaults_.boolForKey(key)), key);
        return true;
    }
    default:
        return false;
    }
}
