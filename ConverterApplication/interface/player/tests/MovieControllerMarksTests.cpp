// The marks on the bar: their arithmetic on its own, then the controller's
// caches, search, list synchronisation, clip-list segments and snapping.
#include "ConverterApplication/interface/player/LumoMarkers.h"
#include "ConverterApplication/interface/player/tests/PlayerTestSupport.h"

#include "ConverterApplication/core/media/clips/LumoOmbraClipList.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "Foundation/UserDefaults.h"

#include <limits>

namespace {

// Leaving out `out` stores -1, which the marker arithmetic treats as no out frame, so
// marksTestMark(140) is a point mark on frame 140 while marksTestMark(100, 120) is a range.
std::shared_ptr<LumoEssenceMark> marksTestMark(std::int64_t in, std::int64_t out = -1, std::string const& name = "")
{
    return std::make_shared<LumoEssenceMark>(LumoProperties{{"frameIn", Foundation::Value(in)},
                                                            {"frameOut", Foundation::Value(out)},
                                                            {"name", Foundation::Value(name)}});
}

// Reduces coalesced marks to plain in/out pairs so that a table can hold the expected result.
// Which marks ended up in each group is lost here and has to be checked through `group`.
std::vector<std::pair<std::int64_t, std::int64_t>> marksTestFrames(
    std::vector<std::shared_ptr<LumoCoalescedMark>> const& marks)
{
    std::vector<std::pair<std::int64_t, std::int64_t>> frames;
    for (auto const& mark : marks)
        frames.emplace_back(LumoMarkers::framesOf(*mark).in, LumoMarkers::framesOf(*mark).out);
    return frames;
}

// A clip of `frames` frames at 25 a second with its marks, shown.
std::shared_ptr<PlayerTestClip> marksTestClip(PlayerTestHarness& harness, int frames, LumoMarkers::Marks marks)
{
    auto clip = std::make_shared<PlayerTestClip>();
    clip->metadata_["Duration"] = Foundation::Value(frames);
    // Frames last 100 units at 2500 a second, so frame n starts at n * 100; the tests below rely
    // on this when they set times. The timecode starts at frame 900000, which at 25 a second is
    // 36000 seconds, or ten hours.
    clip->setProxyMovie(playerTestMovie(2500, 100, frames, PlayerTestTimecode{900000, false, 25, 1}));
    clip->displayCache().setDisplayEssenceMarks(
        std::make_shared<std::vector<std::shared_ptr<LumoEssenceMark>> const>(std::move(marks)));
    // The movie and the marks are in place before the clip is shown: choosing a clip without a
    // proxy movie raises, and the controller should find the marks already in the clip's cache.
    harness.controller.setCurrentFile(clip);
    return clip;
}

} // namespace

TEST(Markers, DistanceAlphaAndSnapFrames)
{
    using LumoMarkers::Frames;
    // One marker and frame are put through three functions, so each row states how far away the
    // frame is, how strongly the marker shows there and where a drag would land. Only the alpha
    // depends on the slop.
    struct Case {
        Frames marker;
        std::int64_t frame;
        std::int64_t slop;
        std::int64_t distance;
        float alpha;
        std::int64_t snap;
    } const cases[] = {
        {{100, 200}, 150, 3, 0, 1.0f, 200},
        {{100, 200}, 100, 3, 0, 1.0f, 100},
        {{100, 200}, 98, 3, 2, 1.0f / 3, 100},
        {{100, 200}, 203, 3, 3, 0.0f, 200},
        // No out frame: the mark is its in frame.
        {{100, -1}, 102, 3, 2, 1.0f / 3, 100},
        {{100, 0}, 97, 3, 3, 0.0f, 100},
        // A slop below 1 counts as 1.
        {{100, -1}, 100, 0, 0, 1.0f, 100},
        // Equally near ends snap to the out frame.
        {{100, 110}, 105, 3, 0, 1.0f, 110},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.marker.in) + "-" + std::to_string(c.marker.out) + " at " + std::to_string(c.frame));
        EXPECT_EQ(LumoMarkers::distanceFromFrame(c.frame, c.marker), c.distance);
        // The expected values follow 1 - distance / slop. Frame 98 is 2 frames before the range
        // 100-200, so with a slop of 3 it gives 1 - 2/3 = 1/3, and at 3 frames nothing is left.
        EXPECT_FLOAT_EQ(LumoMarkers::alphaForMarker(c.marker, c.frame, c.slop), c.alpha);
        EXPECT_EQ(LumoMarkers::snapFrameForMarker(c.marker, c.frame), c.snap);
    }
    // Ties go to the later mark; none for no marks.
    LumoMarkers::Marks const marks{marksTestMark(10), marksTestMark(14), marksTestMark(30)};
    // Frame 12 is 2 frames from both 10 and 14 and 18 from 30, so only the rule for ties decides
    // between the first two.
    EXPECT_EQ(LumoMarkers::closestMarker(marks, 12), marks[1]);
    EXPECT_EQ(LumoMarkers::closestMarker({}, 12), nullptr);
}

