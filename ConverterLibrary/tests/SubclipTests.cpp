// Subclips and markers: lengths, equality, flags, the owner's notice, key-value
// access, property-list forms and archives, and subclips of movie ranges.
#include "ConverterLibrary/LumoSubclip.h"

#include "Foundation/PropertyList.h"
#include "QuickTime/Movies.h"
#include "TestSupport/Command.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace LumoSubclipKeys;
using Foundation::Value;
using QuickTime::QTTime;

namespace {

// The count is never reset, so expectations compare running totals and not the effect of one step.
struct CountingOwner : LumoSubclipOwner {
    int changes = 0;
    void subclipEnabledStateChanged() override { ++changes; }
};

// Serves both as the clip a subclip refers to and as its owner. Tests set the fields directly and
// the overrides hand them back; the remaining answers are fixed texts, so a result can be traced
// to the method it came from.
struct FakeClip : LumoMediaObjectProtocol {
    std::optional<std::string> umid;
    bool proxy = false;
    // The answer for a subclip that has no editable entry of its own.
    bool canEdit = true;
    // Receives the notices about enabling; left null where a test does not count them.
    std::shared_ptr<LumoSubclipOwner> properties;
    // Supplies the time scale for resolving frames to times. Without it a subclip gets no times.
    std::shared_ptr<QuickTime::QTMovie> movie;
    std::optional<Foundation::Dictionary> userMetadata;

    std::optional<std::string> umidString() const override { return umid; }
    bool isProxy() const override { return proxy; }
    std::optional<std::string> displayStartTimecode() const override { return "01:00:00:00"; }
    // No end timecode, so that the whole-clip subclip has to find its out text elsewhere.
    std::optional<std::string> displayEndTimecode() const override { return std::nullopt; }
    std::optional<std::string> displayDuration() const override { return "00:00:10:00"; }
    std::shared_ptr<QuickTime::QTMovie> proxyMovie() const override { return movie; }
    std::optional<Foundation::Dictionary> metadata() const override { return userMetadata; }
    bool canEditSubclips() const override { return canEdit; }
    std::string displayNameForSubclip(LumoSubclip const& subclip) const override
    {
        return "Clip #" + std::to_string(subclip.indexAsInt());
    }
    std::shared_ptr<LumoSubclipOwner> clipProperties() const override { return properties; }
    std::string displayTimecodeForFrame(std::int64_t) const override { return "--:--:--:--"; }
    std::string displayTimecodeForDuration(std::int64_t) const override { return "00:00:00:00"; }
    std::string displayNameUsingShowTitleDefault() const override { return "Clip"; }
};

// Builds the clip metadata that the timecode functions take the frame rate from. Rates are
// fractions, so 30000 over 1001 is stated without rounding.
Foundation::Dictionary rate(int numerator, int denominator, int duration = 0)
{
    return {{"EditRateNumerator", numerator},
            {"EditRateDenominator", denominator},
            {"IsDropFrame", false},
            {"Duration", duration}};
}

} // namespace

// Length counts both ends, out - in + 1, so 10 to 10 is one frame. It is unsigned, and a range
// that runs backwards or lacks an end gives 0 and a line in the log.
TEST(InOutMarker, LengthsAndTheirLogLines)
{
    struct Case {
        std::optional<std::int64_t> in, out;
        std::uint64_t length;
        char const* logged;
    } const cases[] = {
        {10, 10, 1, ""},
        {0, 99, 100, ""},
        {5, 4, 0, "LumoInOutMarker has negative duration"},
        {5, std::nullopt, 0, "LumoInOutMarker -duration called before frameIn and frameOut set"},
        {std::nullopt, 4, 0, "LumoInOutMarker -duration called before frameIn and frameOut set"},
    };
    for (Case const& c : cases) {
        LumoInOutMarker marker;
        // A missing end leaves the key absent; storing 0 instead would make it a valid frame.
        if (c.in)
            marker.setObject(Value(*c.in), kMarkFrameInKey);
        if (c.out)
            marker.setObject(Value(*c.out), kMarkFrameOutKey);
        // Capturing starts after the marker is set up, so the text holds just what duration
        // writes.
        testing::internal::CaptureStderr();
        EXPECT_EQ(marker.duration(), c.length);
        std::string const logged = testing::internal::GetCapturedStderr();
        // An empty expected text is found in any string, so the second half is needed: there must
        // be output exactly when a line is expected.
        EXPECT_EQ(logged.find(c.logged) != std::string::npos && (*c.logged != 0) == !logged.empty(), true) << logged;
    }
    // The in frame decides first, even though the out frames here, 9 and 3, point the other way.
    // The out frame breaks the tie on the next line.
    EXPECT_LT(LumoInOutMarker::markerWithInFrame(1, 9)->compare(*LumoInOutMarker::markerWithInFrame(2, 3)), 0);
    EXPECT_GT(LumoInOutMarker::markerWithInFrame(1, 9)->compare(*LumoInOutMarker::markerWithInFrame(1, 3)), 0);
    EXPECT_EQ(LumoInOutMarker::markerWithInFrame(1, 9)->compare(*LumoInOutMarker::markerWithInFrame(1, 9)), 0);
}

