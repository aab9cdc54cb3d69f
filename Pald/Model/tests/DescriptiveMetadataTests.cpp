/*
 * Checks event tracks, comment markers and descriptive metadata segments by sending them through
 * encoding and decoding. One test builds a small tree, encodes it to sets and decodes these in two
 * orders, so that references are resolved both forwards and backwards. Another edits single
 * properties and compares the error reports and the rewritten octets. The last follows a framework
 * object from ownership by its segment to a reference left open, since the factories used here
 * cannot create it.
 */
#include "KLV/Assertion.h"
#include "Labels/CommonLabels.h"
#include "Model/DescriptiveMetadata.h"
#include "Model/tests/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Builds six linked objects: the track, its sequence, a comment marker with a source clip as
// annotation, and a segment with a DM source clip as annotation. Encoding gives one set per
// object, hence the six sets the test expects. The marker must be appended before the segment,
// because the test reads them back as components 0 and 1.
std::shared_ptr<EventTrack> buildEventTrack()
{
    auto track = EventTrack::create();
    track->setTrackID(5);
    track->setEditRate({25, 1});
    track->setOrigin(10);
    auto sequence = Sequence::create();
    sequence->setDataDefinition(DataDefinitionData);
    track->setSegment(sequence);

    auto marker = CommentMarker::create();
    marker->setPosition(100);
    marker->setComment(L"focus");
    auto clip = SourceClip::create();
    clip->setStartPosition(5);
    marker->setAnnotation(clip);
    sequence->appendComponent(marker);

    auto segment = DMSegment::create();
    segment->setPosition(200);
    segment->setDuration(50);
    segment->setTargetTrackIDs({1, 2});
    auto dmClip = DMSourceClip::create();
    dmClip->setTargetTrackIDs({3});
    dmClip->setSourceTrackID(4);
    segment->setAnnotation(dmClip);
    sequence->appendComponent(segment);
    return track;
}

// A framework class of some scheme; the toolkit itself has none.
class TestFramework : public DescriptiveMetadataFramework {
public:
    static std::shared_ptr<TestFramework> create() { return std::shared_ptr<TestFramework>(new TestFramework()); }
};

} // namespace

TEST(DescriptiveMetadata, EventTrackSurvivesEncodingAndDecoding)
{
    std::shared_ptr<NestedModelFactory> const factory = makeToolkitFactory(false);
    auto errors = std::make_shared<RecordingErrorHandler>();
    factory->setErrorHandler(errors);
    std::vector<MXFPrimedSet> sets = encodeModel(*factory, buildEventTrack());
    ASSERT_EQ(sets.size(), 6u);

    // The annotations' sets follow their markers'; then every target comes first.
    std::vector<MXFPrimedSet> reversed(sets.rbegin(), sets.rend());
    // Reversal puts the root's set last, and this rotation brings it back to the front: 0 1 2 3 4
    // 5 becomes 5 4 3 2 1 0 and then 0 5 4 3 2 1. The track thus stays first while the other
    // owners now follow their targets.
    std::rotate(reversed.begin(), reversed.end() - 1, reversed.end());
    for (std::vector<MXFPrimedSet> const& order : {sets, reversed}) {
        auto const track = std::dynamic_pointer_cast<EventTrack>(decodeModel(*factory, order));
        ASSERT_NE(track, nullptr);
        EXPECT_EQ(encodeModel(*factory, track), sets);
        auto const sequence = std::dynamic_pointer_cast<Sequence const>(track->segment());
        ASSERT_NE(sequence, nullptr);
        auto const marker = std::dynamic_pointer_cast<CommentMarker const>(sequence->getComponent(0));
        ASSERT_NE(marker, nullptr);
        EXPECT_EQ(marker->comment(), L"focus");
        // The root owner is found by climbing from the clip through marker and sequence, so this
        // also proves that decoding rebuilt the ownership links.
        EXPECT_EQ(marker->annotation()->getRootOwner(), track);
        auto const segment = std::dynamic_pointer_cast<DMSegment const>(sequence->getComponent(1));
        ASSERT_NE(segment, nullptr);
        EXPECT_EQ(segment->targetTrackIDs(), (std::vector<std::uint32_t>{1, 2}));
        auto const dmClip = std::dynamic_pointer_cast<DMSourceClip const>(segment->annotation());
        ASSERT_NE(dmClip, nullptr);
        EXPECT_EQ(dmClip->sourceTrackID(), 4u);
    }
    EXPECT_EQ(errors->events, std::vector<std::string>{});

    // An event track set without edit rate.
    sets[0].properties.erase(EventTrackEditRate);
    auto const track = std::dynamic_pointer_cast<EventTrack>(decodeModel(*factory, sets));
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(errors->events, std::vector<std::string>{missingReport("EventTrack.editRate")});
    // The track's set is the first one. Its edit rate is required, so decoding reports the gap,
    // leaves the rational at 0/0 and still writes it, as two 32-bit zeros.
    EXPECT_EQ(hexText(encodeModel(*factory, track)[0].properties.at(EventTrackEditRate)), "0000000000000000");
}

