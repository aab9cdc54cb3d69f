// Every text the skiffa program shows is words, never a lookup key, and the
// labels, buttons, tabs, headers and placeholders fit their room at the
// window's default size and at 1024x640. The program runs offscreen in a
// fresh home with a disc, a card and a plain folder, and a user's path opens
// what it has: the first-use dialog, the browser in both view modes with
// each source, every menu and submenu, the Preferences' tabs, the Activity
// window, the About box and the question when quitting during an import.
// The failure lists every offending widget by its path.
#include "ConverterApplication/TestSupport/GVariantText.h"
#include "ConverterApplication/TestSupport/Programs.h"
#include "ConverterApplication/TestSupport/SkiffaProcess.h"
#include "ConverterApplication/TestSupport/TestBus.h"
#include "ConverterApplication/interface/bus/SkiffaBus.h"
#include "Foundation/Exception.h"
#include "Foundation/UserDefaults.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

using Foundation::Array;
using Foundation::Dictionary;
using Foundation::Value;
using TestSupport::SkiffaProcess;
using TestSupport::field;

namespace {

// Up to a minute a step unless told: every window of the program is opened
// in turn.
bool textsWaitFor(std::function<bool()> const& done, int tries = 1200)
{
    return TestSupport::waitUntil(done, tries);
}

std::string textsString(Value const& value)
{
    return value.is<std::string>() ? value.as<std::string>() : std::string();
}

// What the program showed that it should not have, one line a fault.
struct TextsFaults {
    SkiffaProcess& app;
    std::set<std::string> faults;

    Value texts(std::string const& window) const
    {
        return app.call(SkiffaBus::inspectorPath, SkiffaBus::inspectorInterface, "Texts",
                        {TestSupport::gvariantString(window)});
    }

    void note(std::string const& where, std::string const& what, std::string const& shown)
    {
        if (shown.find("<not localized") != std::string::npos)
            faults.insert(where + ": " + what + " shows a key: \"" + shown + "\"");
        // Words of the desktop the system was first made for.
        for (char const* word : {"Finder", "Dock", "\u2318", "\u2325", "~/Movies"})
            if (shown.find(word) != std::string::npos)
                faults.insert(where + ": " + what + " says \"" + word + "\": \"" + shown + "\"");
    }

    // The window's texts (every window's for ""); `fits` also checks that
    // each fits its widget.
    void check(std::string const& where, std::string const& window, bool fits = true)
    {
        Value const shown = texts(window);
        ASSERT_TRUE(shown.is<Array>()) << where;
        for (Value const& entry : shown.as<Array>()) {
            std::string const path = textsString(field(entry, "path"));
            std::string const kind = textsString(field(entry, "kind"));
            std::string const text = textsString(field(entry, "text"));
            note(where, path + " (" + kind + ")", text);
            if (fits && field(entry, "cut") == Value(true)) {
                Value const size = field(entry, "size");
                std::string const room = size.is<Array>() && size.as<Array>().size() == 2
                                             ? std::to_string(size.as<Array>()[0].integerValue()) + "x" +
                                                   std::to_string(size.as<Array>()[1].integerValue())
                                             : std::string("?");
                faults.insert(where + ": " + path + " (" + kind + ", " + room + ") is cut: \"" + text + "\"");
            }
        }
    }

    // A menu's items and, in turn, its submenus'.
    void checkMenu(std::string const& path, int depth = 0)
    {
        Value const items = app.menu(path);
        ASSERT_TRUE(items.is<Array>()) << path;
        for (Value const& item : items.as<Array>()) {
            std::string const title = textsString(field(item, "title"));
            note("menu " + path, "item", title);
            note("menu " + path, "the shortcut of " + title, textsString(field(item, "shortcut")));
            if (field(item, "submenu") == Value(true) && depth < 4 && !title.empty())
                checkMenu(path + "/" + title, depth + 1);
        }
    }

    void checkAlert(std::string const& where, Value const& alert)
    {
        ASSERT_TRUE(alert.is<Dictionary>()) << where << ": no alert\n" << app.standardError();
        for (char const* part : {"title", "message", "informative"})
            note(where, std::string("the alert's ") + part, textsString(field(alert, part)));
        if (Value const buttons = field(alert, "buttons"); buttons.is<Array>())
            for (Value const& button : buttons.as<Array>())
                note(where, "the alert's button", textsString(button));
    }

    // The alert's button whose title holds the word, so that a run that
    // shows keys still gets past its alerts and lists them all.
    void answer(Value const& alert, std::string const& word) const
    {
        if (Value const buttons = field(alert, "buttons"); buttons.is<Array>())
            for (Value const& button : buttons.as<Array>())
                if (textsString(button).find(word) != std::string::npos) {
                    app.answer(textsString(button));
                    return;
                }
        app.answer(word);
    }

