// Each alert layout as a scripted presenter receives it, and the answer it
// gives back.
#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "Foundation/Exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Keeps every layout it is handed and gives the answer fixed at construction, so a test can check
// both directions without anyone pressing a button.
class ScriptedPresenter : public LumoAlertPresenter {
public:
    explicit ScriptedPresenter(int answer) : answer_(answer) {}
    int runModal(LumoAlertLayout const& layout) override
    {
        shown.push_back(layout);
        return answer_;
    }
    std::vector<LumoAlertLayout> shown;

private:
    int answer_;
};

// Installed for one test, then the default put back.
struct Installed {
    explicit Installed(std::shared_ptr<LumoAlertPresenter> presenter) { LumoAlertUtilities::setPresenter(presenter); }
    // Done in a destructor so that it also happens when a failed ASSERT leaves the test early.
    ~Installed() { LumoAlertUtilities::setPresenter(nullptr); }
};

} // namespace

TEST(LumoAlertUtilities, EachLayoutReachesThePresenterAndItsAnswerComesBack)
{
    using Style = LumoAlertLayout::Style;
    // The button titles are expected as marker text around the key, so the test relies on running
    // without a translation for them.
    std::string const ok = "<not localized - OK>";
    std::string const cancel = "<not localized - Cancel>";
    // A message with a per-cent sign arrives as written.
    std::string const message = "/Volumes/100% full/%@ %d %s";
    // The lambdas capture by reference, so message must outlive the cases; both are locals of the
    // test, with message declared first.
    struct Case {
        char const* name;
        std::function<int()> show;
        LumoAlertLayout expected;
    };
    // After style, title and message, a layout lists its three buttons in the order default,
    // alternate, other. The calls name the other button before the alternate one, so "Skip",
    // "Retry" in the call becomes "Retry", "Skip" in the layout. The cancel and safe cancel cases
    // differ only in the last value.
    Case const cases[] = {
        {"alert", [&] { return LumoAlertUtilities::alertWithTitle("Title", message); },
         {Style::Warning, "Title", message, ok, "", "", LumoAlertDefaultReturn}},
        {"cancel", [&] { return LumoAlertUtilities::cancelAlertWithTitle("Title", message); },
         {Style::Critical, "Title", message, ok, "", cancel, LumoAlertDefaultReturn}},
        {"safe cancel", [&] { return LumoAlertUtilities::safeCancelAlertWithTitle("Title", message); },
         {Style::Critical, "Title", message, ok, "", cancel, LumoAlertOtherReturn}},
        {"other", [&] { return LumoAlertUtilities::otherAlertWithTitle("Title", "Skip", message); },
         {Style::Warning, "Title", message, ok, "", "Skip", LumoAlertDefaultReturn}},
        {"alternate", [&] { return LumoAlertUtilities::alternateAlertWithTitle("Title", "Skip", "Retry", message); },
         {Style::Warning, "Title", message, ok, "Retry", "Skip", LumoAlertDefaultReturn}},
        {"three buttons",
         [&] { return LumoAlertUtilities::alternateAlertWithTitle("Title", "Replace", "Skip", "Keep Both", message); },
         {Style::Warning, "Title", message, "Replace", "Keep Both", "Skip", LumoAlertDefaultReturn}},
    };
    // Each answer gets a fresh presenter and runs through all six cases, so a helper that returned
    // a fixed button would fail for two of the three answers.
    for (int const answer : {LumoAlertDefaultReturn, LumoAlertAlternateReturn, LumoAlertOtherReturn}) {
        auto const presenter = std::make_shared<ScriptedPresenter>(answer);
        Installed const installed(presenter);
        for (Case const& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.show(), answer);
            // An assertion that stops the test, because back() on an empty vector is undefined.
            ASSERT_FALSE(presenter->shown.empty());
            EXPECT_EQ(presenter->shown.back(), c.expected);
        }
        // Catches a helper that shows its alert more than once, which comparing only the last
        // layout would miss.
        EXPECT_EQ(presenter->shown.size(), std::size(cases));
    }
}

TEST(LumoAlertUtilities, WithoutAPresenterAlertsAreLoggedAndAnsweredWithTheDefaultButton)
{
    LumoAlertUtilities::setPresenter(nullptr);
    testing::internal::CaptureStderr();
    // The safe cancel alert is the telling one: its layout ends in LumoAlertOtherReturn, yet the
    // answer without a presenter is the default button. The per-cent signs show that the text is
    // not taken as a format.
    int const answer = LumoAlertUtilities::safeCancelAlertWithTitle("Import failed", "50% of \"%s\" done");
    std::string const logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, LumoAlertDefaultReturn);
    EXPECT_NE(logged.find("Import failed: 50% of \"%s\" done"), std::string::npos) << logged;
}

// Serving another program's request: alerts are answered without being
// shown (Cancel where offered), kept by the outermost scope, and the first
// becomes the request's one error.
TEST(LumoPeerRequestAlerts, AlertsAreAnsweredUnshownAndToldOnceAsTheError)
{
    auto const presenter = std::make_shared<ScriptedAlertPresenter>();
    LumoAlertUtilities::setPresenter(presenter);
    {
        LumoPeerRequestAlerts const outer;
        EXPECT_EQ(LumoAlertUtilities::cancelAlertWithTitle("Missing", "first"), LumoAlertOtherReturn);
        {
            LumoPeerRequestAlerts const inner;
            EXPECT_EQ(LumoAlertUtilities::alertWithTitle("Note", "second"), LumoAlertDefaultReturn);
            EXPECT_EQ(LumoAlertUtilities::safeCancelAlertWithTitle("Again", "third"), LumoAlertOtherReturn);
            EXPECT_NO_THROW(inner.raiseIfAlerted("Failed")) << "only the outermost answers";
        }
        EXPECT_EQ(outer.count(), 3u);
        // The first alert is told in full as title and message, and the rest only as a number: 3
        // alerts leave 2 more.
        EXPECT_EQ(outer.text(), "Missing: first (and 2 more alerts)");
        // Caught by hand rather than with EXPECT_THROW, since the exception's name and reason are
        // checked as well.
        try {
            outer.raiseIfAlerted("Failed");
            ADD_FAILURE() << "no error";
        } catch (Foundation::Exception const& error) {
            EXPECT_EQ(error.name(), "Failed");
            EXPECT_EQ(error.reason(), "Missing: first (and 2 more alerts)");
        }
    }
    EXPECT_TRUE(presenter->shown.empty());
    // Outside a request alerts are shown again; a request without one
    // answers what its work answered.
    LumoAlertUtilities::alertWithTitle("Shown", "now");
    EXPECT_EQ(presenter->titles(), std::vector<std::string>{"Shown"});
    EXPECT_EQ(lumoServeForPeer("Failed", [] { return 7; }), 7);
    // The work itself ends normally here; the alert it raised is what turns the request into an
    // exception.
    EXPECT_THROW(lumoServeForPeer("Failed", [] { LumoAlertUtilities::alertWithTitle("Inside", "a request"); }),
                 Foundation::Exception);
    // Still the one title from before, so the alert inside the request never reached the
    // presenter.
    EXPECT_EQ(presenter->titles(), std::vector<std::string>{"Shown"});
    LumoAlertUtilities::setPresenter(nullptr);
}
