/*
 * Each alert helper builds a layout and passes it to one function, which picks between two paths.
 * If the calling thread is inside a request scope, the alert is counted in that thread's record
 * and answered at once; otherwise the installed presenter runs it and gives the answer. The
 * presenter is shared by all threads under a mutex, while the record belongs to one thread and
 * needs no lock. A scope must therefore be made and ended on the thread that does the work.
 */
#include "ConverterApplication/core/support/LumoAlertUtilities.h"

#include "ConverterLibrary/LumoExtensions.h"
#include "Foundation/Exception.h"
#include "Foundation/RunLoop.h"

#include <mutex>
#include <optional>

namespace {

class LoggingPresenter : public LumoAlertPresenter {
public:
    int runModal(LumoAlertLayout const& layout) override
    {
        Foundation::log("Alert: %s: %s", layout.messageText.c_str(), layout.informativeText.c_str());
        return LumoAlertDefaultReturn;
    }
};

std::mutex presenterMutex;

// The returned reference is to the shared pointer itself, so use it only with presenterMutex held.
std::shared_ptr<LumoAlertPresenter>& installed()
{
    static std::shared_ptr<LumoAlertPresenter> presenter = std::make_shared<LoggingPresenter>();
    return presenter;
}

} // namespace

// The count includes the first alert, so the number of further ones is count - 1. Layouts after
// the first are logged but not kept.
struct LumoPeerRequestAlerts::Record {
    std::size_t count = 0;
    std::optional<LumoAlertLayout> first;
};

namespace {

// The request this thread serves, if any.
thread_local std::shared_ptr<LumoPeerRequestAlerts::Record> servedRequest;

int run(LumoAlertLayout const& layout)
{
    if (servedRequest) {
        if (servedRequest->count++ == 0)
            servedRequest->first = layout;
        Foundation::log("Alert answered for a request: %s: %s", layout.messageText.c_str(),
                        layout.informativeText.c_str());
        return LumoPeerRequestAlerts::answerFor(layout);
    }
    // presenter() hands back its own share and has let go of the mutex before the modal run
    // starts. The presenter thus outlives a replacement made meanwhile, and other threads can
    // still reach presenter() while a dialog is open.
    return LumoAlertUtilities::presenter()->runModal(layout);
}

LumoAlertLayout layout(LumoAlertLayout::Style style, std::string const& title, std::string const& message,
                       std::string defaultButton, std::string alternate = {}, std::string other = {})
{
    LumoAlertLayout made;
    made.style = style;
    made.messageText = title;
    made.informativeText = message;
    made.defaultButton = std::move(defaultButton);
    made.alternateButton = std::move(alternate);
    made.otherButton = std::move(other);
    return made;
}

} // namespace

LumoPeerRequestAlerts::LumoPeerRequestAlerts()
{
    // An inner scope finds the record already there and shares it, so its alerts add to the
    // outermost scope's count.
    if (!servedRequest) {
        servedRequest = std::make_shared<Record>();
        outermost_ = true;
    }
    record_ = servedRequest;
}

LumoPeerRequestAlerts::~LumoPeerRequestAlerts()
{
    // Only the outermost scope ends the serving state; if an inner one did, later alerts of the
    // same request would go to the presenter.
    if (outermost_)
        servedRequest.reset();
}

std::size_t LumoPeerRequestAlerts::count() const
{
    return record_->count;
}

std::string LumoPeerRequestAlerts::text() const
{
    if (!record_->first)
        return {};
    std::string text = record_->first->messageText;
    if (!record_->first->informativeText.empty())
        text += ": " + record_->first->informativeText;
    // With three alerts, the first titled "A" with message "b", this gives "A: b (and 2 more
    // alerts)".
    if (record_->count > 1)
        text += " (and " + std::to_string(record_->count - 1) + " more alerts)";
    return text;
}

std::optional<LumoAlertLayout> LumoPeerRequestAlerts::summary() const
{
    if (!outermost_ || !record_->first)
        return std::nullopt;
    LumoAlertLayout layout = *record_->first;
    // Nothing waits for an answer now: one button.
    layout.alternateButton.clear();
    layout.otherButton.clear();
    // The kept layout may have had Return press the other button, which has just been removed.
    layout.returnKeyButton = LumoAlertDefaultReturn;
    if (record_->count > 1)
        layout.informativeText += "\n\n(and " + std::to_string(record_->count - 1) + " more alerts)";
    return layout;
}

