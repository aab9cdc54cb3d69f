// The clips area: its placeholder's texts and layout and the change between
// its views as tables over a recording host; then the slider's
// notifications offscreen.
#include "ConverterApplication/interface/clipsview/LumoDocumentViewSwap.h"
#include "ConverterApplication/interface/clipsview/LumoPlaceholderLayout.h"
#include "ConverterApplication/interface/clipsview/LumoPlaceholderText.h"
#include "ConverterApplication/interface/clipsview/LumoSlider.h"
#include "Foundation/NotificationCenter.h"
#include "Platform/AppKit/tests/QtTestSupport.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

TEST(LumoPlaceholderText, FirstReasonThatHoldsInOrder)
{
    LumoPlaceholderFacts all;
    all.hasArrangedSources = all.hasSelectedSource = all.selectedSourceHasFiles = all.hasArrangedFiles = true;
    auto const with = [&](auto change) {
        LumoPlaceholderFacts facts = all;
        change(facts);
        return facts;
    };
    struct Case {
        char const* name;
        LumoPlaceholderFacts facts;
        LumoPlaceholderContent content;
    };
    Case const cases[] = {
        {"loading comes first", with([](auto& f) { f.loading = true, f.hasArrangedSources = false; }),
         {"<not localized - Loading Clips\u2026>", false}},
        {"no sources",
         with([](auto& f) { f.hasArrangedSources = f.hasSelectedSource = f.hasArrangedFiles = false; }),
         {"<not localized - Use the Add button or insert media into a connected Ombra device>", false}},
        {"none selected", with([](auto& f) { f.hasSelectedSource = f.hasArrangedFiles = false; }),
         {"<not localized - No source selected>", false}},
        {"the selected source is empty", with([](auto& f) { f.selectedSourceHasFiles = f.hasArrangedFiles = false; }),
         {"<not localized - No clips>", false}},
        {"a search with no match", with([](auto& f) { f.hasArrangedFiles = false, f.searchString = "Pier 7"; }),
         {"<not localized - No clips match search string 'Pier 7'>", false}},
        {"the status filter hides every clip", with([](auto& f) { f.hasArrangedFiles = false; }),
         {"<not localized - No clips match status filter>", true}},
        {"otherwise nothing", with([](auto& f) { f.searchString = "Pier"; }), {"", false}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LumoPlaceholderText::content(c.facts), c.content);
    }
}

TEST(LumoPlaceholderLayout, TextSpinnerAndButtonPlaces)
{
    std::vector<LumoPlaceholderSize> limits;
    auto const measure = [&](LumoPlaceholderSize within) {
        limits.push_back(within);
        return LumoPlaceholderSize{120, 17};
    };
    EXPECT_EQ(LumoPlaceholderLayout::requiredTextSize({600, 400}, false, 16, measure), (LumoPlaceholderSize{128, 17}));
    EXPECT_EQ(LumoPlaceholderLayout::requiredTextSize({600, 400}, true, 16, measure), (LumoPlaceholderSize{128, 17}));
    EXPECT_EQ(LumoPlaceholderLayout::requiredTextSize({30, 10}, true, 16, measure), (LumoPlaceholderSize{128, 17}));
    ASSERT_EQ(limits.size(), 3u);
    EXPECT_EQ(limits[0], (LumoPlaceholderSize{560, 400}));
    EXPECT_EQ(limits[1], (LumoPlaceholderSize{536, 400}));
    EXPECT_EQ(limits[2], (LumoPlaceholderSize{0, 10}));

    struct Case {
        char const* name;
        bool spinning;
        LumoLayoutRect text, spinner, button;
    };
    // A 601 x 401 view: a text of 129 x 17, a spinner of 16 x 16, a
    // button of 100 x 30.
    Case const cases[] = {
        {"still", false, {236, 192, 129, 17}, {373, 193, 16, 16}, {250.5, 216, 100, 30}},
        {"spinning: the block widens by the spinner and its gap", true, {224, 192, 129, 17}, {361, 193, 16, 16},
         {238.5, 216, 100, 30}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        LumoPlaceholderFrames const frames =
            LumoPlaceholderLayout::layoutContent({601, 401}, {129, 17}, {16, 16}, {100, 30}, c.spinning);
        EXPECT_EQ(frames.text, c.text);
        EXPECT_EQ(frames.spinner, c.spinner);
        EXPECT_EQ(frames.spinner.x, frames.text.x + frames.text.width + 8);
        EXPECT_EQ(frames.button, c.button);
    }
}

namespace {

// Views are numbers; the host records what the swap asks of it.
struct ClipsViewRecordingHost : LumoDocumentViewHost {
    View current = nullptr;
    bool placeholderWanted = false;
    bool visible = true;
    bool focused = false;
    bool throwOnInstall = false;
    std::vector<std::string> calls;
    std::vector<View> installed;
    View focusedView = nullptr;

    View currentView() const override { return current; }
    bool wantsPlaceholder() const override { return placeholderWanted; }
    bool windowVisible() const override { return visible; }
    bool currentViewHasFocus() const override { return focused; }
    void coverWithPicture() override { calls.push_back("cover"); }
    void install(View view) override
    {
        if (throwOnInstall)
            throw std::runtime_error("install");
        calls.push_back("install");
        installed.push_back(view);
        current = view;
    }
    void focus(View view) override
    {
        calls.push_back("focus");
        focusedView = view;
    }
    void startFade() override { calls.push_back("fade"); }
    void removeCover() override { calls.push_back("uncover"); }
};

int clipsViewGrid, clipsViewTable, clipsViewPlaceholder;
void* const ClipsViewGrid = &clipsViewGrid;
void* const ClipsViewTable = &clipsViewTable;
void* const ClipsViewPlaceholder = &clipsViewPlaceholder;

} // namespace

TEST(LumoDocumentViewSwap, RequestsDuringAFadeFollowItTheLatestOnly)
{
    ClipsViewRecordingHost host;
    host.current = ClipsViewGrid;
    LumoDocumentViewSwap swap(host);
    swap.setPlaceholderView(ClipsViewPlaceholder);
    swap.setDocumentView(ClipsViewGrid);
    EXPECT_TRUE(host.calls.empty()) << "the grid is shown already";

    swap.setDocumentView(ClipsViewTable);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"cover", "install", "fade"}));
    EXPECT_TRUE(swap.animating());
    swap.setDocumentView(ClipsViewGrid);
    swap.setDocumentView(ClipsViewTable);
    swap.setDocumentView(ClipsViewGrid);
    EXPECT_EQ(host.installed, (std::vector<void*>{ClipsViewTable})) << "nothing changes during the fade";
    EXPECT_TRUE(swap.hasDeferredRequest());

    swap.fadeDidEnd();
    EXPECT_EQ(host.installed, (std::vector<void*>{ClipsViewTable, ClipsViewGrid}));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"cover", "install", "fade", "uncover", "cover", "install", "fade"}));
    EXPECT_FALSE(swap.hasDeferredRequest());
    swap.fadeDidEnd();
    EXPECT_EQ(host.installed.size(), 2u);
    EXPECT_FALSE(swap.animating());
}

