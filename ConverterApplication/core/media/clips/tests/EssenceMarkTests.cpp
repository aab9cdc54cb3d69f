// Essence marks: which are shown, the markers and subclips between them,
// the markers' display texts from their clip, and the catalogue rows.
#include "ConverterApplication/core/media/clips/LumoEssenceMark.h"

#include "QuickTime/Movies.h"

#include <gtest/gtest.h>

using Foundation::Value;
using namespace LumoSubclipKeys;

namespace {

// A null label makes a mark without a label, which is not the same as one with an empty label. Of
// the statuses used below, 2 opens a range and 3 is a spot.
std::shared_ptr<PaldEssenceMark> mark(char const* label, unsigned long frame, int status)
{
    return PaldEssenceMark::essenceMarkWithLabel(label ? std::optional<std::string>(label) : std::nullopt, frame,
                                                 status);
}

// Each mark becomes one text such as Shot@100, or (none)@4 without a label, so one comparison
// holds labels, frames and order at once.
std::vector<std::string> labels(PaldEssenceMarks const& marks)
{
    std::vector<std::string> found;
    for (auto const& m : marks)
        found.push_back(m->label().value_or("(none)") + "@" + std::to_string(m->frameCount()));
    return found;
}

// A clip that answers timecodes as the frame numbers it was asked for.
struct ClipDouble : LumoMediaObjectProtocol {
    // It is mutable because the overrides that count are const. The count is how the test tells a
    // kept text from one fetched again, as both read the same.
    mutable int asked = 0;
    std::optional<std::string> umidString() const override { return std::nullopt; }
    bool isProxy() const override { return false; }
    std::optional<std::string> displayStartTimecode() const override { return std::nullopt; }
    std::optional<std::string> displayEndTimecode() const override { return std::nullopt; }
    std::optional<std::string> displayDuration() const override { return std::nullopt; }
    std::shared_ptr<QuickTime::QTMovie> proxyMovie() const override { return nullptr; }
    std::optional<Foundation::Dictionary> metadata() const override { return std::nullopt; }
    bool canEditSubclips() const override { return false; }
    std::string displayNameForSubclip(LumoSubclip const&) const override { return {}; }
    std::shared_ptr<LumoSubclipOwner> clipProperties() const override { return nullptr; }
    std::string displayTimecodeForFrame(std::int64_t frame) const override
    {
        ++asked;
        return "tc " + std::to_string(frame);
    }
    std::string displayTimecodeForDuration(std::int64_t frames) const override
    {
        ++asked;
        return "duration " + std::to_string(frames);
    }
    std::string displayNameUsingShowTitleDefault() const override { return "C0001"; }
};

} // namespace

TEST(EssenceMarks, DisplayableMarksLeaveOutTheRecordingStartAndClipTransitions)
{
    // A record start is dropped when it is the first mark given, lies at frame 0 and has status 3,
    // its case ignored. In the second row it is given last and stays, in the fourth its status is
    // 2 and it stays. Marks whose label begins with _ClipTransit are dropped with status 1 as with
    // 3.
    struct Case {
        PaldEssenceMarks marks;
        std::vector<std::string> shown;
    } const cases[] = {
        {{mark("_RecStart", 0, 3), mark("Shot", 100, 3), mark("_ClipTransitStart", 200, 1)}, {"Shot@100"}},
        // Sorted; the record start only when it is given first, at 0, a spot.
        {{mark("b", 90, 2), mark("a", 10, 3), mark("_recstart", 0, 3)}, {"_recstart@0", "a@10", "b@90"}},
        {{mark("_RECSTART", 0, 3), mark("x", 0, 2)}, {"x@0"}},
        {{mark("_RecStart", 0, 2), mark("_cliptransitEnd", 5, 3), mark(nullptr, 4, 0)}, {"_RecStart@0", "(none)@4"}},
    };
    for (Case const& c : cases) {
        std::optional<PaldEssenceMarks> const shown =
            LumoEssenceMarkUtilities::filterForDisplayableEssenceMarks(c.marks);
        ASSERT_TRUE(shown);
        EXPECT_EQ(labels(*shown), c.shown);
    }
    // Without marks there is no list at all rather than an empty one, so callers must test the
    // optional before they use it.
    EXPECT_FALSE(LumoEssenceMarkUtilities::filterForDisplayableEssenceMarks({}));
    EXPECT_FALSE(LumoEssenceMarkUtilities::clipMarkersForEssenceMarks({}, 300));
}

