// The skiffa program over the fixture media, as a user sees it: what the
// browser draws in its grid, its list, its metadata pane and full screen
// (grabs read pixel by pixel; a failing grab is written beside the test's
// output), and the one time base of a disc clip whose proxy counts from a
// timecode of its own.
#include "ConverterApplication/TestSupport/Programs.h"
#include "ConverterApplication/TestSupport/SkiffaProcess.h"
#include "ConverterApplication/TestSupport/TestBus.h"
#include "ConverterApplication/TestSupport/VirtualDisplay.h"
#include "ConverterApplication/interface/bus/SkiffaBus.h"
#include "Foundation/PropertyList.h"
#include "TestSupport/TemporaryFolder.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

using Foundation::Array;
using Foundation::Dictionary;
using Foundation::Value;
using TestSupport::SkiffaProcess;
using TestSupport::field;

namespace {

constexpr char kApplication[] = "com.vorn.quel.skiffa.Application";

// The program in a fresh home of its own, removed afterwards.
struct DrawingHome {
    explicit DrawingHome(char const* prefix) : folder(TestSupport::makeTemporaryFolder(prefix)) {}
    ~DrawingHome() { TemporaryFolder::removeQuietly(folder); }
    DrawingHome(DrawingHome const&) = delete;
    DrawingHome& operator=(DrawingHome const&) = delete;
    SkiffaProcess::Options options() const
    {
        SkiffaProcess::Options options;
        options.program = SKIFFA_PROGRAM;
        options.environment = {{"HOME", folder},
                               {"XDG_CONFIG_HOME", folder + "/.config"},
                               {"XDG_DATA_HOME", folder + "/.local/share"},
                               {"XDG_CACHE_HOME", folder + "/.cache"}};
        return options;
    }
    // Settings written before the program starts.
    void settings(Dictionary const& values) const
    {
        std::filesystem::create_directories(folder + "/.config");
        ASSERT_TRUE(Foundation::PropertyList::toFile(Value(values), folder + "/.config/com.vorn.quel.skiffa.plist",
                                                     Foundation::PropertyList::Format::XML));
    }
    std::string const folder;
};

using TestSupport::waitUntil;

std::string textOf(Value const& value)
{
    return value.is<std::string>() ? value.as<std::string>() : std::string();
}

Value inspect(SkiffaProcess const& app, char const* method, std::vector<std::string> const& arguments = {})
{
    return app.call(SkiffaBus::inspectorPath, SkiffaBus::inspectorInterface, method, arguments);
}

// These tests look at what is drawn, not at how soon the program ends: the
// sanitized program has taken over 20 s to end on a machine busy with other
// builds.
void quit(SkiffaProcess& app)
{
    app.call(SkiffaBus::applicationPath, "org.freedesktop.Application", "ActivateAction",
             {"'quit'", "@av []", "@a{sv} {}"});
    EXPECT_EQ(app.waitForExit(std::chrono::seconds(60)), 0) << app.standardError();
}

// A timecode's text with ":" for ";", as ffprobe and the player may differ
// in the separator alone.
std::string plainTimecode(std::string text)
{
    std::replace(text.begin(), text.end(), ';', ':');
    return text;
}

// A grab of the widget, written beside the test's output (the working
// folder) under the name when `keep` is set, so that a failure can be
// looked at.
QImage grabOf(SkiffaProcess const& app, std::string const& path)
{
    Foundation::Data const png = app.grab(path);
    return QImage::fromData(png.data(), static_cast<int>(png.size())).convertToFormat(QImage::Format_RGB32);
}

void keepGrab(QImage const& image, std::string const& name)
{
    std::string const file = std::filesystem::current_path().string() + "/BrowserDrawing-" + name + ".png";
    image.save(QString::fromStdString(file));
    std::cerr << "grab written to " << file << "\n";
}

// The share of the rectangle's pixels that are coloured (not grey, white or
// black): a picture's, where a blank cell has none.
double colouredShare(QImage const& image, QRect const& area)
{
    int coloured = 0, all = 0;
    QRect const inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x, ++all) {
            QRgb const p = image.pixel(x, y);
            int const high = std::max({qRed(p), qGreen(p), qBlue(p)});
            int const low = std::min({qRed(p), qGreen(p), qBlue(p)});
            coloured += high - low > 40 ? 1 : 0;
        }
    return all ? double(coloured) / all : 0;
}