TEST(DescriptiveMetadata, DecodingReportsMissingAndInvalidPropertiesAndGoesOn)
{
    // An entry holds a name, a new object, the edits to its encoded set, the expected reports and
    // the properties expected after encoding again. A batch starts with count and slot size: 2
    // slots of 8 octets carry a 4-octet ID and 4 octets of filler, and come back as 2 slots of 4.
    // A rejected optional value ends up absent. Three octets cannot form whole UTF-16 units, and
    // 30 hex digits give 15 octets where a UID needs 16.
    std::vector<EditCase> const cases = {
        {"target track IDs in 8-octet slots",
         DMSegment::create(),
         {{DMSegmentTargetTrackIDs, "00000002 00000008 0000000A FFFFFFFF 0000000B FFFFFFFF"}},
         {},
         {{DMSegmentTargetTrackIDs, "00000002 00000004 0000000A 0000000B"}}},
        {"DM source clip reports its own part first",
         DMSourceClip::create(),
         {{DMSourceClipTargetTrackIDs, "0000"}, {SourceClipStartPosition, absent}},
         {invalidReport("DMSourceClip.targetTrackIDs", "successful get()"),
          missingReport("SourceClip.startPosition")},
         {{DMSourceClipTargetTrackIDs, absent}, {SourceClipStartPosition, "0000000000000000"}}},
        {"comment of odd length",
         CommentMarker::create(),
         {{EventComment, "004100"}},
         {invalidReport("Event.comment", "correct size of UTF16 string")},
         {{EventComment, absent}, {EventPosition, absent}}},
        {"annotation of 15 octets",
         CommentMarker::create(),
         {{CommentMarkerAnnotation, std::string(30, 'A')}},
         {invalidReport("CommentMarker.annotation", "successful read()")},
         {{CommentMarkerAnnotation, absent}}},
    };
    std::shared_ptr<NestedModelFactory> const factory = makeToolkitFactory(false);
    for (EditCase const& c : cases)
        checkEditCase(*factory, c);
}

TEST(DescriptiveMetadata, FrameworkIsOwnedWrittenAndLeftForTheParser)
{
    auto segment = DMSegment::create();
    // These properties are absent from a new segment, and reading an absent one is an assertion
    // failure. The text names the declaring class, so annotation() called on a DMSegment reports
    // CommentMarker.annotation.
    for (auto const& [call, text] : std::vector<std::pair<std::function<void()>, char const*>>{
             {[&] { segment->dmFramework(); }, "assertion failure: DMSegment.dmFramework is present"},
             {[&] { segment->annotation(); }, "assertion failure: CommentMarker.annotation is present"},
             {[&] { segment->targetTrackIDs(); }, "assertion failure: DMSegment.targetTrackIDs is present"},
         }) {
        try {
            call();
            ADD_FAILURE() << text;
        } catch (util::assertion_failure const& failure) {
            EXPECT_STREQ(failure.what(), text);
        }
    }

    auto framework = TestFramework::create();
    segment->setDMFramework(framework);
    EXPECT_EQ(framework->getRootOwner(), segment);
    DMSegmentFactory factory;
    EncodedObject const encoded = factory.encodeObject(segment);
    ASSERT_EQ(encoded.children.size(), 1u);
    // The class factory does not encode the child itself: it hands the framework back in children
    // and stores just its instance UID in the segment's set.
    EXPECT_EQ(encoded.children.front(), framework);
    std::vector<unsigned char> uid;
    externalize(uid, framework->instanceUID());
    EXPECT_EQ(encoded.set.properties.at(DMSegmentDMFramework), uid);

    // Decoded, the segment waits for a framework that no factory will make.
    CreatedObject const created = factory.createObject(encoded.set);
    // References are keyed by the target's instance UID. A strong one stands for ownership, and
    // until it is resolved the decoded segment has no framework.
    ASSERT_EQ(created.references.count(framework->instanceUID()), 1u);
    EXPECT_TRUE(created.references.find(framework->instanceUID())->second->isStrong());
    EXPECT_FALSE(std::dynamic_pointer_cast<DMSegment>(created.object)->hasDMFramework());

    segment->resetDMFramework();
    EXPECT_FALSE(framework->isOwned());
}