// Equivalence looks at the frame range and passes over index and clip; equality asks for those
// too. Code that looks for the same range in another clip has to use the first.
TEST(Subclip, EquivalentEqualAndTheKindsThatCompare)
{
    auto const clipA = std::make_shared<FakeClip>();
    // Its fields hold the same values as those of clipA, so the two can differ only by being
    // separate objects.
    auto const clipB = std::make_shared<FakeClip>();
    auto const make = [](int in, int out, int index, LumoObject clip) {
        auto subclip = std::make_shared<LumoSubclip>(
            LumoProperties{{kMarkFrameInKey, Value(in)}, {kMarkFrameOutKey, Value(out)}});
        subclip->setIndexWithInt(index);
        subclip->setClip(std::move(clip));
        return subclip;
    };
    struct Case {
        std::shared_ptr<LumoSubclip> other;
        bool equivalent, equal;
    } const cases[] = {
        {make(10, 20, 1, clipA), true, true},
        {make(10, 20, 2, clipA), true, false},
        {make(10, 20, 1, clipB), true, false},
        {make(10, 21, 1, clipA), false, false},
    };
    auto const subclip = make(10, 20, 1, clipA);
    for (Case const& c : cases) {
        EXPECT_EQ(subclip->isEquivalentToSubclip(*c.other), c.equivalent);
        EXPECT_EQ(subclip->isEqualToSubclip(*c.other), c.equal);
        EXPECT_EQ(subclip->isEqual(*c.other), c.equal);
    }
    // A marker with the same properties is of another kind for a subclip,
    // and a subclip is one of the marker's kind.
    LumoInOutMarker const marker(subclip->properties());
    EXPECT_FALSE(subclip->isEqual(marker));
    EXPECT_TRUE(marker.isEqual(*subclip));
    // Copies share the clip object and are equal.
    auto const copy = std::dynamic_pointer_cast<LumoSubclip>(subclip->mutableCopy());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->isEqualToSubclip(*subclip));
    EXPECT_EQ(copy->clip(), clipA);
}