TEST(Markers, SlopOfTheTracksWidth)
{
    // The result is 3 * frames / width. 300 frames on 300 points give 3, and 1000 frames on 400
    // points give 7.5, which rounds to 8. Halves go up, as 2.5 becoming 3 also shows.
    EXPECT_EQ(LumoMarkers::framesInThreePoints(300, 300), 3.0f);
    EXPECT_EQ(LumoMarkers::roundedSlop(*LumoMarkers::framesInThreePoints(1000, 400)), 8);
    EXPECT_EQ(LumoMarkers::roundedSlop(2.5f), 3);
    // A collapsed or unlaid bar has no slop at all.
    EXPECT_FALSE(LumoMarkers::framesInThreePoints(300, 0));
    // The answer is an optional because a width of zero or less would give an infinite or negative
    // slop. Callers must test it before they dereference it.
    EXPECT_FALSE(LumoMarkers::framesInThreePoints(300, -5));
}

TEST(Markers, Coalescing)
{
    // The threshold is exclusive: a gap of 2 merges under a threshold of 3, a gap of 3 does not.
    // For drawing, 100-150 and 140 are 40 apart by their in frames and stay separate; for
    // searching, 140 falls within the first mark's range and joins it, and the range grows only
    // when a member reaches further.
    struct Case {
        char const* name;
        LumoMarkers::Marks marks;
        float threshold;
        bool forDrawing;
        std::vector<std::pair<std::int64_t, std::int64_t>> expected;
    } const cases[] = {
        {"none", {}, 3, true, {}},
        {"two marks 2 frames apart, drawn", {marksTestMark(100), marksTestMark(102)}, 3, true, {{100, 102}}},
        {"two marks 2 frames apart, searched", {marksTestMark(100), marksTestMark(102)}, 3, false, {{100, 102}}},
        {"3 frames apart stay apart", {marksTestMark(100), marksTestMark(103)}, 3, true, {{100, -1}, {103, -1}}},
        {"drawing compares in frames", {marksTestMark(100, 150), marksTestMark(140)}, 3, true,
         {{100, 150}, {140, -1}}},
        {"search merges a mark inside the copy", {marksTestMark(100, 150), marksTestMark(140)}, 3, false,
         {{100, 150}}},
        {"search merges near the copy's end", {marksTestMark(100, 150), marksTestMark(152, 160)}, 3, false,
         {{100, 160}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(marksTestFrames(LumoMarkers::coalesce(c.marks, c.threshold, c.forDrawing)), c.expected);
    }
    // The group keeps the marks themselves, at most 500 of them.
    LumoMarkers::Marks dense;
    for (int i = 0; i < 501; ++i)
        dense.push_back(marksTestMark(i));
    // Neighbours are 1 frame apart, so distance alone would put all 501 marks into one group. The
    // limit closes the first group after frame 499, and the mark at frame 500 starts the second.
    auto const groups = LumoMarkers::coalesce(dense, 3, false);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]->group.size(), 500u);
    // This compares pointers, so it holds only if the group refers to the original marks and not
    // to copies of them.
    EXPECT_EQ(groups[0]->group.front(), dense.front());
    EXPECT_EQ(groups[1]->group, LumoMarkers::Marks{dense.back()});
    // The limit splits the search list only. For drawing, frames 0 to 500 chain into a single mark
    // although its ends lie 500 frames apart, because each mark is close to the one before it.
    EXPECT_EQ(LumoMarkers::coalesce(dense, 3, true).size(), 1u);
}