TEST(LumoDocumentViewSwap, FocusFadesAndThePlaceholder)
{
    struct Case {
        char const* name;
        bool visible, animate, focused, placeholderWanted, givePlaceholder;
        std::vector<std::string> calls;
        void* installed;
    };
    Case const cases[] = {
        {"hidden window: no fade", false, true, false, false, true, {"install"}, ClipsViewTable},
        {"fades switched off", true, false, false, false, true, {"install"}, ClipsViewTable},
        {"the focus goes to the new document", true, true, true, false, true, {"cover", "install", "focus", "fade"},
         ClipsViewTable},
        {"never to the placeholder", true, true, true, true, true, {"cover", "install", "fade"}, ClipsViewPlaceholder},
        {"no placeholder given: the document", true, false, false, true, false, {"install"}, ClipsViewTable},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ClipsViewRecordingHost host;
        host.current = ClipsViewGrid;
        host.visible = c.visible;
        host.focused = c.focused;
        host.placeholderWanted = c.placeholderWanted;
        LumoDocumentViewSwap swap(host);
        swap.setAnimateViewChange(c.animate);
        if (c.givePlaceholder)
            swap.setPlaceholderView(ClipsViewPlaceholder);
        swap.setDocumentView(ClipsViewTable);
        EXPECT_EQ(host.calls, c.calls);
        EXPECT_EQ(host.current, c.installed);
        EXPECT_EQ(host.focusedView, c.calls.size() == 4 ? ClipsViewTable : nullptr);
    }
}

TEST(LumoDocumentViewSwap, PlaceholderChecksNeverFadeAndSwitchFadesBackOn)
{
    ClipsViewRecordingHost host;
    host.visible = false;
    LumoDocumentViewSwap swap(host);
    swap.setDocumentView(ClipsViewGrid);
    host.calls.clear();
    host.placeholderWanted = true;
    EXPECT_FALSE(swap.checkShouldDisplayPlaceholderView()) << "no placeholder: loading shows nothing";
    EXPECT_TRUE(host.calls.empty());

    swap.setPlaceholderView(ClipsViewPlaceholder);
    EXPECT_TRUE(swap.checkShouldDisplayPlaceholderView());
    EXPECT_EQ(host.calls, (std::vector<std::string>{"install"}));
    EXPECT_EQ(host.current, ClipsViewPlaceholder);
    EXPECT_TRUE(swap.animateViewChange());

    host.placeholderWanted = false;
    host.throwOnInstall = true;
    swap.setAnimateViewChange(false);
    EXPECT_THROW(swap.checkShouldDisplayPlaceholderView(), std::runtime_error);
    EXPECT_TRUE(swap.animateViewChange()) << "on again after the failure";
}

TEST(LumoSlider, PostsBeginAndEndAroundEachDrag)
{
    Foundation::NotificationCenter center;
    QWidget window;
    window.resize(300, 60);
    auto* const slider = new LumoSlider(Qt::Horizontal, &window, &center);
    slider->setGeometry(10, 10, 280, 30);
    auto* const other = new QPushButton("other", &window);
    other->setGeometry(10, 40, 80, 20);
    std::vector<std::string> heard;
    auto const observation = center.addObserver("", slider, [&](Foundation::Notification const& n) {
        heard.push_back(n.name);
    });
    window.show();
    ASSERT_TRUE(runEventsUntil([&] { return slider->isVisible(); }));

    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(20, 15));
    EXPECT_TRUE(slider->isTracking());
    QTest::mouseMove(slider, QPoint(150, 15));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(150, 15));
    EXPECT_EQ(heard, (std::vector<std::string>{"LumoSliderDidBeginTracking", "LumoSliderDidEndTracking"}));

    // Tracking that ends without a release ends once.
    heard.clear();
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(40, 15));
    slider->hide();
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(40, 15));
    EXPECT_EQ(heard, (std::vector<std::string>{"LumoSliderDidBeginTracking", "LumoSliderDidEndTracking"}));
    EXPECT_FALSE(slider->isTracking());
}