TEST(Subclip, FlagsStoredOrRemovedAndTheOwnersNotice)
{
    auto const owner = std::make_shared<FakeClip>();
    auto const keeper = std::make_shared<CountingOwner>();
    // A notice travels from the subclip to its owner and from there to the owner's clip
    // properties, where the count goes up.
    owner->properties = keeper;
    LumoSubclip subclip;
    subclip.setOwner(owner);

    // Flags that NO removes, and those that store NO.
    subclip.setWholeClipWithBool(true);
    subclip.setHiddenWithBool(true);
    EXPECT_TRUE(subclip.wholeClipAsBool());
    subclip.setWholeClipWithBool(false);
    subclip.setHiddenWithBool(false);
    EXPECT_EQ(subclip.objectForKey(kMarkWholeClipKey), nullptr);
    EXPECT_EQ(subclip.objectForKey(kMarkHiddenKey), nullptr);
    EXPECT_TRUE(subclip.editableAsBool()); // the owner's answer
    subclip.setEditableWithBool(false);
    // NO has to be stored here. An absent entry means that the owner is asked, and the owner
    // answers yes.
    ASSERT_NE(subclip.objectForKey(kMarkEditableKey), nullptr);
    EXPECT_FALSE(subclip.editableAsBool());

    // Enabling tells the owner's clip properties of changes only, also
    // through key-value access.
    struct Step {
        std::optional<Value> value;
        int changes;
    } const steps[] = {{Value(false), 0}, {Value(true), 1}, {Value(true), 1}, {Value(1), 1},
                       {std::nullopt, 2}, {Value(false), 2}};
    for (Step const& step : steps) {
        subclip.setEnabled(step.value);
        EXPECT_EQ(keeper->changes, step.changes);
    }
    // Writing the entry without running the setter would leave the count at 2.
    subclip.setValue(LumoProperty(Value(true)), "enabled");
    EXPECT_EQ(keeper->changes, 3);
    EXPECT_TRUE(subclip.enabledAsBool());
    // The index was never set and reads as 0, and the name is the one the owner builds.
    EXPECT_EQ(subclip.displayNameUsingShowTitleDefault(), "Clip #0");
}

TEST(Subclip, KeyValueAccessRunsAccessorsOrReadsTheEntries)
{
    LumoSubclip subclip(LumoProperties{{kMarkFrameInKey, Value(7)},
                                       {kMarkUMIDKey, Value("060a2b34")},
                                       {"nested", Value(Foundation::Dictionary{{"inner", Value(Foundation::Dictionary{{"leaf", Value(3)}})}})}});
    // The setter's name is made from the key by raising its first letter and adding set and a
    // colon; key-value writes depend on this spelling.
    EXPECT_EQ(LumoDictionary::setSelectorForKey("frameIn"), "setFrameIn:");
    EXPECT_EQ(subclip.valueForKey("frameIn"), std::optional<LumoProperty>(Value(7)));
    EXPECT_EQ(subclip.valueForKey("umid"), std::optional<LumoProperty>(Value("060a2b34")));
    // An accessor answers for an absent entry as it does when called.
    EXPECT_EQ(subclip.valueForKey("displayIn"), std::optional<LumoProperty>(Value("")));
    // Unlike displayIn, whose accessor turns an absent entry into an empty text, an absent frame
    // stays absent and cannot be mistaken for frame 0.
    EXPECT_EQ(subclip.valueForKey("frameOut"), std::nullopt);
    EXPECT_EQ(subclip.valueForKeyPath("nested.inner.leaf"), std::optional<LumoProperty>(Value(3)));
    // A path stops at the first missing part and gives nothing, without failing on the parts after
    // it.
    EXPECT_EQ(subclip.valueForKeyPath("nested.missing.leaf"), std::nullopt);
    subclip.setValue(LumoProperty(Value("10:00:00:00")), "displayIn");
    EXPECT_EQ(subclip.displayIn(), "10:00:00:00");
    // Setting nothing removes the entry; it does not store an empty text.
    subclip.setValue(std::nullopt, "displayIn");
    EXPECT_EQ(subclip.objectForKey(kMarkDisplayInKey), nullptr);
    subclip.setValue(LumoProperty(Value("x")), "comment");
    EXPECT_EQ(subclip.objectForKey(kMarkCommentKey) != nullptr, true);
}