    std::vector<std::string> menuBar(std::string const& window) const
    {
        std::vector<std::string> titles;
        Value const shown = texts(window);
        for (Value const& entry : shown.as<Array>())
            if (field(entry, "kind") == Value("menu"))
                titles.push_back(textsString(field(entry, "text")));
        return titles;
    }

    // The tabs of a window as {bar's path, title, geometry}.
    std::vector<Dictionary> tabs(std::string const& window) const
    {
        std::vector<Dictionary> found;
        Value const shown = texts(window);
        for (Value const& entry : shown.as<Array>())
            if (field(entry, "kind") == Value("tab"))
                found.push_back(entry.as<Dictionary>());
        return found;
    }

    bool shown(std::string const& name) const
    {
        Value const windows = app.windows();
        for (Value const& window : windows.as<Array>())
            if (field(window, "name") == Value(name))
                return field(window, "visible") == Value(true);
        return false;
    }

    Value windowOf(std::string const& name) const
    {
        Value const windows = app.windows();
        for (Value const& window : windows.as<Array>())
            if (field(window, "name") == Value(name))
                return window;
        return Value();
    }

    // The tag of a menu's item of that title; none when it has none.
    std::optional<long> tagOf(std::string const& menuPath, std::string const& title) const
    {
        Value const items = app.menu(menuPath);
        for (Value const& item : items.as<Array>())
            if (field(item, "title") == Value(title) && field(item, "tag").is<std::int64_t>())
                return long(field(item, "tag").integerValue());
        return std::nullopt;
    }