// Whether text shows in the rectangle: pixels that differ from the
// rectangle's most common colour (its background) by at least `contrast`
// in grey, and enough of them.
bool legibleText(QImage const& image, QRect const& area, int contrast = 100, int atLeast = 20)
{
    QRect const inside = area.intersected(image.rect());
    std::map<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y)];
    if (counts.empty())
        return false;
    QRgb const background =
        std::max_element(counts.begin(), counts.end(), [](auto const& a, auto const& b) { return a.second < b.second; })
            ->first;
    int differing = 0;
    for (auto const& [pixel, count] : counts)
        if (std::abs(qGray(pixel) - qGray(background)) >= contrast)
            differing += count;
    return differing >= atLeast;
}

std::vector<std::int64_t> geometryOf(SkiffaProcess const& app, std::string const& path)
{
    std::vector<std::int64_t> numbers;
    Value const frame = field(app.widget(path), "geometry");
    for (Value const& number : frame.is<Array>() ? frame.as<Array>() : Array())
        numbers.push_back(number.integerValue());
    numbers.resize(4, 0);
    return numbers;
}

// Every cell of the grid holds its clip's picture, coloured where the
// thumbnail lies, and its name under it, within `seconds`; a grab of the
// grid is kept under the name when not.
void expectEveryCellDrawn(SkiffaProcess const& app, std::string const& name, int seconds = 10)
{
    std::size_t cells = 0;
    std::vector<std::size_t> blank;
    QImage grid;
    bool const drawn = waitUntil([&] {
        Value const rows = field(app.widget("browser/clips/grid"), "rows");
        cells = rows.is<Array>() ? rows.as<Array>().size() : 0;
        if (cells == 0 || field(app.widget("browser/clips/grid"), "visible") != Value(true))
            return false;
        grid = grabOf(app, "browser/clips/grid");
        int const columns = std::max(1, grid.width() / 180);
        blank.clear();
        for (std::size_t cell = 0; cell < cells; ++cell) {
            QRect const frame(static_cast<int>(cell % columns) * 180, static_cast<int>(cell / columns) * 180, 180, 180);
            if (colouredShare(grid, QRect(frame.left() + 30, frame.top() + 30, 120, 60)) < 0.5 ||
                !legibleText(grid, QRect(frame.left() + 10, frame.top() + 128, 160, 16)))
                blank.push_back(cell);
        }
        return blank.empty();
    }, seconds * 20);
    EXPECT_TRUE(drawn) << cells << " cells, without their pictures: " << testing::PrintToString(blank) << " of "
                       << testing::PrintToString(field(app.widget("browser/clips/grid"), "rows"));
    if (!drawn)
        keepGrab(grid, name);
}

// The source at the row of the sources list selected by a click on it.
bool clickSource(SkiffaProcess const& app, std::int64_t row)
{
    std::int64_t const height = geometryOf(app, "browser/sources")[3];
    for (int y = 4; y < height; y += 6) {
        app.click("browser/sources", 40, y);
        if (field(app.widget("browser/sources"), "selectedRows") == Value(Array{Value(row)}))
            return true;
    }
    return false;
}

} // namespace