TEST(Subclip, PropertyListFormsRestoreAndArchive)
{
    auto const clip = std::make_shared<FakeClip>();
    clip->umid = "060a2b340101";
    clip->proxy = true;
    // At scale 2500 one frame of 25 a second lasts 100 units, so 2500 is frame 25 and 4900 below
    // is frame 49, matching the frame entries.
    QTTime const in{2500, 2500, 0};
    QTTime const out{4900, 2500, 0};
    // An absent enabled value differs from false: it leaves the entry out, and the result then
    // depends on the other two flags.
    struct Case {
        bool wholeClip;
        std::optional<Value> enabled;
        bool placeholder;
    } const cases[] = {{true, std::nullopt, false}, {true, Value(true), false}, {false, std::nullopt, false},
                       {false, std::nullopt, true}, {false, Value(false), false}};
    TemporaryFolder folder;
    for (Case const& c : cases) {
        LumoSubclip subclip(LumoProperties{{kMarkFrameInKey, Value(25)},
                                           {kMarkFrameOutKey, Value(49)},
                                           {kMarkTimeInKey, in},
                                           {kMarkTimeOutKey, out},
                                           {kMarkDisplayOrderKey, Value(4)},
                                           {kMarkInhibitEnabledCheckboxKey, Value(true)}});
        subclip.setClip(clip);
        subclip.setOwner(clip);
        subclip.setWholeClipWithBool(c.wholeClip);
        subclip.setPlaceholderWithBool(c.placeholder);
        if (c.enabled)
            subclip.setObject(*c.enabled, kMarkEnabledKey);
        Foundation::Dictionary const form = subclip.propertyListForm();
        // Object references and entries that concern display alone must not reach the saved form.
        for (char const* gone : {kMarkClipKey, kMarkOwnerKey, kMarkDisplayOrderKey, kMarkInhibitEnabledCheckboxKey})
            EXPECT_EQ(form.count(gone), 0u) << gone;
        // The subclip was given neither entry; both values are the clip's, copied in because the
        // form drops the clip itself.
        EXPECT_EQ(Foundation::valueForKey(form, kMarkUMIDKey), Value("060a2b340101"));
        EXPECT_EQ(Foundation::valueForKey(form, kMarkProxyKey), Value(true));
        // A property list has no type for a movie time, so times are written as dictionaries.
        EXPECT_TRUE(Foundation::valueForKey(form, kMarkTimeInKey).is<Foundation::Dictionary>());
        if (c.wholeClip) {
            EXPECT_EQ(Foundation::valueForKey(form, kMarkWholeClipKey), Value(true));
            // A whole clip writes its enabled state even when it has none, and then as false.
            EXPECT_EQ(Foundation::valueForKey(form, kMarkEnabledKey), Value(c.enabled && c.enabled->boolValue()));
        }

        // Written as an XML property list, valid and read back the same.
        std::optional<Foundation::Data> const xml =
            Foundation::PropertyList::toData(Value(form), Foundation::PropertyList::Format::XML);
        ASSERT_TRUE(xml);
        std::string const path = folder.path() + "/form.plist";
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before xmllint reads it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<char const*>(xml->data()),
                                                    static_cast<std::streamsize>(xml->size()));
        EXPECT_EQ(runCommand("xmllint --noout '" + path + "'").status, 0);
        std::optional<Value> const read = Foundation::PropertyList::fromData(*xml);
        ASSERT_TRUE(read && read->is<Foundation::Dictionary>());
        EXPECT_EQ(read->as<Foundation::Dictionary>(), form);

        // Restored: times again, the index given, enabled unless a
        // placeholder when the form does not say.
        std::shared_ptr<LumoSubclip> const restored = LumoSubclip::subclipWithDictionary(form);
        // The index comes from the argument and not from the form, which lets a caller renumber
        // subclips as it loads them.
        restored->fromPropertyListForm(form, 6);
        EXPECT_EQ(restored->timeInAsQTTime(), in);
        EXPECT_EQ(restored->timeOutAsQTTime(), out);
        EXPECT_EQ(restored->indexAsInt(), 6);
        // A whole clip without an entry is off, because its form says false. Another subclip
        // without one is on, unless it is a placeholder: the third row gives true and the fourth
        // false.
        bool const enabled = c.wholeClip ? (c.enabled && c.enabled->boolValue())
                             : c.enabled ? c.enabled->boolValue()
                                         : !c.placeholder;
        EXPECT_EQ(restored->enabledAsBool(), enabled);
        // Equivalence is the right question here, since the restored subclip has a new index and
        // no clip object.
        EXPECT_TRUE(restored->isEquivalentToSubclip(subclip));

        // The keyed archive: everything but the objects, times as times.
        LumoSubclip const unarchived(LumoDictionary::propertiesFromArchive(subclip.archive()));
        LumoProperties expected = subclip.properties();
        expected.erase(kMarkClipKey);
        expected.erase(kMarkOwnerKey);
        EXPECT_EQ(unarchived.properties(), expected);
    }
}

