// The server's window and bus pieces in this process: the work count in
// the title, on the icon and in the launcher-entry signal; the table's
// delete, select all and drops; refusals as bus errors; a second server.
#include "ConverterApplication/TestSupport/TestBus.h"
#include "Foundation/RunLoop.h"
#include "Interapp/Client.h"
#include "Interapp/PostedReceiver.h"
#include "Interapp/Values.h"
#include "ConverterApplication/TestSupport/ServeUntil.h"
#include "ServerScene.h"
#include "Server/LumoExporterDockIcon.h"
#include "Server/OutpostServer.h"
#include "Server/OutpostWindow.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>

#include <chrono>
#include <cmath>

using Foundation::Dictionary;
using Foundation::Value;
using Item = LumoExportTableView::Item;

namespace {

// The largest difference among red, green and blue, with alpha left out: (10, 20, 30) against (12,
// 20, 25) gives 5.
int channelDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

TEST(OutpostWindow, TheCountInTheTitleAndAsTheIconsBadge)
{
    AppKit::ArrayController<Item> controller;
    OutpostWindow window(controller, {});
    QImage const plain = LumoExporterDockIcon::applicationIcon();
    struct Case {
        long count;
        std::string title;
    };
    // 999 is the last count shown in digits and 1000 the first shown as infinity. Zero stands last
    // on purpose, so that it has to clear a badge that is already there.
    for (Case const& c : std::vector<Case>{{1, "Outpost (1)"}, {999, "Outpost (999)"}, {1000, "Outpost (\u221E)"},
                                           {0, "Outpost"}}) {
        window.setCount(c.count);
        EXPECT_EQ(window.title(), c.title);
        // Brought to one format because `QImage` treats images of different formats as unequal
        // even when they look the same.
        QImage const icon = window.iconImage().convertToFormat(QImage::Format_ARGB32);
        if (c.count == 0) {
            EXPECT_EQ(icon, plain.convertToFormat(QImage::Format_ARGB32)) << "the plain icon again";
            EXPECT_TRUE(LumoExporterDockIcon::badgeRect(plain, 0).isEmpty());
            continue;
        }
        // Worked out from the plain icon with the function under test, so the pixel checks below
        // follow the badge wherever its size puts it.
        QRectF const badge = LumoExporterDockIcon::badgeRect(plain, c.count);
        // Centred across, below the middle, no wider than the icon allows.
        EXPECT_NEAR(badge.center().x(), plain.width() / 2.0, 0.5) << c.count;
        EXPECT_GT(badge.center().y(), plain.height() / 2.0) << c.count;
        EXPECT_LE(badge.width(), plain.width() - 6) << c.count;
        // Inside the badge, left of the text: the dark fill (white 0.2 at
        // 0.6) over the icon; the outline is white.
        QPoint const inside(static_cast<int>(badge.left() + 7), static_cast<int>(badge.center().y()));
        QRgb const under = plain.pixel(inside);
        // Ordinary source-over blending per channel: white 0.2 is 51 of 255, so an icon channel of
        // 200 gives 0.6 * 51 + 0.4 * 200 = 110.6, cut to 110.
        QRgb const expected = qRgb(static_cast<int>(0.6 * 51 + 0.4 * qRed(under)),
                                   static_cast<int>(0.6 * 51 + 0.4 * qGreen(under)),
                                   static_cast<int>(0.6 * 51 + 0.4 * qBlue(under)));
        // A few steps of slack, because the painter and the casts above need not round alike.
        EXPECT_LE(channelDistance(icon.pixel(inside), expected), 3) << c.count;
        QRgb const edge = icon.pixel(static_cast<int>(badge.center().x()), static_cast<int>(badge.top()));
        EXPECT_GT(qRed(edge), 200) << c.count;
        // The text is white within the badge.
        bool white = false;
        // Starts and stops 16 pixels in from the sides, so the white outline cannot pass for text.
        // One bright pixel on the middle row is enough.
        for (int x = static_cast<int>(badge.left()) + 16; x < badge.right() - 16; ++x)
            white = white || qRed(icon.pixel(x, static_cast<int>(badge.center().y()))) > 240;
        EXPECT_TRUE(white) << c.count;
    }
    // The badge of the infinity sign is as wide as one character's allows;
    // a wide count stays within the icon.
    EXPECT_LT(LumoExporterDockIcon::badgeRect(plain, 1000).width(), LumoExporterDockIcon::badgeRect(plain, 999).width());
}

// Fills the texts the table shows, with the ID in the name, so a row can be told by its first
// column.
std::shared_ptr<LumoExportWorkItem> tableItem(long id, LumoExportWorkItem::State state)
{
    auto made = std::make_shared<LumoExportWorkItem>();
    made->ID = id;
    made->state = state;
    made->nameDisplay = "n" + std::to_string(id);
    made->destinationDisplay = "~/out";
    made->status = "s";
    return made;
}

TEST(LumoExportTableView, DeleteTakesOnlyCompletedItemsSelectAllAndDropsAtTheEnd)
{
    using State = LumoExportWorkItem::State;
    AppKit::ArrayController<Item> controller;
    // Completed items sit at 1 and 3 between unfinished ones, so a delete that went by position or
    // took one block would leave the wrong rows.
    controller.setContent({tableItem(0, State::Busy), tableItem(1, State::Complete), tableItem(2, State::Unprocessed),
                           tableItem(3, State::Complete)});
    std::vector<std::vector<std::string>> dropped;
    // Two callbacks, for delete and for dropped paths. The view passes on the selected items and
    // the filter by state is in this callback, so the view itself does not decide what may go.
    LumoExportTableView view(
        controller, {[&controller](std::vector<Item> const& items) {
                         for (Item const& each : items)
                             if (each->state == State::Complete)
                                 controller.removeObject(each);
                     },
                     [&dropped](std::vector<std::string> const& paths) { dropped.push_back(paths); }});
    // Tall enough to leave empty space under the rows, which the drop checks need; the view is
    // shown so that its rows have positions.
    view.resize(400, 300);
    view.show();
    EXPECT_EQ(view.model()->columnCount(), 3);
    EXPECT_EQ(view.model()->headerData(2, Qt::Horizontal).toString(), "Status");
    EXPECT_EQ(view.model()->data(view.model()->index(0, 0)).toString(), "n0");
    EXPECT_EQ(view.model()->data(view.model()->index(0, 1)).toString(), "~/out");

    QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    // `sendEvent` delivers before it returns, so the selection can be checked on the next line
    // without running the event loop.
    QCoreApplication::sendEvent(&view, &selectAll);
    EXPECT_EQ(controller.selectedObjects().size(), 4u);
    QKeyEvent remove(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    // Acts on the four items still selected from above, the busy and the waiting one among them;
    // those two must survive.
    QCoreApplication::sendEvent(&view, &remove);
    ASSERT_EQ(controller.content().size(), 2u);
    EXPECT_EQ(controller.content()[0]->ID, 0);
    EXPECT_EQ(controller.content()[1]->ID, 2);
    EXPECT_EQ(view.model()->rowCount(), 2);

    // A drop on a row is refused; below the last row it is taken.
    QRect const firstRow = view.visualRect(view.model()->index(0, 0));
    EXPECT_FALSE(view.acceptsDropAt(firstRow.center()));
    // Two pixels above the bottom edge of the viewport, well below the two rows that are left.
    EXPECT_TRUE(view.acceptsDropAt(QPoint(firstRow.center().x(), view.viewport()->height() - 2)));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/m/a.mov"), QUrl::fromLocalFile("/m/b.mov")});
    // A refused drop must not reach the callback either, which is why `dropped` holds one entry
    // after both calls.
    EXPECT_FALSE(view.dropFiles(data, firstRow.center()));
    EXPECT_TRUE(view.dropFiles(data, QPoint(firstRow.center().x(), view.viewport()->height() - 2)));
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0], (std::vector<std::string>{"/m/a.mov", "/m/b.mov"}));
}