TEST(EssenceMarks, MarkersRunFromAStartMarkToTheNextMark)
{
    struct Expected {
        std::int64_t in, out, duration;
    };
    // A start mark runs to the frame before the next mark: 50 up to a mark at 80 gives 50 to 79,
    // 30 frames. With no mark after it, it runs to the last of the clip's 300 frames, so 120 gives
    // 299 and 180 frames. A spot has no out frame, written as -1, and lasts one frame.
    struct Case {
        PaldEssenceMarks marks;
        std::vector<Expected> markers;
    } const cases[] = {
        {{mark("start", 50, 2), mark("spot", 80, 3)}, {{50, 79, 30}, {80, -1, 1}}},
        {{mark("start", 120, 2)}, {{120, 299, 180}}},
        // A mark of another status closes a range and makes no marker.
        {{mark("start", 10, 2), mark("over", 20, 4), mark("spot", 30, 3)}, {{10, 19, 10}, {30, -1, 1}}},
    };
    for (Case const& c : cases) {
        auto const markers = LumoEssenceMarkUtilities::clipMarkersForEssenceMarks(c.marks, 300);
        ASSERT_TRUE(markers);
        ASSERT_EQ(markers->size(), c.markers.size());
        for (std::size_t i = 0; i < c.markers.size(); ++i) {
            LumoEssenceMark const& marker = *(*markers)[i];
            EXPECT_EQ(marker.frameIn(), Value(c.markers[i].in));
            EXPECT_EQ(marker.frameOut(), Value(c.markers[i].out));
            EXPECT_EQ(marker.duration(), c.markers[i].duration);
            EXPECT_EQ(marker.valueForKey("comment"), std::optional<LumoProperty>(Value("")));
        }
    }
}