void lumoTellLater(LumoAlertLayout layout)
{
    // The scope check in run() happens when the main loop gets here, not now, so the caller's own
    // scope does not swallow the alert unless it is still open on the main thread. The answer is
    // dropped.
    Foundation::RunLoop::main().perform([layout = std::move(layout)] { run(layout); }, false);
}

void LumoPeerRequestAlerts::raiseIfAlerted(std::string const& name) const
{
    // An inner scope stays silent, leaving the outermost to raise once for all.
    if (outermost_ && record_->count > 0)
        throw Foundation::Exception(name, text());
}

int LumoPeerRequestAlerts::answerFor(LumoAlertLayout const& layout)
{
    // Buttons are matched by their localised title, so a caller's own button counts as Cancel only
    // if its text is exactly this. An alert with OK and Cancel as other answers -1; one with OK
    // alone answers 1.
    std::string const cancel = LumoExtensions::localisedCancel();
    if (layout.otherButton == cancel)
        return LumoAlertOtherReturn;
    if (layout.alternateButton == cancel)
        return LumoAlertAlternateReturn;
    return LumoAlertDefaultReturn;
}

void LumoAlertUtilities::setPresenter(std::shared_ptr<LumoAlertPresenter> presenter)
{
    std::lock_guard const lock(presenterMutex);
    installed() = presenter ? std::move(presenter) : std::make_shared<LoggingPresenter>();
}

std::shared_ptr<LumoAlertPresenter> LumoAlertUtilities::presenter()
{
    std::lock_guard const lock(presenterMutex);
    return installed();
}

int LumoAlertUtilities::alertWithTitle(std::string const& title, std::string const& message)
{
    return run(layout(LumoAlertLayout::Style::Warning, title, message, LumoExtensions::localisedOK()));
}

int LumoAlertUtilities::cancelAlertWithTitle(std::string const& title, std::string const& message)
{
    return run(layout(LumoAlertLayout::Style::Critical, title, message, LumoExtensions::localisedOK(), {},
                      LumoExtensions::localisedCancel()));
}

int LumoAlertUtilities::safeCancelAlertWithTitle(std::string const& title, std::string const& message)
{
    LumoAlertLayout safe = layout(LumoAlertLayout::Style::Critical, title, message, LumoExtensions::localisedOK(), {},
                                  LumoExtensions::localisedCancel());
    safe.returnKeyButton = LumoAlertOtherReturn;
    return run(safe);
}

int LumoAlertUtilities::otherAlertWithTitle(std::string const& title, std::string const& other,
                                            std::string const& message)
{
    return run(layout(LumoAlertLayout::Style::Warning, title, message, LumoExtensions::localisedOK(), {}, other));
}

int LumoAlertUtilities::alternateAlertWithTitle(std::string const& title, std::string const& other,
                                                std::string const& alternate, std::string const& message)
{
    return alternateAlertWithTitle(title, LumoExtensions::localisedOK(), other, alternate, message);
}

int LumoAlertUtilities::alternateAlertWithTitle(std::string const& title, std::string const& defaultButton,
                                                std::string const& other, std::string const& alternate,
                                                std::string const& message)
{
    // The order changes here: callers give other before alternate, layout() takes alternate first.
    return run(layout(LumoAlertLayout::Style::Warning, title, message, defaultButton, alternate, other));
}

int ScriptedAlertPresenter::runModal(LumoAlertLayout const& layout)
{
    // Recorded before the answer is chosen, so alerts past the end of the script are kept too.
    // With answers {0}, two alerts get 0 and then 1.
    shown.push_back(layout);
    if (answers.empty())
        return LumoAlertDefaultReturn;
    int const answer = answers.front();
    answers.pop_front();
    return answer;
}

std::vector<std::string> ScriptedAlertPresenter::titles() const
{
    std::vector<std::string> all;
    for (LumoAlertLayout const& layout : shown)
        all.push_back(layout.messageText);
    return all;
}