TEST(Markers, SearchFindsTheGroupThenItsNearestMember)
{
    LumoMarkers::Marks const marks{marksTestMark(100, -1, "a"), marksTestMark(102, -1, "b"), marksTestMark(200)};
    // The search takes a list of essence marks, so the coalesced marks are stored through their
    // base type. Their groups must still be found behind it, since the answers below are members
    // and not the coalesced marks.
    LumoMarkers::Marks coalesced;
    for (auto const& mark : LumoMarkers::coalesce(marks, 3, false))
        coalesced.push_back(mark);
    EXPECT_EQ(LumoMarkers::search(coalesced, 102, 0), marks[1]);
    // Frame 101 is 1 frame from both members of the group 100-102, and the later one wins, as it
    // does for the closest marker.
    EXPECT_EQ(LumoMarkers::search(coalesced, 101, 1), marks[1]);
    EXPECT_EQ(LumoMarkers::search(coalesced, 99, 1), marks[0]);
    // Inside the coalesced span but near no member.
    EXPECT_EQ(LumoMarkers::search(coalesced, 150, 3), nullptr);
    // The slop is inclusive in a search: 197 is exactly 3 frames from 200 and still finds it.
    // Coalescing treats its threshold the other way and keeps marks 3 frames apart separate.
    EXPECT_EQ(LumoMarkers::search(coalesced, 197, 3), marks[2]);
    EXPECT_EQ(LumoMarkers::search({}, 100, 3), nullptr);
}

TEST(MovieControllerMarks, NoMarks)
{
    PlayerTestHarness harness;
    marksTestClip(harness, 300, {});
    harness.marks.setContent({});
    // With no marks the controller answers no list at all instead of an empty one, so callers have
    // to check before they read it.
    EXPECT_FALSE(harness.controller.essenceMarksForDrawing());
    EXPECT_FALSE(harness.controller.essenceMarksForSearch());
    harness.controller.updateEssenceMarkOverlayDisplay();
    EXPECT_EQ(harness.markName.hidden.back(), true);
    EXPECT_EQ(harness.markName.alpha, 0.0f);
    EXPECT_TRUE(harness.marks.selectedObjects().empty());
}

TEST(MovieControllerMarks, CoalescedOnceForTheBarsWidth)
{
    PlayerTestHarness harness;
    // 300 points for 300 frames give a slop of 3 frames, enough to merge the marks at 100 and 102.
    harness.bar.drawRect.width = 300;
    LumoMarkers::Marks const marks{marksTestMark(100, -1, "Shot"), marksTestMark(102, -1, "Take")};
    auto const clip = marksTestClip(harness, 300, marks);
    auto const drawn = harness.controller.essenceMarksForDrawing();
    ASSERT_TRUE(drawn);
    ASSERT_EQ(drawn->size(), 1u);
    // A list built a second time would hold newly made coalesced marks and compare unequal, so
    // equality shows that the first one was kept.
    EXPECT_EQ(harness.controller.essenceMarksForDrawing(), drawn);

    // The overlay shows the nearest member's name, faded by its distance.
    harness.movie().setCurrentTime({10400, 2500, 0});
    harness.controller.updateEssenceMarkOverlayDisplay();
    EXPECT_EQ(harness.markName.hidden.back(), false);
    EXPECT_EQ(harness.markName.text, "Take");
    EXPECT_FLOAT_EQ(harness.markName.alpha, 1.0f / 3);

    // A second search of the same frame answers the last result without
    // reading the list again.
    auto const first = harness.controller.essenceMarkForFrame(102, harness.bar.drawRect, false, false, false);
    ASSERT_TRUE(first);
    // The cached search list is swapped for one whose only mark is 148 frames away from frame 102.
    // Reading it would find nothing there, so the unchanged answer must come from the remembered
    // result.
    clip->displayCache().setCoalescedEssenceMarksForSearch(
        std::make_shared<std::vector<std::shared_ptr<LumoEssenceMark>> const>(LumoMarkers::Marks{marksTestMark(250)}));
    auto const again = harness.controller.essenceMarkForFrame(102, harness.bar.drawRect, false, false, true);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->mark, first->mark);
    EXPECT_EQ(again->snapFrame, 102);

    // A new width builds the lists again; the segments stay.
    auto const segments = std::make_shared<Foundation::Array const>();
    clip->displayCache().setClipListSegments(segments);
    // The remembered result has to go together with the lists. It is answered without reading
    // them, so left in place it would outlive the slop it was found with.
    harness.controller.clearCoalescedEssenceMarks();
    EXPECT_FALSE(clip->displayCache().coalescedEssenceMarksForDrawing());
    EXPECT_FALSE(clip->displayCache().coalescedEssenceMarksForSearch());
    EXPECT_FALSE(clip->displayCache().lastEssenceMarkReturnedBySearch());
    EXPECT_EQ(clip->displayCache().clipListSegments(), segments);
}

