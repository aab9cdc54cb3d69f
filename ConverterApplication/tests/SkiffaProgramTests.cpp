// The skiffa program itself, started on a private bus in a fresh home and
// driven through its bus services and the Inspector, as a user's desktop
// and the later end-to-end tests reach it.
#include "ConverterApplication/TestSupport/SkiffaProcess.h"
#include "ConverterApplication/TestSupport/TestBus.h"
#include "ConverterApplication/interface/SkiffaBus.h"
#include "Foundation/Exception.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <thread>

using Foundation::Array;
using Foundation::Dictionary;
using Foundation::Value;
using TestSupport::SkiffaProcess;
using TestSupport::field;

namespace {

SkiffaProcess::Options skiffa(std::vector<std::string> arguments = {})
{
    SkiffaProcess::Options options;
    options.program = SKIFFA_PROGRAM;
    options.arguments = std::move(arguments);
    return options;
}

void quitThroughTheDesktop(SkiffaProcess& app)
{
    app.call(SkiffaBus::applicationPath, "org.freedesktop.Application", "ActivateAction",
             {"'quit'", "@av []", "@a{sv} {}"});
}

TEST(SkiffaProgram, ShowsTheBrowserAndQuitsFromTheDesktopOrItsMenu)
{
    TestSupport::TestBus bus;
    {
        SkiffaProcess app(bus, skiffa());
        Array const windows = app.windows().as<Array>();
        ASSERT_EQ(windows.size(), 1u);
        EXPECT_EQ(field(windows[0], "name"), Value("browser"));
        EXPECT_EQ(field(windows[0], "title"), Value("Vorn Skiffa"));
        EXPECT_EQ(field(windows[0], "visible"), Value(true));
        EXPECT_EQ(field(app.widget("browser/sources"), "rows"), Value(Array{})) << "an empty catalogue";

        Array const items = app.menu("browser/File").as<Array>();
        ASSERT_FALSE(items.empty());
        EXPECT_EQ(field(items.back(), "title"), Value("Quit"));
        EXPECT_EQ(field(items.back(), "shortcut"), Value("Ctrl+Q"));

        quitThroughTheDesktop(app);
        EXPECT_EQ(app.waitForExit(std::chrono::seconds(20)), 0) << app.standardError();
    }
    // The menu item, through the delegate's menus and their validation.
    SkiffaProcess app(bus, skiffa());
    Value const tag = field(app.menu("browser/File").as<Array>().back(), "tag");
    EXPECT_TRUE(app.trigger(tag.integerValue()));
    EXPECT_EQ(app.waitForExit(std::chrono::seconds(20)), 0) << app.standardError();
}

TEST(SkiffaProgram, WithoutAWindowAndAsASecondInstance)
{
    TestSupport::TestBus bus;
    SkiffaProcess hidden(bus, skiffa({"-nowindow"}));
    Value const windows = hidden.windows();
    for (Value const& window : windows.as<Array>())
        EXPECT_EQ(field(window, "visible"), Value(false));

    // A second instance cannot take the name, says so, and still starts.
    SkiffaProcess::Options second = skiffa();
    second.busName.clear();
    SkiffaProcess other(bus, second);
    bool logged = false;
    for (int i = 0; i < 200 && !logged; ++i) {
        logged = other.standardError().find("Failed to register 'com.vorn.quel.skiffa'; another instance is "
                                            "probably running.") != std::string::npos;
        if (!logged)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(logged) << other.standardError();
    EXPECT_EQ(other.waitForExit(std::chrono::milliseconds(200)), -1) << "it runs on";
    EXPECT_EQ(other.stop(), 0) << "SIGTERM quits through the usual termination";

    quitThroughTheDesktop(hidden);
    EXPECT_EQ(hidden.waitForExit(std::chrono::seconds(20)), 0) << hidden.standardError();
}

} // namespace