TEST(EssenceMarks, AMarkersTextsComeFromItsClipOnceAndAreKept)
{
    auto const clip = std::make_shared<ClipDouble>();
    auto const markers =
        LumoEssenceMarkUtilities::clipMarkersForEssenceMarks({mark("Take", 50, 2), mark(nullptr, 80, 3)}, 300);
    LumoEssenceMark& range = *(*markers)[0];
    LumoEssenceMark& spot = *(*markers)[1];
    EXPECT_EQ(range.displayIn(), "");
    range.setClip(clip);
    // Setting the clip through its key has to work like setClip: the spot's texts below come from
    // the same clip.
    spot.setValue(LumoProperty(LumoObject(clip)), "clip");
    EXPECT_EQ(range.displayIn(), "tc 50");
    EXPECT_EQ(range.displayOut(), "tc 79");
    EXPECT_EQ(range.displayDuration(), "duration 30");
    // The spot's out frame is -1, which has no timecode of its own, so its in frame 80 is shown
    // instead.
    EXPECT_EQ(spot.displayOut(), "tc 80");
    EXPECT_EQ(spot.displayIn(), "tc 80");
    int const asked = clip->asked;
    // The second request for the out text must not reach the clip: the count stays where it was,
    // as the first answer was kept in the marker.
    EXPECT_EQ(range.valueForKey("displayOut"), std::optional<LumoProperty>(Value("tc 79")));
    EXPECT_EQ(clip->asked, asked);

    // Names: the label, "" without one, the clip's for a whole-clip marker.
    EXPECT_EQ(range.displayNameUsingShowTitleDefault(), "Take");
    EXPECT_EQ(spot.displayNameUsingShowTitleDefault(), "");
    spot.setWholeClipWithBool(true);
    EXPECT_TRUE(spot.wholeClipAsBool());
    EXPECT_EQ(spot.displayNameUsingShowTitleDefault(), "C0001");

    // A marker whose frames were not set gives 0 and says so on standard error, which is captured
    // here to compare the message.
    LumoEssenceMark unset;
    testing::internal::CaptureStderr();
    EXPECT_EQ(unset.duration(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "LumoEssenceMark -duration called before frameIn and frameOut set\n");
    EXPECT_TRUE(range.mutableCopy()->isEqual(range));
    // The same properties in an object of the other type do not make it equal; the type counts as
    // well.
    EXPECT_FALSE(range.isEqual(LumoInOutMarker(range.properties())));
}

TEST(EssenceMarks, SubclipsRunBetweenMarksInMovieTime)
{
    QuickTime::Movie const movie = QuickTime::NewMovie(0);
    QuickTime::SetMovieTimeScale(movie, 2500);
    QuickTime::QTMovie const wrapped(movie, true);
    Foundation::Dictionary const metadata{{"EditRateNumerator", Value(25)},
                                          {"EditRateDenominator", Value(1)},
                                          {"IsDropFrame", Value(false)},
                                          {"Duration", Value(250)}};
    // At 25 frames a second and a time scale of 2500 a frame is 100 units: frame 119 gives 11900,
    // frame 120 gives 12000. The out time is where the last frame begins, not where it ends.
    // Unlike with markers, a spot opens a range here too, up to the next mark, and the last range
    // ends at the duration less one, 249.
    auto const subclips = LumoEssenceMarkUtilities::subclipsForEssenceMarks({mark("spot", 0, 3), mark("start", 120, 2)},
                                                                            wrapped, metadata);
    ASSERT_TRUE(subclips);
    ASSERT_EQ(subclips->size(), 2u);
    struct Expected {
        std::uint64_t in, out;
        std::int64_t timeIn, timeOut;
    } const expected[] = {{0, 119, 0, 11900}, {120, 249, 12000, 24900}};
    for (std::size_t i = 0; i < 2; ++i) {
        LumoSubclip const& subclip = *(*subclips)[i];
        EXPECT_EQ(subclip.frameInAsLongLong(), expected[i].in);
        EXPECT_EQ(subclip.frameOutAsLongLong(), expected[i].out);
        EXPECT_EQ(subclip.timeInAsQTTime(), (QuickTime::QTTime{expected[i].timeIn, 2500, 0}));
        EXPECT_EQ(subclip.timeOutAsQTTime(), (QuickTime::QTTime{expected[i].timeOut, 2500, 0}));
    }
    // An edit rate without a movie format makes none.
    Foundation::Dictionary odd = metadata;
    odd["EditRateNumerator"] = Value(12);
    // Two ways of having no subclips: marks with an unusable rate give an empty list, no marks
    // give no list.
    EXPECT_TRUE(LumoEssenceMarkUtilities::subclipsForEssenceMarks({mark("spot", 0, 3)}, wrapped, odd)->empty());
    EXPECT_FALSE(LumoEssenceMarkUtilities::subclipsForEssenceMarks({}, wrapped, metadata));
}

TEST(EssenceMarks, CatalogueRowsRoundTrip)
{
    struct Case {
        std::shared_ptr<PaldEssenceMark> mark;
        Foundation::Dictionary row;
    } const cases[] = {
        {mark("Shot", 100, 3), {{"FRAMECOUNT", Value(100)}, {"STATUS", Value(3)}, {"LABEL", Value("Shot")}}},
        {mark(nullptr, 7, 2), {{"FRAMECOUNT", Value(7)}, {"STATUS", Value(2)}, {"LABEL", Value("")}}},
        {mark("", 0, 0), {{"FRAMECOUNT", Value(0)}, {"STATUS", Value(0)}, {"LABEL", Value("")}}},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(PaldEssenceMarkDatabaseAdaptor::databaseForm(*c.mark), c.row);
        std::shared_ptr<PaldEssenceMark> const back = PaldEssenceMarkDatabaseAdaptor::fromDatabaseForm(c.row);
        // The row has no way to say that a label is missing: it is stored as the empty text and
        // comes back as that, so the round trip is exact for frame and status but turns no label
        // into an empty one.
        EXPECT_EQ(back->label(), std::optional<std::string>(c.mark->label().value_or("")));
        EXPECT_EQ(back->frameCount(), c.mark->frameCount());
        EXPECT_EQ(back->status(), c.mark->status());
    }
}
