// The skiffa program over the fixture media, as a user sees it: what the
// browser draws in its grid, its list, its metadata pane and full screen
// (grabs read pixel by pixel; a failing grab is written beside the test's
// output), and the one time base of a disc clip whose proxy counts from a
// timecode of its own.
#include "ConverterApplication/TestSupport/Programs.h"
#include "ConverterApplication/TestSupport/SkiffaProcess.h"
#include "ConverterApplication/TestSupport/TestBus.h"
#include "ConverterApplication/interface/bus/SkiffaBus.h"
#include "Foundation/PropertyList.h"
#include "TestSupport/TemporaryFolder.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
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

bool waitUntil(std::function<bool()> const& done, int tries = 400)
{
    for (int i = 0; i < tries; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

std::string textOf(Value const& value)
{
    return value.is<std::string>() ? value.as<std::string>() : std::string();
}

Value inspect(SkiffaProcess const& app, char const* method, std::vector<std::string> const& arguments = {})
{
    return app.call(SkiffaBus::inspectorPath, SkiffaBus::inspectorInterface, method, arguments);
}

void quit(SkiffaProcess& app)
{
    app.call(SkiffaBus::applicationPath, "org.freedesktop.Application", "ActivateAction",
             {"'quit'", "@av []", "@a{sv} {}"});
    EXPECT_EQ(app.waitForExit(std::chrono::seconds(20)), 0) << app.standardError();
}

// A timecode's text with ":" for ";", as ffprobe and the player may differ
// in the separator alone.
std::string plainTimecode(std::string text)
{
    std::replace(text.begin(), text.end(), ';', ':');
    return text;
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