TEST(BrowserDrawing, ADiscClipsPlayerInPointsAndImportedMovieCountTheClipsOwnTimecode)
{
    // The disc's first clip counts from 00:00:59;22 (drop frame); its proxy
    // from 10:00:00:00 of its own.
    TestSupport::TestBus bus;
    DrawingHome const home("skiffa-timebase-home-");
    std::string const disc = home.folder + "/Disc", out = home.folder + "/out";
    ASSERT_EQ(TestSupport::runProgram({SKIFFA_FIXTURES, "disc", disc}).status, 0);
    std::filesystem::create_directories(out);
    home.settings({{"ImportDirectory", Value(out)}, {"UseDiscNameForClipsFolder", Value(false)},
                   {"OpenOutputFile", Value(false)}});
    // The proxies made once, as the browser makes them, into the cache.
    TestSupport::ProgramResult const added = TestSupport::runProgram({SKIFFA_CORE, "--home", home.folder, "add", disc});
    ASSERT_EQ(added.status, 0) << added.errors;
    SkiffaProcess app(bus, home.options());
    auto const state = [&] { return inspect(app, "PreviewState"); };
    inspect(app, "PreviewOpen", {"'" + disc + "'"});
    ASSERT_TRUE(waitUntil([&] { return !textOf(field(state(), "md5")).empty(); })) << app.standardError();
    ASSERT_EQ(textOf(field(app.widget("browser/metadata/clipFilename"), "text")), "C0001.MXF");
    EXPECT_EQ(plainTimecode(textOf(field(state(), "timecode"))), "00:00:59:22");

    // An in point 72 frames in: 00:01:02;06 after the minute's two dropped
    // labels, in the player and in the list of in/out points.
    inspect(app, "PreviewSeek", {"72"});
    ASSERT_TRUE(waitUntil([&] { return field(state(), "frame") == Value(std::int64_t{72}); }));
    inspect(app, "PreviewAction", {"'setMarkInPoint'"});
    Value const marked = state();
    EXPECT_EQ(plainTimecode(textOf(field(marked, "in"))), "00:01:02:06");
    EXPECT_EQ(field(marked, "in"), field(marked, "timecode"));
    app.click("browser/metadata/header/segment1", 5, 5);
    std::vector<std::string> ins;
    EXPECT_TRUE(waitUntil([&] {
        ins.clear();
        Value const rows = field(app.widget("browser/metadata/subclips/table"), "rows");
        for (Value const& row : rows.is<Array>() ? rows.as<Array>() : Array())
            if (row.is<Array>() && row.as<Array>().size() > 2)
                ins.push_back(plainTimecode(textOf(row.as<Array>()[2])));
        return std::find(ins.begin(), ins.end(), "00:01:02:06") != ins.end();
    })) << testing::PrintToString(ins);
    // The whole clip's row starts where the clip does.
    EXPECT_TRUE(std::find(ins.begin(), ins.end(), "00:00:59:22") != ins.end()) << testing::PrintToString(ins);

    // The point's check box ticked with a click, as a user ticks it: then
    // the checked subclip imported, whose movie starts at the same time.
    std::size_t const row = static_cast<std::size_t>(
        std::find(ins.begin(), ins.end(), "00:01:02:06") - ins.begin());
    auto const boxes = [&] {
        std::vector<std::int64_t> shown;
        Value const checks = field(app.widget("browser/metadata/subclips/table"), "checks");
        for (Value const& cells : checks.is<Array>() ? checks.as<Array>() : Array())
            shown.push_back(cells.is<Array>() && !cells.as<Array>().empty() ? cells.as<Array>()[0].integerValue() : -9);
        return shown;
    };
    std::vector<std::int64_t> const before = boxes();
    ASSERT_GT(before.size(), row);
    int const rowHeight = 18;
    if (before[row] != 2)
        app.click("browser/metadata/subclips/table", 10, static_cast<int>(row) * rowHeight + rowHeight / 2);
    EXPECT_TRUE(waitUntil([&] { return boxes().size() > row && boxes()[row] == 2; }))
        << testing::PrintToString(before) << " then " << testing::PrintToString(boxes());
    // Import with Shift held: every clip's checked subclips.
    app.click("browser/importButton", 5, 5, Qt::ShiftModifier);
    std::string movie;
    EXPECT_TRUE(waitUntil(
        [&] {
            for (auto const& entry : std::filesystem::recursive_directory_iterator(out))
                if (entry.path().extension() == ".mov" && !entry.path().filename().string().starts_with("InProgress-"))
                    movie = entry.path().string();
            return !movie.empty();
        },
        1200))
        << app.standardError();
    if (!movie.empty()) {
        std::string start = TestSupport::runProgram({"ffprobe", "-v", "error", "-enable_drefs", "1", "-show_entries",
                                                     "stream_tags=timecode", "-of", "default=nw=1:nk=1", movie})
                                .output;
        start = start.substr(0, start.find('\n'));
        EXPECT_EQ(plainTimecode(start), "00:01:02:06") << movie;
    }
    quit(app);
}