TEST(Subclip, SubclipsOfMovieRangesAndResolvedTimes)
{
    // A selection of 2500 to 4900 in a 25 frames a second movie of scale
    // 2500 holds frames 25 to 49.
    QuickTime::Movie const movie = QuickTime::NewMovie(0);
    QuickTime::SetMovieTimeScale(movie, 2500);
    auto const wrapped = std::make_shared<QuickTime::QTMovie>(movie, true);
    // The range is a start and a length, so 2500 + 2400 ends at 4900. That end names the last
    // frame, 49, which is included: 49 - 25 + 1 is 25 frames, the one second checked below.
    wrapped->setSelection(QuickTime::QTTimeRange{QTTime{2500, 2500, 0}, QTTime{2400, 2500, 0}});
    Foundation::Dictionary const pal = rate(25, 1, 250);
    std::shared_ptr<LumoSubclip> const selected = LumoTimecodeUtilities::currentSubclipFromMovie(wrapped.get(), pal);
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->frameInAsLongLong(), 25u);
    EXPECT_EQ(selected->frameOutAsLongLong(), 49u);
    EXPECT_EQ(selected->timeOutAsQTTime(), (QTTime{4900, 2500, 0}));
    EXPECT_EQ(selected->displayDuration(), "00:00:01:00");
    EXPECT_EQ(LumoTimecodeUtilities::currentSubclipFromMovie(nullptr, pal), nullptr);
    EXPECT_EQ(LumoTimecodeUtilities::subclipForMovie(wrapped.get(), {}, {}, nullptr), nullptr);
    // A rate of 12 has no timecode format here, and the result is no subclip at all instead of one
    // with wrong texts.
    Foundation::Dictionary const noFormat = rate(12, 1);
    EXPECT_EQ(LumoTimecodeUtilities::currentSubclipFromMovie(wrapped.get(), noFormat), nullptr);

    // Frames 100 to 199 of a 30000/1001 clip, resolved in its proxy movie.
    auto const clip = std::make_shared<FakeClip>();
    QuickTime::Movie const proxy = QuickTime::NewMovie(0);
    // Frame 100 lies at 100 x 1001 / 30000 seconds, which is 9999.99 units of this scale. The
    // expected 10000 would be missed by one if the value were simply cut off; frame 199 behaves
    // the same way at 19899.98.
    QuickTime::SetMovieTimeScale(proxy, 2997);
    clip->movie = std::make_shared<QuickTime::QTMovie>(proxy, true);
    clip->userMetadata = rate(30000, 1001);
    std::shared_ptr<LumoSubclip> const marked = std::make_shared<LumoSubclip>(
        LumoProperties{{kMarkFrameInKey, Value(100)}, {kMarkFrameOutKey, Value(199)}});
    marked->setClip(clip);
    std::shared_ptr<LumoSubclip> const resolved = LumoTimecodeUtilities::resolveSubclip(*marked);
    EXPECT_EQ(resolved->timeInAsQTTime(), (QTTime{10000, 2997, 0}));
    EXPECT_EQ(resolved->timeOutAsQTTime(), (QTTime{19900, 2997, 0}));
    // Resolving works on another subclip and leaves the one passed in without times.
    EXPECT_EQ(marked->objectForKey(kMarkTimeInKey), nullptr);
    // Without a proxy movie a subclip still comes back, but with no times in it.
    clip->movie.reset();
    EXPECT_EQ(LumoTimecodeUtilities::resolveSubclip(*marked)->objectForKey(kMarkTimeInKey), nullptr);

    // The whole clip of a clip: its display texts, no frames.
    std::shared_ptr<LumoSubclip> const whole = LumoTimecodeUtilities::wholeClipSubclipForClip(*clip);
    EXPECT_EQ(whole->displayIn(), "01:00:00:00");
    // The clip gives no end timecode, and the out text is the dashes that displayTimecodeForFrame
    // returns for any frame.
    EXPECT_EQ(whole->displayOut(), "--:--:--:--");
    EXPECT_TRUE(whole->wholeClipAsBool());
    EXPECT_FALSE(whole->frameIn());
}