TEST(MovieControllerMarks, ABarOfNoWidthCoalescesNothing)
{
    PlayerTestHarness harness;
    harness.bar.drawRect.width = 0;
    auto const clip = marksTestClip(harness, 300, {marksTestMark(100), marksTestMark(102)});
    EXPECT_FALSE(harness.controller.essenceMarksForDrawing());
    EXPECT_FALSE(harness.controller.essenceMarkForFrame(100, harness.bar.drawRect, true, true, true));
    // Nothing may be stored while the width is zero. A stored empty list would be answered again
    // once the bar has a width, and the marks would stay missing; here the next request at 300
    // points builds the list.
    EXPECT_FALSE(clip->displayCache().coalescedEssenceMarksForDrawing());
    EXPECT_FALSE(clip->displayCache().coalescedEssenceMarksForSearch());
    harness.bar.drawRect.width = 300;
    ASSERT_TRUE(harness.controller.essenceMarksForDrawing());
    EXPECT_EQ(harness.controller.essenceMarksForDrawing()->size(), 1u);
}

TEST(MovieControllerMarks, TheListFollowsThePlayHead)
{
    PlayerTestHarness harness;
    harness.controller.setSyncEssenceMarkAfterFileLoad(false);
    auto const clip = marksTestClip(harness, 300, {marksTestMark(0, -1, "Start"), marksTestMark(100, 120, "Range")});
    // The list holds its own copies, with the whole-clip entry first.
    LumoMarkers::Marks copies;
    // Since the list holds copies, the controller cannot match the clip's marks to the list by
    // pointer. The expected selection below is therefore stated as positions in the list.
    for (auto const& mark : clip->displayEssenceMarksWithParentClip())
        copies.push_back(std::dynamic_pointer_cast<LumoEssenceMark>(mark->mutableCopy()));
    harness.marks.setContent(copies);
    LumoMarkers::Marks const listed = harness.marks.arrangedObjects();
    ASSERT_EQ(listed.size(), 3u);
    ASSERT_TRUE(listed[0]->wholeClipAsBool());
    struct Case {
        std::int64_t frame;
        // Index into `listed`: 0 is the whole-clip entry, 1 the point mark "Start" and 2 the range
        // "Range". -1 stands for no selection.
        int selected;
    } const cases[] = {// Frame 0 is the whole clip's, though a mark starts there.
                       {0, 0},
                       {100, 2},
                       {120, 2},
                       // A range spans the frame; a point mark is only its
                       // own frame without slop.
                       {110, 2},
                       {1, -1},
                       {50, -1}};
    for (Case const& c : cases) {
        harness.movie().setCurrentTime({c.frame * 100, 2500, 0});
        harness.controller.syncEssenceMarkControllerSelection();
        LumoMarkers::Marks const selected = harness.marks.selectedObjects();
        if (c.selected < 0) {
            EXPECT_TRUE(selected.empty()) << c.frame;
        } else {
            ASSERT_EQ(selected.size(), 1u) << c.frame;
            EXPECT_EQ(selected.front(), listed[static_cast<std::size_t>(c.selected)]) << c.frame;
        }
    }
}

TEST(MovieControllerClipLists, SegmentsOfReferences)
{
    auto const reference = [](std::optional<LumoOmbraClipListTimecode> begin,
                              std::optional<LumoOmbraClipListTimecode> end, bool forward) {
        LumoOmbraClipListReference made;
        made.begin = begin;
        made.end = end;
        // A reference that is not `forward` gets a clip end, and only such references yield a
        // segment. The second of the three passed below has none and is left out.
        if (!forward)
            made.clipEnd = LumoOmbraClipListTimecode(0, 0, 1, 0, 30000, 1001, true);
        return made;
    };
    LumoOmbraClipListTimecode const hour(1, 0, 0, 0, 30000, 1001, true);
    LumoOmbraClipListTimecode const tenMinutes(0, 10, 0, 0, 30000, 1001, true);
    Foundation::Array const segments = LumoMovieControllerClipLists::segmentsForReferences(
        {reference(hour, tenMinutes, false), reference(tenMinutes, hour, true), reference(tenMinutes, std::nullopt, false)});
    ASSERT_EQ(segments.size(), 2u);
    auto const frames = [](Foundation::Value const& segment) {
        Foundation::Dictionary const& d = segment.as<Foundation::Dictionary>();
        return std::pair{Foundation::valueForKey(d, "frameIn").integerValue(),
                         Foundation::valueForKey(d, "frameOut").integerValue()};
    };
    // Drop-frame counting skips 2 numbers each minute except every tenth. An hour is 108000 - 2 *
    // 54 = 107892 frames and ten minutes are 18000 - 2 * 9 = 17982. The pair keeps the order of
    // the reference even though its out lies before its in, and a missing end becomes -1.
    EXPECT_EQ(frames(segments[0]), (std::pair<std::int64_t, std::int64_t>{107892, 17982}));
    EXPECT_EQ(frames(segments[1]), (std::pair<std::int64_t, std::int64_t>{17982, -1}));

    // A plain clip has none, and nothing is kept for it.
    PlayerTestHarness harness;
    auto const clip = harness.showClip();
    EXPECT_FALSE(harness.controller.clipListSegments());
    EXPECT_FALSE(clip->displayCache().clipListSegments());
}