    void clickTabs(std::string const& where, std::string const& window, std::function<void()> const& eachTab)
    {
        for (Dictionary const& tab : tabs(window)) {
            Array const frame = Foundation::valueForKey(tab, "geometry").as<Array>();
            std::string const path = Foundation::valueForKey(tab, "path").as<std::string>();
            std::string const title = Foundation::valueForKey(tab, "text").as<std::string>();
            try {
                app.click(path, int(frame.at(0).integerValue() + frame.at(2).integerValue() / 2),
                          int(frame.at(1).integerValue() + frame.at(3).integerValue() / 2));
            } catch (Foundation::Exception const& failure) {
                faults.insert(where + ": " + path + " (tab) cannot be chosen: \"" + title + "\": " + failure.what());
                continue;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            check(where + ", tab " + Foundation::valueForKey(tab, "text").as<std::string>(), window);
            if (eachTab)
                eachTab();
        }
    }

    std::string listed() const
    {
        std::string text;
        for (std::string const& fault : faults)
            text += "\n  " + fault;
        return text;
    }
};

} // namespace

TEST(SkiffaTexts, EveryWindowMenuAndAlertShowsWordsThatFit)
{
    TestSupport::TestBus bus;
    TemporaryFolder const homeFolder;
    std::string const home = homeFolder.path();
    std::string const media = home + "/Footage from the harbour shoot of the second week";
    for (auto const& [kind, name] : {std::pair{"plain", "Harbour"}, std::pair{"disc", "Disc"}, std::pair{"card", "Card"}})
        ASSERT_EQ(TestSupport::runProgram({SKIFFA_FIXTURES, kind, media + "/" + name}).status, 0) << kind;
    {
        Foundation::UserDefaults stored("com.vorn.quel.skiffa", home + "/.config");
        stored.setObject(Value(true), "PromptForUserConfiguration");
    }
    SkiffaProcess::Options options;
    options.program = SKIFFA_PROGRAM;
    options.arguments = {media + "/Harbour", media + "/Disc", media + "/Card"};
    options.environment = {{"HOME", home},
                           {"XDG_CONFIG_HOME", home + "/.config"},
                           {"XDG_DATA_HOME", home + "/.local/share"},
                           {"XDG_CACHE_HOME", home + "/.cache"}};
    SkiffaProcess app(bus, options);
    TextsFaults faults{app, {}};

    // The first-use dialog shows its folders whole.
    ASSERT_TRUE(textsWaitFor([&] { return faults.shown("setup"); })) << app.standardError();
    faults.check("the first-use dialog", "setup");
    app.click("setup/ok", 4, 4);
    ASSERT_TRUE(textsWaitFor([&] { return faults.shown("browser"); })) << app.standardError();
    // The plain folder, the disc and the card reader's folder, a source a card.
    auto const sources = [&] { return field(app.widget("browser/sources"), "rows"); };
    ASSERT_TRUE(textsWaitFor([&] { return sources().is<Array>() && sources().as<Array>().size() == 5u; }))
        << app.standardError();

    // The browser at its default size, then at 1024x640, with each source
    // chosen, in the grid and in the list; its menus and their submenus.
    std::vector<std::string> const menus = faults.menuBar("browser");
    ASSERT_FALSE(menus.empty());
    auto const eachSource = [&](std::string const& where) {
        for (std::size_t row = 0; row < 3; ++row) {
            if (row > 0)
                app.key("browser/sources", "Down");
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            faults.check(where + ", source " + std::to_string(row + 1), "browser");
            faults.clickTabs(where + ", source " + std::to_string(row + 1), "browser", {});
        }
        app.key("browser/sources", "Home");
    };
    eachSource("the browser at its default size");
    app.call(SkiffaBus::inspectorPath, SkiffaBus::inspectorInterface, "Resize",
             {TestSupport::gvariantString("browser"), "int64 1024", "int64 640"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    eachSource("the browser at 1024x640");
    for (std::string const& menu : menus)
        faults.checkMenu("browser/" + menu);
    std::optional<long> const asList = faults.tagOf("browser/View", "as List");
    ASSERT_TRUE(asList);
    ASSERT_TRUE(app.trigger(*asList));
    eachSource("the browser's list at 1024x640");
    std::optional<long> const asImages = faults.tagOf("browser/View", "as Images");
    ASSERT_TRUE(asImages);
    ASSERT_TRUE(app.trigger(*asImages));

    // The Preferences: each tab, the window where it was; Escape closes it.
    std::string const applicationMenu = menus.front();
    std::optional<long> const preferences = faults.tagOf("browser/" + applicationMenu, "Preferences\u2026");
    ASSERT_TRUE(preferences) << "no Preferences item in " << applicationMenu << faults.listed();
    ASSERT_TRUE(app.trigger(*preferences));
    ASSERT_TRUE(textsWaitFor([&] { return faults.shown("preferences"); })) << app.standardError();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Array const place = field(faults.windowOf("preferences"), "geometry").as<Array>();
    faults.check("the Preferences", "preferences");
    faults.clickTabs("the Preferences", "preferences", [&] {
        Array const now = field(faults.windowOf("preferences"), "geometry").as<Array>();
        EXPECT_EQ(now.at(0), place.at(0)) << "the Preferences moved as a tab was chosen";
        EXPECT_EQ(now.at(1), place.at(1)) << "the Preferences moved as a tab was chosen";
    });
    app.key("preferences", "Escape");
    EXPECT_TRUE(textsWaitFor([&] { return !faults.shown("preferences"); }, 100)) << "Escape leaves the Preferences open";

    // The Activity window.
    EXPECT_TRUE(app.trigger(8001));
    EXPECT_TRUE(textsWaitFor([&] { return faults.shown("Activity"); }, 400)) << app.standardError();
    faults.check("the Activity window", "Activity");

    // The About box: the program's name and version.
    std::optional<long> about;
    for (std::string const& menu : menus)
        if (!about)
            about = faults.tagOf("browser/" + menu, "About Skiffa");
    ASSERT_TRUE(about) << faults.listed();
    std::thread aboutRun([&] { app.trigger(*about); });
    Value const aboutBox = app.waitForAlert();
    faults.checkAlert("the About box", aboutBox);
    EXPECT_NE(textsString(field(aboutBox, "message")).find("1.0.0"), std::string::npos)
        << textsString(field(aboutBox, "message"));
    faults.answer(aboutBox, "OK");
    aboutRun.join();

    // The menu of a right click on a clip of the disc; Escape closes it.
    // (The sources list opens its menu on the right button's press, which
    // the Inspector does not send; its items are the menu bar's.)
    app.key("browser/sources", "Down");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    for (auto const& [where, path] : {std::pair{"a clip's menu", "browser/clips/grid"}}) {
        std::size_t const without = faults.texts("").as<Array>().size();
        app.call(SkiffaBus::inspectorPath, SkiffaBus::inspectorInterface, "ContextMenu",
                 {TestSupport::gvariantString(path), "int64 20", "int64 20"});
        EXPECT_TRUE(textsWaitFor([&] { return faults.texts("").as<Array>().size() > without; }, 100))
            << where << " does not open";
        faults.check(where, "");
        app.key(path, "Escape");
        EXPECT_TRUE(textsWaitFor([&] { return faults.texts("").as<Array>().size() == without; }, 100))
            << where << " stays open";
    }

    // A search that finds nothing, and its count beside the field.
    app.call(SkiffaBus::inspectorPath, SkiffaBus::inspectorInterface, "Insert",
             {TestSupport::gvariantString("browser/search"), TestSupport::gvariantString("zzzz")});
    EXPECT_TRUE(textsWaitFor([&] { return !textsString(field(app.widget("browser/searchStatus"), "text")).empty(); }, 200));
    faults.check("a search that finds nothing", "browser");
    app.key("browser/search", "A", 0x04000000); // Ctrl, Qt's bit
    app.key("browser/search", "Backspace");

    // Full screen, over the disc's first clip, clicked; Escape leaves it.
    // The rows of the sources list are 40 points high.
    app.click("browser/sources", 20, 60);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    app.click("browser/clips/grid", 60, 60);
    std::optional<long> fullScreen;
    for (std::string const& menu : menus)
        if (!fullScreen)
            fullScreen = faults.tagOf("browser/" + menu, "Show Full Screen");
    ASSERT_TRUE(fullScreen);
    ASSERT_TRUE(textsWaitFor([&] { return app.trigger(*fullScreen); }, 200)) << "Show Full Screen stays disabled";
    ASSERT_TRUE(textsWaitFor([&] { return faults.shown("fullscreen"); })) << app.standardError();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    faults.check("full screen", "fullscreen");
    app.key("fullscreen", "Escape");
    EXPECT_TRUE(textsWaitFor([&] { return !faults.shown("fullscreen"); }, 400)) << "Escape leaves full screen on";
    // The clip zooms back into the preview.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));

    // The question when quitting while imports run.
    std::string const application = "com.vorn.quel.skiffa.Application";
    Value const ordered = app.call(SkiffaBus::applicationPath, "org.freedesktop.DBus.Properties", "Get",
                                   {"'" + application + "'", "'orderedSources'"});
    ASSERT_TRUE(ordered.is<Array>() && !ordered.as<Array>().empty()) << app.standardError();
    std::string clips;
    for (Value const& source : ordered.as<Array>()) {
        Value const listed = app.call(source.as<std::string>(), "org.freedesktop.DBus.Properties", "Get",
                                      {"'com.vorn.quel.skiffa.Source'", "'orderedClips'"});
        if (listed.is<Array>())
            for (Value const& clip : listed.as<Array>())
                clips += (clips.empty() ? "objectpath '" : ", '") + clip.as<std::string>() + "'";
    }
    ASSERT_FALSE(clips.empty());
    std::string many = clips;
    for (int round = 1; round < 10; ++round)
        many += ", " + clips.substr(std::string("objectpath ").size());
    app.call(SkiffaBus::applicationPath, application, "Import", {"[" + many + "]", "@a{sv} {}"});
    app.call(SkiffaBus::applicationPath, "org.freedesktop.Application", "ActivateAction",
             {"'quit'", "@av []", "@a{sv} {}"});
    Value const asked = app.waitForAlert();
    faults.checkAlert("the quit question", asked);
    faults.check("the quit question's windows", "", false);
    faults.answer(asked, "Quit");
    EXPECT_EQ(app.waitForExit(std::chrono::seconds(60)), 0) << app.standardError();

    EXPECT_TRUE(faults.faults.empty()) << faults.listed();
}

// The core's command prints the same texts: words, never keys.
TEST(SkiffaTexts, TheCoresCommandSpeaksInWordsOfTheDisc)
{
    TemporaryFolder const home;
    std::string const disc = home.path() + "/Disc";
    // Making the sample disc by hand prints the files it made and nothing
    // on standard error: it once probed every file as a folder, and the
    // library said why each probe failed.
    TestSupport::ProgramResult const made = TestSupport::runProgram({SKIFFA_FIXTURES, "disc", disc});
    ASSERT_EQ(made.status, 0) << made.errors;
    EXPECT_EQ(made.errors, "");
    std::vector<std::vector<std::string>> const commands = {
        {"add", disc},
        {"list"},
        {"sync", disc},
        {"meta", disc + "/Clip/C0001.MXF"},
        {"meta", disc + "/Clip/C0001M01.XML"},
        {"meta", disc + "/Edit/E0001E01.SMI"},
        {"clip", disc + "/Clip/C0001.MXF", "--title", std::string(200, 'x')},
    };
    for (std::vector<std::string> const& command : commands) {
        std::vector<std::string> arguments = {SKIFFA_CORE, "--home", home.path()};
        arguments.insert(arguments.end(), command.begin(), command.end());
        TestSupport::ProgramResult const run = TestSupport::runProgram(arguments);
        EXPECT_NE(run.status, -1) << command.front();
        EXPECT_FALSE(run.output.empty() && run.errors.empty()) << command.front();
        for (std::string const* text : {&run.output, &run.errors}) {
            std::size_t const key = text->find("<not localized");
            EXPECT_EQ(key, std::string::npos)
                << command.front() << ": " << text->substr(key == std::string::npos ? 0 : key, 120);
        }
    }
}
