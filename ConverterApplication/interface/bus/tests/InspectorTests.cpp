// The program's bus services and the Inspector end to end: a window program
// on them (InspectorTestApp) started by SkiffaProcess on a private bus and
// driven through gdbus.
#include "ConverterApplication/TestSupport/Programs.h"
#include "ConverterApplication/TestSupport/SkiffaProcess.h"
#include "ConverterApplication/TestSupport/TestBus.h"
#include "ConverterApplication/interface/bus/SkiffaBus.h"
#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "ConverterApplication/TestSupport/ServeUntil.h"
#include "Interapp/Callers.h"
#include "Foundation/Exception.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <map>
#include <filesystem>
#include <thread>

using Foundation::Array;
using Foundation::Dictionary;
using Foundation::Value;
using TestSupport::SkiffaProcess;
using TestSupport::field;

namespace {

char const* const applicationInterface = "org.freedesktop.Application";

// INSPECTOR_TEST_APP is a macro the build has to define as the path of the window program.
SkiffaProcess::Options testApp(std::vector<std::string> arguments = {})
{
    SkiffaProcess::Options options;
    options.program = INSPECTOR_TEST_APP;
    options.arguments = std::move(arguments);
    return options;
}

// Turns the outcome of a call into a string to compare: the name of the Foundation::Exception it
// raised, or "answered". Exceptions of other types pass through and fail the test.
std::string errorOf(std::function<void()> const& call)
{
    try {
        call();
    } catch (Foundation::Exception const& error) {
        return error.name();
    }
    return "answered";
}

// Polls up to 200 times with 50 ms between, so it gives up after about 10 seconds plus the time
// spent in done. The condition runs repeatedly and must bear that. This thread sleeps meanwhile,
// which suits waiting for another process, not for a service in this one.
bool eventually(std::function<bool()> const& done)
{
    for (int i = 0; i < 200; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(InspectorTest, ReadsAndDrivesTheWindows)
{
    TestSupport::TestBus bus;
    SkiffaProcess app(bus, testApp());

    Array const windows = app.windows().as<Array>();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(field(windows[0], "name"), Value("browser"));
    EXPECT_EQ(field(windows[0], "title"), Value("Vorn Skiffa"));
    EXPECT_EQ(field(windows[0], "visible"), Value(true));

    // The path joins the object names of the window and the table and leaves out the splitter that
    // lies between them.
    Value const sources = app.widget("browser/sources");
    EXPECT_EQ(field(sources, "class"), Value("QTableView"));
    EXPECT_EQ(field(sources, "rows"), Value(Array{Array{"Disc A", "3 clips"}, Array{"Card B", "1 clip"}}));
    EXPECT_EQ(field(sources, "selectedRows"), Value(Array{}));
    // A click on the second row selects it.
    Array const geometry = field(sources, "geometry").as<Array>();
    // The point has to fall below the header and the first row; the selection then reads 1, as
    // rows count from 0.
    app.click("browser/sources", 40, 45);
    EXPECT_EQ(field(app.widget("browser/sources"), "selectedRows"), Value(Array{1})) << geometry.size();

    // The separator counts as an entry, hence four: Count, Never, the separator, Quit. Never is
    // disabled by the handler of aboutToShow and not when it is created, so reading the menu has
    // to run that handler first. The title "&Quit" is listed without its mnemonic mark.
    Array const items = app.menu("browser/File").as<Array>();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(field(items[0], "title"), Value("Count"));
    EXPECT_EQ(field(items[1], "enabled"), Value(false)) << "validated as the menu opens";
    EXPECT_EQ(field(items[2], "separator"), Value(true));
    EXPECT_EQ(field(items[3], "title"), Value("Quit"));
    EXPECT_EQ(field(items[3], "tag"), Value(1));
    EXPECT_EQ(field(items[3], "shortcut"), Value("Ctrl+Q"));

    // The handler counts up and writes the number to the label, so "2" shows that two triggers ran
    // it exactly twice.
    EXPECT_TRUE(app.trigger(3));
    EXPECT_TRUE(app.trigger(3));
    EXPECT_EQ(field(app.widget("browser/answer"), "text"), Value("2"));
    EXPECT_FALSE(app.trigger(2)) << "a disabled item never runs";
    // A tag no item has is an error, unlike the plain false of a disabled item.
    EXPECT_EQ(errorOf([&] { app.trigger(99); }), "com.vorn.quel.skiffa.Inspector.Error.NoSuchItem");
    EXPECT_EQ(errorOf([&] { app.widget("browser/missing"); }), "com.vorn.quel.skiffa.Inspector.Error.NoSuchWidget");

    // The alert, read and answered, its text shown as written.
    EXPECT_EQ(errorOf([&] { app.alert(); }), "com.vorn.quel.skiffa.Inspector.Error.NoAlert");
    app.click("browser/ask", 5, 5);
    Value alert;
    // The click returns before the alert is up, because the program opens it from a zero timer.
    // Until then alert() raises NoAlert; the first call that succeeds also fills the variable read
    // below.
    ASSERT_TRUE(eventually([&] { return errorOf([&] { alert = app.alert(); }) == "answered"; }));
    EXPECT_EQ(field(alert, "style"), Value("warning"));
    EXPECT_EQ(field(alert, "message"), Value("Delete the clip <b>A</b>?"));
    EXPECT_EQ(field(alert, "informative"), Value("It cannot be undone."));
    // The default is Cancel while the test answers Delete, so the label read afterwards tells the
    // chosen button from the default one.
    EXPECT_EQ(field(alert, "default"), Value("Cancel"));
    Array const buttons = field(alert, "buttons").as<Array>();
    EXPECT_EQ(buttons.size(), 2u);
    app.answer("Delete");
    // The label changes once the alert's exec has returned, which may be after the answer call
    // came back, hence the polling.
    ASSERT_TRUE(eventually([&] { return field(app.widget("browser/answer"), "text") == Value("Delete"); }));

    Foundation::Data const png = app.grab("browser");
    // A PNG file starts with a signature of eight bytes, with the letters P, N and G at indexes 1
    // to 3. The size is asserted first so that the indexing below stays in range.
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png[1], 'P');
    EXPECT_EQ(png[2], 'N');
    EXPECT_EQ(png[3], 'G');

    // A key equivalent through the synthesized keys ends the program.
    app.key("browser/sources", "Ctrl+Q");
    EXPECT_EQ(app.waitForExit(std::chrono::seconds(20)), 0);
}

// Texts lists each text with whether it fits its widget: a label, a
// wrapped label, a button, a path (whole, or cut but whole in its tool tip),
// a placeholder and a tab row too narrow for its tabs.
TEST(InspectorTest, TextsSayWhichDoNotFitTheirWidgets)
{
    TestSupport::TestBus bus;
    SkiffaProcess app(bus, testApp({"-texts"}));
    // Arguments are written in GVariant text form, so a string needs its own single quotes inside
    // the C++ literal.
    Value const texts = app.call(SkiffaBus::inspectorPath, SkiffaBus::inspectorInterface, "Texts", {"'texts'"});
    ASSERT_TRUE(texts.is<Array>());
    // Whether a widget has a cut text, keyed by the last part of its path: "texts/cutLabel" is
    // stored as "cutLabel". A widget listed more than once counts as cut as soon as one of its
    // entries is.
    std::map<std::string, bool> cutOf;
    std::vector<std::string> tabsCut;
    for (Value const& entry : texts.as<Array>()) {
        std::string const path = field(entry, "path").as<std::string>();
        bool const cut = field(entry, "cut") == Value(true);
        // Tabs are gathered apart from the other texts, since which of them are cut depends on the
        // font and style; the test asks merely that the list is not empty.
        if (field(entry, "kind") == Value("tab")) {
            EXPECT_TRUE(field(entry, "geometry").is<Array>());
            if (cut)
                tabsCut.push_back(field(entry, "text").as<std::string>());
        } else if (field(entry, "kind") != Value("title")) {
            cutOf[path.substr(path.rfind('/') + 1)] = cutOf[path.substr(path.rfind('/') + 1)] || cut;
        }
    }
    for (char const* name : {"fitsLabel", "cutLabel", "cutWrapped", "fitsButton", "cutButton", "fitsPath",
                             "fitsPathWithItsToolTip", "cutPath", "cutPlaceholder"}) {
        // The name has to be looked for first: operator[] would add a missing one as false, and a
        // "fits" widget that was not listed would then pass.
        ASSERT_TRUE(cutOf.contains(name)) << name;
        // The expected value is in the name itself: "cutPath" must be cut, "fitsPath" must not.
        EXPECT_EQ(cutOf[name], std::string(name).starts_with("cut")) << name;
    }
    EXPECT_FALSE(tabsCut.empty()) << "four tabs in 120 points";
}

TEST(InspectorTest, ApplicationInterfaceActivatesOpensAndQuits)
{
    TestSupport::TestBus bus;
    SkiffaProcess::Options options = testApp();
    // The home is made before the program starts, by skiffa-core.
    options.coreProgram = SKIFFA_CORE;
    // The file is looked for under app.home() below, which is what "{home}" has to become.
    options.coreCommands = {{"catalogue", "create", "{home}/catalogue.db"}};
    SkiffaProcess app(bus, options);
    EXPECT_TRUE(std::filesystem::is_regular_file(app.home() + "/catalogue.db"));
    // The "@a{sv}" prefix gives the empty dictionary its type, which "{}" alone does not show in
    // GVariant text.
    app.call(SkiffaBus::applicationPath, applicationInterface, "Activate", {"@a{sv} {}"});
    app.call(SkiffaBus::applicationPath, applicationInterface, "Open",
             {"['file:///media/disc%20A/CLIP.MXF']", "@a{sv} {}"});
    // localPath refuses the https URI before the callback runs, so this call adds no "open" line
    // to the output compared at the end.
    EXPECT_EQ(errorOf([&] {
                  app.call(SkiffaBus::applicationPath, applicationInterface, "Open",
                           {"['https://example.com/a']", "@a{sv} {}"});
              }),
              "org.freedesktop.Application.Error.InvalidArgs");
    EXPECT_EQ(errorOf([&] {
                  app.call(SkiffaBus::applicationPath, applicationInterface, "ActivateAction",
                           {"'preferences'", "@av []", "@a{sv} {}"});
              }),
              "org.freedesktop.Application.Error.UnknownAction");
    // The call returns without an error although it ends the program, because the terminate
    // callback runs from a timer after the answer.
    app.call(SkiffaBus::applicationPath, applicationInterface, "ActivateAction", {"'quit'", "@av []", "@a{sv} {}"});
    EXPECT_EQ(app.waitForExit(std::chrono::seconds(20)), 0);
    // The whole output is compared, so the order of the calls, the decoded "%20" and the silence
    // of the refused calls are checked together.
    EXPECT_EQ(app.standardOutput(), "reopen\nopen /media/disc A/CLIP.MXF\n");
}

TEST(InspectorTest, InstancesWindowsAndFailedStarts)
{
    TestSupport::TestBus bus;
    {
        // The end of this block destroys the name's owner before the next program is started on
        // the same bus.
        SkiffaProcess hidden(bus, testApp({"-nowindow"}));
        Value const windows = hidden.windows();
        // Holds for an empty list as well as for windows that exist but are hidden.
        for (Value const& window : windows.as<Array>())
            EXPECT_EQ(field(window, "visible"), Value(false));

        // A second instance cannot take the name, says so, and runs on.
        SkiffaProcess::Options second = testApp();
        second.busName.clear();
        SkiffaProcess other(bus, second);
        EXPECT_TRUE(eventually([&] {
            return other.standardError().find(
                       "Failed to register 'com.vorn.quel.skiffa'; another instance is probably running.") !=
                   std::string::npos;
        })) << other.standardError();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // A wait of zero asks for the state at this moment, and -1 means that the program has not
        // ended. The pause above gives it time to quit if the refused name made it do so.
        EXPECT_EQ(other.waitForExit(std::chrono::milliseconds(0)), -1) << "it still runs";
        // The status of a program ended by a signal is 128 plus the signal's number: 128 + 15 =
        // 143 for SIGTERM.
        EXPECT_EQ(other.stop(), 128 + SIGTERM);
    }

    // Without SKIFFA_INSPECT=1 there is no Inspector.
    SkiffaProcess::Options plain = testApp();
    // Set, but not to "1": being present in the environment is not enough.
    plain.environment["SKIFFA_INSPECT"] = "0";
    SkiffaProcess uninspected(bus, plain);
    // The object itself is missing, so the bus library answers UnknownObject and not an unknown
    // interface or method.
    EXPECT_EQ(errorOf([&] { uninspected.windows(); }), "org.freedesktop.DBus.Error.UnknownObject");
    // Stopped by hand because the object lives until the end of the test, while the last check
    // expects that nobody owns the name.
    uninspected.stop();

    // A start that fails shows the program's standard error and leaves
    // nothing running.
    try {
        // With "-fail" the program returns 3 before it creates its QApplication, so it does not
        // reach the bus and the constructor has to raise.
        SkiffaProcess failing(bus, testApp({"-fail"}));
        ADD_FAILURE() << "the failing program started";
    } catch (std::runtime_error const& failure) {
        EXPECT_NE(std::string(failure.what()).find("failing on purpose"), std::string::npos) << failure.what();
    }
    SkiffaProcess::Options badHome = testApp();
    badHome.coreProgram = SKIFFA_CORE;
    // The command that prepares the home fails here, and the constructor has to raise for that
    // too.
    badHome.coreCommands = {{"no-such-command"}};
    EXPECT_THROW(SkiffaProcess(bus, badHome), std::runtime_error);
    // gdbus waits one second for the name and ends with a status other than 0 if it does not
    // appear, so this shows that none of the starts above left an owner behind.
    EXPECT_FALSE(TestSupport::runProgram({"gdbus", "wait", "--session", "--timeout", "1", SkiffaBus::busName})
                     .status == 0);
}

// Opening documents that cannot be opened: the call answers at once with
// its own result, and the user is told once, after it, however many alerts
// there were; a list longer than a request may carry is refused.
TEST(SkiffaBusTest, OpenAnswersAtOnceWithItsAlertsAsOneError)
{
    TestSupport::TestBus bus;
    SkiffaBus::Callbacks callbacks;
    int opened = 0;
    // Two alerts for each path, then one exception after the last: two paths make four alerts and
    // a single error.
    callbacks.openFiles = [&opened](std::vector<std::string> const& paths) {
        for (std::string const& path : paths) {
            ++opened;
            LumoAlertUtilities::alertWithTitle("Cannot Open", path + " is not there");
            LumoAlertUtilities::alertWithTitle("No Clips Updated", "Nothing was read");
        }
        throw Foundation::Exception("OpenFailed", "Not every path given could be opened");
    };
    // The services run in this process on the private bus; the default argument would take the
    // session bus.
    SkiffaBus::Services services(callbacks, Interapp::Bus::connect(bus.address()));
    ASSERT_TRUE(services.ownsName());
    auto const presenter = std::make_shared<ScriptedAlertPresenter>();
    LumoAlertUtilities::setPresenter(presenter);
    // The service and the waiting caller share this process, so the call goes through serving,
    // which has to keep the service answering while gdbus waits.
    auto const open = [&](std::string const& uris) -> std::pair<std::string, std::string> {
        try {
            TestSupport::serving([&] {
                return TestSupport::gdbusCall(SkiffaBus::busName, SkiffaBus::applicationPath, applicationInterface,
                                              "Open", {uris, "{}"});
            });
        } catch (Foundation::Exception const& error) {
            return {error.name(), error.reason()};
        }
        return {"answered", ""};
    };
    // The callback's exception is the call's error: its name comes after the interface's name and
    // ".Error.", and its reason is passed on unchanged. The alerts are not part of it.
    EXPECT_EQ(open("['file:///nowhere/a.qrntlog', 'file:///nowhere/b.qrntlog']"),
              (std::pair<std::string, std::string>{"org.freedesktop.Application.Error.OpenFailed",
                                                   "Not every path given could be opened"}));
    EXPECT_EQ(opened, 2);
    // Waits for the first alert, then serves 100 ms longer with a condition that stays false, so
    // that a second alert would have time to show up before the count is checked.
    ASSERT_TRUE(TestSupport::serveUntil([&] { return !presenter->shown.empty(); }));
    TestSupport::serveUntil([] { return false; }, std::chrono::milliseconds(100));
    ASSERT_EQ(presenter->shown.size(), 1u);
    EXPECT_EQ(presenter->shown[0].messageText, "Cannot Open");
    // Four alerts were raised: the first is shown with its text, the other three are only counted.
    EXPECT_EQ(presenter->shown[0].informativeText, "/nowhere/a.qrntlog is not there\n\n(and 3 more alerts)");
    std::string many = "[";
    // The loop includes the limit itself, which makes one entry more than a request may carry.
    for (std::size_t i = 0; i <= Interapp::maximumRequestEntries; ++i)
        many += (i == 0 ? "'file:///nowhere/" : ", 'file:///nowhere/") + std::to_string(i) + ".qrntlog'";
    EXPECT_EQ(open(many + "]").first, "org.freedesktop.Application.Error.InvalidArgs");
    // Still 2 from the first call: the long list was refused before the callback ran.
    EXPECT_EQ(opened, 2);
    // The presenter is shared by the whole process, so it is taken back before the next test. The
    // local pointer keeps the object alive for the last check.
    LumoAlertUtilities::setPresenter(nullptr);
    EXPECT_EQ(presenter->shown.size(), 1u);
}

TEST(SkiffaBusTest, FileURIsOnly)
{
    EXPECT_EQ(SkiffaBus::localPath("file:///a/b%20c.MXF"), "/a/b c.MXF");
    // One URI for each reason to refuse: another scheme, a relative path, a query, a text without
    // a scheme, and an encoded null byte.
    for (char const* uri : {"http://host/a", "file:relative", "file:///a?x=1", "not a uri at all", "file:///a%00b"})
        EXPECT_THROW(SkiffaBus::localPath(uri), Foundation::Exception) << uri;
}

} // namespace