TEST(MovieControllerSnapping, Candidates)
{
    // 300 frames on a 300-point track: a slop of 3 frames.
    struct Case {
        char const* name;
        // The thing being dragged: 1 is the play head, 2 the in handle and 4 the out handle. It
        // decides the candidates, since a handle must not be held by its own present position.
        int dragged;
        std::int64_t draggedFrame;
        bool snapping;
        std::int64_t expected;
    } const cases[] = {
        {"play head near the in point", 1, 48, true, 5000},
        {"play head near the in point, snapping off", 1, 48, false, 4800},
        {"play head 3 frames from a point mark: no candidate", 1, 143, true, 14300},
        {"play head 2 frames from a point mark", 1, 142, true, 14000},
        {"in handle never snaps to the in point", 2, 48, true, 4800},
        {"in handle near the play head", 2, 201, true, 20000},
        {"out handle near the play head", 4, 199, true, 20000},
        // The segment at the clip's end is capped at its last frame.
        {"play head near a segment start", 1, 299, true, 29900},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Named so that it lasts for the whole iteration, and declared before the harness so that
        // it is destroyed after it. An unnamed temporary would be gone by the end of this
        // statement.
        PlayerTestSnapping const snapping(c.snapping);
        PlayerTestHarness harness;
        harness.bar.drawRect.width = 300;
        auto const clip = marksTestClip(harness, 300, {marksTestMark(140)});
        // Segments put straight into the cache stand in for those of a clip list. Frame 300 is one
        // past the last frame, 299, so the last case would give 30000 instead of 29900 without the
        // cap.
        clip->displayCache().setClipListSegments(std::make_shared<Foundation::Array const>(Foundation::Array{
            Foundation::Value(Foundation::Dictionary{{"frameIn", Foundation::Value(300)},
                                                     {"frameOut", Foundation::Value(-1)}})}));
        // The candidates are now the in point at frame 50, the out point at 100, the mark at 140,
        // the play head at 200 and the capped segment start at 299. They lie far enough apart that
        // a drag is near one at most.
        harness.controller.setCurrentMovieSelection({{5000, 2500, 0}, {5000, 2500, 0}}, false);
        harness.movie().setCurrentTime({20000, 2500, 0});
        QuickTime::QTTime const dragged{c.draggedFrame * 100, 2500, 0};
        EXPECT_EQ(harness.controller.nearestSnapTimeForDraggable(c.dragged, dragged, harness.bar.drawRect).timeValue,
                  c.expected);
    }
}

TEST(Markers, NearestCandidate)
{
    std::int64_t const far = std::int64_t{1} << 32;
    // For equal distances the order of the list decides, not the order in time: 14 and 6 are both
    // 4 away from 10, and 14 is listed first. The extremes are 2^63 - 2 and 2^63 + 1 away from 1,
    // and the latter does not fit a signed 64-bit difference.
    struct Case {
        char const* name;
        std::vector<std::int64_t> candidates;
        std::int64_t time;
        std::optional<std::int64_t> expected;
    } const cases[] = {
        {"none", {}, 10, std::nullopt},
        {"equally near: the earlier", {14, 6}, 10, 14},
        {"nearer later", {15, 9}, 10, 9},
        // Differences cut to 32 bits would make both 10 units away.
        {"2^32 apart", {0, far}, far - 10, far},
        {"2^32 apart, the other side", {far, 0}, 10, 0},
        {"extremes", {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}, 1,
         std::numeric_limits<std::int64_t>::max()},
    };
    for (Case const& c : cases)
        EXPECT_EQ(LumoMarkers::nearestCandidate(c.candidates, c.time), c.expected) << c.name;
}
