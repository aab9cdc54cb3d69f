// Proxy export over a recording host, scripted panels and alerts, and small
// movies written for real: the names proposed, the panels, the one question
// about taken names, the failure alerts, the progress and its cancel keys
// on the progress sheet, and a write stopped or cut short leaving the old
// file as it was.
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/interface/ProgressSheet.h"
#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "ConverterApplication/shell/LumoProxyExport.h"
#include "Platform/AppKit/KeyCodes.h"
#include "Platform/AppKit/PanelPresenter.h"
#include "Platform/AppKit/Window.h"
#include "Platform/AppKit/tests/QtTestSupport.h"
#include "TestSupport/Command.h"
#include "TestSupport/MovieMaking.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

// Two seconds of 25 pictures a second, 1000 bytes each, held in memory.
std::shared_ptr<QuickTime::QTMovie> proxyExportMovie()
{
    using namespace QuickTime;
    Movie const movie = NewMovie(0);
    SetMovieTimeScale(movie, 2500);
    Track const track = NewMovieTrack(movie, 352 << 16, 288 << 16, 0);
    HandleOwner const memory = handleDataReference();
    Media const media = NewTrackMedia(track, VideoMediaType, 2500, memory.handle(), HandleDataHandlerSubType);
    ImageDescriptionOwner const description = imageDescription(fourCC("mp4v"), 352, 288);
    std::vector<UInt8> picture(1000);
    for (int i = 0; i < 50; ++i) {
        std::fill(picture.begin(), picture.end(), static_cast<UInt8>(i));
        EXPECT_EQ(AddMediaSample2(media, picture.data(), picture.size(), 100, 0, description.description(), 1, 0,
                                  nullptr),
                  noErr);
    }
    EXPECT_EQ(InsertMediaIntoTrack(track, 0, 0, GetMediaDuration(media), fixed1), noErr);
    return std::make_shared<QTMovie>(movie, true);
}

struct ExportHost : LumoProxyExportHost {
    std::map<LumoMediaObject const*, std::string> names;
    std::map<LumoMediaObject const*, std::shared_ptr<QuickTime::QTMovie>> movies;
    std::optional<std::int32_t> keyFrame;
    bool flattened = true;
    AppKit::Window* window = nullptr;
    // The sheet: starts, the fractions shown, ends.
    int starts = 0, ends = 0;
    std::vector<double> fractions;
    // The cancel request that answers yes (1 the first); 0 for none.
    int cancelAt = 0;
    int cancelAsked = 0;

    std::string displayNameOfClip(LumoMediaObject& clip) override { return names[&clip]; }
    std::shared_ptr<QuickTime::QTMovie> proxyMovieOfClip(LumoMediaObject& clip) override { return movies[&clip]; }
    std::optional<std::int32_t> keyFrameOfClip(LumoMediaObject&) override { return keyFrame; }
    bool proxyExportSaveFlattened() override { return flattened; }
    AppKit::Window* exportPanelWindow() override { return window; }
    void startExportingProxyProgressSheet() override { ++starts; }
    void setExportProgress(double fraction) override { fractions.push_back(fraction); }
    void endExportProgressSheet() override { ++ends; }
    bool takeExportCancelRequest() override { return ++cancelAsked == cancelAt; }
};

class ProxyExportTest : public ::testing::Test {
protected:
    void SetUp() override { LumoAlertUtilities::setPresenter(alerts); }
    void TearDown() override { LumoAlertUtilities::setPresenter(nullptr); }