TEST(OutpostServer, RefusalsAnswerNamedErrorsTheCountGoesToTheLauncherAndASecondServerGivesWay)
{
    TestSupport::TestBus bus;
    // Server and client share this process but use separate connections, so calls and signals
    // really cross the test's private bus.
    Interapp::Bus const serverBus = Interapp::Bus::connect(bus.address());
    std::vector<Dictionary> requests;
    // Stands in for the controller: it throws for a request without a movie, and the server has to
    // turn that exception into an error reply.
    OutpostServer server(serverBus, [&requests](Dictionary const& request) {
        if (!request.count("movie"))
            throw Foundation::Exception("No Ombra", "No Ombra devices are mounted on the Desktop");
        requests.push_back(request);
    });
    ASSERT_TRUE(server.isServing());

    Interapp::Bus const clientBus = Interapp::Bus::connect(bus.address());
    Interapp::Client const client(clientBus);
    Dictionary const request{{"movie", Value("/m.mov")}, {"anamorphic", Value(true)}};
    // The signature is given explicitly because an empty dictionary, as sent further down, has no
    // entries from which to tell its type.
    client.call(outpostServerName, outpostServerPath, outpostServerInterface, "exportMovieWithParams", {Value(request)},
                std::chrono::seconds(10), "a{sv}");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], request);
    try {
        client.call(outpostServerName, outpostServerPath, outpostServerInterface, "exportMovieWithParams",
                    {Value(Dictionary{})}, std::chrono::seconds(10), "a{sv}");
        ADD_FAILURE() << "refused";
    } catch (Foundation::Exception const& refusal) {
        // The exception's name becomes the last part of the error name with its space turned into
        // an underscore, since D-Bus error names allow no spaces. The reason travels unchanged.
        EXPECT_EQ(refusal.name(), "com.vorn.quel.outpost.exportserver.Error.No_Ombra");
        EXPECT_EQ(refusal.reason(), "No Ombra devices are mounted on the Desktop");
    }

    std::vector<QDBusMessage> updates;
    Interapp::PostedReceiver receiver([&updates](QDBusMessage const& message) { updates.push_back(message); });
    // The empty service name accepts the signal from any sender; path, interface and member do the
    // narrowing.
    ASSERT_TRUE(clientBus.connection().connect(QString(), outpostLauncherEntryPath, "com.canonical.Unity.LauncherEntry",
                                               "Update", &receiver, SLOT(posted(QDBusMessage))));
    // The match rule goes to the bus without waiting for its answer: one
    // call answered on the same connection after it, and the rule is in
    // place before the server sends anything (on a loaded machine the first
    // signal went by unheard).
    ASSERT_NE(clientBus.connection().interface(), nullptr);
    clientBus.connection().interface()->serviceOwner(QString::fromLatin1(outpostServerName));
    // Two changes, two signals: the second is needed to tell the launcher to hide the count again.
    server.setCount(3);
    server.setCount(0);
    ASSERT_TRUE(TestSupport::serveUntil([&] { return updates.size() == 2; }));
    for (std::size_t i = 0; i < 2; ++i) {
        ASSERT_EQ(updates[i].arguments().size(), 2);
        EXPECT_EQ(updates[i].arguments()[0].toString(), outpostApplicationURI);
        // The properties arrive as a D-Bus argument and are decoded to a `Value` first, so the
        // comparison covers the whole dictionary and an extra key would fail it.
        Value const properties = Interapp::Values::decode(updates[i].arguments()[1]);
        EXPECT_EQ(properties, Value(Dictionary{{"count", Value(i == 0 ? 3 : 0)}, {"count-visible", Value(i == 0)}}));
    }

    // The first server is still alive and holds the name, so this one, on another connection,
    // cannot get it. It reports that through `isServing()` and does not throw.
    OutpostServer second(clientBus, [](Dictionary const&) {});
    EXPECT_FALSE(second.isServing());
}

} // namespace
