#include "ConverterApplication/clips/LumoLibrary.h"
#include "ConverterApplication/interface/BrowserWindow.h"
#include "ConverterApplication/shell/SkiffaApplicationDelegate.h"
#include "ConverterApplication/sources/MXFSource.h"
#include "Platform/AppKit/QtMenuBinding.h"
#include "Platform/AppKit/tests/QtTestSupport.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

std::shared_ptr<MXFSource> source(std::string name)
{
    auto made = std::make_shared<MXFSource>();
    made->setName(std::move(name));
    return made;
}

} // namespace

TEST(BrowserWindow, ShowsTheLibrarysSourcesByDisplayNameBesideTheClipsArea)
{
    LumoLibrary::sharedLibrary().setSources({});
    BrowserWindow window;
    EXPECT_EQ(window.objectName(), "browser");
    EXPECT_EQ(window.windowTitle(), "Vorn Skiffa");
    auto* const split = window.findChild<QSplitter*>("split");
    ASSERT_NE(split, nullptr);
    auto* const list = split->findChild<QTableView*>("sources");
    ASSERT_NE(list, nullptr);
    EXPECT_NE(split->findChild<QWidget*>("clips"), nullptr);
    EXPECT_EQ(list->model()->rowCount(), 0);

    LumoLibrary::sharedLibrary().setSources({source("DISC_0001"), source("Card A")});
    window.reloadSources();
    ASSERT_EQ(list->model()->rowCount(), 2);
    EXPECT_EQ(list->model()->data(list->model()->index(1, 0)).toString(), "Card A");
    EXPECT_EQ(list->model()->headerData(0, Qt::Horizontal).toString(), "Sources");
    LumoLibrary::sharedLibrary().setSources({});
}

TEST(SkiffaApplicationDelegate, ShowsTheBrowserUnlessToldNotToAndQuitsFromTheFileMenu)
{
    for (bool const windowless : {false, true}) {
        std::vector<std::string> commandLine{"skiffa"};
        if (windowless)
            commandLine.push_back("-nowindow");
        TestApplication made(commandLine, std::make_shared<SkiffaApplicationDelegate>(
                                              [] { return std::make_unique<BrowserWindow>(); }));
        AppKit::Application& application = made.application;
        auto const& delegate = made.delegate;
        bool quitShown = false;
        QTimer::singleShot(0, [&] {
            AppKit::Window* const window = delegate->browserWindow();
            EXPECT_EQ(window != nullptr, !windowless);
            if (window) {
                EXPECT_TRUE(window->isVisible());
                auto* const file = window->menuBar()->findChild<QMenu*>("File");
                QAction* const quit = file ? file->findChild<QAction*>("Quit") : nullptr;
                quitShown = quit && quit->property("tag").toInt() == SkiffaMenuTagQuit &&
                            quit->shortcut() == QKeySequence("Ctrl+Q");
                QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
            } else {
                quitShown = true;
                EXPECT_TRUE(delegate->menuBinding()->triggerTag(SkiffaMenuTagQuit));
            }
        });
        QTimer::singleShot(10000, [] { QCoreApplication::exit(3); });
        EXPECT_EQ(application.run(), 0) << windowless;
        EXPECT_TRUE(quitShown) << windowless;
    }
}
