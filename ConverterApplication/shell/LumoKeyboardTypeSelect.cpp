/*
 * Selects a row in a list by typing. Key presses gather in a lower-cased string and each one
 * restarts a timer; when it fires, the controller's arranged objects are searched for the string,
 * a match is selected and a notification posted. The string is then emptied for the next word.
 */
#include "ConverterApplication/shell/LumoKeyboardTypeSelect.h"

#include "Foundation/NotificationCenter.h"
#include "Platform/AppKit/ArrayController.h"

#include <QString>

#include <optional>

namespace {

// In seconds, for the event timestamps; the same length as the timer's 250 milliseconds.
constexpr double typeSelectPause = 0.25;

std::string typeSelectLowercased(std::string const& text)
{
    return QString::fromStdString(text).toLower().toStdString();
}

} // namespace

LumoKeyboardTypeSelect::LumoKeyboardTypeSelect(AppKit::ArrayControllerBase* controller, TextOfObject text,
                                               Foundation::RunLoop* loop)
    : loop_(loop ? *loop : Foundation::RunLoop::main()), controller_(controller), text_(std::move(text))
{
}

// The timer's callback holds this object's address, so a waiting timer must not outlive it.
LumoKeyboardTypeSelect::~LumoKeyboardTypeSelect()
{
    if (selectionTimer_ != 0)
        loop_.invalidate(selectionTimer_);
}

void LumoKeyboardTypeSelect::keyDown(AppKit::KeyEvent const& event)
{
    // The first key is measured against itself, giving a pause of 0.
    if (!sawKey_) {
        sawKey_ = true;
        lastSelectionKeydown_ = event.timestamp;
    }
    // Needed when the timer is late: the timestamps still show the pause, and the old letters go.
    if (event.timestamp - lastSelectionKeydown_ > typeSelectPause)
        selectionString_.clear();
    // Lower-cased as the texts are, so that Shift or Caps Lock still find
    // what the same letters in lower case find.
    selectionString_ += typeSelectLowercased(event.charactersIgnoringModifiers);
    lastSelectionKeydown_ = event.timestamp;
    if (selectionTimer_ != 0)
        loop_.invalidate(selectionTimer_);
    selectionTimer_ = loop_.scheduleTimer(std::chrono::milliseconds(250), [this] {
        // Zeroed first, so that the search does not invalidate the timer that is just firing.
        selectionTimer_ = 0;
        selectionTimerFired();
    });
}

void LumoKeyboardTypeSelect::selectionTimerFired()
{
    if (!selectionString_.empty() && controller_ != nullptr && text_) {
        std::optional<std::size_t> prefix;
        std::optional<std::size_t> substring;
        // A text that starts with the string beats an earlier one that merely contains it: "york"
        // picks "York" in row 1 over "New York" in row 0.
        for (std::size_t i = 0, count = controller_->arrangedCount(); i < count && !prefix; ++i) {
            std::string const text = typeSelectLowercased(text_(i));
            std::size_t const at = text.find(selectionString_);
            if (at == 0)
                prefix = i;
            else if (at != std::string::npos && !substring)
                substring = i;
        }
        if (std::optional<std::size_t> const chosen = prefix ? prefix : substring) {
            controller_->setSelectionIndexes({*chosen});
            Foundation::NotificationCenter::defaultCenter().post(kLumoKeyboardTypeSelectDidSelectSomething, this);
        }
    }
    // Emptied without a match too, so that a mistyped word does not spoil the next.
    selectionString_.clear();
    if (selectionTimer_ != 0)
        loop_.invalidate(selectionTimer_);
    selectionTimer_ = 0;
}