TEST(BrowserDrawing, TheGridListPaneAndFullScreenDrawTheirPicturesTextsAndControls)
{
    TestSupport::TestBus bus;
    DrawingHome const home("skiffa-drawing-home-");
    std::string const disc = home.folder + "/Disc", cards = home.folder + "/Cards", plain = home.folder + "/Harbour";
    ASSERT_EQ(TestSupport::runProgram({SKIFFA_FIXTURES, "disc", disc}).status, 0);
    ASSERT_EQ(TestSupport::runProgram({SKIFFA_FIXTURES, "card", cards}).status, 0);
    ASSERT_EQ(TestSupport::runProgram({SKIFFA_FIXTURES, "plain", plain}).status, 0);
    TestSupport::ProgramResult const added =
        TestSupport::runProgram({SKIFFA_CORE, "--home", home.folder, "add", disc, cards + "/A", plain});
    ASSERT_EQ(added.status, 0) << added.errors;
    SkiffaProcess app(bus, home.options());
    ASSERT_TRUE(waitUntil([&] { return field(app.widget("browser"), "visible") == Value(true); }));
    Value const sources = app.call(SkiffaBus::applicationPath, "org.freedesktop.DBus.Properties", "Get",
                                   {std::string("'") + kApplication + "'", "'orderedSources'"});
    ASSERT_TRUE(sources.is<Array>() && sources.as<Array>().size() == 3u) << app.standardError();
    EXPECT_TRUE(app.trigger(2001)) << "the grid";

    // View's Columns and Sort By list the clips table's columns, in the grid
    // as in the list.
    auto const menuTitles = [&](std::string const& path) {
        std::vector<std::string> titles;
        Value const items = app.menu(path);
        for (Value const& item : items.is<Array>() ? items.as<Array>() : Array())
            if (field(item, "separator") != Value(true))
                titles.push_back(textOf(field(item, "title")));
        return titles;
    };
    for (long mode : {2000L, 2001L}) {
        EXPECT_TRUE(app.trigger(mode));
        std::vector<std::string> const columns = menuTitles("browser/View/Columns");
        std::vector<std::string> const sortBy = menuTitles("browser/View/Sort By");
        EXPECT_GT(columns.size(), 5u) << mode << ": " << testing::PrintToString(columns) << testing::PrintToString(menuTitles("browser/View"));
        EXPECT_EQ(sortBy.size(), columns.size()) << mode << ": " << testing::PrintToString(sortBy);
        EXPECT_TRUE(std::find(columns.begin(), columns.end(), "Name") != columns.end() ||
                    std::find(columns.begin(), columns.end(), "Filename") != columns.end())
            << testing::PrintToString(columns);
    }

    // Each source selected in turn (a click on its row): every cell of the
    // grid holds its picture, coloured where the thumbnail lies, and its
    // name under it.
    for (std::size_t source = 0; source < 3; ++source) {
        SCOPED_TRACE(source);
        app.click("browser/sources", 40, static_cast<int>(source) * 20 + 30);
        expectEveryCellDrawn(app, "grid-" + std::to_string(source));
    }

    // The texts under the preview's picture stand out from their strip.
    QImage preview;
    bool const stripLegible = waitUntil([&] {
        preview = grabOf(app, "browser/preview");
        for (char const* name : {"in", "duration", "out"}) {
            std::vector<std::int64_t> const frame = geometryOf(app, std::string("browser/preview/") + name);
            if (frame[2] <= 0 || !legibleText(preview, QRect(int(frame[0]), int(frame[1]), int(frame[2]), int(frame[3]))))
                return false;
        }
        return true;
    });
    EXPECT_TRUE(stripLegible);
    if (!stripLegible)
        keepGrab(preview, "preview");

    // The metadata tab of the disc's first clip: the in/out points' table
    // draws its rows' texts.
    // (The sources are listed by name: the card, the disc, the folder.)
    app.click("browser/sources", 40, 50);
    EXPECT_TRUE(waitUntil([&] {
        app.click("browser/clips/grid", 90, 90);
        return textOf(field(app.widget("browser/metadata/clipFilename"), "text")) == "C0001.MXF";
    }, 100));
    // The source's information names when its folder was last changed.
    EXPECT_TRUE(waitUntil([&] {
        return !textOf(field(app.widget("browser/metadata/sourceModificationDate"), "text")).empty();
    }, 100));

    // Clip > Status > OK: the pane shows OK.
    EXPECT_TRUE(app.trigger(15001)) << app.standardError();
    EXPECT_TRUE(waitUntil(
        [&] { return textOf(field(app.widget("browser/metadata/clipStatus"), "text")) == "Good (OK)"; }, 100))
        << textOf(field(app.widget("browser/metadata/clipStatus"), "text"));

    // An in point marked on it, as the I key marks one.
    EXPECT_TRUE(waitUntil([&] { return !textOf(field(inspect(app, "PreviewState"), "md5")).empty(); }));
    inspect(app, "PreviewSeek", {"10"});
    inspect(app, "PreviewAction", {"'setMarkInPoint'"});
    app.click("browser/metadata/header/segment1", 5, 5);
    QImage points;
    bool const listed = waitUntil([&] {
        if (field(app.widget("browser/metadata/subclips/table"), "visible") != Value(true))
            return false;
        points = grabOf(app, "browser/metadata/subclips/table");
        return legibleText(points, QRect(0, 20, points.width(), 20));
    });
    EXPECT_TRUE(listed);
    if (!listed || std::getenv("SKIFFA_KEEP_GRABS"))
        keepGrab(points, "points");

    // The list mode: the table's rows draw the clips' names.
    EXPECT_TRUE(app.trigger(2000));
    QImage table;
    bool const rowsDrawn = waitUntil([&] {
        if (field(app.widget("browser/clips/table"), "visible") != Value(true))
            return false;
        table = grabOf(app, "browser/clips/table");
        return legibleText(table, QRect(0, 24, table.width(), 18));
    });
    EXPECT_TRUE(rowsDrawn);
    if (!rowsDrawn)
        keepGrab(table, "list");

    // Full screen: the HUD holds its controls, each drawn (its area not
    // one flat colour).
    inspect(app, "PreviewAction", {"'enterFullScreen'"});
    ASSERT_TRUE(waitUntil([&] { return field(inspect(app, "FullScreenState"), "state") == Value("fullScreen"); }))
        << app.standardError();
    // The pointer moved over the picture brings the HUD forward.
    inspect(app, "Hover", {"'fullscreen/movie'", "200", "200"});
    inspect(app, "Hover", {"'fullscreen/movie'", "240", "230"});
    EXPECT_TRUE(waitUntil([&] { return field(inspect(app, "FullScreenState"), "hudVisible") == Value(true); }, 100));
    QImage const hud = grabOf(app, "fullscreen/hud");
    bool controls = true;
    for (char const* name : {"play", "previous", "next", "trackbar", "name", "exit"}) {
        std::vector<std::int64_t> const frame = geometryOf(app, std::string("fullscreen/hud/") + name);
        bool const shown = frame[2] > 0 && legibleText(hud, QRect(int(frame[0]), int(frame[1]), int(frame[2]),
                                                                   int(frame[3])), 60, 8);
        EXPECT_TRUE(shown) << name;
        controls = controls && shown;
    }
    if (!controls || std::getenv("SKIFFA_KEEP_GRABS"))
        keepGrab(hud, "hud");
    // Its exit button leaves full screen.
    std::vector<std::int64_t> const exit = geometryOf(app, "fullscreen/hud/exit");
    app.click("fullscreen/hud/exit", int(exit[2] / 2), int(exit[3] / 2));
    EXPECT_TRUE(waitUntil([&] { return field(inspect(app, "FullScreenState"), "state") == Value("browsing"); }, 200));
    quit(app);
}