    std::shared_ptr<LumoMediaObject> clip(std::string const& name, bool withProxy = true)
    {
        auto const made = std::make_shared<LumoMediaObject>(folder.path() + "/media/" + name);
        host.names[made.get()] = name;
        if (withProxy)
            host.movies[made.get()] = movie;
        return made;
    }
    std::string out(std::string const& name) const { return folder.path() + "/out/" + name; }
    Strings outNames() const
    {
        Strings names;
        for (auto const& entry : fs::directory_iterator(folder.path() + "/out"))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::string contents(std::string const& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static bool isMovie(std::string const& path) { return QuickTime::QTMovie::movieWithFile(path, nullptr) != nullptr; }

    TemporaryFolder folder;
    std::shared_ptr<QuickTime::QTMovie> movie = proxyExportMovie();
    ExportHost host;
    AppKit::ScriptedPanelPresenter panels;
    std::shared_ptr<ScriptedAlertPresenter> alerts = std::make_shared<ScriptedAlertPresenter>();
    LumoProxyExport exporter{host, panels};
};

} // namespace

TEST(ProxyExport, NamesTheCopyAfterTheClipAndKnowsItsCancelKeys)
{
    struct Case {
        char const* displayName;
        char const* copy;
    };
    for (Case const& c : {Case{"C0001.MXF", "C0001.mov"}, Case{"Take 1: Harbour.mxf", "Take 1- Harbour.mov"},
                          Case{"Harbour", "Harbour.mov"}, Case{"a:b.mov", "a-b.mov"}, Case{"clip.MOV", "clip.MOV"}})
        EXPECT_EQ(LumoProxyExport::nameOfProxyCopyForClip(c.displayName), c.copy) << c.displayName;

    struct Key {
        std::uint16_t code;
        std::uint32_t flags;
        bool cancels;
    };
    for (Key const& k : {Key{AppKit::KeyCodeEscape, 0, true}, Key{AppKit::KeyCodeEscape, AppKit::ShiftKeyMask, true},
                         Key{AppKit::KeyCodePeriod, AppKit::CommandKeyMask, true}, Key{AppKit::KeyCodePeriod, 0, false},
                         Key{AppKit::KeyCodePeriod, AppKit::ControlKeyMask, false},
                         Key{AppKit::KeyCodeSpace, AppKit::CommandKeyMask, false}}) {
        AppKit::KeyEvent event;
        event.keyCode = k.code;
        event.modifierFlags = k.flags;
        EXPECT_EQ(LumoProxyExport::isCancelKey(event), k.cancels) << k.code << " " << k.flags;
    }
}

// One clip asks for a file with its copy's name, several for a folder; in
// the folder one question covers every taken name, and a file that was
// there is replaced whole or, after Cancel, left alone.
TEST_F(ProxyExportTest, PanelsAskForAFileOrAFolderAndOneQuestionCoversTakenNames)
{
    fs::create_directories(folder.path() + "/out");
    AppKit::Window window;
    host.window = &window;
    struct Case {
        char const* name;
        Strings clips;
        Strings taken;
        std::optional<Strings> panelAnswer;
        std::deque<int> alertAnswers;
        Strings alertsShown;
        // The files that hold a movie afterwards; the taken ones not listed
        // keep their old bytes.
        Strings movies;
    };
    std::string const outFolder = folder.path() + "/out";
    Case const cases[] = {
        {"one clip, a file chosen", {"C0001.MXF"}, {}, Strings{out("chosen.mov")}, {}, {}, {"chosen.mov"}},
        {"one clip over a file", {"C0001.MXF"}, {"chosen.mov"}, Strings{out("chosen.mov")}, {}, {}, {"chosen.mov"}},
        {"one clip, cancelled", {"C0001.MXF"}, {}, std::nullopt, {}, {}, {}},
        {"three clips, two taken, OK", {"A.MXF", "B.MXF", "C.MXF"}, {"A.mov", "C.mov"}, Strings{outFolder},
         {LumoAlertDefaultReturn}, {"<not localized - File Exists>"}, {"A.mov", "B.mov", "C.mov"}},
        {"three clips, two taken, Cancel", {"A.MXF", "B.MXF", "C.MXF"}, {"A.mov", "C.mov"}, Strings{outFolder},
         {LumoAlertOtherReturn}, {"<not localized - File Exists>"}, {}},
        {"three clips, the folder cancelled", {"A.MXF", "B.MXF", "C.MXF"}, {}, std::nullopt, {}, {}, {}},
        {"two clips, a file chosen for the folder", {"A.MXF", "B.MXF"}, {"A.mov"}, Strings{out("A.mov")}, {}, {},
         {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(outFolder);
        fs::create_directories(outFolder);
        for (std::string const& name : c.taken)
            std::ofstream(out(name)) << "old " << name;
        LumoProxyExport::Clips clips;
        for (std::string const& name : c.clips)
            clips.push_back(clip(name));
        panels.script(c.panelAnswer);
        alerts->answers = c.alertAnswers;
        alerts->shown.clear();
        std::size_t const asked = panels.requests().size();

        exporter.copyProxyOfClips(clips);

        ASSERT_EQ(panels.requests().size(), asked + 1);
        AppKit::PanelRequest const& request = panels.requests().back();
        EXPECT_EQ(request.sheetWindow, &window);
        if (clips.size() == 1) {
            EXPECT_EQ(request.kind, AppKit::PanelRequest::Kind::Save);
            EXPECT_EQ(request.nameFieldValue, "C0001.mov");
            EXPECT_EQ(request.directory, "");
        } else {
            EXPECT_EQ(request.kind, AppKit::PanelRequest::Kind::Folder);
            EXPECT_EQ(request.prompt, "<not localized - Save>");
            EXPECT_EQ(request.message, "<not localized - Choose a destination folder for exported proxies>");
            EXPECT_FALSE(request.allowsMultipleSelection);
        }
        EXPECT_EQ(alerts->titles(), c.alertsShown);
        if (!c.alertsShown.empty()) {
            EXPECT_EQ(alerts->shown.front().informativeText,
                      "<not localized - A proxy named \"A.mov\" already exists. Do you want to overwrite all "
                      "duplicates?>");
        }
        for (std::string const& name : c.movies)
            EXPECT_TRUE(isMovie(out(name))) << name;
        for (std::string const& name : c.taken) {
            if (std::find(c.movies.begin(), c.movies.end(), name) == c.movies.end()) {
                EXPECT_EQ(contents(out(name)), "old " + name);
            }
        }
        Strings expected = c.movies;
        for (std::string const& name : c.taken)
            if (std::find(expected.begin(), expected.end(), name) == expected.end())
                expected.push_back(name);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(outNames(), expected);
    }
    // The sheet ends once for each movie written.
    EXPECT_EQ(host.ends, 5);
}

// The failure alerts: a clip without proxy stops the folder's export there;
// a folder that is missing or cannot be written to shows the system's text;
// the copy's poster is the key frame's time.
TEST_F(ProxyExportTest, FailuresShowTheirAlertAndThePosterIsTheKeyFrame)
{
    fs::create_directories(folder.path() + "/out");
    auto const first = clip("A.MXF"), bare = clip("B.MXF", false), last = clip("C.MXF");
    panels.script(Strings{folder.path() + "/out"});
    exporter.copyProxyOfClips({first, bare, last});
    EXPECT_EQ(alerts->titles(), Strings{"<not localized - Copy Proxy Failed>"});
    EXPECT_EQ(alerts->shown.at(0).informativeText, "<not localized - The clip \"B.MXF\" has no proxy movie.>");
    EXPECT_EQ(outNames(), Strings{"A.mov"});

    host.keyFrame = 12;
    for (bool const flattened : {true, false}) {
        host.flattened = flattened;
        ASSERT_TRUE(exporter.copyProxyOfClip(*first, out("poster.mov")));
        auto const written = QuickTime::QTMovie::movieWithFile(out("poster.mov"), nullptr);
        ASSERT_TRUE(written);
        EXPECT_EQ(QuickTime::GetMoviePosterTime(written->quickTimeMovie()), 1200) << flattened;
        EXPECT_EQ(written->duration(), movie->duration());
    }

    // A folder that is not there, and (unprivileged) one that may not be
    // written to: the system's text.
    alerts->shown.clear();
    EXPECT_FALSE(exporter.copyProxyOfClip(*first, folder.path() + "/gone/A.mov"));
    ASSERT_EQ(alerts->titles(), Strings{"<not localized - Copy Proxy Failed>"});
    EXPECT_NE(alerts->shown.at(0).informativeText.find(std::strerror(ENOENT)), std::string::npos)
        << alerts->shown.at(0).informativeText;
    if (::geteuid() != 0) {
        fs::create_directories(folder.path() + "/locked");
        std::string const locked = folder.path() + "/locked/A.mov";
        std::ofstream(locked) << "old";
        ::chmod((folder.path() + "/locked").c_str(), 0555);
        alerts->shown.clear();
        EXPECT_FALSE(exporter.copyProxyOfClip(*first, locked));
        ::chmod((folder.path() + "/locked").c_str(), 0755);
        ASSERT_EQ(alerts->titles(), Strings{"<not localized - Copy Proxy Failed>"});
        EXPECT_NE(alerts->shown.at(0).informativeText.find(std::strerror(EACCES)), std::string::npos)
            << alerts->shown.at(0).informativeText;
        EXPECT_EQ(contents(locked), "old");
    }
}

// A cancel key taken during the write stops it: no alert, the sheet ends,
// the file that was there keeps its bytes and nothing is left beside it.
// Without one the sheet shows rising fractions up to the whole. A write
// cut by the file size limit (in a child process) alerts and keeps the
// old file too.
TEST_F(ProxyExportTest, ACancelledOrCutWriteKeepsTheOldFileAndTheSheetEnds)
{
    fs::create_directories(folder.path() + "/out");
    auto const one = clip("A.MXF");
    std::string const target = out("A.mov");
    std::string const kept = folder.path() + "/kept";

    std::ofstream(target) << "old";
    fs::copy_file(target, kept);
    host.cancelAt = 3;
    EXPECT_FALSE(exporter.copyProxyOfClip(*one, target));
    EXPECT_TRUE(alerts->shown.empty());
    EXPECT_EQ(host.ends, 1);
    EXPECT_EQ(runCommand("cmp '" + kept + "' '" + target + "'").status, 0);
    EXPECT_EQ(outNames(), Strings{"A.mov"});

    host.cancelAt = 0;
    host.fractions.clear();
    ASSERT_TRUE(exporter.copyProxyOfClip(*one, target));
    EXPECT_EQ(host.ends, 2);
    ASSERT_GE(host.fractions.size(), 3u);
    EXPECT_TRUE(std::is_sorted(host.fractions.begin(), host.fractions.end()));
    EXPECT_EQ(host.fractions.front(), 0.0);
    EXPECT_EQ(host.fractions.back(), 1.0);
    EXPECT_EQ(outNames(), Strings{"A.mov"});

    fs::copy_file(target, kept, fs::copy_options::overwrite_existing);
    EXPECT_EQ(runWithFileSizeLimit(16 * 1024,
                                   [&] {
                                       alerts->shown.clear();
                                       bool const written = exporter.copyProxyOfClip(*one, target);
                                       return !written && alerts->titles() ==
                                                              Strings{"<not localized - Copy Proxy Failed>"}
                                                  ? 0
                                                  : 1;
                                   }),
              0);
    EXPECT_EQ(runCommand("cmp '" + kept + "' '" + target + "'").status, 0);
    EXPECT_EQ(outNames(), Strings{"A.mov"});
}

// The progress sheet keeps Escape and Ctrl+. pressed anywhere while it
// shows, once each, and lets other keys through; ended, it keeps none.
TEST(ProxyExportSheet, TheProgressSheetKeepsTheCancelKeysWhileItShows)
{
    AppKit::Window window;
    window.show();
    ProgressSheet sheet;
    sheet.beginSheet(window);
    struct Case {
        char const* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool cancels;
    };
    for (Case const& c : {Case{"Escape", Qt::Key_Escape, Qt::NoModifier, true},
                          Case{"Ctrl+.", Qt::Key_Period, Qt::ControlModifier, true},
                          Case{".", Qt::Key_Period, Qt::NoModifier, false},
                          Case{"Ctrl+A", Qt::Key_A, Qt::ControlModifier, false}}) {
        SCOPED_TRACE(c.name);
        QTest::keyClick(&sheet, c.key, c.modifiers);
        EXPECT_EQ(sheet.takeCancelRequest(), c.cancels);
        EXPECT_FALSE(sheet.takeCancelRequest());
        // Also typed on the window under the sheet.
        QTest::keyClick(&window, c.key, c.modifiers);
        EXPECT_EQ(sheet.takeCancelRequest(), c.cancels);
    }
    EXPECT_TRUE(sheet.isVisible()) << "Escape does not close the sheet";
    sheet.endSheet();
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(sheet.takeCancelRequest());
}
