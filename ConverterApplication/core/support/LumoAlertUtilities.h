// Every modal alert of the application in one of six button layouts. The
// layout goes to the installed presenter, which the interface provides;
// until one is installed alerts are logged and answered with the default
// button, so that a run without a display goes on.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

// The platform's alert answers.
inline constexpr int LumoAlertDefaultReturn = 1;
inline constexpr int LumoAlertAlternateReturn = 0;
inline constexpr int LumoAlertOtherReturn = -1;

struct LumoAlertLayout {
    enum class Style { Warning, Critical };
    Style style = Style::Warning;
    // The title, and the message shown under it as it is (never a format).
    std::string messageText;
    std::string informativeText;
    // Empty titles are buttons the alert does not have.
    std::string defaultButton;
    std::string alternateButton;
    std::string otherButton;
    // The answer of the button that the Return key presses.
    int returnKeyButton = LumoAlertDefaultReturn;

    friend bool operator==(LumoAlertLayout const&, LumoAlertLayout const&) = default;
};

class LumoAlertPresenter {
public:
    virtual ~LumoAlertPresenter() = default;
    // Shows the alert modally; answers 1, 0 or -1 for the button pressed.
    virtual int runModal(LumoAlertLayout const& layout) = 0;
};

// For tests and scripted runs: answers from `answers` in order, then the
// default button, and keeps every layout it was shown.
class ScriptedAlertPresenter : public LumoAlertPresenter {
public:
    std::deque<int> answers;
    std::vector<LumoAlertLayout> shown;
    int runModal(LumoAlertLayout const& layout) override;
    // The titles shown, in order.
    std::vector<std::string> titles() const;
};

// While this thread serves a request of another program (a bus call), no
// alert may block it behind a modal dialog: each alert is answered at once
// without being shown (Cancel where it offers Cancel, else its default
// button) and kept, so that the call can answer its error, telling the
// first alert once however many came. Scopes nest: the outermost keeps.
class LumoPeerRequestAlerts {
public:
    LumoPeerRequestAlerts();
    ~LumoPeerRequestAlerts();
    LumoPeerRequestAlerts(LumoPeerRequestAlerts const&) = delete;
    LumoPeerRequestAlerts& operator=(LumoPeerRequestAlerts const&) = delete;

    // The alerts answered in this scope (of the outermost, for an inner one).
    std::size_t count() const;
    // "<title>: <message>" of the first, and how many more came; empty for
    // none.
    std::string text() const;
    // Raises Foundation::Exception(name, text()) when an alert came.
    void raiseIfAlerted(std::string const& name) const;
    // The first alert with how many more came, to show once; none when no
    // alert came (or for an inner scope).
    std::optional<LumoAlertLayout> summary() const;

    // The answer an alert gets in such a scope.
    static int answerFor(LumoAlertLayout const& layout);

    struct Record;

private:
    std::shared_ptr<Record> record_;
    bool outermost_ = false;
};

// Shows the alert on a later pass of the main loop (after the answer to the
// call being served has gone).
void lumoTellLater(LumoAlertLayout layout);

// Runs a request's work in such a scope: answers what the work answered,
// or raises the first alert's text under `errorName` when any came (also
// when the work failed too: the alert says more).
template <class Work>
decltype(auto) lumoServeForPeer(std::string const& errorName, Work&& work)
{
    LumoPeerRequestAlerts const alerts;
    try {
        if constexpr (std::is_void_v<decltype(work())>) {
            work();
            alerts.raiseIfAlerted(errorName);
        } else {
            auto result = work();
            alerts.raiseIfAlerted(errorName);
            return result;
        }
    } catch (...) {
        alerts.raiseIfAlerted(errorName);
        throw;
    }
}

// For a request made on the user's behalf (the desktop opening documents):
// the call answers at once with what the work answered, and what the alerts
// would have said is shown to the user once, after the answer.
template <class Work>
void lumoServeThenTellOnce(Work&& work)
{
    std::optional<LumoAlertLayout> tell;
    try {
        LumoPeerRequestAlerts const alerts;
        try {
            work();
        } catch (...) {
            tell = alerts.summary();
            throw;
        }
        tell = alerts.summary();
    } catch (...) {
        if (tell)
            lumoTellLater(*tell);
        throw;
    }
    if (tell)
        lumoTellLater(*tell);
}

class LumoAlertUtilities {
public:
    // Null puts back the one that logs and answers the default button.
    static void setPresenter(std::shared_ptr<LumoAlertPresenter> presenter);
    static std::shared_ptr<LumoAlertPresenter> presenter();

    // "OK".
    static int alertWithTitle(std::string const& title, std::string const& message);
    // "OK" and "Cancel" (other), critical.
    static int cancelAlertWithTitle(std::string const& title, std::string const& message);
    // The same, but Return presses Cancel.
    static int safeCancelAlertWithTitle(std::string const& title, std::string const& message);
    // "OK" and the other button.
    static int otherAlertWithTitle(std::string const& title, std::string const& other, std::string const& message);
    // "OK", the alternate and the other button.
    static int alternateAlertWithTitle(std::string const& title, std::string const& other, std::string const& alternate,
                                       std::string const& message);
    // The three buttons given.
    static int alternateAlertWithTitle(std::string const& title, std::string const& defaultButton,
                                       std::string const& other, std::string const& alternate,
                                       std::string const& message);
};