// The sample media as a user first meets them: the program started on the
// folders (a disc's, three cards', a plain one) in a fresh home, each
// source chosen in turn shows every clip's picture without a click on the
// clip; started again on the same home, the pictures come from the cache.
TEST(BrowserDrawing, EveryCellOfTheSampleMediaDrawsItsPictureAtTheFirstLaunchAndTheNext)
{
    TestSupport::TestBus bus;
    DrawingHome const home("skiffa-cells-home-");
    std::string const media = home.folder + "/media";
    for (auto const& [kind, folder] : std::map<std::string, std::string>{
             {"disc", "/Disc"}, {"card", "/Cards"}, {"plain", "/Harbour"}})
        ASSERT_EQ(TestSupport::runProgram({SKIFFA_FIXTURES, kind, media + folder}).status, 0) << kind;
    SkiffaProcess::Options options = home.options();
    options.arguments = {media + "/Disc", media + "/Cards/A", media + "/Cards/B", media + "/Cards/C",
                         media + "/Harbour"};
    for (char const* launch : {"first", "next"}) {
        SCOPED_TRACE(launch);
        SkiffaProcess app(bus, options);
        ASSERT_TRUE(waitUntil([&] {
            Value const rows = field(app.widget("browser/sources"), "rows");
            return rows.is<Array>() && rows.as<Array>().size() == 5u;
        }, 1200)) << app.standardError();
        // The first clip of the folder opened last is selected, and its
        // information shows its times once its metadata is read, without
        // a click.
        EXPECT_TRUE(waitUntil([&] {
            return textOf(field(app.widget("browser/metadata/clipFilename"), "text")) == "A clip.mxf" &&
                   textOf(field(app.widget("browser/metadata/clipDuration"), "text")) == "00:00:01:00";
        }, 1200)) << textOf(field(app.widget("browser/metadata/clipDuration"), "text"));
        // The sources by name: A, B, C, Disc, Harbour; the disc's last.
        // Each one's information names it as the list does.
        std::map<std::int64_t, std::string> const names{{0, "A"}, {1, "B"}, {2, "C"}, {3, "Disc"}, {4, "Harbour"}};
        for (std::int64_t row : {0, 1, 2, 4, 3}) {
            SCOPED_TRACE(row);
            ASSERT_TRUE(clickSource(app, row));
            expectEveryCellDrawn(app, std::string("cells-") + launch + "-" + std::to_string(row), 60);
            EXPECT_TRUE(waitUntil([&] {
                return textOf(field(app.widget("browser/metadata/sourceName"), "text")) == names.at(row);
            })) << textOf(field(app.widget("browser/metadata/sourceName"), "text"));
        }
        quit(app);
    }
}

// Under a window manager: the Activity panel shown at launch stands right
// of the browser, both on the screen, title bars included; the next launch
// puts both back where and as large as they were left.
TEST(BrowserDrawing, TheActivityPanelOpensBesideTheBrowserAndBothReopenWhereTheyWereLeft)
{
    std::vector<std::string> const missing = TestSupport::VirtualDisplay::missingTools();
    if (!missing.empty())
        GTEST_SKIP() << "not on PATH: " << missing.front();
    TestSupport::TestBus bus;
    DrawingHome const home("skiffa-windows-home-");
    std::string const plain = home.folder + "/Harbour";
    ASSERT_EQ(TestSupport::runProgram({SKIFFA_FIXTURES, "plain", plain}).status, 0);
    home.settings({{"ActivityWindowVisible", Value(true)}});
    TestSupport::VirtualDisplay const display(1280, 800);
    SkiffaProcess::Options options = home.options();
    options.arguments = {plain};
    for (auto const& [name, value] : display.environment())
        options.environment[name] = value;
    options.environment["QT_QPA_PLATFORM"] = "xcb";
    auto const frames = [](SkiffaProcess const& app) {
        std::map<std::string, std::vector<std::int64_t>> found;
        Value const windows = app.windows();
        for (Value const& window : windows.as<Array>())
            if (field(window, "visible") == Value(true)) {
                std::vector<std::int64_t> numbers;
                Value const geometry = field(window, "geometry");
                for (Value const& number : geometry.as<Array>())
                    numbers.push_back(number.integerValue());
                found[textOf(field(window, "name"))] = numbers;
            }
        return found;
    };
    std::map<std::string, std::vector<std::int64_t>> left;
    {
        SkiffaProcess app(bus, options);
        ASSERT_TRUE(waitUntil([&] {
            auto const shown = frames(app);
            if (!shown.count("browser") || !shown.count("Activity"))
                return false;
            std::vector<std::int64_t> const browser = shown.at("browser"), activity = shown.at("Activity");
            return activity[0] >= browser[0] + browser[2] - 2 && browser[1] >= 0 && activity[1] >= 0 &&
                   activity[0] + activity[2] <= 1280 && browser[0] >= 0;
        })) << testing::PrintToString(frames(app)) << app.standardError();
        // The user moves the browser and makes it smaller.
        std::string id;
        ASSERT_TRUE(waitUntil([&] {
            try {
                id = display.run({"xdotool", "search", "--name", "Harbour"});
            } catch (std::exception const&) {
                id.clear();
            }
            id = id.substr(0, id.find('\n'));
            return !id.empty();
        }, 100));
        display.run({"xdotool", "windowsize", id, "760", "520"});
        display.run({"xdotool", "windowmove", id, "60", "90"});
        EXPECT_TRUE(waitUntil([&] {
            std::vector<std::int64_t> const now = frames(app).at("browser");
            return now[0] > 0 && now[2] < 800;
        }, 100)) << testing::PrintToString(frames(app));
        left = frames(app);
        quit(app);
    }
    SkiffaProcess again(bus, options);
    std::map<std::string, std::vector<std::int64_t>> back;
    EXPECT_TRUE(waitUntil([&] {
        back = frames(again);
        return back.count("browser") && back.count("Activity") && back.at("browser") == left.at("browser") &&
               back.at("Activity") == left.at("Activity");
    })) << testing::PrintToString(left) << " then " << testing::PrintToString(back);
    quit(again);
}
